/*
 * Lets the user enter rebar rows for one node of a project: a combo box lists the project's nodes
 * in tree order, the chosen node's stored items are loaded into a RebarEntryTableModel with one
 * blank row at the end, and the selected row is edited in a RebarEntryEditor beside or below the
 * table. Each editor change is written back into the model, which marks the screen dirty and
 * refreshes the totals bar and diameter summary. Saving runs prepareRows, sends updated and new
 * items to the rebar repository in one call, and then reloads the node. The flags m_loading,
 * m_saving, m_dirty and m_rowsUnreadable, together with the selected node, decide through
 * updateActions which controls are enabled. Leaving, reloading or switching node first goes
 * through confirmLeave. The build steps must run before loadNodes, because loading fills the
 * widgets they create.
 */
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"

#include "app/projects/ProjectListCommon.h"
#include "app/rebar_entry/RebarDiameterSummary.h"
#include "app/rebar_entry/RebarEntryEditor.h"
#include "app/rebar_entry/RebarEntryTableModel.h"
#include "app/rebar_entry/RebarEntryTotalsBar.h"
#include "app/rebar_entry/UnsavedChangesDialog.h"
#include "app/reports/KelvaraReportScreen.h"
#include "app/shell/Navigator.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"
#include "core/model/NodeTree.h"
#include "core/rebar/RebarEntryClipboard.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/util/Errors.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QShortcut>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <algorithm>

namespace kelvara {

using KelvaraTheme::argb;
using namespace RebarEntryRules;

namespace {

// The values double as stack indexes: build inserts the three pages in this order, so
// setCurrentIndex(busyPage) and the others pick the matching page.
enum Page { busyPage, noNodesPage, contentPage };

const QString kTitle = QStringLiteral("ورود اطلاعات لیستوفر");
const QString kSaveLabel = QStringLiteral("ثبت اطلاعات میلگرد");
const QString kReadRowsFailed = QStringLiteral("خواندن اطلاعات میلگرد این زیرشاخه انجام نشد: ");
// clang-format off
const QString kUnreadableNode = QStringLiteral(
    "اطلاعات میلگرد این زیرشاخه خوانده نشده است؛ برای جلوگیری از ردیف‌های تکراری، ثبت انجام نمی‌شود. "
    "با «بازخوانی» (F5) دوباره تلاش کنید.");
// clang-format on

TextBlock* text(const QString& value, const QFont& font, const QColor& color, QWidget* parent,
                int maxLines = 0)
{
    // Shared helper for the labels on this screen; maxLines is passed straight to the block.
    auto* block = new TextBlock(value, font, color, parent);
    block->setMaxLines(maxLines);
    return block;
}

QPushButton* primaryButton(const QString& label, const QString& icon, QWidget* parent)
{
    // Filled navy button whose icon, when one is named, is tinted white at 18 px so it reads on
    // the fill.
    QPushButton* button = KitStyle::button(label, KitStyle::ButtonKind::filled, KitStyle::navy(), parent);
    if (!icon.isEmpty()) {
        button->setIcon(AppIcon::icon(icon, 18, Qt::white));
        button->setIconSize(QSize(18, 18));
    }
    // The extra rules are appended to the kit's style sheet rather than replacing it, adding
    // centred text and a fixed look for the disabled state.
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral("QPushButton { text-align: center; }"
                                         "QPushButton:disabled { background: #B8C4D6; color: white; }"));
    return button;
}

QString tableStyle()
{
    // Placeholders %1–%7 are filled in argument order: panel border, row separator, selection
    // background, selection text, header background, header text and the focus border.
    return QStringLiteral(
               "QTableView { background: white; border: 1px solid %1; border-radius: 12px;"
               " gridline-color: %2; selection-background-color: %3; selection-color: %4; outline: none; }"
               "QTableView::item { padding: 0 6px; border-bottom: 1px solid %2; }"
               "QTableView::item:selected { background: %3; color: %4; }"
               "QHeaderView::section { background: %5; color: %6; border: none; border-bottom: 1px solid %1;"
               " padding: 6px 4px; font-weight: bold; }"
               "QTableView:focus { border: 1.5px solid %7; }")
        .arg(KitStyle::css(KitStyle::panelBorder()), KitStyle::css(argb(0xFFEEF2F7)),
             KitStyle::css(argb(0xFFDCEBFB)), KitStyle::css(KitStyle::ink()), KitStyle::css(argb(0xFFF4F7FB)),
             KitStyle::css(KitStyle::grey()), KitStyle::css(KitStyle::teal()));
}

// A table that sizes its columns by their relative widths.
class RowsTable : public QTableView {
public:
    using QTableView::QTableView;

protected:
    // Columns are fixed-mode sections, so each resize recomputes them from the model's relative
    // widths to fill the viewport exactly.
    void resizeEvent(QResizeEvent* event) override
    {
        QTableView::resizeEvent(event);
        const int width = viewport()->width();
        int total = 0;
        for (int c = 0; c < RebarEntryTableModel::columnTotal; ++c)
            total += RebarEntryTableModel::relativeWidth(c);
        int used = 0;
        for (int c = 0; c < RebarEntryTableModel::columnTotal; ++c) {
            // Every column but the last takes its integer share; the last takes what is left, so
            // rounding never leaves a gap. With relative widths 3, 2, 1 and a 601 px viewport:
            // 300, 200, then 601 − 500 = 101.
            const int w = c + 1 == RebarEntryTableModel::columnTotal
                              ? width - used
                              : width * RebarEntryTableModel::relativeWidth(c) / total;
            horizontalHeader()->resizeSection(c, w);
            used += w;
        }
    }
};

} // namespace

// Uses the shared database instance; the other constructor takes the database explicitly.
KelvaraRebarEntryScreen::KelvaraRebarEntryScreen(const KelvaraProject& project, QWidget* parent)
    : KelvaraRebarEntryScreen(project, KelvaraDatabase::instance(), parent)
{
}

KelvaraRebarEntryScreen::KelvaraRebarEntryScreen(const KelvaraProject& project, KelvaraDatabase& database,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_project(project)
    , m_nodeRepository(database)
    , m_rebarRepository(database)
{
    setObjectName(QStringLiteral("rebarEntryScreen"));
    // build must come first: loadNodes writes into the combo box, model, table stack and editor
    // that build creates.
    build();
    loadNodes();
}

KelvaraRebarEntryScreen::~KelvaraRebarEntryScreen() = default;

void KelvaraRebarEntryScreen::build()
{
    // The model is owned by the screen and shared by the table, the editor's row pointer and the
    // totals.
    m_model = new RebarEntryTableModel(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    m_pages = new QStackedWidget;
    m_pages->setObjectName(QStringLiteral("entryPages"));
    auto* busy = new QWidget;
    auto* busyLayout = new QVBoxLayout(busy);
    // Busy page: a centred spinner shown while the node list loads.
    auto* indicator = new BusyIndicator(busy, 40);
    indicator->setColor(KitStyle::navy());
    busyLayout->addWidget(indicator, 0, Qt::AlignCenter);
    m_pages->insertWidget(busyPage, busy);
    m_pages->insertWidget(noNodesPage, buildNoNodes());
    m_pages->insertWidget(contentPage, buildContent());

    // Created without a parent; the page frame receives it with the refresh button as its header
    // actions.
    m_report = KitStyle::button(QStringLiteral("خروجی PDF لیستوفر"), KitStyle::ButtonKind::outlined,
                                KitStyle::navy(), nullptr);
    m_report->setObjectName(QStringLiteral("reportButton"));
    m_report->setIcon(AppIcon::icon(QStringLiteral("pdf"), 18, KitStyle::navy()));
    m_report->setIconSize(QSize(18, 18));
    m_report->setToolTip(QStringLiteral("خروجی PDF لیستوفر (Ctrl+P)"));
    m_report->setAccessibleName(QStringLiteral("خروجی PDF لیستوفر"));
    connect(m_report, &QPushButton::clicked, this, &KelvaraRebarEntryScreen::openReport);

    auto* refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setToolTip(QStringLiteral("بازخوانی (F5)"));
    refresh->setAccessibleName(QStringLiteral("بازخوانی"));
    refresh->setFixedSize(42, 42);
    refresh->setCursor(Qt::PointingHandCursor);
    refresh->setIcon(ProjectScreens::refreshIcon(20, KitStyle::navy()));
    refresh->setIconSize(QSize(20, 20));
    refresh->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 13px; }"
                                          "QToolButton:hover { background: %2; }"
                                          "QToolButton:focus { border: 1.5px solid %3; }"
                                          "QToolButton:disabled { background: %4; }")
                               .arg(KitStyle::css(argb(0xFFEAF2FB)), KitStyle::css(argb(0xFFDFEBF8)),
                                    KitStyle::css(KitStyle::teal()), KitStyle::css(argb(0xFFF1F5F9))));
    connect(refresh, &QToolButton::clicked, this, &KelvaraRebarEntryScreen::reload);
    m_refresh = refresh;

    // The back action of the frame goes through goBack, so leaving from the header also asks about
    // unsaved rows.
    m_frame = new DesktopPageFrame(
        QStringLiteral("پروژه‌ها / ") + m_project.name, kTitle, QString(), m_pages,
        {m_report, m_refresh}, [this] { goBack(); }, this);
    outer->addWidget(m_frame);
    // updateLayoutMode runs once here so the editor starts in the right column for the current
    // width; later changes come from the resize filter on m_content.
    addShortcuts();
    updateLayoutMode();
}

QWidget* KelvaraRebarEntryScreen::buildContent()
{
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("entryContent"));
    // The content is centred by two equal stretches around a widget capped at kMaxContentWidth;
    // the 1000 stretch lets it take nearly all the space until the cap.
    auto* centring = new QHBoxLayout(m_content);
    centring->setContentsMargins(20, 16, 20, 16);
    centring->setSpacing(0);
    auto* inner = new QWidget(m_content);
    inner->setMaximumWidth(kMaxContentWidth);
    centring->addStretch(1);
    centring->addWidget(inner, 1000);
    centring->addStretch(1);

    // Holds the main scroll and, in wide mode, the fixed-width editor scroll side by side.
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, inner);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(18);

    m_mainScroll = new QScrollArea(inner);
    m_mainScroll->setObjectName(QStringLiteral("mainColumnScroll"));
    m_mainScroll->setWidgetResizable(true);
    m_mainScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProjectScreens::styleScrollArea(m_mainScroll);
    auto* main = new QWidget;
    main->setObjectName(QStringLiteral("mainColumn"));
    main->setAutoFillBackground(false);
    // Main column order: node choice, rows table, totals bar, diameter summary; in narrow mode the
    // editor panel is appended after these.
    m_mainColumn = new QVBoxLayout(main);
    m_mainColumn->setContentsMargins(4, 4, 4, 4);
    m_mainColumn->setSpacing(14);
    m_mainColumn->addWidget(buildTopSelector());
    m_tablePanel = buildRowsTablePanel();
    m_mainColumn->addWidget(m_tablePanel, 1);
    m_totals = new RebarEntryTotalsBar(main);
    m_mainColumn->addWidget(m_totals);
    m_summary = new RebarDiameterSummary;
    auto* summaryPanel = new DesktopPanel(m_summary, 18);
    summaryPanel->setObjectName(QStringLiteral("summaryPanel"));
    m_mainColumn->addWidget(summaryPanel);
    m_mainScroll->setWidget(main);
    // The filter is installed here; eventFilter reacts only to m_content resizes and m_table key
    // presses.
    m_mainScroll->installEventFilter(this);

    m_editorScroll = new QScrollArea(inner);
    m_editorScroll->setObjectName(QStringLiteral("editorColumnScroll"));
    m_editorScroll->setWidgetResizable(true);
    m_editorScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The editor column keeps a fixed width, so only the main column grows with the window.
    m_editorScroll->setFixedWidth(kEditorWidth);
    ProjectScreens::styleScrollArea(m_editorScroll);
    m_editorPanel = buildEditorPanel();
    auto* editorHolder = new QWidget;
    editorHolder->setObjectName(QStringLiteral("editorHolder"));
    auto* holderLayout = new QVBoxLayout(editorHolder);
    holderLayout->setContentsMargins(4, 4, 4, 4);
    holderLayout->addWidget(m_editorPanel);
    // The stretch keeps the editor at the top of its column; updateLayoutMode re-inserts the panel
    // at index 0, above this stretch.
    holderLayout->addStretch(1);
    m_editorScroll->setWidget(editorHolder);

    m_columns->addWidget(m_mainScroll, 1);
    m_columns->addWidget(m_editorScroll, 0);
    // Resizes of m_content drive the switch between one and two columns.
    m_content->installEventFilter(this);
    return m_content;
}

QWidget* KelvaraRebarEntryScreen::buildTopSelector()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(text(QStringLiteral("زیرشاخه پروژه"), KitStyle::font(15, QFont::ExtraBold),
                           KitStyle::ink(), body, 1));
    column->addWidget(text(
        QStringLiteral(
            "اطلاعات هر ردیف به زیرشاخه انتخاب‌شده متصل می‌شود."),
        KitStyle::font(12.5), KitStyle::grey(), body));
    column->addSpacing(4);
    m_nodeMenu = new QComboBox(body);
    m_nodeMenu->setObjectName(QStringLiteral("nodeMenu"));
    m_nodeMenu->setAccessibleName(QStringLiteral("زیرشاخه پروژه"));
    m_nodeMenu->setToolTip(QStringLiteral("زیرشاخه پروژه"));
    m_nodeMenu->setFont(KitStyle::font(14, QFont::DemiBold));
    m_nodeMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_nodeMenu->setMinimumContentsLength(20);
    m_nodeMenu->setMaxVisibleItems(16);
    m_nodeMenu->setStyleSheet(
        QStringLiteral("QComboBox { background: white; color: %1; border: 1px solid %2; border-radius: 12px;"
                       " padding: 6px 12px; min-height: 30px; }"
                       "QComboBox:focus { border: 2px solid %3; padding: 5px 11px; }"
                       "QComboBox::drop-down { border: none; width: 24px; }")
            .arg(KitStyle::css(KitStyle::ink()), KitStyle::css(argb(0xFFDCE5EF)),
                 KitStyle::css(KitStyle::teal())));
    // activated fires only on a user choice, not on setCurrentIndex, so the programmatic resets in
    // loadNodes and selectNode do not loop back here.
    connect(m_nodeMenu, &QComboBox::activated, this, [this](int index) {
        if (index < 0)
            return;
        // Item data is the node id stored by loadNodes; selectNode may refuse and put the menu
        // back on the current node.
        selectNode(m_nodeMenu->itemData(index).toLongLong());
    });
    column->addWidget(m_nodeMenu);
    auto* panel = new DesktopPanel(body, 18);
    panel->setObjectName(QStringLiteral("nodePanel"));
    return panel;
}

QWidget* KelvaraRebarEntryScreen::buildRowsTablePanel()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new QHBoxLayout;
    heading->addWidget(text(QStringLiteral("ردیف‌های میلگرد"),
                            KitStyle::font(16, QFont::ExtraBold), KitStyle::ink(), body, 1),
                       1, Qt::AlignVCenter);
    // Enabled only when updateActions finds a node ready for entry.
    m_addRow = primaryButton(QStringLiteral("ردیف جدید"), QStringLiteral("plus"), body);
    m_addRow->setObjectName(QStringLiteral("addRowButton"));
    m_addRow->setToolTip(QStringLiteral("ردیف جدید (Ctrl+N)"));
    m_addRow->setAccessibleName(QStringLiteral("ردیف جدید"));
    connect(m_addRow, &QPushButton::clicked, this, &KelvaraRebarEntryScreen::addRow);
    heading->addWidget(m_addRow, 0, Qt::AlignVCenter);
    column->addLayout(heading);
    // Each key reads left to right inside the Persian line.
    const auto key = [](const QString& keys) -> QString { return QChar(0x200E) + keys + QChar(0x200E); };
    // Each key name is wrapped in left-to-right marks so combinations like Ctrl+C read in order
    // inside the right-to-left text.
    auto* keys = text(
        key(QStringLiteral("Ctrl+N")) + QStringLiteral(" ردیف جدید • ") + key(QStringLiteral("Ctrl+S")) +
            QStringLiteral(" ثبت • ") + key(QStringLiteral("Ctrl+↑/↓")) +
            QStringLiteral(" ردیف قبلی/بعدی • ") + key(QStringLiteral("Ctrl+C / Ctrl+V")) +
            QStringLiteral(" کپی و چسباندن ردیف‌ها از صفحه‌گسترده • ") +
            key(QStringLiteral("Ctrl+Shift+Delete")) + QStringLiteral(" حذف ردیف"),
        KitStyle::font(11.5), KitStyle::grey(), body);
    keys->setObjectName(QStringLiteral("keyHints"));
    column->addWidget(keys);

    // Page 0 is the table, page 1 the empty-list message; loadRows shows page 1 only when the
    // node's rows could not be read.
    m_tableStack = new QStackedWidget(body);
    m_table = new RowsTable(body);
    m_table->setObjectName(QStringLiteral("rowsTable"));
    m_table->setAccessibleName(QStringLiteral("ردیف‌های میلگرد"));
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are never edited in place; all editing happens in the editor panel, which follows the
    // current row.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(false);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(38);
    // Fixed sections are sized by RowsTable::resizeEvent from the model's relative widths.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setFont(KitStyle::font(12.5, QFont::Bold));
    m_table->setFont(KitStyle::font(13));
    m_table->setStyleSheet(tableStyle());
    // The custom menu lets showTableMenu offer row actions instead of the default.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    m_table->setMinimumHeight(260);
    connect(m_table, &QWidget::customContextMenuRequested, this, &KelvaraRebarEntryScreen::showTableMenu);
    // Keyboard and pointer moves of the current row feed the editor; an invalid index becomes -1,
    // which clears it.
    connect(
        m_table->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex& current) { currentRowChanged(current.isValid() ? current.row() : -1); });
    // Lets eventFilter take Copy, Paste, Delete and Enter before the table handles them.
    m_table->installEventFilter(this);
    m_tableStack->addWidget(m_table);
    auto* empty = text(QStringLiteral("هنوز ردیفی اضافه نشده است. با «ردیف جدید» شروع کنید."),
                       KitStyle::font(13), KitStyle::grey(), body);
    empty->setObjectName(QStringLiteral("rowsEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    m_tableStack->addWidget(empty);
    column->addWidget(m_tableStack, 1);

    auto* panel = new DesktopPanel(body, 18);
    panel->setObjectName(QStringLiteral("rowsPanel"));
    return panel;
}

QWidget* KelvaraRebarEntryScreen::buildEditorPanel()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_editor = new RebarEntryEditor(body);
    // Every edit in the editor comes back as a whole row, copied into the model at m_selectedRow.
    connect(m_editor, &RebarEntryEditor::rowEdited, this, &KelvaraRebarEntryScreen::rowEdited);
    connect(m_editor, &RebarEntryEditor::deleteRequested, this, &KelvaraRebarEntryScreen::removeSelectedRow);
    connect(m_editor, &RebarEntryEditor::rowFinished, this, [this] {
        // Enter in the last field goes on to the next row, or to a new one after the last.
        if (m_selectedRow + 1 < m_model->size())
            selectNextRow();
        else
            addRow();
        // addRow returns early while saving or when no node is ready, so focus moves only if the
        // editor still has a row.
        if (m_editor->hasRow())
            m_editor->usageField()->setFocus(Qt::OtherFocusReason);
    });
    column->addWidget(m_editor);

    auto* saveRow = new QHBoxLayout;
    saveRow->setSpacing(10);
    m_save = primaryButton(kSaveLabel, QString(), body);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setToolTip(kSaveLabel + QStringLiteral(" (Ctrl+S)"));
    m_save->setAccessibleName(kSaveLabel);
    m_save->setMinimumHeight(46);
    connect(m_save, &QPushButton::clicked, this, &KelvaraRebarEntryScreen::saveRows);
    // Shown next to the save button only while setSaving(true) is in effect.
    m_saveBusy = new BusyIndicator(body, 22);
    m_saveBusy->setColor(KitStyle::navy());
    m_saveBusy->hide();
    saveRow->addWidget(m_saveBusy, 0, Qt::AlignVCenter);
    saveRow->addWidget(m_save, 1);
    column->addLayout(saveRow);
    // Tab from the last editor field reaches the save button.
    QWidget::setTabOrder(m_editor->quantityField(), m_save);

    auto* panel = new DesktopPanel(body, 18);
    panel->setObjectName(QStringLiteral("editorPanel"));
    return panel;
}

// Shown by setLoading when the project has no nodes at all.
QWidget* KelvaraRebarEntryScreen::buildNoNodes()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("noNodes"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(10);
    column->addStretch(1);
    column->addWidget(new AppIconWidget(QStringLiteral("folder"), 44, KitStyle::navy(), false, page), 0,
                      Qt::AlignHCenter);
    auto* heading = text(QStringLiteral("هنوز زیرشاخه‌ای تعریف نشده است."),
                         KitStyle::font(17, QFont::Bold), KitStyle::ink(), page);
    heading->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(heading);
    // clang-format off
    auto* line = text(QStringLiteral("ابتدا در ساختار پروژه بخش‌ها و زیرشاخه‌های مورد نیاز را تعریف کنید."),
                      KitStyle::font(13), KitStyle::grey(), page);
    // clang-format on
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    column->addWidget(line);
    column->addStretch(2);
    return page;
}

void KelvaraRebarEntryScreen::addShortcuts()
{
    // WidgetWithChildrenShortcut keeps these keys active only while focus is inside this screen,
    // so other stacked screens do not receive them.
    const auto bind = [this](const QKeySequence& keys, auto slot) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    bind(QKeySequence(Qt::CTRL | Qt::Key_N), &KelvaraRebarEntryScreen::addRow);
    bind(QKeySequence(Qt::CTRL | Qt::Key_S), &KelvaraRebarEntryScreen::saveRows);
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), &KelvaraRebarEntryScreen::removeSelectedRow);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Down), &KelvaraRebarEntryScreen::selectNextRow);
    bind(QKeySequence(Qt::CTRL | Qt::Key_Up), &KelvaraRebarEntryScreen::selectPreviousRow);
    bind(QKeySequence(Qt::Key_F5), &KelvaraRebarEntryScreen::reload);
    bind(QKeySequence(Qt::CTRL | Qt::Key_P), &KelvaraRebarEntryScreen::openReport);
    // Escape leaves like the back button, after the unsaved-rows question.
    bind(QKeySequence(Qt::Key_Escape), &KelvaraRebarEntryScreen::goBack);
}

QString KelvaraRebarEntryScreen::nodePath(const KelvaraProjectNode& node) const
{
    // The combo box text and tooltip, built from the node and the full node list.
    return NodeTree::path(node, m_nodes);
}

void KelvaraRebarEntryScreen::setLoading(bool loading)
{
    // When loading ends, the page depends on the nodes read: the empty-nodes page for none, else
    // the content. On a failed load m_nodes keeps its previous value.
    m_loading = loading;
    if (loading)
        m_pages->setCurrentIndex(busyPage);
    else
        m_pages->setCurrentIndex(m_nodes.empty() ? noNodesPage : contentPage);
    updateActions();
}

void KelvaraRebarEntryScreen::setSaving(bool saving)
{
    m_saving = saving;
    m_save->setText(saving ? QStringLiteral("در حال ثبت...") : kSaveLabel);
    m_saveBusy->setVisible(saving);
    m_editor->setSaving(saving);
    updateActions();
}

void KelvaraRebarEntryScreen::updateActions()
{
    // Adding and saving need an idle screen, a selected node and readable rows; refresh needs only
    // an idle screen; the node menu is blocked just while loading.
    const bool ready = !m_loading && !m_saving && m_selectedNodeId && !m_rowsUnreadable;
    m_addRow->setEnabled(ready);
    m_save->setEnabled(ready);
    m_refresh->setEnabled(!m_loading && !m_saving);
    m_nodeMenu->setEnabled(!m_loading);
}

void KelvaraRebarEntryScreen::loadNodes()
{
    setLoading(true);
    std::vector<KelvaraProjectNode> nodes;
    try {
        // A project without an id fails the same way as a read error, leaving the screen on the
        // page chosen from the previous nodes.
        if (!m_project.id)
            throw InvalidArgumentError(QStringLiteral("شناسه پروژه نامعتبر است."));
        nodes = m_nodeRepository.getAllByProject(*m_project.id);
    } catch (const std::exception& error) {
        setLoading(false);
        showError(QStringLiteral("خواندن ساختار پروژه انجام نشد: ") + errorMessage(error));
        return;
    }

    // The menu lists the tree as the structure screen shows it, each node under its parent.
    m_nodes = NodeTree::inTreeOrder(nodes);
    // A reload keeps the selected node if it still exists; otherwise the first node in tree order
    // is chosen, or none.
    const bool keep = m_selectedNodeId && std::any_of(m_nodes.begin(), m_nodes.end(), [&](const auto& n) {
                          return n.id == m_selectedNodeId;
                      });
    if (!keep)
        m_selectedNodeId = m_nodes.empty() ? std::nullopt : m_nodes.front().id;
    m_nodeMenu->clear();
    for (const KelvaraProjectNode& node : m_nodes) {
        const QString path = nodePath(node);
        // Nodes without an id are stored as 0, so findData never matches them to a real selection.
        m_nodeMenu->addItem(path, QVariant::fromValue(node.id.value_or(0)));
        m_nodeMenu->setItemData(m_nodeMenu->count() - 1, path, Qt::ToolTipRole);
    }
    // findData gives -1 when the id is missing, which leaves the combo box with no current item.
    m_nodeMenu->setCurrentIndex(
        m_selectedNodeId ? m_nodeMenu->findData(QVariant::fromValue(*m_selectedNodeId)) : -1);
    // Loading ends before rows are read so the content page is visible while loadRows fills it.
    setLoading(false);
    if (m_selectedNodeId) {
        loadRows(*m_selectedNodeId);
    } else {
        // No node at all: the table is emptied and the state is reset by hand, as loadRows would
        // do.
        m_model->setRows({});
        m_dirty = false;
        currentRowChanged(-1);
        refreshTotals();
    }
}

void KelvaraRebarEntryScreen::loadRows(qint64 nodeId)
{
    std::vector<KelvaraRebarItem> items;
    try {
        items = m_rebarRepository.getByNode(nodeId);
    } catch (const std::exception& error) {
        // An empty list here would invite re-entering rows that are stored already.
        m_rowsUnreadable = true;
        // The failed node is not dirty, and updateActions disables adding and saving while
        // m_rowsUnreadable is set; saveRows also refuses.
        m_dirty = false;
        m_model->setRows({});
        m_tableStack->setCurrentIndex(1);
        currentRowChanged(-1);
        refreshTotals();
        updateActions();
        showError(kReadRowsFailed + errorMessage(error));
        // Emitted on failure as well as success, so listeners learn that the load finished either
        // way.
        Q_EMIT rowsLoaded();
        return;
    }
    m_rowsUnreadable = false;
    std::vector<RebarEntryRow> rows = RebarEntryRow::fromItems(items);
    // Every loaded node ends with one blank row ready for the next entry.
    rows.push_back(RebarEntryRow::blank(nodeId));
    m_model->setRows(std::move(rows));
    m_tableStack->setCurrentIndex(0);
    m_dirty = false;
    // A node without stored rows opens with its new row in the editor.
    if (items.empty())
        selectRow(0);
    else
        currentRowChanged(-1);
    refreshTotals();
    updateActions();
    Q_EMIT rowsLoaded();
}

// Returns true when the caller may go on. A node whose rows are all blank counts as clean even if
// edited, and no question is asked.
bool KelvaraRebarEntryScreen::confirmLeave()
{
    if (!m_selectedNodeId || !m_dirty)
        return true;
    const auto& rows = m_model->rows();
    if (std::all_of(rows.begin(), rows.end(), [](const RebarEntryRow& row) { return row.isBlank(); })) {
        m_dirty = false;
        return true;
    }
    // The dialog runs its own event loop, during which the screen can be deleted; self turns null
    // then and false is returned without touching members.
    QPointer<KelvaraRebarEntryScreen> self(this);
    const UnsavedDecision decision = UnsavedChangesDialog::ask(this);
    if (!self)
        return false;
    switch (decision) {
    case UnsavedDecision::save:
        // Leave only if the save went through; saveRows clears m_dirty only on success, so a
        // refused or failed save keeps the user here.
        saveRows();
        return !m_dirty;
    case UnsavedDecision::discard:
        m_dirty = false;
        return true;
    case UnsavedDecision::cancel:
        break;
    }
    return false;
}

void KelvaraRebarEntryScreen::reload()
{
    // Ignored while busy, so a second F5 cannot start a reload in the middle of a save or load.
    if (m_saving || m_loading)
        return;
    QPointer<KelvaraRebarEntryScreen> self(this);
    if (!confirmLeave() || !self)
        return;
    loadNodes();
}

bool KelvaraRebarEntryScreen::selectNode(qint64 nodeId)
{
    // The combo box already shows the user's choice when activated fires; every refusal puts it
    // back on the node that stays selected.
    const auto restoreMenu = [this] {
        m_nodeMenu->setCurrentIndex(
            m_selectedNodeId ? m_nodeMenu->findData(QVariant::fromValue(*m_selectedNodeId)) : -1);
    };
    // Choosing the current node again does nothing, so its rows and unsaved edits are kept.
    if (m_saving || m_loading || nodeId == m_selectedNodeId) {
        restoreMenu();
        return false;
    }
    const bool known = std::any_of(m_nodes.begin(), m_nodes.end(),
                                   [&](const KelvaraProjectNode& n) { return n.id == nodeId; });
    if (!known) {
        restoreMenu();
        return false;
    }
    QPointer<KelvaraRebarEntryScreen> self(this);
    const bool leave = confirmLeave();
    // The window may have gone while the question was open.
    if (!self)
        return false;
    if (!leave) {
        restoreMenu();
        return false;
    }
    // The id is set before loadRows so markDirty and updateActions see the new node.
    m_selectedNodeId = nodeId;
    restoreMenu();
    loadRows(nodeId);
    return true;
}

void KelvaraRebarEntryScreen::selectRow(int index)
{
    // An out-of-range index, including -1, clears the selection and empties the editor.
    if (index < 0 || index >= m_model->size()) {
        m_table->selectionModel()->clear();
        currentRowChanged(-1);
        return;
    }
    const QModelIndex cell = m_model->index(index, 0);
    m_table->selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
    m_table->scrollTo(cell);
    // The model may report the same current row after a reset; the editor must follow anyway.
    if (m_selectedRow != index || !m_editor->hasRow())
        currentRowChanged(index);
}

void KelvaraRebarEntryScreen::selectNextRow()
{
    // From no selection (-1) this goes to row 0; at the last row it stays there.
    if (m_model->size() > 0)
        selectRow(qMin(m_selectedRow + 1, m_model->size() - 1));
}

void KelvaraRebarEntryScreen::selectPreviousRow()
{
    // From no selection or row 0 this goes to row 0.
    if (m_model->size() > 0)
        selectRow(m_selectedRow < 0 ? 0 : qMax(m_selectedRow - 1, 0));
}

void KelvaraRebarEntryScreen::currentRowChanged(int row)
{
    // The editor receives a pointer into the model's row, or null when no row is current.
    m_selectedRow = row >= 0 && row < m_model->size() ? row : -1;
    m_editor->setRow(m_selectedRow >= 0 ? &m_model->row(m_selectedRow) : nullptr, m_selectedRow);
}

void KelvaraRebarEntryScreen::rowEdited(const RebarEntryRow& row)
{
    // With no current row there is no target for the edit, so it is dropped.
    if (m_selectedRow < 0)
        return;
    m_model->setRow(m_selectedRow, row);
    markDirty();
    refreshTotals();
}

void KelvaraRebarEntryScreen::markDirty()
{
    // Without a selected node nothing can be saved, so nothing is marked dirty.
    if (m_selectedNodeId)
        m_dirty = true;
}

void KelvaraRebarEntryScreen::refreshTotals()
{
    // Both the bar and the summary show the same totals, computed from the rows and the model's
    // results.
    const NodeTotals sum = totals(m_model->rows(), m_model->results());
    m_totals->setTotals(sum);
    m_summary->setTotals(sum);
}

void KelvaraRebarEntryScreen::addRow()
{
    if (!m_selectedNodeId || m_saving || m_loading || m_rowsUnreadable)
        return;
    // The new blank row goes to the end and becomes current, with focus in its first field.
    m_model->appendRows({RebarEntryRow::blank(m_selectedNodeId)});
    m_tableStack->setCurrentIndex(0);
    selectRow(m_model->size() - 1);
    markDirty();
    refreshTotals();
    m_editor->usageField()->setFocus(Qt::OtherFocusReason);
}

void KelvaraRebarEntryScreen::removeSelectedRow()
{
    removeRow(m_selectedRow);
}

void KelvaraRebarEntryScreen::removeRow(int index)
{
    if (m_saving || index < 0 || index >= m_model->size())
        return;
    const RebarEntryRow row = m_model->row(index);
    // A stored row is deleted from the repository at once, after a confirmation; an unsaved row
    // only leaves the model and marks the screen dirty.
    if (row.itemId) {
        QPointer<KelvaraRebarEntryScreen> self(this);
        const std::optional<bool> confirmed = showWorkspaceConfirmDialog(
            this, QStringLiteral("حذف"),
            QStringLiteral("این ردیف از اطلاعات ثبت‌شده حذف شود؟"),
            QStringLiteral("حذف ردیف میلگرد"));
        // A closed dialog or a No gives an answer other than true, and nothing is deleted.
        if (!self || confirmed != true)
            return;
        try {
            if (!row.nodeId && !m_selectedNodeId)
                throw InvalidArgumentError(QStringLiteral("زیرشاخه میلگرد مشخص نیست."));
            m_rebarRepository.remove(*row.itemId);
        } catch (const std::exception& error) {
            showError(QStringLiteral("حذف ردیف انجام نشد: ") + errorMessage(error));
            return;
        }
        // Only the deleted row leaves the list: what was typed in the other rows stays, unsaved as
        // it was.
        const bool dirty = m_dirty;
        // The index can be past the end if rows were removed while the dialog was open.
        index = qMin(index, m_model->size() - 1);
        if (index >= 0 && m_model->row(index).itemId != row.itemId) {
            // The list changed under the dialog; find the row again.
            const auto& rows = m_model->rows();
            const auto found = std::find_if(rows.begin(), rows.end(),
                                            [&](const RebarEntryRow& r) { return r.itemId == row.itemId; });
            // -1 when the row is gone from the list, in which case nothing more is removed.
            index = found == rows.end() ? -1 : int(found - rows.begin());
        }
        if (index >= 0)
            m_model->removeRowAt(index);
        m_dirty = dirty;
    } else {
        m_model->removeRowAt(index);
        markDirty();
    }
    // The list never stays empty: a blank row is added and selected, like a freshly loaded node.
    if (m_model->size() == 0) {
        m_model->appendRows({RebarEntryRow::blank(m_selectedNodeId)});
        selectRow(0);
    } else {
        // The selection stays at the same position, now showing the row that followed; after the
        // last row it moves to the new last one.
        selectRow(qMin(qMax(index, 0), m_model->size() - 1));
    }
    refreshTotals();
}

bool KelvaraRebarEntryScreen::saveRows()
{
    if (m_saving || m_loading)
        return false;
    // Checked before anything else because every item written needs the project id.
    if (!m_project.id) {
        showError(QStringLiteral("شناسه پروژه نامعتبر است."));
        return false;
    }
    if (m_rowsUnreadable) {
        showError(kUnreadableNode);
        return false;
    }
    std::vector<PreparedRebarRow> prepared;
    try {
        // prepareRows checks and converts all rows before anything is written; a refusal names the
        // row at fault.
        prepared = prepareRows(m_model->rows());
    } catch (const RowRefusal& refusal) {
        // The row the message names opens in the editor.
        selectRow(refusal.index());
        showError(refusal.message());
        return false;
    } catch (const std::exception& error) {
        showError(errorMessage(error));
        return false;
    }

    // From here until setSaving(false) the add, save and refresh controls are disabled and the
    // editor is told a save is under way.
    setSaving(true);
    try {
        std::vector<KelvaraRebarItem> updated;
        std::vector<KelvaraRebarItem> added;
        for (const PreparedRebarRow& ready : prepared) {
            const RebarEntryRow& row = m_model->row(ready.index);
            // Rows that already carry an id become updates, the rest become inserts.
            KelvaraRebarItem item = itemFor(*m_project.id, row, ready);
            (item.id ? updated : added).push_back(std::move(item));
        }
        // One transaction: a failure stores none of the rows, so the next save cannot store a new
        // row twice.
        m_rebarRepository.saveRows(updated, added);
    } catch (const std::exception& error) {
        setSaving(false);
        showError(QStringLiteral("ثبت اطلاعات میلگرد انجام نشد: ") + errorMessage(error));
        return false;
    }
    setSaving(false);
    m_dirty = false;
    // Reloading reads the rows back from storage, so new rows now carry their ids and the next
    // save updates them instead of adding them again.
    if (m_selectedNodeId)
        loadRows(*m_selectedNodeId);
    // If the reload failed, loadRows has already shown its error and the success notice is
    // skipped.
    if (!m_rowsUnreadable)
        showSuccess(QString::number(prepared.size()) + QStringLiteral(" ردیف میلگرد با موفقیت ثبت شد."));
    return true;
}

void KelvaraRebarEntryScreen::copySelectedRows()
{
    QList<int> indexes;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        indexes << index.row();
    // Without a selection the current row is copied.
    if (indexes.isEmpty() && m_selectedRow >= 0)
        indexes << m_selectedRow;
    if (indexes.isEmpty())
        return;
    // Sorting keeps the clipboard text in table order whatever order the selection was made in.
    std::sort(indexes.begin(), indexes.end());
    std::vector<RebarEntryRow> rows;
    for (int i : indexes) {
        // An empty row has nothing to carry.
        if (!m_model->row(i).isBlank())
            rows.push_back(m_model->row(i));
    }
    if (rows.empty())
        return;
    // The text format is RebarEntryClipboard's, the same one parsePasted reads.
    QApplication::clipboard()->setText(RebarEntryClipboard::copyText(rows));
    showSuccess(QString::number(rows.size()) + QStringLiteral(" ردیف در حافظه کپی شد."));
}

bool KelvaraRebarEntryScreen::pasteRows(const QString& text)
{
    // Same conditions as adding a row: pasting needs an idle screen, a selected node and readable
    // rows.
    if (!m_selectedNodeId || m_saving || m_loading || m_rowsUnreadable)
        return false;
    std::vector<RebarEntryRow> rows;
    try {
        // Pasted rows are tied to the selected node; a parse error leaves the model untouched.
        rows = RebarEntryClipboard::parsePasted(text, m_selectedNodeId);
    } catch (const std::exception& error) {
        showError(errorMessage(error));
        return false;
    }
    // Taken before the move, since rows is passed on to the model afterwards.
    const int count = int(rows.size());
    // Pasted rows take the place of the empty rows at the end.
    while (m_model->size() > 0 && m_model->row(m_model->size() - 1).isBlank())
        m_model->removeRowAt(m_model->size() - 1);
    const int first = m_model->size();
    m_model->appendRows(std::move(rows));
    m_tableStack->setCurrentIndex(0);
    markDirty();
    // The first pasted row opens in the editor.
    selectRow(first);
    refreshTotals();
    showSuccess(
        QString::number(count) +
        QStringLiteral(
            " ردیف از متن چسبانده‌شده اضافه شد؛ برای ذخیره، «") +
        kSaveLabel + QStringLiteral("» را بزنید."));
    return true;
}

void KelvaraRebarEntryScreen::pasteFromClipboard()
{
    pasteRows(QApplication::clipboard()->text());
}

void KelvaraRebarEntryScreen::goBack()
{
    // Leaving during a save is ignored; confirmLeave is skipped here only while saving.
    if (m_saving)
        return;
    QPointer<KelvaraRebarEntryScreen> self(this);
    if (!confirmLeave() || !self)
        return;
    Navigator* navigator = Navigator::of(this);
    // When this screen is on top of the navigator it is popped; otherwise, as in a window of its
    // own, it is closed.
    if (navigator && navigator->top() == this) {
        navigator->pop();
        return;
    }
    close();
}

void KelvaraRebarEntryScreen::openReport()
{
    // The report reads what is stored; nothing here is reloaded when it closes.
    ProjectScreens::openFullPage(this, new KelvaraReportScreen(m_project, m_database));
}

void KelvaraRebarEntryScreen::showTableMenu(const QPoint& position)
{
    const QModelIndex at = m_table->indexAt(position);
    // A right-click on a row outside the selection selects that row; on a selected row the
    // selection is kept so several rows can be copied.
    if (at.isValid() && !m_table->selectionModel()->isRowSelected(at.row(), QModelIndex()))
        selectRow(at.row());
    QMenu menu(this);
    menu.addAction(QStringLiteral("ردیف جدید"), QKeySequence(Qt::CTRL | Qt::Key_N), this,
                   &KelvaraRebarEntryScreen::addRow)
        ->setEnabled(m_addRow->isEnabled());
    menu.addAction(QStringLiteral("کپی ردیف‌ها"), QKeySequence::Copy, this,
                   &KelvaraRebarEntryScreen::copySelectedRows)
        ->setEnabled(m_selectedRow >= 0 || m_table->selectionModel()->hasSelection());
    menu.addAction(QStringLiteral("چسباندن از صفحه‌گسترده"), QKeySequence::Paste, this,
                   &KelvaraRebarEntryScreen::pasteFromClipboard)
        ->setEnabled(m_addRow->isEnabled());
    menu.addSeparator();
    menu.addAction(QStringLiteral("حذف ردیف"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), this,
                   &KelvaraRebarEntryScreen::removeSelectedRow)
        ->setEnabled(m_selectedRow >= 0 && !m_saving);
    // exec blocks until the menu closes, so the stack-allocated menu outlives its actions.
    menu.exec(m_table->viewport()->mapToGlobal(position));
}

void KelvaraRebarEntryScreen::showError(const QString& text)
{
    // While hidden, the message is kept and shown by showEvent; a later message before showing
    // replaces it, so only the last one appears.
    if (!isVisible()) {
        m_pendingMessage = std::make_pair(text, false);
        return;
    }
    KelvaraFeedback::show(this, text, KelvaraFeedbackType::error);
}

void KelvaraRebarEntryScreen::showSuccess(const QString& text)
{
    if (!isVisible()) {
        m_pendingMessage = std::make_pair(text, true);
        return;
    }
    KelvaraFeedback::show(this, text, KelvaraFeedbackType::success);
}

void KelvaraRebarEntryScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown once: the pending message is cleared before display.
    if (m_pendingMessage) {
        const auto [text, success] = *m_pendingMessage;
        m_pendingMessage.reset();
        KelvaraFeedback::show(this, text,
                              success ? KelvaraFeedbackType::success : KelvaraFeedbackType::error);
    }
    // Typing starts in the row that is open, else at the node choice (the table would open its
    // first row on taking the focus).
    if (m_editor->hasRow())
        m_editor->usageField()->setFocus(Qt::OtherFocusReason);
    else if (m_pages->currentIndex() == contentPage)
        m_nodeMenu->setFocus(Qt::OtherFocusReason);
}

bool KelvaraRebarEntryScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::Resize)
        updateLayoutMode();
    if (watched == m_table && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Copy and Paste act on whole rows through the clipboard instead of the table's own cell
        // copy.
        if (key->matches(QKeySequence::Copy)) {
            copySelectedRows();
            return true;
        }
        if (key->matches(QKeySequence::Paste)) {
            pasteFromClipboard();
            return true;
        }
        // Plain Delete only; Ctrl+Shift+Delete is handled by the shortcut.
        if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
            removeSelectedRow();
            return true;
        }
        // Enter moves to the editor's first field only when a row is open; otherwise the table
        // keeps the key.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && m_editor->hasRow()) {
            m_editor->usageField()->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KelvaraRebarEntryScreen::updateLayoutMode()
{
    // Wide mode puts the editor in its own column; narrow mode stacks it under the main column.
    const bool wide = m_content->width() >= kWideFrom;
    m_wide = wide;
    const bool inMainColumn = m_editorPanel->parentWidget() == m_mainScroll->widget();
    // Nothing to do when the panel is already where the mode wants it: in the main column when
    // narrow, in the editor column when wide.
    if (inMainColumn != wide)
        return;
    if (wide) {
        auto* holderLayout = static_cast<QVBoxLayout*>(m_editorScroll->widget()->layout());
        // Inserted at 0 so the panel sits above the holder's stretch.
        holderLayout->insertWidget(0, m_editorPanel);
        m_editorScroll->show();
        // In two columns the table can shrink, since the editor no longer shares its scroll.
        m_tablePanel->setMinimumHeight(0);
    } else {
        // One scrolling column: the editor follows the table, which keeps a screenful of its own.
        m_mainColumn->addWidget(m_editorPanel);
        m_editorScroll->hide();
        m_tablePanel->setMinimumHeight(460);
    }
    // Reparenting through a layout may leave the widget hidden, so it is shown again in either
    // mode.
    m_editorPanel->show();
}

} // namespace kelvara
