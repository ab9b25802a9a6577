/*
 * A rounded search frame whose line edit drives a floating suggestion list. Each text change
 * toggles the clear button, reports the query through Commands::queryChanged, then asks
 * Commands::suggestions for projects and rebuilds the list. The list is created on first use as a
 * child of the top-level window and placed under the frame. Enter or a click picks a row through
 * choose(), which clears the field, closes the list and reports the project id; the button hands
 * the trimmed text to showAll. An event filter on the field reopens suggestions on focus-in,
 * closes them on focus-out, and takes arrow keys and Escape while the list is shown.
 */
#include "app/workspace/WorkspaceSearchBox.h"

#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/workspace/WorkspaceParts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>

namespace kelvara {

using KelvaraTheme::argb;

// Any member of Commands may be empty; each one is checked before it is called.
WorkspaceSearchBox::WorkspaceSearchBox(const QString& text, Commands commands, QWidget* parent)
    : QFrame(parent)
    , m_commands(std::move(commands))
{
    setObjectName(QStringLiteral("workspaceSearch"));
    setFixedSize(kWidth, kHeight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 5, 6, 5);
    row->setSpacing(8);
    row->addWidget(new AppIconWidget(QStringLiteral("search"), 18, WorkspaceStyle::grey()));

    m_field = new QLineEdit(text);
    m_field->setObjectName(QStringLiteral("searchField"));
    m_field->setLayoutDirection(Qt::RightToLeft);
    m_field->setPlaceholderText(
        QStringLiteral("جست‌وجوی نام پروژه، کارفرما یا بخش"));
    m_field->setAccessibleName(QStringLiteral("جست‌وجوی پروژه"));
    m_field->setToolTip(QStringLiteral("جست‌وجوی پروژه (Ctrl+F)"));
    m_field->setFrame(false);
    m_field->setFont(WorkspaceStyle::font(13.5));
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; color: #182437; }"));
    // Routes the field's focus and key events through eventFilter below, which opens, closes and
    // steers the list.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);

    m_clear = new QToolButton;
    m_clear->setObjectName(QStringLiteral("clearSearch"));
    m_clear->setText(QStringLiteral("×"));
    m_clear->setToolTip(QStringLiteral("پاک کردن جست‌وجو"));
    m_clear->setAccessibleName(QStringLiteral("پاک کردن جست‌وجو"));
    m_clear->setCursor(Qt::PointingHandCursor);
    // A click on the clear button leaves focus on the field, so the click itself sends the field
    // no focus-out.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setStyleSheet(
        QStringLiteral("QToolButton { border: none; color: #64748B; font-size: 18px; padding: 0 4px; }"
                       "QToolButton:hover { color: #182437; }"));
    // Set by hand because text passed to the QLineEdit constructor emits no textChanged, so
    // textChanged() never runs for it.
    m_clear->setVisible(!text.isEmpty());
    connect(m_clear, &QToolButton::clicked, this, &WorkspaceSearchBox::clear);
    row->addWidget(m_clear);

    m_search = KitStyle::button(QStringLiteral("جست‌وجو"), KitStyle::ButtonKind::filled,
                                WorkspaceStyle::blue());
    m_search->setObjectName(QStringLiteral("searchButton"));
    m_search->setMinimumHeight(34);
    m_search->setMaximumHeight(34);
    m_search->setToolTip(QStringLiteral("نمایش همهٔ نتایج"));
    // Appended after the kit style, so the padding and radius here override the kit's own rules
    // for the same properties.
    m_search->setStyleSheet(m_search->styleSheet() +
                            QStringLiteral("QPushButton { padding: 4px 14px; border-radius: 10px; }"));
    connect(m_search, &QPushButton::clicked, this, &WorkspaceSearchBox::runSearch);
    row->addWidget(m_search);

    // QLineEdit emits this for programmatic changes too, so clear() and choose() also run
    // textChanged().
    connect(m_field, &QLineEdit::textChanged, this, &WorkspaceSearchBox::textChanged);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (suggestionsShown())
            choose(qMax(0, m_list->currentRow()));
    });
}

WorkspaceSearchBox::~WorkspaceSearchBox()
{
    // The list's parent is the window, not this frame, so it would outlive the frame; if the
    // window already deleted it, the QPointer is null and delete does nothing.
    delete m_list;
}

bool WorkspaceSearchBox::suggestionsShown() const
{
    return m_list && m_list->isVisible();
}

void WorkspaceSearchBox::textChanged(const QString& text)
{
    m_clear->setVisible(!text.isEmpty());
    if (m_commands.queryChanged)
        m_commands.queryChanged(text);
    updateSuggestions();
}

void WorkspaceSearchBox::clear()
{
    m_field->clear();
    closeList();
}

void WorkspaceSearchBox::runSearch()
{
    // Surrounding spaces are dropped; blank text only puts focus back in the field and never
    // reaches showAll.
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        m_field->setFocus(Qt::OtherFocusReason);
        return;
    }
    closeList();
    m_field->clearFocus();
    if (m_commands.showAll)
        m_commands.showAll(text);
}

void WorkspaceSearchBox::updateSuggestions()
{
    // Suggestions are asked for only while the field has focus, so an initial text typed into the
    // constructor shows no list until the user clicks into it.
    m_suggested = m_field->hasFocus() && m_commands.suggestions ? m_commands.suggestions(m_field->text())
                                                                : QList<WorkspaceProject>();
    if (m_suggested.isEmpty()) {
        closeList();
        return;
    }
    if (!m_list) {
        // Parented to the window so it can be drawn over widgets outside this frame's bounds.
        m_list = new QListWidget(window());
        m_list->setObjectName(QStringLiteral("searchSuggestions"));
        m_list->setAccessibleName(QStringLiteral("پیشنهادهای جست‌وجو"));
        m_list->setLayoutDirection(Qt::RightToLeft);
        m_list->setFocusPolicy(Qt::NoFocus);
        m_list->setFont(WorkspaceStyle::font(13));
        m_list->setIconSize(QSize(20, 20));
        m_list->setTextElideMode(Qt::ElideRight);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        ProjectScreens::styleScrollArea(m_list);
        m_list->setStyleSheet(
            m_list->styleSheet() +
            QStringLiteral("QListWidget { background: white; border: 1px solid #E2E8F0; border-radius: 14px; "
                           "padding: 6px;"
                           " color: #182437; outline: none; }"
                           "QListWidget::item { padding: 7px 8px; border-radius: 10px; }"
                           "QListWidget::item:selected { background: #EAF2FB; color: #182437; }"
                           "QListWidget::item:hover { background: #F3F8FD; }"));
        // Connected once, when the list is created, so a rebuild never adds a second handler.
        connect(m_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    }
    // Rows are rebuilt in the order of m_suggested, so a row index is also the index choose()
    // looks up.
    m_list->clear();
    const QIcon folder = AppIcon::icon(QStringLiteral("folder"), 20, WorkspaceStyle::blue());
    for (const WorkspaceProject& project : m_suggested) {
        QString text = project.name;
        // The employer line is added only when the employer is not blank.
        if (!project.employer.trimmed().isEmpty())
            text += QStringLiteral("\nکارفرما: ") + project.employer;
        auto* item = new QListWidgetItem(folder, text, m_list);
        item->setToolTip(text);
    }
    // The first row starts current, so Enter picks it.
    m_list->setCurrentRow(0);
    placeList();
    m_list->show();
    // Raised so it stays above dashboard widgets created after it.
    m_list->raise();
}

void WorkspaceSearchBox::placeList()
{
    if (!m_list)
        return;
    // Starts at 14: the stylesheet's 6 px padding on top and bottom plus its 1 px border on each
    // side; three 40 px rows give 134, and any total above kListMaxHeight is cut to 360.
    int height = 14;
    for (int i = 0; i < m_list->count(); ++i)
        height += m_list->sizeHintForRow(i);
    height = qMin(height, kListMaxHeight);
    // The point 6 px under the frame's bottom, in window coordinates, since the list is a child of
    // the window.
    const QPoint topLeft = mapTo(window(), QPoint(0, this->height() + 6));
    const int width = kWidth;
    // Under the field, aligned with its start (its right edge in a right-to-left window).
    const int x = layoutDirection() == Qt::RightToLeft ? topLeft.x() + this->width() - width : topLeft.x();
    // x is clamped to 0 so the list never starts left of the window.
    m_list->setGeometry(qMax(0, x), topLeft.y(), width, height);
}

void WorkspaceSearchBox::closeList()
{
    // Emptying m_suggested also makes choose() refuse every row until the list is filled again.
    m_suggested.clear();
    if (m_list)
        m_list->hide();
}

void WorkspaceSearchBox::choose(int row)
{
    // Guards against -1 and against a click that arrives after the list was emptied.
    if (row < 0 || row >= m_suggested.size())
        return;
    // Read first: clearing the field reruns textChanged(), and closeList() empties m_suggested.
    const qint64 id = m_suggested[row].id;
    m_field->clear();
    // Closes after the clear, because the clear's textChanged() runs while the field still has
    // focus and may have filled the list again.
    closeList();
    m_field->clearFocus();
    if (m_commands.chosen)
        m_commands.chosen(id);
}

bool WorkspaceSearchBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            // Repaints the border, whose colour and width follow the field's focus in paintEvent.
            update();
            updateSuggestions();
        } else if (event->type() == QEvent::FocusOut) {
            // A click on a suggestion takes no focus, so the list may close here.
            update();
            closeList();
        } else if (event->type() == QEvent::KeyPress && suggestionsShown()) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const int count = m_list->count();
            if (key == Qt::Key_Down || key == Qt::Key_Up) {
                const int step = key == Qt::Key_Down ? 1 : -1;
                // Wraps around: with 3 rows, Up on row 0 gives (0 - 1 + 3) % 3 = 2; count is not
                // zero here because the list is only shown after being filled with at least one
                // project.
                m_list->setCurrentRow((m_list->currentRow() + step + count) % count);
                // Consumed so the line edit does not also move its cursor.
                return true;
            }
            if (key == Qt::Key_Escape) {
                closeList();
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void WorkspaceSearchBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1 px stroke inside the widget instead of half clipped at its
    // edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    painter.fillPath(shape, Qt::white);
    painter.setPen(
        QPen(m_field->hasFocus() ? WorkspaceStyle::blue() : argb(0xFFDCE4EE), m_field->hasFocus() ? 1.5 : 1));
    painter.drawPath(shape);
}

} // namespace kelvara
