/*
 * Shows the stored projects as cards in a stacked widget with four pages: loading, empty, error
 * and the card list. updatePage picks the page from m_loading, m_loadError and the model's row
 * count. reload reads every project synchronously and retries busy-database failures on a
 * single-shot timer. On any other failure it shows the error page only when no cards are listed,
 * and otherwise keeps the old cards and posts a notice. Each finished reload emits reloaded, which
 * followPage uses to restore the current card and place keyboard focus. Detail, edit, create and
 * tree pages open through openFullPage with a close callback that reloads, while copy and delete
 * confirm through dialogs first.
 */
#include "app/projects/KelvaraProjectListScreen.h"

#include "app/projects/KelvaraProjectCreateScreen.h"
#include "app/projects/KelvaraProjectDetailScreen.h"
#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitMenu.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"
#include "core/model/ProjectRules.h"
#include "core/util/Errors.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace kelvara {

using KelvaraTheme::argb;
using namespace ProjectScreens;

namespace {

// Builds the page shown when a load succeeds with no rows. Its single button calls onCreate, which
// build wires to createProject.
QWidget* buildEmptyPage(QWidget* parent, const std::function<void()>& onCreate)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("emptyProjects"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(28, 28, 28, 28);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 10, 14, 6);
    column->setSpacing(10);

    auto* tile = new QWidget;
    tile->setFixedSize(64, 64);
    tile->setObjectName(QStringLiteral("emptyTile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#emptyTile { background: #EAF2FB; border-radius: 20px; }"));
    auto* tileLayout = new QVBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(new AppIconWidget(QStringLiteral("folder"), 30, KitStyle::navy()), 0,
                          Qt::AlignCenter);
    column->addWidget(tile, 0, Qt::AlignHCenter);
    column->addSpacing(4);

    auto* heading = new TextBlock(QStringLiteral("هنوز پروژه‌ای ساخته نشده است"),
                                  KitStyle::font(18, QFont::ExtraBold), KitStyle::ink());
    heading->setObjectName(QStringLiteral("emptyHeading"));
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(heading);
    auto* line = new TextBlock(
        QStringLiteral("اولین پروژه را ایجاد کنید تا اطلاعات قرارداد و ساختار آن را مرحله‌به‌مرحله بسازید."),
        KitStyle::font(13), KitStyle::grey());
    line->setObjectName(QStringLiteral("emptyLine"));
    line->setLineHeight(1.8);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(line);
    column->addSpacing(8);

    QPushButton* create =
        KitStyle::button(QStringLiteral("ایجاد اولین پروژه"), KitStyle::ButtonKind::filled, KitStyle::navy());
    create->setObjectName(QStringLiteral("createFirstProject"));
    create->setIcon(AppIcon::icon(QStringLiteral("plus"), 18, Qt::white));
    // onCreate is captured by value because the caller passes a temporary std::function that dies
    // when buildEmptyPage returns; capturing the reference would leave the click handler pointing
    // at it.
    QObject::connect(create, &QPushButton::clicked, page, [onCreate] { onCreate(); });
    column->addWidget(create, 0, Qt::AlignHCenter);

    auto* panel = new DesktopPanel(content, 28);
    panel->setMaximumWidth(520);
    // The stretches split the free height two parts above and three below, so the panel sits a
    // little above the vertical middle.
    outer->addStretch(2);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addStretch(3);
    return page;
}

// message is an out-parameter: the caller receives the message block through it and fills in the
// error text later, because the block starts empty.
QWidget* buildErrorPage(QWidget* parent, TextBlock*& message, const std::function<void()>& onRetry)
{
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("projectsUnreadable"));
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(28, 28, 28, 28);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 10, 14, 6);
    column->setSpacing(10);
    column->addWidget(new AppIconWidget(QStringLiteral("folder"), 34, KitStyle::danger()), 0,
                      Qt::AlignHCenter);
    auto* heading = new TextBlock(QStringLiteral("بارگذاری پروژه‌ها ناموفق بود"),
                                  KitStyle::font(18, QFont::ExtraBold), KitStyle::ink());
    heading->setObjectName(QStringLiteral("unreadableHeading"));
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(heading);
    message = new TextBlock(QString(), KitStyle::font(13), KitStyle::grey());
    message->setObjectName(QStringLiteral("unreadableMessage"));
    message->setLineHeight(1.8);
    message->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Fixing the width lets reload measure the wrapped height with heightForWidth(width()) even
    // before the page has ever been laid out.
    message->setFixedWidth(420);
    column->addWidget(message);
    column->addSpacing(8);

    QPushButton* retry =
        KitStyle::button(QStringLiteral("تلاش دوباره"), KitStyle::ButtonKind::filled, KitStyle::navy());
    retry->setObjectName(QStringLiteral("retryProjects"));
    retry->setIcon(refreshIcon(18, Qt::white));
    QObject::connect(retry, &QPushButton::clicked, page, [onRetry] { onRetry(); });
    column->addWidget(retry, 0, Qt::AlignHCenter);

    auto* panel = new DesktopPanel(content, 28);
    panel->setMaximumWidth(520);
    outer->addStretch(2);
    outer->addWidget(panel, 0, Qt::AlignHCenter);
    outer->addStretch(3);
    return page;
}

} // namespace

// Works over the program's shared database; the other constructor takes one explicitly.
KelvaraProjectListScreen::KelvaraProjectListScreen(QWidget* parent)
    : KelvaraProjectListScreen(KelvaraDatabase::instance(), parent)
{
}

KelvaraProjectListScreen::KelvaraProjectListScreen(KelvaraDatabase& database, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_repository(database)
{
    // build must run first because reload writes to the model, the pages and the refresh and
    // create buttons that build creates.
    build();
    reload();
    // Stays true through the first reload, so a failure there defers its notice until the event
    // loop runs.
    m_inConstructor = false;
}

KelvaraProjectListScreen::~KelvaraProjectListScreen() = default;

void KelvaraProjectListScreen::build()
{
    setObjectName(QStringLiteral("projectListScreen"));
    setLayoutDirection(Qt::RightToLeft);

    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("refreshProjects"));
    m_refresh->setToolTip(QStringLiteral("بارگذاری مجدد"));
    m_refresh->setAccessibleName(QStringLiteral("بارگذاری مجدد"));
    m_refresh->setIcon(refreshIcon(20, KitStyle::navy()));
    m_refresh->setIconSize(QSize(20, 20));
    m_refresh->setFixedSize(42, 42);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setStyleSheet(
        QStringLiteral("QToolButton { background: #EAF2FB; border: none; border-radius: 13px; }"
                       "QToolButton:hover { background: #DFEBF8; }"
                       "QToolButton:disabled { background: #F1F4F8; }"));
    // A manual refresh goes straight to reload, which also cancels any pending busy retry.
    connect(m_refresh, &QToolButton::clicked, this, &KelvaraProjectListScreen::reload);

    m_create = KitStyle::button(QStringLiteral("پروژه جدید"), KitStyle::ButtonKind::filled, KitStyle::navy());
    m_create->setObjectName(QStringLiteral("newProject"));
    m_create->setIcon(AppIcon::icon(QStringLiteral("plus"), 18, Qt::white));
    m_create->setMinimumHeight(42);
    connect(m_create, &QPushButton::clicked, this, &KelvaraProjectListScreen::createProject);

    // The stack order does not matter: updatePage always selects pages by widget, never by index.
    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("projectPages"));

    m_loadingPage = new QWidget;
    m_loadingPage->setObjectName(QStringLiteral("loadingProjects"));
    auto* loadingLayout = new QVBoxLayout(m_loadingPage);
    loadingLayout->addWidget(new BusyIndicator(m_loadingPage, 40), 0, Qt::AlignCenter);
    m_pages->addWidget(m_loadingPage);

    m_emptyPage = buildEmptyPage(m_pages, [this] { createProject(); });
    m_pages->addWidget(m_emptyPage);
    m_errorPage = buildErrorPage(m_pages, m_errorText, [this] { reload(); });
    m_pages->addWidget(m_errorPage);
    // Single-shot timer for busy retries; reload stops it on entry, so at most one retry is ever
    // pending.
    m_lockedRetry = new QTimer(this);
    m_lockedRetry->setSingleShot(true);
    connect(m_lockedRetry, &QTimer::timeout, this, &KelvaraProjectListScreen::reload);

    auto* listPage = new QWidget;
    auto* listLayout = new QVBoxLayout(listPage);
    listLayout->setContentsMargins(0, 14, 0, 0);
    // The list sits in a wrapper page, so updatePage and followPage recognise the list page as
    // m_list->parentWidget().
    m_list = new ProjectCardList(listPage);
    m_list->setObjectName(QStringLiteral("projectList"));
    styleScrollArea(m_list);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(24);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_model = new ProjectListModel(this);
    m_list->setModel(m_model);
    m_delegate = new ProjectCardDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // Key presses reach the list itself, while mouse context-menu events reach its viewport, so
    // the filter watches both.
    m_list->installEventFilter(this);
    m_list->viewport()->installEventFilter(this);
    // Open and menu requests come from two places: the delegate reports an index, or an index and
    // button rect, and the list reports a row.
    connect(m_delegate, &ProjectCardDelegate::openRequested, this,
            [this](const QModelIndex& index) { openProject(m_model->project(index.row())); });
    connect(m_delegate, &ProjectCardDelegate::menuRequested, this,
            &KelvaraProjectListScreen::showMenuForButton);
    connect(m_list, &ProjectCardList::openRequested, this,
            [this](int row) { openProject(m_model->project(row)); });
    connect(m_list, &ProjectCardList::menuRequested, this, [this](int row) { showMenuForCurrent(row); });
    // The current card survives a reload when its project is still listed.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Records the id before the rows change; with no current card it stays empty, and
        // followPage then falls back to the first row.
        const QModelIndex current = m_list->currentIndex();
        m_currentId = current.isValid() ? m_model->project(current.row()).id : std::nullopt;
    });
    // Runs right after every finished reload, in the same call, because the connection is direct.
    connect(this, &KelvaraProjectListScreen::reloaded, this, &KelvaraProjectListScreen::followPage);
    listLayout->addWidget(m_list);
    m_pages->addWidget(listPage);

    // The frame places the refresh and create buttons in its header, with the stacked pages as its
    // body.
    m_frame = new DesktopPageFrame(QStringLiteral("میز کار / پروژه‌ها"), QStringLiteral("پروژه‌های کلوارا"),
                                   QString(), m_pages, {m_refresh, m_create}, {}, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_frame);
}

// Returns a reference into the model, so the vector is replaced by the next reload.
const std::vector<KelvaraProject>& KelvaraProjectListScreen::projects() const
{
    return m_model->projects();
}

// Reports m_list itself instead of its wrapper page; any other page is reported as it is.
QWidget* KelvaraProjectListScreen::currentPage() const
{
    QWidget* page = m_pages->currentWidget();
    return page && page->isAncestorOf(m_list) ? m_list : page;
}

// Precedence is loading, then error, then empty, then list. Refresh is blocked only while loading;
// create is also blocked while the error page shows.
void KelvaraProjectListScreen::updatePage()
{
    m_refresh->setEnabled(!m_loading);
    m_create->setEnabled(!m_loading && m_loadError.isEmpty());
    if (m_loading)
        m_pages->setCurrentWidget(m_loadingPage);
    else if (!m_loadError.isEmpty())
        m_pages->setCurrentWidget(m_errorPage);
    else if (m_model->rowCount() == 0)
        m_pages->setCurrentWidget(m_emptyPage);
    else
        m_pages->setCurrentWidget(m_list->parentWidget());
}

// A busy failure that is still under kLockedTries returns early without emitting reloaded and
// leaves m_loading true. The loading page and disabled buttons therefore stay until the timer
// calls reload again.
void KelvaraProjectListScreen::reload()
{
    m_lockedRetry->stop();
    m_loading = true;
    updatePage();
    try {
        std::vector<KelvaraProject> projects = m_repository.getAll();
        // The delegate is invalidated before the model takes the new rows, so the repaint after
        // the model change comes after it.
        m_delegate->invalidate();
        m_model->setProjects(std::move(projects));
        m_loading = false;
        m_loadError.clear();
        // The busy counter counts only consecutive failures, so any success resets it.
        m_lockedTries = 0;
        updatePage();
    } catch (const std::exception& error) {
        // The connection gives up on a lock after a moment; waiting longer happens between tries,
        // with the window answering, and only then counts as a failure.
        if (SqlConnection::isBusyError(error) && ++m_lockedTries < kLockedTries) {
            m_lockedRetry->start(kLockedRetryMs);
            return;
        }
        m_lockedTries = 0;
        m_loading = false;
        // The error page appears only when nothing is listed, so a failed refresh never hides
        // cards that were already loaded.
        if (m_model->rowCount() == 0) {
            m_loadError = KelvaraDatabase::describeError(error);
            m_errorText->setText(m_loadError);
            // The panel sizes itself from its content's hints, which do not follow wrapping.
            m_errorText->setMinimumHeight(m_errorText->heightForWidth(m_errorText->width()));
            updatePage();
            // This early return emits reloaded itself, so every finished reload emits it exactly
            // once.
            Q_EMIT reloaded();
            return;
        }
        // Here old cards remain, m_loadError is unchanged, and the failure is shown as a notice
        // over the list.
        updatePage();
        const QString message = QStringLiteral("بارگذاری پروژه‌ها ناموفق بود: ") + errorMessage(error);
        if (m_inConstructor) {
            // Not in its window yet: say it once the screen is shown.
            QTimer::singleShot(0, this, [this, message] { showNotice(this, message); });
        } else {
            showNotice(this, message);
        }
    }
    Q_EMIT reloaded();
}

// Example: listed ids 5, 8 and 9 with a remembered id of 8 select row 1; if 8 is no longer listed,
// row 0 is selected.
void KelvaraProjectListScreen::followPage()
{
    const bool listShown = m_pages->currentWidget() == m_list->parentWidget();
    if (listShown && m_model->rowCount() > 0) {
        int row = 0;
        for (int i = 0; m_currentId && i < m_model->rowCount(); ++i) {
            if (m_model->project(i).id == m_currentId) {
                row = i;
                break;
            }
        }
        m_list->setCurrentIndex(m_model->index(row));
    }
    // Cleared so a later reload that never reset the model cannot reuse a stale id.
    m_currentId.reset();
    // Whoever gives the screen the keyboard gives it to the cards, or to the first project's button.
    QWidget* target = listShown ? static_cast<QWidget*>(m_list)
                                : m_emptyPage->findChild<QPushButton*>(QStringLiteral("createFirstProject"));
    // A busy retry is still pending, so no page should take the keyboard yet.
    if (m_loading)
        target = nullptr;
    setFocusProxy(target);
    const QWidget* focus = window()->focusWidget();
    // Focus is taken only when the screen is visible and focus is nowhere, on the screen itself,
    // or on a hidden child, such as a button on a page that was just swapped out. Focus the user
    // placed elsewhere is left alone.
    if (target && isVisible() && (!focus || focus == this || (isAncestorOf(focus) && !focus->isVisible())))
        target->setFocus(Qt::OtherFocusReason);
}

// Does nothing on the loading or error page, matching the disabled create button.
void KelvaraProjectListScreen::createProject()
{
    if (m_loading || !m_loadError.isEmpty())
        return;
    // A new project goes on to its structure tree, as the form promises; the list is below it.
    auto* form = new KelvaraProjectCreateScreen(std::nullopt, m_database);
    // Shared because both the saved handler and the close callback use it after this method has
    // returned.
    auto created = std::make_shared<std::optional<KelvaraProject>>();
    connect(form, &KelvaraProjectCreateScreen::saved, this,
            [created](const KelvaraProject& project) { *created = project; });
    // The close callback may run after the screen is gone; the guard lets it check before it opens
    // the tree.
    const QPointer<QWidget> guard(this);
    openFullPage(this, form, [this, guard, created] {
        reload();
        if (*created && stillOpen(guard))
            openProjectTree(**created);
    });
}

void KelvaraProjectListScreen::openProjectTree(const KelvaraProject& project)
{
    // The factory may return null, in which case nothing opens.
    if (QWidget* tree = KelvaraProjectDetailScreen::createTreeScreen(project, m_database))
        openFullPage(this, tree, [this] { reload(); });
}

void KelvaraProjectListScreen::openProject(const KelvaraProject& project)
{
    // Every page opened from here reloads the list when it closes, so edits made there show on the
    // cards.
    openFullPage(this, new KelvaraProjectDetailScreen(project, m_database), [this] { reload(); });
}

void KelvaraProjectListScreen::editProject(const KelvaraProject& project)
{
    openFullPage(this, new KelvaraProjectCreateScreen(project, m_database), [this] { reload(); });
}

// Compares each stored name, trimmed, with name exactly and case-sensitively; callers pass a
// trimmed name. Example: a stored name with surrounding spaces still matches its trimmed form.
bool KelvaraProjectListScreen::nameIsListed(const QString& name) const
{
    for (const KelvaraProject& project : m_model->projects()) {
        if (project.name.trimmed() == name)
            return true;
    }
    return false;
}

// Passes the stored names untrimmed, together with the project name length limit and a fallback
// base word, to ProjectRules::freeCopyName.
QString KelvaraProjectListScreen::suggestCloneName(const QString& name) const
{
    QStringList listed;
    for (const KelvaraProject& project : m_model->projects())
        listed.append(project.name);
    return ProjectRules::freeCopyName(name, listed, ProjectRules::kProjectNameMaxLength,
                                      QStringLiteral("پروژه"));
}

// Asks for a name, then for whether rebar data is copied, and only then writes. The guard is
// checked after each modal dialog because the screen may have been destroyed while it was open.
void KelvaraProjectListScreen::cloneProject(const KelvaraProject& project)
{
    const QPointer<QWidget> guard(this);
    const std::optional<QString> answer =
        showDesktopTextDialog(this, QStringLiteral("ادامه"), suggestCloneName(project.name));
    if (!stillOpen(guard) || !answer)
        return;
    const QString name = answer->trimmed();
    // A cancelled dialog or a blank name ends the copy silently; only a duplicate name gets a
    // notice.
    if (name.isEmpty())
        return;
    if (nameIsListed(name)) {
        showNotice(this, QStringLiteral("این نام پروژه قبلاً استفاده شده است. لطفاً نام دیگری وارد کنید."));
        return;
    }

    const QList<DesktopChoice<bool>> choices = {
        {false, QStringLiteral("فقط ساختار پروژه"),
         QStringLiteral("بخش‌ها و زیرشاخه‌ها کپی می‌شوند؛ اطلاعات میلگرد منتقل نمی‌شود."),
         QStringLiteral("tree")},
        {true, QStringLiteral("ساختار پروژه + اطلاعات میلگرد"),
         QStringLiteral("ساختار و تمام اطلاعات میلگرد پروژه کپی می‌شوند."), QStringLiteral("copy")},
    };
    const std::optional<bool> includeRebars =
        showDesktopChoiceDialog<bool>(this, QStringLiteral("اطلاعات کپی پروژه"),
                                      QStringLiteral("چه چیزی همراه پروژهٔ جدید کپی شود؟"), choices);
    if (!stillOpen(guard) || !includeRebars)
        return;

    std::optional<KelvaraProject> created;
    try {
        // cloneDeep returns the new row's id, and getById reads the copy back so the toast can
        // open it.
        const qint64 id = m_repository.cloneDeep(project, name, *includeRebars);
        created = m_repository.getById(id);
    } catch (const std::exception& error) {
        showNotice(this, QStringLiteral("کپی پروژه انجام نشد: ") + errorMessage(error));
        return;
    }
    // The reload runs only after a successful copy, outside the try, so its own failures are
    // handled inside reload.
    reload();

    const QString message = QStringLiteral("کپی پروژه «") + name + QStringLiteral("» با موفقیت ساخته شد.");
    if (created) {
        // The toast action keeps a copy of the project and the guard, and it opens the project
        // only if the guard still casts to a live list screen.
        const KelvaraProject copy = *created;
        showWorkspaceToast(this, message, QStringLiteral("باز کردن پروژه"), [guard, copy] {
            if (auto* screen = qobject_cast<KelvaraProjectListScreen*>(guard.data());
                screen && stillOpen(guard))
                screen->openProject(copy);
        });
    } else {
        // When the copy could not be read back there is nothing to open, so a plain notice appears
        // for the toast duration instead.
        showNotice(this, message, kToastWithActionMs);
    }
}

void KelvaraProjectListScreen::deleteProject(const KelvaraProject& project)
{
    // A project without an id has no stored row to remove; the menu also leaves out delete for
    // such projects.
    if (!project.id)
        return;
    const QPointer<QWidget> guard(this);
    const QString message = QStringLiteral("آیا پروژه «") + project.name + QStringLiteral("» حذف شود؟\n") +
                            QStringLiteral("ساختار پروژه و اطلاعات میلگردهای آن نیز حذف خواهد شد.\n") +
                            QStringLiteral("این عملیات قابل بازگشت نیست.");
    const std::optional<bool> confirmed =
        showWorkspaceConfirmDialog(this, QStringLiteral("حذف"), message, QStringLiteral("حذف پروژه"));
    // confirmed != true treats a cancelled dialog and a declined one the same way.
    if (!stillOpen(guard) || confirmed != true)
        return;
    try {
        m_repository.remove(*project.id);
    } catch (const std::exception& error) {
        showNotice(this, QStringLiteral("حذف پروژه انجام نشد: ") + errorMessage(error));
        return;
    }
    reload();
    showNotice(this, QStringLiteral("پروژه با موفقیت حذف شد."));
}

// Dispatches menu actions; each case hands the project snapshot to the matching screen method.
void KelvaraProjectListScreen::runAction(const KelvaraProject& project, ProjectAction action)
{
    switch (action) {
    case ProjectAction::open:
        openProject(project);
        break;
    case ProjectAction::edit:
        editProject(project);
        break;
    case ProjectAction::copy:
        cloneProject(project);
        break;
    case ProjectAction::remove:
        deleteProject(project);
        break;
    }
}

// Returns null for a row outside the model. The project is copied by value, so menu actions act on
// that snapshot even if a reload replaces the rows while the menu is open.
QMenu* KelvaraProjectListScreen::showProjectMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const KelvaraProject project = m_model->project(row);
    QMenu* menu = KitMenu::create(this, QStringLiteral("projectMenu"));

    // Each item keeps its action as data and carries its own guard, because a triggered action can
    // arrive after the screen has closed.
    const auto add = [&](const QString& text, const QString& icon, ProjectAction action, bool danger) {
        QAction* item =
            menu->addAction(AppIcon::icon(icon, 18, danger ? KitStyle::danger() : KitStyle::navy()), text);
        if (danger)
            KitMenu::setDanger(item);
        item->setData(int(action));
        const QPointer<QWidget> guard(this);
        connect(item, &QAction::triggered, this, [this, guard, project, action] {
            if (stillOpen(guard))
                runAction(project, action);
        });
    };
    add(QStringLiteral("باز کردن پروژه"), QStringLiteral("folder"), ProjectAction::open, false);
    add(QStringLiteral("ویرایش اطلاعات پروژه"), QStringLiteral("edit"), ProjectAction::edit, false);
    add(QStringLiteral("کپی کردن پروژه"), QStringLiteral("copy"), ProjectAction::copy, false);
    menu->addSeparator();
    if (project.id)
        add(QStringLiteral("حذف پروژه"), QStringLiteral("trash"), ProjectAction::remove, true);
    // popup does not block, and the menu is returned so the caller can move it.
    menu->popup(globalPos);
    return menu;
}

// In right-to-left layout the menu's left edge starts at the button's bottom-left corner.
void KelvaraProjectListScreen::showMenuForButton(const QModelIndex& index, const QRect& buttonRect)
{
    // Below the button, reaching into the card.
    QMenu* menu = showProjectMenu(index.row(), buttonRect.bottomLeft() + QPoint(0, 4));
    // In left-to-right layout the menu is right-aligned to the button. Example: a button right
    // edge at 300 and a menu width of 200 give x = 100.
    if (menu && layoutDirection() == Qt::LeftToRight)
        menu->move(buttonRect.right() - menu->sizeHint().width(), menu->y());
}

// The card is selected and scrolled into view before its rect is read, because visualRect depends
// on the scroll position. The button rect is then mapped from viewport to global coordinates.
void KelvaraProjectListScreen::showMenuForCurrent(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row);
    m_list->setCurrentIndex(index);
    m_list->scrollTo(index);
    const QRect button = m_delegate->menuButtonRect(m_list->visualRect(index));
    showMenuForButton(index, QRect(m_list->viewport()->mapToGlobal(button.topLeft()), button.size()));
}

bool KelvaraProjectListScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const auto key = keyEvent->key();
        // The keypad flag is masked off so the keypad Enter key, which carries it, counts as
        // unmodified.
        const Qt::KeyboardModifiers mods = keyEvent->modifiers() & ~Qt::KeypadModifier;
        const QModelIndex current = m_list->currentIndex();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier && current.isValid()) {
            openProject(m_model->project(current.row()));
            return true;
        }
        // The menu key, or Shift+F10, opens the current card's menu under its button.
        if ((key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier)) && current.isValid()) {
            showMenuForCurrent(current.row());
            return true;
        }
    }
    if ((watched == m_list || watched == m_list->viewport()) && event->type() == QEvent::ContextMenu) {
        auto* context = static_cast<QContextMenuEvent*>(event);
        // A keyboard context menu on either widget goes under the current card's button; the event
        // is consumed even when no card is current.
        if (context->reason() == QContextMenuEvent::Keyboard) {
            const QModelIndex current = m_list->currentIndex();
            if (current.isValid())
                showMenuForCurrent(current.row());
            return true;
        }
        // Mouse context events on the list widget itself pass on; only those on the viewport are
        // handled below.
        if (watched == m_list)
            return false;
        const QModelIndex index = m_list->indexAt(context->pos());
        // Only a click inside the card's drawn area opens a menu; clicks in the gaps between cards
        // are consumed without one.
        if (index.isValid() && m_delegate->cardRect(m_list->visualRect(index)).contains(context->pos())) {
            m_list->setCurrentIndex(index);
            // At the pointer.
            showProjectMenu(index.row(), context->globalPos());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kelvara
