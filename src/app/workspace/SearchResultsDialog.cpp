/*
 * Shows search results in an OverlayDialog: a title quoting the query, a count sentence, and then
 * either a hint (when nothing matched) or a list of projects that stores each project's id under
 * Qt::UserRole. Clicking or activating an item finishes the dialog with that id as a QVariant, and
 * the close button rejects it. ask() runs one dialog and turns its answer into an optional id.
 */
#include "app/workspace/SearchResultsDialog.h"

#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/workspace/WorkspaceParts.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

SearchResultsDialog::SearchResultsDialog(QWidget* context, const QString& query,
                                         const QList<WorkspaceProject>& results)
    : OverlayDialog(context, 0.5)
{
    setObjectName(QStringLiteral("searchResultsDialog"));
    setLayoutDirection(Qt::RightToLeft);
    setPanelMaximumSize(QSize(540, 560));
    auto* column = new QVBoxLayout(panel());
    column->setContentsMargins(24, 22, 24, 20);
    column->setSpacing(10);

    const QString titleText =
        QStringLiteral("نتایج جست‌وجو برای «") + query + QStringLiteral("»");
    QLabel* title = WorkspaceStyle::elidedLabel(titleText, 17, WorkspaceStyle::ink(), true);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    setWindowTitle(titleText);

    // The count in plain ASCII digits, as the sentence is written.
    const QString summaryText = results.isEmpty()
                                    ? QStringLiteral("پروژه‌ای پیدا نشد.")
                                    : QString::number(results.size()) +
                                          QStringLiteral(" پروژه پیدا شد؛ برای باز کردن روی آن کلیک کنید.");
    auto* summary = new QLabel(summaryText);
    // Plain text, so the sentence is never interpreted as rich text.
    summary->setTextFormat(Qt::PlainText);
    summary->setObjectName(QStringLiteral("resultSummary"));
    summary->setFont(KitStyle::font(12.5));
    summary->setStyleSheet(QStringLiteral("color: #64748B;"));
    summary->setWordWrap(true);
    column->addWidget(summary);

    if (results.isEmpty()) {
        QLabel* hint = WorkspaceStyle::label(
            QStringLiteral(
                "نام پروژه، کارفرما، نام بخش‌ها یا محل مصرف میلگرد "
                "را "
                "با "
                "عبارت دیگری جست‌وجو کنید."),
            12.5, WorkspaceStyle::grey());
        hint->setObjectName(QStringLiteral("noResultsHint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setWordWrap(true);
        hint->setContentsMargins(10, 24, 10, 24);
        column->addWidget(hint);
    } else {
        // When there are no results m_list stays nullptr, which is what resultList reports and
        // what the focus step at the end checks.
        m_list = new QListWidget;
        m_list->setObjectName(QStringLiteral("searchResults"));
        m_list->setAccessibleName(QStringLiteral("نتایج جست‌وجو"));
        m_list->setFont(WorkspaceStyle::font(13));
        m_list->setIconSize(QSize(20, 20));
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setTextElideMode(Qt::ElideRight);
        ProjectScreens::styleScrollArea(m_list);
        m_list->setStyleSheet(
            m_list->styleSheet() +
            QStringLiteral("QListWidget { background: white; border: none; outline: none; color: #182437; }"
                           "QListWidget::item { padding: 9px 6px; border-bottom: 1px solid #E8EEF5; }"
                           "QListWidget::item:selected { background: #EAF2FB; color: #182437; }"
                           "QListWidget::item:hover { background: #F3F8FD; }"));
        const QIcon folder = AppIcon::icon(QStringLiteral("folder"), 20, WorkspaceStyle::blue());
        for (const WorkspaceProject& project : results) {
            QString text = project.name;
            // The employer line is added only when it contains non-space text, which makes that
            // item two lines tall.
            if (!project.employer.trimmed().isEmpty())
                text += QStringLiteral("\nکارفرما: ") + project.employer;
            auto* item = new QListWidgetItem(folder, text, m_list);
            // The id is stored on the item, so finish can return it without a second lookup.
            item->setData(Qt::UserRole, project.id);
        }
        // The height is the sum of the row hints plus 4 px. For example, three rows of 50 give
        // 154, so the list is exactly as tall as its rows. The minimum is capped at 340, so a long
        // list can shrink to that and scroll.
        int height = 4;
        for (int i = 0; i < m_list->count(); ++i)
            height += m_list->sizeHintForRow(i);
        m_list->setMinimumHeight(qMin(height, 340));
        m_list->setMaximumHeight(height);
        // Both mouse clicks and activation (such as Enter) finish with the same id.
        connect(m_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { finish(item->data(Qt::UserRole)); });
        connect(m_list, &QListWidget::itemActivated, this,
                [this](QListWidgetItem* item) { finish(item->data(Qt::UserRole)); });
        column->addWidget(m_list, 1);
    }

    QPushButton* close =
        KitStyle::button(QStringLiteral("بستن"), KitStyle::ButtonKind::outlined, KitStyle::navy());
    close->setObjectName(QStringLiteral("closeResults"));
    close->setToolTip(QStringLiteral("بستن (Esc)"));
    // Rejecting ends the dialog without an answer, which ask turns into nullopt.
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    column->addWidget(close, 0, Qt::AlignLeading);
    // Only when there are results: the first row is selected and receives focus, so Enter opens it
    // straight away.
    if (m_list) {
        m_list->setCurrentRow(0);
        setFocusProxy(m_list);
    }
}

std::optional<qint64> SearchResultsDialog::ask(QWidget* context, const QString& query,
                                               const QList<WorkspaceProject>& results)
{
    const std::optional<QVariant> answer =
        OverlayDialog::run(new SearchResultsDialog(context, query, results));
    // A missing answer and an invalid QVariant both mean the dialog closed without a choice.
    if (!answer || !answer->isValid())
        return std::nullopt;
    return answer->toLongLong();
}

} // namespace kelvara
