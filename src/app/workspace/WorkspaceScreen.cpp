/*
 * Builds the workspace dashboard: a sidebar next to a scrolling column that holds a header with
 * search, an error line, four metric cards, four card panels and a tagline. WorkspaceController
 * owns the data and emits changed, and refresh then rewrites every card from its state. Each
 * button, menu, shortcut and search result hands its command to WorkspaceActions with this screen
 * as context. arrange switches between compact and wide layouts on every resize, and the header
 * stacks its search row under the titles when it is too narrow for one row.
 */
#include "app/workspace/WorkspaceScreen.h"

#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/workspace/ActivityCard.h"
#include "app/workspace/ContinueWorkCard.h"
#include "app/workspace/MetricCard.h"
#include "app/workspace/QuickActionsCard.h"
#include "app/workspace/RecentProjectsCard.h"
#include "app/workspace/SearchResultsDialog.h"
#include "app/workspace/TypewriterTagline.h"
#include "app/workspace/WorkspaceActions.h"
#include "app/workspace/WorkspaceParts.h"
#include "app/workspace/WorkspaceSearchBox.h"
#include "app/workspace/WorkspaceSidebar.h"
#include "core/auth/DornikaAuthController.h"
#include "core/config/AppConfig.h"
#include "core/db/KelvaraDatabase.h"
#include "core/format/FaFormat.h"
#include "core/workspace/BackupLibraryActivities.h"
#include "core/workspace/WorkspaceController.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using namespace WorkspaceStyle;

// Delegates to the main constructor with the shared database instance.
WorkspaceScreen::WorkspaceScreen(DornikaAuthController& session, QWidget* parent)
    : WorkspaceScreen(session, KelvaraDatabase::instance(), parent)
{
}

WorkspaceScreen::WorkspaceScreen(DornikaAuthController& session, KelvaraDatabase& database, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
    , m_database(database)
    , m_controller(std::make_unique<WorkspaceController>(database))
    , m_actions(std::make_unique<WorkspaceActions>(*m_controller, database))
{
    // Backup activities read from this database; when they have been read, the callback asks the
    // controller to refresh its backup activity list. The source is then moved into the
    // controller.
    BackupLibraryActivities backups(database);
    backups.setOnRead(m_controller.get(),
                      [controller = m_controller.get()] { controller->refreshBackupActivities(); });
    m_controller->setBackupActivitySource(std::move(backups));
    // Build comes before the connect and the first refresh, because refresh writes into the
    // widgets built there. This first refresh runs before any load, so the counters show dashes.
    build();
    connect(m_controller.get(), &WorkspaceController::changed, this, &WorkspaceScreen::refresh);
    refresh();
    // After the first paint: the dashboard shows its frame at once and fills in.
    QTimer::singleShot(0, this, [this] { m_controller->loadInSteps(); });
}

// The controller is a member and is destroyed only after this body; the disconnect keeps a changed
// signal emitted during its teardown from reaching refresh on a screen already being destroyed.
WorkspaceScreen::~WorkspaceScreen()
{
    // The controller's listeners go first.
    disconnect(m_controller.get(), nullptr, this, nullptr);
}

QWidget* WorkspaceScreen::panel(QWidget* card)
{
    // Every card sits in a DesktopPanel; the Maximum vertical policy keeps a panel from growing
    // taller than its content asks.
    auto* frame = new DesktopPanel(card, 20);
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return frame;
}

void WorkspaceScreen::build()
{
    setObjectName(QStringLiteral("workspaceScreen"));
    // Right to left, so grid column 0 and the first items of each row appear on the right.
    setLayoutDirection(Qt::RightToLeft);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, argb(0xFFF4F7FB));
    setPalette(palette);

    // The continue card captures this reference; it names the same object that m_actions owns,
    // which lives as long as the screen.
    WorkspaceActions& actions = *m_actions;
    // Sidebar callbacks in the sidebar's own order. Signing out goes straight to the session
    // rather than through WorkspaceActions.
    m_sidebar = new WorkspaceSidebar({
        [this] { m_actions->openProjects(this); },
        [this] { m_actions->openRebarEntry(this); },
        [this] { m_actions->exportPdf(this); },
        [this] { m_actions->manageBackups(this); },
        [this] { m_actions->backup(this); },
        [this] { m_actions->help(this); },
        [this] { m_session.signOut(); },
    });

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_sidebar);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("dashboardScroll"));
    // The content follows the viewport width and never scrolls sideways; arrange handles narrow
    // widths instead.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProjectScreens::styleScrollArea(m_scroll);
    row->addWidget(m_scroll, 1);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboard"));
    m_dashboard = new QVBoxLayout(content);
    m_dashboard->setSpacing(18);
    m_dashboard->addWidget(buildHeader());

    // Stays hidden until refresh finds error text.
    m_error = label(QString(), 12, KitStyle::danger());
    m_error->setObjectName(QStringLiteral("workspaceError"));
    m_error->hide();
    m_dashboard->addWidget(m_error);

    m_metricsGrid = new QGridLayout;
    m_metricsGrid->setSpacing(12);
    // The four metric cards are created here but placed in the grid only by arrangeMetrics. Their
    // order is the one refresh relies on: active projects, weight, edits, reports.
    for (const char* icon : {"folder", "bar", "clock", "file"})
        m_metrics.append(new MetricCard(QString::fromLatin1(icon)));
    m_dashboard->addLayout(m_metricsGrid);

    m_continue = new ContinueWorkCard([&actions, this] { actions.resumeLast(this); },
                                      [&actions, this] { actions.newProject(this); });
    // Callbacks: open the project list, select a project on the dashboard, open it on activation,
    // and carry out a context-menu choice. Both copy choices share copyProject and differ only in
    // whether rebar rows are copied.
    m_recent = new RecentProjectsCard({
        [this] { m_actions->openProjects(this); },
        [this](qint64 id) { m_controller->selectProject(id); },
        [this](qint64 id) { m_actions->openProject(this, id); },
        [this](const WorkspaceProject& project, ProjectMenuChoice choice) {
            switch (choice) {
            case ProjectMenuChoice::open:
                m_actions->openProject(this, project.id);
                break;
            case ProjectMenuChoice::edit:
                m_actions->editProject(this, project.id);
                break;
            case ProjectMenuChoice::copyStructure:
                m_actions->copyProject(this, project, false);
                break;
            case ProjectMenuChoice::copyFull:
                m_actions->copyProject(this, project, true);
                break;
            case ProjectMenuChoice::remove:
                m_actions->deleteProject(this, project);
                break;
            }
        },
    });
    m_activity = new ActivityCard;
    // Six quick actions, each with an icon name, a title, a subtitle and its command.
    m_quick = new QuickActionsCard({
        {QStringLiteral("upload"), QStringLiteral("ورود فایل"), QStringLiteral("باز کردن پروژه از فایل"),
         [this] { m_actions->importFile(this); }},
        {QStringLiteral("pdf"), QStringLiteral("خروجی PDF"), QStringLiteral("گزارش پروژه"),
         [this] { m_actions->exportPdf(this); }},
        {QStringLiteral("download"), QStringLiteral("پشتیبان‌گیری"), QStringLiteral("فایل KVB"),
         [this] { m_actions->backup(this); }},
        {QStringLiteral("upload"), QStringLiteral("بازیابی"), QStringLiteral("از فایل پشتیبان"),
         [this] { m_actions->restore(this); }},
        {QStringLiteral("settings"), QStringLiteral("تنظیمات"),
         QStringLiteral("تنظیمات نرم‌افزار"),
         [this] { m_actions->settings(this, m_session); }},
        {QStringLiteral("help"), QStringLiteral("راهنمای سریع"), QStringLiteral("آموزش کار با برنامه"),
         [this] { m_actions->help(this); }},
    });
    // The panels join the grid only in arrangeCards; the two right-column cards get a 315 px
    // minimum.
    m_continuePanel = panel(m_continue);
    m_recentPanel = panel(m_recent);
    m_quickPanel = panel(m_quick);
    m_activityPanel = panel(m_activity);
    m_quickPanel->setMinimumWidth(315);
    m_activityPanel->setMinimumWidth(315);
    m_cardsGrid = new QGridLayout;
    m_cardsGrid->setSpacing(18);
    m_dashboard->addLayout(m_cardsGrid);

    m_tagline = new TypewriterTagline(AppConfig::current().tagline);
    m_dashboard->addSpacing(6);
    m_dashboard->addWidget(m_tagline, 0, Qt::AlignHCenter);
    m_dashboard->addStretch(1);
    m_scroll->setWidget(content);

    // Ctrl+F focuses the search field; the New key sequence runs the same command as the header
    // button.
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this,
            [this] { m_search->field()->setFocus(Qt::ShortcutFocusReason); });
    auto* create = new QShortcut(QKeySequence::New, this);
    connect(create, &QShortcut::activated, this, [this] { m_actions->newProject(this); });

    // arrangeMetrics and arrangeCards return early when their count is unchanged, so this first
    // call places the cards only because the stored counts start at a value that neither of them
    // sets.
    arrange();
}

QWidget* WorkspaceScreen::buildHeader()
{
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("workspaceHeader"));
    m_headerLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_header);
    m_headerLayout->setContentsMargins(0, 0, 0, 0);
    m_headerLayout->setSpacing(16);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(QStringLiteral("میز کار / نمای کلی"), 12, blue(), true));
    QLabel* title = label(QStringLiteral("مرکز فرمان کلوارا"), 25, ink(), true);
    title->setObjectName(QStringLiteral("workspaceTitle"));
    titles->addWidget(title);
    QLabel* line = label(
        QStringLiteral(
            "پروژه‌ها، داده‌های میلگرد، گزارش‌ها و عملیات اصلی "
            "در "
            "یک "
            "نگاه."),
        13, grey());
    line->setWordWrap(true);
    titles->addWidget(line);
    m_headerLayout->addLayout(titles, 1);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(10);
    // The search box starts with the controller's current query. Its callbacks store the typed
    // query, fetch quick matches, show full results, and open a chosen project.
    m_search = new WorkspaceSearchBox(m_controller->query(),
                                      {
                                          [this](const QString& text) { m_controller->setQuery(text); },
                                          [this](const QString& text) { return m_controller->search(text); },
                                          [this](const QString& text) { showSearchResults(text); },
                                          [this](qint64 id) { m_actions->openProject(this, id); },
                                      });
    searchRow->addWidget(m_search);
    QPushButton* create =
        KitStyle::button(QStringLiteral("پروژه جدید"), KitStyle::ButtonKind::filled, KitStyle::navy());
    create->setObjectName(QStringLiteral("newProject"));
    create->setIcon(AppIcon::icon(QStringLiteral("plus"), 18, Qt::white));
    // Matches the search box height so the two controls line up.
    create->setMinimumHeight(WorkspaceSearchBox::kHeight);
    create->setToolTip(QStringLiteral("پروژه جدید (Ctrl+N)"));
    connect(create, &QPushButton::clicked, this, [this] { m_actions->newProject(this); });
    create->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    searchRow->addWidget(create);
    searchRow->addStretch(1);
    m_headerLayout->addLayout(searchRow);
    // Its layout follows the header's width once both exist.
    m_header->installEventFilter(this);
    return m_header;
}

bool WorkspaceScreen::isHeaderStacked() const
{
    return m_headerLayout->direction() == QBoxLayout::TopToBottom;
}

bool WorkspaceScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_header && event->type() == QEvent::Resize) {
        // The header stacks whenever its own width falls below kHeaderRowFrom.
        const bool stacked = static_cast<QResizeEvent*>(event)->size().width() < kHeaderRowFrom;
        m_headerLayout->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    }
    // The event always passes on; the filter only adjusts the layout direction.
    return QWidget::eventFilter(watched, event);
}

void WorkspaceScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void WorkspaceScreen::arrange()
{
    // Below kCompactBelow the sidebar shrinks from 260 to 210 px, the side margins from 30 to 20,
    // the metrics go from four per row to two, and the cards drop to one column.
    m_compact = width() < kCompactBelow;
    m_sidebar->setFixedWidth(m_compact ? 210 : 260);
    const int side = m_compact ? 20 : 30;
    m_dashboard->setContentsMargins(side, 27, side, 30);
    // A header too narrow for one row stacks, whatever the window.
    const int headerWidth = width() - m_sidebar->width() - 2 * side;
    m_headerLayout->setDirection(headerWidth < kHeaderRowFrom ? QBoxLayout::TopToBottom
                                                              : QBoxLayout::LeftToRight);
    arrangeMetrics(m_compact ? 2 : 4);
    arrangeCards(m_compact);
}

void WorkspaceScreen::arrangeMetrics(int perRow)
{
    // Skipped when unchanged, so ordinary resizes do not rebuild the grid.
    if (perRow == m_metricsPerRow)
        return;
    m_metricsPerRow = perRow;
    for (MetricCard* card : m_metrics)
        m_metricsGrid->removeWidget(card);
    // Stretches for all four columns are cleared first, so an earlier four-per-row layout leaves
    // no stretched empty columns behind. With two per row, cards 0–3 land at (0,0), (0,1), (1,0)
    // and (1,1).
    for (int c = 0; c < 4; ++c)
        m_metricsGrid->setColumnStretch(c, 0);
    for (qsizetype i = 0; i < m_metrics.size(); ++i)
        m_metricsGrid->addWidget(m_metrics[i], int(i / perRow), int(i % perRow));
    for (int c = 0; c < perRow; ++c)
        m_metricsGrid->setColumnStretch(c, 1);
}

void WorkspaceScreen::arrangeCards(bool oneColumn)
{
    const int columns = oneColumn ? 1 : 2;
    if (columns == m_cardColumns)
        return;
    m_cardColumns = columns;
    for (QWidget* panel : {m_continuePanel, m_recentPanel, m_quickPanel, m_activityPanel})
        m_cardsGrid->removeWidget(panel);
    // Old stretches are cleared for both layouts before the panels are placed again.
    for (int c = 0; c < 2; ++c)
        m_cardsGrid->setColumnStretch(c, 0);
    for (int r = 0; r < 4; ++r)
        m_cardsGrid->setRowStretch(r, 0);
    if (oneColumn) {
        // In one column, quick actions move up to sit between continue work and recent projects.
        m_cardsGrid->addWidget(m_continuePanel, 0, 0);
        m_cardsGrid->addWidget(m_quickPanel, 1, 0);
        m_cardsGrid->addWidget(m_recentPanel, 2, 0);
        m_cardsGrid->addWidget(m_activityPanel, 3, 0);
        m_cardsGrid->setColumnStretch(0, 1);
    } else {
        // Each column stacks its own cards: continue work over recent projects, quick actions over
        // activity.
        m_cardsGrid->addWidget(m_continuePanel, 0, 0, Qt::AlignTop);
        m_cardsGrid->addWidget(m_recentPanel, 1, 0, Qt::AlignTop);
        m_cardsGrid->addWidget(m_quickPanel, 0, 1, Qt::AlignTop);
        m_cardsGrid->addWidget(m_activityPanel, 1, 1, Qt::AlignTop);
        // Spare width splits 155 : 95, about 62% to the continue and recent column and 38% to the
        // other.
        m_cardsGrid->setColumnStretch(0, 155);
        m_cardsGrid->setColumnStretch(1, 95);
    }
}

// Rebuilds every card from the controller. Until the first load ends, counts show a dash and
// subtitles stay empty.
void WorkspaceScreen::refresh()
{
    const WorkspaceController& c = *m_controller;
    const bool loaded = c.isLoaded();
    // The error line shows only while the controller reports error text.
    m_error->setText(c.errorText().value_or(QString()));
    m_error->setVisible(c.errorText().has_value());

    const QString none = QStringLiteral("—");
    // The continue entry drives both the weight metric and the continue card.
    const std::optional<WorkspaceContinue> entry = c.continueEntry();

    QString activeSub;
    if (loaded) {
        // Picks one of three subtitles: no active projects at all, some projects still incomplete
        // (with their count), or every project holding data.
        if (c.activeProjects() == 0)
            activeSub = QStringLiteral("هنوز پروژه‌ای ثبت نشده است");
        else if (c.incompleteProjects() > 0)
            activeSub = fa::toFaDigits(c.incompleteProjects()) + QStringLiteral(" پروژه در حال تکمیل");
        else
            activeSub = QStringLiteral("همهٔ پروژه‌ها دارای اطلاعات هستند");
    }
    m_metrics[0]->set(QStringLiteral("پروژه‌های فعال"),
                      loaded ? fa::formatCount(c.activeProjects()) : none, QString(), activeSub);

    QString weightTitle = QStringLiteral("وزن کل ثبت‌شده پروژه");
    // When there is an entry, its project name is appended to the weight title.
    if (entry)
        weightTitle += QStringLiteral(" ") + entry->project.name;
    // The weight value, its unit and its subtitle depend only on whether there is an entry, not on
    // loaded.
    m_metrics[1]->set(
        weightTitle, entry ? fa::formatTons(entry->project.weightKg) : none,
        entry ? QStringLiteral("تن") : QString(),
        entry ? QStringLiteral("پروژهٔ آمادهٔ ورود اطلاعات")
              : QStringLiteral(
                    "پروژه‌ای برای ورود اطلاعات انتخاب نشده است"));

    QString editSub;
    if (loaded) {
        // Shows the time since the last edit, or a line saying there is none.
        const std::optional<QDateTime> last = c.lastEditAt();
        editSub = last ? QStringLiteral("آخرین ویرایش ") + fa::relativeAgo(*last)
                       : QStringLiteral("ویرایشی ثبت نشده است");
    }
    m_metrics[2]->set(QStringLiteral("ویرایش امروز"), loaded ? fa::formatCount(c.editedToday()) : none,
                      QString(), editSub);
    m_metrics[3]->set(QStringLiteral("گزارش آماده"), loaded ? fa::formatCount(c.reportReady()) : none,
                      QString(), QStringLiteral("قابل خروجی PDF"));

    // The cards also get loaded, so they can tell a list that has not loaded yet from an empty
    // one.
    m_continue->setEntry(entry, loaded);
    m_recent->setProjects(c.visibleProjects(), c.isSearching(), loaded, c.currentProjectId());
    m_activity->setActivities(c.recentActivities(), loaded);
}

void WorkspaceScreen::showSearchResults(const QString& text)
{
    // The guard goes null if the screen is deleted while the dialog waits; stillShown also stops
    // when the screen has been hidden meanwhile, as after a sign-out.
    const QPointer<QWidget> guard(this);
    const std::optional<qint64> chosen = SearchResultsDialog::ask(this, text, m_controller->searchAll(text));
    if (!WorkspaceActions::stillShown(guard) || !chosen)
        return;
    // The search box is cleared before the chosen project opens.
    m_search->clear();
    m_actions->openProject(this, *chosen);
}

} // namespace kelvara
