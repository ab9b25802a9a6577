/*
 * Shows the given projects as checkable cards, keeps the chosen project ids in a set, and on
 * request writes one backup file of them in the background, then offers to save a copy. build
 * makes the widgets once from m_projects. toggleProject, toggleAll and setBusy change the set or
 * the busy flag and then call refresh, which redraws the count, the button texts, every check box
 * and every card from that state. Checks and cards are appended in the order of m_projects, so
 * index i in each list names the same project. While m_busy is true, toggles and new backups are
 * ignored and Escape does not leave; the job's completion clears the flag and emits
 * backupFinished.
 */
#include "app/backup/KelvaraBackupProjectSelectionScreen.h"

#include "app/backup/BackupScreenKit.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "core/backup/KelvaraBackupService.h"
#include "core/db/KelvaraDatabase.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>
#include <memory>

namespace kelvara {

using namespace BackupScreens;

namespace {

// Shared by the failure notice of the background job and by the copy step in offerCopy, so both
// failures read the same way.
const QString kBackupFailed = QStringLiteral("ساخت فایل پشتیبان انجام نشد. لطفاً دوباره تلاش کنید.");

} // namespace

// Delegates to the main constructor over the process-wide database instance.
KelvaraBackupProjectSelectionScreen::KelvaraBackupProjectSelectionScreen(std::vector<KelvaraProject> projects,
                                                                         QWidget* parent)
    : KelvaraBackupProjectSelectionScreen(std::move(projects), KelvaraDatabase::instance(), parent)
{
}

KelvaraBackupProjectSelectionScreen::KelvaraBackupProjectSelectionScreen(std::vector<KelvaraProject> projects,
                                                                         KelvaraDatabase& database,
                                                                         QWidget* parent)
    : QWidget(parent)
    , m_projects(std::move(projects))
    , m_database(database)
{
    // build must come first: refresh writes into m_count, m_selectAll, m_create and m_progress,
    // which build creates; with no projects they stay null and refresh returns early.
    build();
    refresh();
}

void KelvaraBackupProjectSelectionScreen::build()
{
    setObjectName(QStringLiteral("backupSelectionScreen"));
    setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyTo(this, KelvaraTheme::light());

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // With no projects only a note is shown: no list, create button, progress bar or shortcuts are
    // made, so those members stay null and refresh must never reach them.
    if (m_projects.empty()) {
        auto* note = new QWidget;
        auto* lines = new QVBoxLayout(note);
        lines->setSpacing(10);
        lines->addWidget(textLabel(
            QStringLiteral("پروژه‌ای برای پشتیبان‌گیری وجود ندارد"), 17,
            QFont::ExtraBold, KitStyle::ink()));
        lines->addWidget(
            textLabel(QStringLiteral("ابتدا یک پروژه ایجاد کنید و سپس برای تهیه فایل پشتیبان دوباره "
                                     "وارد این بخش شوید."),
                      13, QFont::Normal, KitStyle::grey()));
        column->addWidget(centredPanel(note, 560), 1);
    } else {
        column->addWidget(buildList(), 1);
        m_create = KitStyle::button(QString(), KitStyle::ButtonKind::filled, KitStyle::navy());
        m_create->setToolTip(QStringLiteral("Ctrl+S"));
        connect(m_create, &QPushButton::clicked, this, &KelvaraBackupProjectSelectionScreen::createBackup);
        column->addWidget(actionBar(QStringLiteral("backupBottomBar"), m_create, &m_progress));
        // Shortcuts of the screen, not of the buttons: a button loses its shortcut whenever its text
        // changes, and both texts follow the selection.
        const auto shortcut = [this](const char* keys,
                                     void (KelvaraBackupProjectSelectionScreen::*action)()) {
            // WidgetWithChildrenShortcut makes the keys fire only while focus is inside this
            // screen, not on other pages of the same window.
            auto* key = new QShortcut(QKeySequence(QString::fromLatin1(keys)), this);
            key->setContext(Qt::WidgetWithChildrenShortcut);
            connect(key, &QShortcut::activated, this, action);
        };
        shortcut("Ctrl+A", &KelvaraBackupProjectSelectionScreen::toggleAll);
        shortcut("Ctrl+S", &KelvaraBackupProjectSelectionScreen::createBackup);
    }

    m_frame = new DesktopPageFrame(
        QStringLiteral("میز کار"),
        QStringLiteral("انتخاب پروژه برای پشتیبان‌گیری"), body, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
    // Focus given to the screen goes to the first check box; with no projects there is no box and
    // no proxy is set.
    if (!m_checks.isEmpty())
        setFocusProxy(m_checks.front());
}

QWidget* KelvaraBackupProjectSelectionScreen::buildList()
{
    QScrollArea* scroll = listScrollArea();
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(8, 22, 8, 0);
    auto* content = new QWidget(page);
    content->setMaximumWidth(820);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 24);
    column->setSpacing(12);

    auto* header = new QWidget;
    auto* headerLines = new QVBoxLayout(header);
    headerLines->setSpacing(6);
    headerLines->addWidget(textLabel(QStringLiteral("پشتیبان‌گیری از پروژه"), 17,
                                     QFont::ExtraBold, KitStyle::ink()));
    headerLines->addWidget(
        textLabel(QStringLiteral("یک یا چند پروژه را انتخاب کنید تا فایل اختصاصی کلوارا ساخته شود."), 13,
                  QFont::Normal, KitStyle::grey()));
    auto* countRow = new QHBoxLayout;
    m_count = textLabel(QString(), 13, QFont::DemiBold, KitStyle::navy());
    m_count->setObjectName(QStringLiteral("selectionCount"));
    countRow->addWidget(m_count, 1);
    m_selectAll = KitStyle::button(QString(), KitStyle::ButtonKind::text, KitStyle::blue());
    m_selectAll->setToolTip(QStringLiteral("Ctrl+A"));
    connect(m_selectAll, &QPushButton::clicked, this, &KelvaraBackupProjectSelectionScreen::toggleAll);
    countRow->addWidget(m_selectAll);
    headerLines->addLayout(countRow);
    column->addWidget(new DesktopPanel(header, 20));

    // Numbers the cards' object names projectCard0, projectCard1, ... in list order.
    int index = 0;
    for (const KelvaraProject& project : m_projects) {
        auto* card = new QWidget;
        card->setObjectName(QStringLiteral("projectCard%1").arg(index++));
        card->setCursor(Qt::PointingHandCursor);
        // The screen watches each card so a left click anywhere on it toggles the project; see
        // eventFilter.
        card->installEventFilter(this);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        // A blank or whitespace-only name shows a fallback text, which also becomes the check
        // box's accessible name.
        const QString name =
            project.name.trimmed().isEmpty() ? QStringLiteral("پروژه بدون نام") : project.name;
        auto* check = new QCheckBox(card);
        check->setAccessibleName(name);
        // Selection is kept by id, so a project without an id can never be chosen; its box stays
        // disabled here and in refresh.
        check->setEnabled(project.id.has_value());
        // toggled, not clicked: the accessibility toggle action changes the box without a click.
        connect(check, &QCheckBox::toggled, this, [this, project](bool on) {
            // The comparison stops a loop: refresh calls setChecked, which emits toggled, but by
            // then the box already matches m_selected and nothing happens; only a change that
            // differs from the set reaches toggleProject.
            if (project.id && on != m_selected.contains(*project.id))
                toggleProject(project);
        });
        row->addWidget(check, 0, Qt::AlignVCenter);
        row->addWidget(AppIconWidget::symbol(QStringLiteral("folder"), 24, KitStyle::navy(), card), 0,
                       Qt::AlignVCenter);
        auto* lines = new QVBoxLayout;
        lines->setSpacing(4);
        QLabel* title = textLabel(name, 14.5, QFont::Bold, KitStyle::ink(), card);
        // Caps the title at about two lines: twice the line spacing plus 4 pixels, e.g. 20-pixel
        // spacing allows 44 pixels.
        title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 4);
        lines->addWidget(title);
        lines->addWidget(textLabel(project.contractNumber.trimmed().isEmpty()
                                       ? QStringLiteral("شماره قرارداد ثبت نشده")
                                       : QStringLiteral("قرارداد: ") + project.contractNumber,
                                   12, QFont::Normal, KitStyle::grey(), card));
        row->addLayout(lines, 1);
        column->addWidget(card);
        // Appended together so m_checks[i], m_cards[i] and m_projects[i] always describe one
        // project; refresh and eventFilter index by that.
        m_checks.append(check);
        m_cards.append(card);
    }
    column->addStretch(1);
    centre->addStretch(1);
    // A stretch of 1000 against two of 1 gives the content nearly all the width up to its
    // 820-pixel maximum and splits the rest evenly, centring it.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

bool KelvaraBackupProjectSelectionScreen::allSelected() const
{
    // An empty list is never all selected, so the toggle offers to select, not to clear.
    if (m_projects.empty())
        return false;
    for (const KelvaraProject& project : m_projects) {
        // A project without an id is never in the set, so it counts as unselected here.
        if (!project.id || !m_selected.contains(*project.id))
            return false;
    }
    return true;
}

void KelvaraBackupProjectSelectionScreen::toggleProject(const KelvaraProject& project)
{
    // Ignored while a backup runs and for projects without an id.
    if (m_busy || !project.id)
        return;
    if (m_selected.contains(*project.id))
        m_selected.remove(*project.id);
    else
        m_selected.insert(*project.id);
    refresh();
}

void KelvaraBackupProjectSelectionScreen::toggleAll()
{
    if (m_busy)
        return;
    // Works on the whole list: if every project is chosen the set is emptied, otherwise every
    // project with an id is added, keeping those already chosen.
    if (allSelected()) {
        m_selected.clear();
    } else {
        for (const KelvaraProject& project : m_projects) {
            if (project.id)
                m_selected.insert(*project.id);
        }
    }
    refresh();
}

void KelvaraBackupProjectSelectionScreen::refresh()
{
    if (m_projects.empty())
        return;
    // With three projects chosen, the label reads 3 followed by the selected-projects text.
    m_count->setText(m_selected.isEmpty()
                         ? QStringLiteral("هیچ پروژه‌ای انتخاب نشده")
                         : QString::number(m_selected.size()) + QStringLiteral(" پروژه انتخاب شده"));
    m_selectAll->setText(allSelected() ? QStringLiteral("لغو انتخاب همه") : QStringLiteral("انتخاب همه"));
    m_selectAll->setAccessibleName(m_selectAll->text());
    m_selectAll->setEnabled(!m_busy);
    // Indexes m_projects with the check box index, relying on buildList adding them in the same
    // order.
    for (int i = 0; i < m_checks.size(); ++i) {
        const KelvaraProject& project = m_projects[size_t(i)];
        const bool selected = project.id && m_selected.contains(*project.id);
        m_checks[i]->setChecked(selected);
        m_checks[i]->setEnabled(!m_busy && project.id.has_value());
        styleCard(m_cards[i], selected);
    }
    // The busy text takes precedence over the empty-selection text.
    if (m_busy)
        m_create->setText(QStringLiteral("در حال ساخت فایل پشتیبان..."));
    else if (m_selected.isEmpty())
        m_create->setText(QStringLiteral("ابتدا پروژه را انتخاب کنید"));
    else
        m_create->setText(QStringLiteral("ساخت و انتقال فایل پشتیبان"));
    m_create->setAccessibleName(m_create->text());
    // createBackup still checks both conditions itself, since the Ctrl+S shortcut does not depend
    // on the button being enabled.
    m_create->setEnabled(!m_busy && !m_selected.isEmpty());
    m_progress->setVisible(m_busy);
}

void KelvaraBackupProjectSelectionScreen::setBusy(bool busy)
{
    m_busy = busy;
    // Resets the bar to 0 of 0 before the job reports any progress.
    if (busy)
        setProgress(m_progress, 0, 0);
    refresh();
}

void KelvaraBackupProjectSelectionScreen::createBackup()
{
    if (m_busy)
        return;
    // The chosen projects are gathered in list order, not in the order they were clicked.
    std::vector<KelvaraProject> selected;
    for (const KelvaraProject& project : m_projects) {
        if (project.id && m_selected.contains(*project.id))
            selected.push_back(project);
    }
    // Reachable through Ctrl+S with nothing chosen, as the shortcut stays active while the button
    // is disabled.
    if (selected.empty()) {
        KelvaraFeedback::show(this, QStringLiteral("برای تهیه پشتیبان، حداقل یک پروژه را انتخاب کنید."),
                              KelvaraFeedbackType::warning);
        return;
    }
    setBusy(true);
    // The job writes the created file's path and the completion callback reads it; the shared
    // pointer keeps it alive for whichever runs last.
    auto path = std::make_shared<QString>();
    // The job captures the database pointer, its path and a copy of the selection instead of this,
    // so it reads no screen member while it runs.
    KelvaraDatabase* database = &m_database;
    runInBackground(
        this,
        [database, databasePath = m_database.path(), selected, path](const BackupProgress& progress) {
            *path = onOwnConnection(*database, databasePath, [&](KelvaraDatabase& own) {
                return KelvaraBackupService(own).createBackupFile(selected, progress);
            });
        },
        [this](qint64 done, qint64 total) { setProgress(m_progress, done, total); },
        [this, path](const QString& error) {
            // An empty error means the file was written, so the user is offered a copy of it.
            if (!error.isEmpty()) {
                KelvaraFeedback::show(this, failureNotice(kBackupFailed, error), KelvaraFeedbackType::error);
            } else {
                offerCopy(*path);
            }
            // The busy state ends after the notice or copy offer and before the signal, so
            // listeners find the screen idle again.
            setBusy(false);
            Q_EMIT backupFinished();
        });
}

void KelvaraBackupProjectSelectionScreen::offerCopy(const QString& path)
{
    saveCopyWithFeedback(this, path, kBackupFailed);
}

bool KelvaraBackupProjectSelectionScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Objects that are not cards give -1 and go to the base handler.
        const int index = m_cards.indexOf(qobject_cast<QWidget*>(watched));
        if (index >= 0 && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            toggleProject(m_projects[size_t(index)]);
            // Returning true consumes the release, so the card does not also handle the click.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KelvaraBackupProjectSelectionScreen::keyPressEvent(QKeyEvent* event)
{
    // Escape leaves the page only while no backup is running; otherwise the key goes to the base
    // handler.
    if (event->key() == Qt::Key_Escape && !m_busy) {
        m_frame->goBack();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kelvara
