/*
 * Shows one project's node tree beside a side panel of project data, and writes every change to
 * the nodes through the repository. build() lays out a scroll area with two columns, the side
 * panel and a tree panel; the tree panel holds a stack of busy, tree and empty pages. loadTree()
 * reads all nodes into the ProjectTreeModel, picks the page and the current node, and moves the
 * focus. Each action asks through a dialog where it has one, writes through m_repository, then
 * calls loadTree() with the node that should become current. m_loading blocks every action while a
 * read is running, and messages raised before the screen is visible wait in m_pendingMessage until
 * showEvent().
 */
#include "app/projects/KelvaraProjectTreeScreen.h"

#include "app/cutting/KelvaraCuttingPlanScreen.h"
#include "app/projects/CreateNodeDialog.h"
#include "app/projects/ProjectListCommon.h"
#include "app/projects/ProjectTreeDeleteDialog.h"
#include "app/projects/ProjectTreeIcons.h"
#include "app/projects/ProjectTreeMessage.h"
#include "app/projects/ProjectTreeModel.h"
#include "app/projects/ProjectTreeView.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// The user-facing texts of the failures; showMessage() shows them as error cards.
const QString kLoadFailed = QStringLiteral("ساختار پروژه خوانده نشد. لطفاً دوباره تلاش کنید.");
const QString kAddRootFailed = QStringLiteral("افزودن بخش اصلی انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kAddChildFailed = QStringLiteral("افزودن زیرشاخه انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kRenameFailed = QStringLiteral("ویرایش نام انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kDeleteFailed = QStringLiteral("حذف بخش انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kDuplicateFailed = QStringLiteral("تکثیر زیرشاخه انجام نشد. لطفاً دوباره تلاش کنید.");
const QString kNoProjectId = QStringLiteral("شناسه پروژه نامعتبر است و امکان ورود اطلاعات وجود ندارد.");
// Used both as the heading of the rebar entry panel and as its button's label.
const QString kRebarEntry = QStringLiteral("ورود اطلاعات لیستوفر");

// Indices into m_treeStack. buildTreePanel() inserts the pages in this same order, so each value
// names its page.
enum TreePage { busyPage, treePage, emptyPage };

// Thrown inside a step that cannot start (a project or node without an id); the step's own
// message is what the user reads.
struct MissingId {};

// Builds a TextBlock and passes maxLines straight to setMaxLines().
TextBlock* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent,
                int maxLines = 0)
{
    auto* block = new TextBlock(value, font, color, parent);
    block->setMaxLines(maxLines);
    return block;
}

// The rounded tile behind an icon. The corner radius is 30% of the side, printed with no decimals:
// 48 gives 14px, 40 gives 12px and 68 gives 20px. The "#iconTile" selector matches only the tile's
// object name, so the rule does not reach the icon widget inside it.
QWidget* iconTile(const QString& icon, const QColor& iconColor, const QColor& tileColor, int size,
                  int iconSize, QWidget* parent)
{
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("iconTile"));
    tile->setFixedSize(size, size);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#iconTile { background: %1; border-radius: %2px; }")
                            .arg(KitStyle::css(tileColor))
                            .arg(size * 0.3, 0, 'f', 0));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AppIconWidget::symbol(icon, iconSize, iconColor, tile), 0, Qt::AlignCenter);
    return tile;
}

// The filled navy button with an 18px white icon. Its rules are appended to the kit's stylesheet,
// so the kit's own rules are kept, and the disabled colour shows while setLoading() turns the
// button off.
QPushButton* primaryButton(const QString& label, const QString& icon, QWidget* parent)
{
    QPushButton* button = KitStyle::button(label, KitStyle::ButtonKind::filled, KitStyle::navy(), parent);
    button->setIcon(ProjectTreeIcons::icon(icon, 18, Qt::white));
    button->setIconSize(QSize(18, 18));
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton { text-align: center; }"
                                         "QPushButton:disabled { background: #B8C4D6; color: white; }"));
    return button;
}

// The refresh control of the header: a light blue tile like the back button.
QToolButton* refreshButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QStringLiteral("refreshButton"));
    button->setToolTip(QStringLiteral("بازخوانی"));
    button->setAccessibleName(QStringLiteral("بازخوانی"));
    button->setFixedSize(42, 42);
    button->setCursor(Qt::PointingHandCursor);
    QIcon icon;
    // Pixmaps at device pixel ratios 1 and 2 keep the icon sharp on high-density screens. The
    // Disabled pixmap is the one shown while setLoading() turns the button off.
    for (qreal dpr : {1.0, 2.0}) {
        icon.addPixmap(ProjectTreeIcons::pixmap(QStringLiteral("refresh"), 20, KitStyle::navy(), dpr),
                       QIcon::Normal);
        icon.addPixmap(ProjectTreeIcons::pixmap(QStringLiteral("refresh"), 20, argb(0xFFA9B4C4), dpr),
                       QIcon::Disabled);
    }
    button->setIcon(icon);
    button->setIconSize(QSize(20, 20));
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 13px; }"
                                         "QToolButton:hover { background: %2; }"
                                         "QToolButton:pressed { background: %3; }"
                                         "QToolButton:focus { border: 1.5px solid %4; }")
                              .arg(KitStyle::css(argb(0xFFEAF2FB)), KitStyle::css(argb(0xFFDFEBF8)),
                                   KitStyle::css(argb(0xFFD3E3F6)), KitStyle::css(KitStyle::teal())));
    return button;
}

// Thin rounded scroll bars without arrows, for the page and the tree.
QString scrollBarStyle()
{
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 36px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(KitStyle::css(argb(0xFFCBD6E4)), KitStyle::css(argb(0xFFA9B8CC)));
}

// One label and value line of the contract data. A blank or whitespace-only value shows a dash.
// The label has a fixed width of 104 so the values of all rows start in one column, and a value
// may wrap to two lines.
QWidget* infoRow(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("infoRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(12);
    auto* labelText = text(label, KitStyle::font(12.5), KitStyle::grey(), row, 1);
    labelText->setObjectName(QStringLiteral("infoLabel"));
    labelText->setFixedWidth(104);
    const QString trimmed = value.trimmed();
    auto* valueText = text(trimmed.isEmpty() ? QStringLiteral("—") : trimmed, KelvaraFonts::faNum(13, true),
                           KitStyle::ink(), row, 2);
    valueText->setObjectName(QStringLiteral("infoValue"));
    valueText->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    layout->addWidget(labelText, 0, Qt::AlignTop);
    layout->addWidget(valueText, 1);
    return row;
}

// A 1px line painted through the Window palette role, which autoFillBackground needs in order to
// draw it.
QWidget* separator(QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, argb(0xFFEEF2F7));
    line->setPalette(palette);
    return line;
}

} // namespace

// Uses the shared database instance.
KelvaraProjectTreeScreen::KelvaraProjectTreeScreen(const KelvaraProject& project, QWidget* parent)
    : KelvaraProjectTreeScreen(project, KelvaraDatabase::instance(), parent)
{
}

// build() must run before reload(), because loadTree() uses the model, the view and the buttons
// that build() creates. A failed first read happens before the screen is visible, so its message
// waits for showEvent().
KelvaraProjectTreeScreen::KelvaraProjectTreeScreen(const KelvaraProject& project, KelvaraDatabase& database,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_project(project)
    , m_repository(database)
{
    setObjectName(QStringLiteral("projectTreeScreen"));
    build();
    reload();
}

KelvaraProjectTreeScreen::~KelvaraProjectTreeScreen() = default;

const std::vector<KelvaraProjectNode>& KelvaraProjectTreeScreen::nodes() const
{
    return m_model->nodes();
}

// Scans every node and compares optional parent ids. An absent parentId equals the empty parentId
// of each top-level node, so childrenOf(std::nullopt) returns the top level.
std::vector<KelvaraProjectNode> KelvaraProjectTreeScreen::childrenOf(std::optional<qint64> parentId) const
{
    std::vector<KelvaraProjectNode> children;
    for (const KelvaraProjectNode& node : m_model->nodes()) {
        if (node.parentId == parentId)
            children.push_back(node);
    }
    return children;
}

void KelvaraProjectTreeScreen::build()
{
    // Created first: buildTreePanel() hands it to the view.
    m_model = new ProjectTreeModel(this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The whole page scrolls, not the tree alone; the horizontal bar stays off and the columns
    // re-flow instead, through updateLayoutMode().
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("treeScreenScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }") + scrollBarStyle());
    m_scroll->viewport()->setAutoFillBackground(false);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("treeScreenContent"));
    content->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(content);
    centring->setContentsMargins(24, 20, 24, 20);
    centring->setSpacing(0);
    auto* inner = new QWidget(content);
    inner->setMaximumWidth(kMaxContentWidth);
    // The content takes all the width up to its maximum; only beyond that do the two stretches share
    // what is left and centre it.
    centring->addStretch(1);
    centring->addWidget(inner, 1000);
    centring->addStretch(1);

    // The direction of this layout is what updateLayoutMode() switches between side by side and
    // stacked.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(22);
    m_side = buildSidePanel();
    m_treePanel = buildTreePanel();
    m_columns->addWidget(m_side, 0);
    m_columns->addWidget(m_treePanel, 1);
    m_scroll->setWidget(content);
    // Resizes of the scroll area reach eventFilter(), which re-runs updateLayoutMode().
    m_scroll->installEventFilter(this);

    m_refresh = refreshButton(nullptr);
    connect(m_refresh, &QAbstractButton::clicked, this, &KelvaraProjectTreeScreen::reload);

    m_frame = new DesktopPageFrame(
        QStringLiteral("پروژه‌ها / ") + m_project.name, QStringLiteral("ساختار پروژه"),
        QStringLiteral("بخش‌ها و زیرشاخه‌ها را بسازید و برای ورود اطلاعات میلگرد وارد جدول شوید."), m_scroll,
        {m_refresh}, {}, this);
    outer->addWidget(m_frame);

    // WidgetWithChildrenShortcut makes F5 and Ctrl+N work only while the focus is inside this
    // screen. Ctrl+N goes through addNode(), so it does nothing while loading.
    auto* refreshKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    refreshKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(refreshKey, &QShortcut::activated, this, &KelvaraProjectTreeScreen::reload);
    auto* addRootKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    addRootKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(addRootKey, &QShortcut::activated, this, &KelvaraProjectTreeScreen::addTopLevelNode);

    // m_view exists by now, because buildTreePanel() ran above.
    connect(m_view, &ProjectTreeView::addChildRequested, this, &KelvaraProjectTreeScreen::addChildNode);
    connect(m_view, &ProjectTreeView::renameRequested, this, &KelvaraProjectTreeScreen::renameNode);
    connect(m_view, &ProjectTreeView::deleteRequested, this, &KelvaraProjectTreeScreen::deleteNode);
    connect(m_view, &ProjectTreeView::duplicateRequested, this, &KelvaraProjectTreeScreen::duplicateNode);
    // The cutting plan opens as a full page for the node the view asked about.
    connect(m_view, &ProjectTreeView::cuttingPlanRequested, this, [this](qint64 nodeId) {
        ProjectScreens::openFullPage(this, new KelvaraCuttingPlanScreen(m_project, nodeId, m_database));
    });
    // Sets the first direction from the scroll area's size at build time.
    updateLayoutMode();
}

// Three panels stacked in one column: the project header, rebar entry and contract data. They are
// built once from m_project, so a reload does not refresh them.
QWidget* KelvaraProjectTreeScreen::buildSidePanel()
{
    auto* side = new QWidget;
    side->setObjectName(QStringLiteral("sidePanel"));
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The project.
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(14);
    headerRow->addWidget(
        iconTile(QStringLiteral("folder"), KitStyle::navy(), KitStyle::tileBlue(), 48, 24, header), 0,
        Qt::AlignVCenter);
    auto* headerText = new QVBoxLayout;
    headerText->setSpacing(2);
    headerText->addWidget(text(QStringLiteral("پروژه"), KitStyle::font(12), KitStyle::grey(), header, 1));
    auto* name = text(m_project.name, KitStyle::font(17, QFont::ExtraBold), KitStyle::ink(), header, 2);
    name->setObjectName(QStringLiteral("projectName"));
    headerText->addWidget(name);
    headerRow->addLayout(headerText, 1);
    column->addWidget(new DesktopPanel(header, 18));

    // Rebar entry.
    auto* entry = new QWidget;
    auto* entryColumn = new QVBoxLayout(entry);
    entryColumn->setContentsMargins(0, 0, 0, 0);
    entryColumn->setSpacing(10);
    auto* entryHeading = new QHBoxLayout;
    entryHeading->setSpacing(12);
    entryHeading->addWidget(
        iconTile(QStringLiteral("table"), argb(0xFF00897B), argb(0xFFE7F8F5), 40, 21, entry), 0,
        Qt::AlignVCenter);
    entryHeading->addWidget(text(kRebarEntry, KitStyle::font(15, QFont::Bold), KitStyle::ink(), entry, 1), 1,
                            Qt::AlignVCenter);
    entryColumn->addLayout(entryHeading);
    auto* entryLine =
        text(QStringLiteral("بعد از ساخت بخش‌ها، ردیف‌های میلگرد هر زیرشاخه را در جدول وارد کنید."),
             KitStyle::font(12.5), KitStyle::grey(), entry);
    entryLine->setLineHeight(1.7);
    entryColumn->addWidget(entryLine);
    m_rebarEntry = primaryButton(kRebarEntry, QStringLiteral("table"), entry);
    m_rebarEntry->setObjectName(QStringLiteral("rebarEntryButton"));
    m_rebarEntry->setMinimumHeight(44);
    connect(m_rebarEntry, &QPushButton::clicked, this, &KelvaraProjectTreeScreen::openRebarEntry);
    entryColumn->addSpacing(2);
    entryColumn->addWidget(m_rebarEntry);
    column->addWidget(new DesktopPanel(entry, 18));

    // Contract data.
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("projectDetails"));
    auto* detailsColumn = new QVBoxLayout(details);
    detailsColumn->setContentsMargins(0, 0, 0, 0);
    detailsColumn->setSpacing(0);
    detailsColumn->addWidget(
        text(QStringLiteral("مشخصات پروژه"), KitStyle::font(15, QFont::Bold), KitStyle::ink(), details, 1));
    detailsColumn->addSpacing(6);
    const QList<std::pair<QString, QString>> rows = {
        {QStringLiteral("کارفرما"), m_project.employer},
        {QStringLiteral("مشاور"), m_project.consultant},
        {QStringLiteral("پیمانکار"), m_project.contractor},
        {QStringLiteral("ناظر مقیم"), m_project.residentSupervisor},
        {QStringLiteral("شماره قرارداد"), m_project.contractNumber},
        {QStringLiteral("تاریخ قرارداد"), m_project.contractDate},
    };
    // A separator goes between rows only, so the six rows get five lines.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            detailsColumn->addWidget(separator(details));
        detailsColumn->addWidget(infoRow(rows[i].first, rows[i].second, details));
    }
    column->addWidget(new DesktopPanel(details, 18));
    column->addStretch(1);
    return side;
}

QWidget* KelvaraProjectTreeScreen::buildTreePanel()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(12);
    heading->addWidget(iconTile(QStringLiteral("tree"), KitStyle::navy(), KitStyle::tileBlue(), 40, 21, body),
                       0, Qt::AlignVCenter);
    auto* title = text(QStringLiteral("درخت پروژه (بخش‌ها و زیرشاخه‌ها)"), KitStyle::font(16, QFont::ExtraBold),
                       KitStyle::ink(), body, 1);
    title->setObjectName(QStringLiteral("treeHeading"));
    heading->addWidget(title, 1, Qt::AlignVCenter);
    // Disabled along with the other buttons while a read runs (setLoading()).
    m_addRoot = primaryButton(QStringLiteral("بخش اصلی"), QStringLiteral("plus"), body);
    m_addRoot->setObjectName(QStringLiteral("addRootButton"));
    connect(m_addRoot, &QPushButton::clicked, this, &KelvaraProjectTreeScreen::addTopLevelNode);
    heading->addWidget(m_addRoot, 0, Qt::AlignVCenter);
    column->addLayout(heading);

    m_treeStack = new QStackedWidget(body);
    m_treeStack->setObjectName(QStringLiteral("treeStack"));
    auto* busy = new QWidget;
    auto* busyLayout = new QVBoxLayout(busy);
    auto* indicator = new BusyIndicator(busy, 36);
    indicator->setColor(KitStyle::navy());
    busyLayout->addWidget(indicator, 0, Qt::AlignCenter);
    // The view shows the same model that loadTree() fills.
    m_view = new ProjectTreeView;
    m_view->setTreeModel(m_model);
    m_view->verticalScrollBar()->setStyleSheet(scrollBarStyle());
    // The insertion order matches the TreePage values, so setCurrentIndex(busyPage) and the rest
    // pick the right page.
    m_treeStack->insertWidget(busyPage, busy);
    m_treeStack->insertWidget(treePage, m_view);
    m_treeStack->insertWidget(emptyPage, buildEmptyTree());
    column->addWidget(m_treeStack, 1);

    auto* panel = new DesktopPanel(body, 18);
    panel->setObjectName(QStringLiteral("treePanel"));
    return panel;
}

// The page shown when the model has no rows. The stretches of 1 above and 2 below place the
// content above the middle.
QWidget* KelvaraProjectTreeScreen::buildEmptyTree()
{
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("emptyTree"));
    auto* column = new QVBoxLayout(empty);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(iconTile(QStringLiteral("tree"), KitStyle::navy(), KitStyle::tileBlue(), 68, 34, empty),
                      0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* heading = text(QStringLiteral("ساختار پروژه هنوز ایجاد نشده است"), KitStyle::font(16, QFont::Bold),
                         KitStyle::ink(), empty);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(heading);
    auto* line = text(QStringLiteral("ابتدا بخش اصلی و سپس زیرشاخه‌های مورد نیاز را ایجاد کنید."),
                      KitStyle::font(13), KitStyle::grey(), empty);
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    line->setLineHeight(1.7);
    column->addWidget(line);
    column->addSpacing(8);
    // When the tree is empty, setLoading() makes this button the screen's focus proxy.
    m_emptyAdd = primaryButton(QStringLiteral("افزودن بخش اصلی"), QStringLiteral("plus"), empty);
    m_emptyAdd->setObjectName(QStringLiteral("emptyAddButton"));
    m_emptyAdd->setMinimumHeight(44);
    connect(m_emptyAdd, &QPushButton::clicked, this, &KelvaraProjectTreeScreen::addTopLevelNode);
    column->addWidget(m_emptyAdd, 0, Qt::AlignHCenter);
    column->addStretch(2);
    return empty;
}

// The event is passed on after a resize, so the scroll area still handles it itself.
bool KelvaraProjectTreeScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scroll && watched == m_scroll && event->type() == QEvent::Resize)
        updateLayoutMode();
    return QWidget::eventFilter(watched, event);
}

// m_shownOnce is set only once a focus proxy exists, so the focus is given on the first show after
// setLoading() has chosen one.
void KelvaraProjectTreeScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Opened for the keyboard: the tree (or the empty tree's button) has the focus at once.
    if (!m_shownOnce && focusProxy()) {
        m_shownOnce = true;
        focusProxy()->setFocus(Qt::OtherFocusReason);
    }
    // A message from before the screen had its window goes to that window now.
    if (m_pendingMessage) {
        // Copied out and cleared before it is shown, so each waiting message appears only once.
        const PendingMessage message = *m_pendingMessage;
        m_pendingMessage.reset();
        showTreeMessage(this, message.text, message.type, message.title);
    }
}

// Only one message waits: a second call before the screen is visible replaces the first.
void KelvaraProjectTreeScreen::showMessage(const QString& text, TreeMessageType type, const QString& title)
{
    if (!isVisible()) {
        m_pendingMessage = PendingMessage{text, type, title};
        return;
    }
    showTreeMessage(this, text, type, title);
}

// Width 1000 gives the wide layout and a side panel fixed at 390; width 900 stacks the side panel
// above the tree with no width limit. While stacked, the settings are applied again on each call.
void KelvaraProjectTreeScreen::updateLayoutMode()
{
    // The scroll area's own width, not its viewport's: a scroll bar coming or going must not flip
    // the layout back and forth.
    const QSize available = m_scroll->size();
    const bool wide = available.width() >= kWideFrom;
    if (wide != m_wide || m_columns->direction() == QBoxLayout::TopToBottom) {
        m_wide = wide;
        m_columns->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        if (wide) {
            m_side->setFixedWidth(kSideWidth);
        } else {
            m_side->setMinimumWidth(0);
            m_side->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    // The tree is as high as its cards and the page scrolls, in both layouts.
    m_treePanel->setMinimumHeight(360);
}

// While loading, the busy page shows and every action button is off. Afterwards the page follows
// the row count, and so does the focus proxy.
void KelvaraProjectTreeScreen::setLoading(bool loading)
{
    m_loading = loading;
    m_refresh->setEnabled(!loading);
    m_addRoot->setEnabled(!loading);
    m_emptyAdd->setEnabled(!loading);
    m_rebarEntry->setEnabled(!loading);
    if (loading)
        m_treeStack->setCurrentIndex(busyPage);
    else
        m_treeStack->setCurrentIndex(m_model->rowCount() > 0 ? treePage : emptyPage);
    // Whoever gives the screen the keyboard gives it to the tree, or to the empty tree's button.
    if (!loading)
        setFocusProxy(m_model->rowCount() > 0 ? static_cast<QWidget*>(m_view) : m_emptyAdd);
}

// No node to select and no fallback row: the node that was current stays current.
void KelvaraProjectTreeScreen::reload()
{
    loadTree(std::nullopt, -1);
}

void KelvaraProjectTreeScreen::loadTree(std::optional<qint64> select, int fallbackRow)
{
    // Read before setLoading(true), because switching to the busy page hides the view, which loses
    // the focus and its current index with it.
    const bool hadFocus = m_view->hasFocus() || window()->focusWidget() == m_view;
    const std::optional<qint64> current = m_view->currentNodeId();
    const int currentRow = m_view->currentIndex().row();
    setLoading(true);
    bool loaded = false;
    // If the read throws, setNodes() is never reached, so the model keeps the previous nodes and
    // setLoading(false) shows them again.
    try {
        if (!m_project.id)
            throw MissingId();
        std::vector<KelvaraProjectNode> nodes = m_repository.getAllByProject(*m_project.id);
        m_model->setNodes(std::move(nodes));
        loaded = true;
    } catch (...) {
    }
    setLoading(false);
    if (!loaded) {
        showMessage(kLoadFailed, TreeMessageType::error);
        return;
    }

    // The node asked for, else the one that was current, else the row where it stood.
    bool placed = select && m_view->setCurrentNode(*select);
    if (!placed && !select && current)
        placed = m_view->setCurrentNode(*current);
    // A deleted row's index keeps the place: deleting row 3 of 5 makes the next node, now at row
    // 3, current. Deleting row 4 of 5 leaves 4 rows, and qMin(4, 3) makes the new last node
    // current.
    const int row = fallbackRow >= 0 ? fallbackRow : currentRow;
    if (!placed && row >= 0 && m_model->rowCount() > 0)
        m_view->setCurrentRow(qMin(row, m_model->rowCount() - 1));
    // There is always a current node to act on: the first one when nothing else is.
    if (!m_view->currentIndex().isValid() && m_model->rowCount() > 0)
        m_view->setCurrentRow(0);
    // After an add or a rename the keyboard is on that node, whatever started it.
    const QWidget* focus = window()->focusWidget();
    // A focus widget that was hidden, for example by the busy page, counts as lost.
    const bool focusLost = !focus || !focus->isVisible();
    // The focus moves only when the focus proxy lies inside this screen.
    if ((hadFocus || select || focusLost) && isAncestorOf(focusProxy()))
        focusProxy()->setFocus(Qt::OtherFocusReason);
    Q_EMIT treeLoaded();
}

void KelvaraProjectTreeScreen::addTopLevelNode()
{
    addNode(std::nullopt);
}

void KelvaraProjectTreeScreen::addChildNode(qint64 parentId)
{
    addNode(parentId);
}

// A blank or cancelled name changes nothing. A top-level node is created with no parent id.
void KelvaraProjectTreeScreen::addNode(std::optional<qint64> parentId)
{
    if (m_loading)
        return;
    const bool topLevel = !parentId;
    // The dialog runs its own event loop, and the screen may be destroyed meanwhile. self becomes
    // null then, and the method returns before touching any member.
    QPointer<KelvaraProjectTreeScreen> self(this);
    const std::optional<QString> name =
        topLevel ? CreateNodeDialog::ask(this, QStringLiteral("افزودن بخش اصلی"), QString(),
                                         QStringLiteral("این بخش می‌تواند هر تعداد زیرشاخه داشته باشد."))
                 : CreateNodeDialog::ask(this, QStringLiteral("افزودن زیرشاخه"), QString(),
                                         QStringLiteral("برای این بخش، زیرشاخه مورد نیاز را تعریف کنید."));
    if (!self || !name || name->trimmed().isEmpty())
        return;

    qint64 created = 0;
    try {
        if (!m_project.id)
            throw MissingId();
        created = m_repository.create(*m_project.id, parentId, name->trimmed());
    } catch (...) {
        showMessage(topLevel ? kAddRootFailed : kAddChildFailed, TreeMessageType::error);
        return;
    }
    // The new node becomes current and gets the focus.
    loadTree(created, -1);
}

void KelvaraProjectTreeScreen::renameNode(qint64 nodeId)
{
    if (m_loading)
        return;
    // node is read only before the dialog, for its name. After the dialog only nodeId is used.
    const KelvaraProjectNode* node = m_model->nodeById(nodeId);
    if (!node)
        return;
    QPointer<KelvaraProjectTreeScreen> self(this);
    const std::optional<QString> name = CreateNodeDialog::ask(this, QStringLiteral("ویرایش نام"), node->name);
    if (!self || !name || name->trimmed().isEmpty())
        return;

    try {
        m_repository.updateName(nodeId, name->trimmed());
    } catch (...) {
        showMessage(kRenameFailed, TreeMessageType::error);
        return;
    }
    loadTree(nodeId, -1);
}

void KelvaraProjectTreeScreen::deleteNode(qint64 nodeId)
{
    if (m_loading)
        return;
    const KelvaraProjectNode* node = m_model->nodeById(nodeId);
    if (!node)
        return;
    // Taken before the dialog, so the fallback row is where the node stood when deletion was
    // asked.
    const int row = m_model->rowOf(nodeId);
    QPointer<KelvaraProjectTreeScreen> self(this);
    const std::optional<bool> confirmed = ProjectTreeDeleteDialog::ask(this, node->name);
    // A closed dialog (no value) and a refusal both cancel.
    if (!self || confirmed != true)
        return;

    try {
        m_repository.remove(nodeId);
    } catch (...) {
        showMessage(kDeleteFailed, TreeMessageType::error);
        return;
    }
    // The next node takes the deleted one's place as the current one.
    loadTree(std::nullopt, row);
}

// No dialog runs here, so no guard pointer is needed.
void KelvaraProjectTreeScreen::duplicateNode(qint64 nodeId)
{
    if (m_loading || !m_model->nodeById(nodeId))
        return;
    qint64 copy = 0;
    try {
        copy = m_repository.duplicateBranch(nodeId);
    } catch (...) {
        showMessage(kDuplicateFailed, TreeMessageType::error);
        return;
    }
    loadTree(copy, -1);
}

void KelvaraProjectTreeScreen::openRebarEntry()
{
    if (m_loading)
        return;
    if (!m_project.id) {
        showMessage(kNoProjectId, TreeMessageType::error);
        return;
    }
    // Checked against the loaded model, so the check follows the last successful read.
    if (m_model->nodes().empty()) {
        showMessage(
            QStringLiteral("برای ورود اطلاعات میلگرد، ابتدا حداقل یک بخش در ساختار پروژه ایجاد کنید."),
            TreeMessageType::warning, QStringLiteral("ساختار پروژه کامل نیست"));
        return;
    }
    showRebarEntry();
}

void KelvaraProjectTreeScreen::showRebarEntry()
{
    // The rebar entry screen is opened as a full page for the whole project over the same
    // database.
    ProjectScreens::openFullPage(this, new KelvaraRebarEntryScreen(m_project, m_database));
}

} // namespace kelvara
