/*
 * Shows a header with a view-all button, a column of ProjectRow widgets, and a note for an empty
 * list. setProjects rebuilds the rows only when the list differs from the one last shown;
 * otherwise it just moves the highlight. Row clicks, open requests and menu requests go to the
 * Commands callbacks, and showMenu builds a context menu whose choices go to menuChoice. Each
 * callback is called without an emptiness check, so every one the card can reach must be set.
 */
#include "app/workspace/RecentProjectsCard.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/workspace/WorkspaceParts.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvara {

using namespace WorkspaceStyle;

RecentProjectsCard::RecentProjectsCard(Commands commands, QWidget* parent)
    : QWidget(parent)
    , m_commands(std::move(commands))
{
    setObjectName(QStringLiteral("recentProjectsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_viewAll = KitStyle::button(QStringLiteral("مشاهده همه"), KitStyle::ButtonKind::text, blue());
    m_viewAll->setObjectName(QStringLiteral("viewAllProjects"));
    m_viewAll->setMinimumHeight(32);
    m_viewAll->setToolTip(QStringLiteral("فهرست همهٔ پروژه‌ها"));
    connect(m_viewAll, &QPushButton::clicked, this, [this] { m_commands.viewAll(); });
    column->addWidget(new PanelHead(
        QStringLiteral("پروژه‌های اخیر"),
        QStringLiteral("پروژه‌هایی که بیشتر استفاده می‌کنید"), m_viewAll));
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
    // Starts hidden with no text and is shown only when setProjects produces a note.
    m_empty = label(QString(), 13, grey());
    m_empty->setObjectName(QStringLiteral("recentEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(0, 22, 0, 22);
    m_empty->hide();
    column->addWidget(m_empty);
}

void RecentProjectsCard::setProjects(const QList<WorkspaceProject>& projects, bool searching, bool loaded,
                                     std::optional<qint64> highlighted)
{
    // Because of the !m_rowWidgets.isEmpty() check, an empty list never takes this shortcut, so
    // the empty note is recomputed whenever searching or loaded changes.
    if (projects == m_shown && !m_rowWidgets.isEmpty()) {
        // The same rows: only the highlight may move. Keeping the widgets keeps the keyboard focus
        // (one of them may also be the sender of this change).
        for (ProjectRow* row : m_rowWidgets)
            row->setHighlighted(highlighted == row->project().id);
        return;
    }
    m_shown = projects;
    // Old rows leave the layout and are hidden at once but deleted only later, so a row still
    // inside its own signal handler is not destroyed under it.
    for (ProjectRow* row : m_rowWidgets) {
        m_rows->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    m_rowWidgets.clear();
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const WorkspaceProject& project = projects[i];
        // Only the final row gets last = true. Comparing the optional with the id means nullopt
        // highlights no row.
        auto* row = new ProjectRow(project, i + 1 == projects.size(), highlighted == project.id);
        const qint64 id = project.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_commands.select(id); });
        connect(row, &ProjectRow::openRequested, this, [this, id] { m_commands.open(id); });
        // The project is captured by value, so the menu always gets the project as it was when the
        // rows were built.
        connect(row, &ProjectRow::menuRequested, this,
                [this, project](const QPoint& at) { showMenu(project, at); });
        m_rows->addWidget(row);
        m_rowWidgets.append(row);
    }
    QString note;
    // A note appears only after loading. Before the first load an empty list shows nothing, and
    // searching picks which of the two notes is used.
    if (projects.isEmpty() && loaded) {
        note = searching
                   ? QStringLiteral("نتیجه‌ای برای این جست‌وجو پیدا نشد.")
                   : QStringLiteral("هنوز پروژه‌ای ثبت نشده است.");
    }
    m_empty->setText(note);
    m_empty->setVisible(!note.isEmpty());
}

QList<ProjectRow*> RecentProjectsCard::rows() const
{
    return m_rowWidgets;
}

QString RecentProjectsCard::emptyText() const
{
    // A hidden note means either rows are shown or nothing has loaded yet, and both cases report
    // an empty string.
    return m_empty->isHidden() ? QString() : m_empty->text();
}

QMenu* RecentProjectsCard::showMenu(const WorkspaceProject& project, const QPoint& globalPos)
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("projectMenu"));
    // The menu frees itself when closed and is a child of the card, so it never outlives the card.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(Qt::RightToLeft);
    menu->setMinimumWidth(270);
    menu->setFont(KitStyle::font(13));
    menu->setStyleSheet(QStringLiteral(
        "QMenu { background: white; border: 1px solid #E2E8F0; border-radius: 10px; padding: 6px; }"
        "QMenu::item { padding: 9px 14px; border-radius: 8px; color: #182437; }"
        "QMenu::item:selected { background: #EAF2FB; color: #0D47A1; }"
        "QMenu::item:disabled { color: #9AA5B5; }"
        "QMenu::separator { height: 1px; background: #E8EEF5; margin: 5px 8px; }"));
    // The triggered handler calls menuChoice only while the card still exists, which this pointer
    // checks.
    const QPointer<RecentProjectsCard> guard(this);
    // Adds an action with an icon, stores the choice as int data, and connects it. Danger items
    // get the danger colour instead of navy.
    const auto add = [&](const QString& text, const QString& icon, ProjectMenuChoice choice, bool danger) {
        QAction* action =
            menu->addAction(AppIcon::icon(icon, 18, danger ? KitStyle::danger() : KitStyle::navy()), text);
        action->setData(int(choice));
        connect(action, &QAction::triggered, this, [this, guard, project, choice] {
            if (guard)
                m_commands.menuChoice(project, choice);
        });
        return action;
    };
    add(QStringLiteral("باز کردن پروژه"), QStringLiteral("folder"), ProjectMenuChoice::open, false);
    add(QStringLiteral("ویرایش اطلاعات پروژه"), QStringLiteral("edit"), ProjectMenuChoice::edit, false);
    menu->addSeparator();
    // A disabled entry with no icon, data or handler, serving as a heading over the two copy
    // choices.
    menu->addAction(QStringLiteral("کپی پروژه"))->setEnabled(false);
    add(QStringLiteral("کپی با ساختار"), QStringLiteral("copy"), ProjectMenuChoice::copyStructure, false);
    add(QStringLiteral("کپی با ساختار و اطلاعات میلگرد"), QStringLiteral("copy"), ProjectMenuChoice::copyFull,
        false);
    menu->addSeparator();
    add(QStringLiteral("حذف پروژه"), QStringLiteral("trash"), ProjectMenuChoice::remove, true);
    // popup does not block, so the menu is returned at once, before any choice is made.
    menu->popup(globalPos);
    return menu;
}

} // namespace kelvara
