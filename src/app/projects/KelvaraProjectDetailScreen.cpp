/*
 * Shows one project read-only as a full page. It has a title bar with back, and a header card with
 * the name and contract number and date chips. A contract panel lists only the filled roles, and a
 * card opens the project's tree screen. The tree screen comes from a process-wide factory when one
 * is set, otherwise a KelvaraProjectTreeScreen over the same database, and opens as a new full
 * page. The back button, Escape and goBack all close the page, and a left click anywhere on the
 * tree card acts like its arrow button.
 */
#include "app/projects/KelvaraProjectDetailScreen.h"

#include "app/projects/KelvaraProjectTreeScreen.h"
#include "app/projects/ProjectListCommon.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"
#include "core/format/FaFormat.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;
using namespace ProjectScreens;

namespace {

// A single function-local factory shared by every detail screen. It is empty by default, which
// makes createTreeScreen build the standard tree screen.
KelvaraProjectDetailScreen::TreeScreenFactory& treeFactory()
{
    static KelvaraProjectDetailScreen::TreeScreenFactory factory;
    return factory;
}

QWidget* iconTile(const QString& icon, int size, int iconSize, const QColor& fill, const QColor& color,
                  QWidget* parent)
{
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("tile_%1").arg(icon));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: %3px; }")
                            .arg(tile->objectName(), KitStyle::css(fill))
                            .arg(size * 0.28));
    tile->setFixedSize(size, size);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(AppIconWidget::symbol(icon, iconSize, color, tile), 0, Qt::AlignCenter);
    return tile;
}

// A small pill with an icon and a text.
QWidget* metaChip(const QString& icon, const QString& text, const QString& objectName, QWidget* parent)
{
    auto* chip = new QWidget(parent);
    chip->setObjectName(objectName);
    chip->setAttribute(Qt::WA_StyledBackground);
    chip->setStyleSheet(
        QStringLiteral("#%1 { background: #F1F6FC; border: 1px solid #DCE7F4; border-radius: 14px; }")
            .arg(objectName));
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(12, 5, 12, 5);
    row->setSpacing(7);
    row->addWidget(new AppIconWidget(icon, 16, KitStyle::navy(), false, chip), 0, Qt::AlignVCenter);
    QLabel* label = plainLabel(text, KelvaraFonts::faNum(13), KitStyle::ink(), chip);
    label->setObjectName(objectName + QStringLiteral("Text"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    return chip;
}

// Built without a parent; the caller's layout or setParent gives it one. flip mirrors the icon,
// and both callers set it from the layout direction.
QToolButton* tileButton(const QString& icon, const QString& tip, const QColor& fill, const QColor& hover,
                        const QColor& color, bool flip)
{
    auto* button = new QToolButton;
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(AppIcon::icon(icon, 20, color, flip));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(42, 42);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 13px; }"
                                         "QToolButton:hover { background: %2; }")
                              .arg(KitStyle::css(fill), KitStyle::css(hover)));
    return button;
}

} // namespace

KelvaraProjectDetailScreen::KelvaraProjectDetailScreen(const KelvaraProject& project, QWidget* parent)
    : KelvaraProjectDetailScreen(project, KelvaraDatabase::instance(), parent)
{
}

// The database reference is kept for the tree screen this page opens later.
KelvaraProjectDetailScreen::KelvaraProjectDetailScreen(const KelvaraProject& project,
                                                       KelvaraDatabase& database, QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_project(project)
{
    build();
}

KelvaraProjectDetailScreen::~KelvaraProjectDetailScreen() = default;

// Replaces the factory for every later openProjectTree on any detail screen; passing an empty one
// restores the standard tree screen.
void KelvaraProjectDetailScreen::setTreeScreenFactory(TreeScreenFactory factory)
{
    treeFactory() = std::move(factory);
}

void KelvaraProjectDetailScreen::build()
{
    setObjectName(QStringLiteral("projectDetailScreen"));
    setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyTo(this, KelvaraTheme::light());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    styleScrollArea(scroll);

    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(8, 26, 8, 0);
    auto* content = new QWidget(page);
    // Content stops at 1040 pixels: 1000 for the panels plus the 20-pixel margins set below.
    content->setMaximumWidth(1000 + 2 * 20);
    auto* column = new QVBoxLayout(content);
    // Room for the panels' shadows, which are painted outside them.
    column->setContentsMargins(20, 0, 20, 30);
    column->setSpacing(20);
    column->addWidget(buildHeaderCard());
    m_contract = buildContractPanel();
    column->addWidget(m_contract);
    column->addWidget(buildTreeEntryCard());
    column->addStretch(1);
    centre->addStretch(1);
    // The stretch of 1000 against 1 on each side gives the content nearly all free width up to its
    // maximum; past that, the two side stretches share the rest and centre it.
    centre->addWidget(content, 1000);
    centre->addStretch(1);
    scroll->setWidget(page);
    page->setObjectName(QStringLiteral("detailPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#detailPage { background: #F4F7FB; }"));
    layout->addWidget(scroll, 1);

    // The keyboard starts on the way into the tree; Escape goes back.
    setFocusProxy(m_treeButton);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape acts only while focus is inside this screen, so other open pages keep their own
    // Escape.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &KelvaraProjectDetailScreen::goBack);
}

QWidget* KelvaraProjectDetailScreen::buildTitleBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("detailTitleBar"));
    bar->setProperty("appBar", true);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(60);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 20, 0);
    row->setSpacing(12);

    // Back points against the reading direction: to the right when reading right to left.
    auto* back = tileButton(QStringLiteral("arrow"), QStringLiteral("بازگشت"), argb(0x26FFFFFF),
                            argb(0x40FFFFFF), Qt::white, layoutDirection() == Qt::LeftToRight);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, &KelvaraProjectDetailScreen::goBack);
    m_back = back;
    row->addWidget(back, 0, Qt::AlignVCenter);

    QLabel* title = plainLabel(QStringLiteral("جزئیات پروژه"), KelvaraFonts::faNum(18, true), Qt::white, bar);
    title->setObjectName(QStringLiteral("detailTitle"));
    title->setProperty("appBarTitle", true);
    row->addWidget(title, 1, Qt::AlignVCenter);
    return bar;
}

QWidget* KelvaraProjectDetailScreen::buildHeaderCard()
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(18);
    row->addWidget(iconTile(QStringLiteral("folder"), 60, 28, argb(0xFFEAF2FB), KitStyle::navy(), content), 0,
                   Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(6);
    QLabel* kind =
        plainLabel(QStringLiteral("پروژه"), KitStyle::font(12, QFont::Bold), argb(0xFF7A8699), content);
    column->addWidget(kind);
    auto* name =
        new TextBlock(m_project.name, KitStyle::font(22, QFont::ExtraBold), KitStyle::ink(), content);
    name->setObjectName(QStringLiteral("projectName"));
    name->setLineHeight(1.5);
    column->addWidget(name);

    // Trimmed values decide both whether the chip row exists and what each chip shows, with digits
    // passed through fa::toFaDigits.
    const QString number = m_project.contractNumber.trimmed();
    const QString date = m_project.contractDate.trimmed();
    // With neither value, the row and its extra spacing are left out entirely.
    if (!number.isEmpty() || !date.isEmpty()) {
        auto* chips = new QHBoxLayout;
        chips->setSpacing(8);
        if (!number.isEmpty())
            chips->addWidget(metaChip(QStringLiteral("file"), fa::toFaDigits(number),
                                      QStringLiteral("contractNumberChip"), content));
        if (!date.isEmpty())
            chips->addWidget(metaChip(QStringLiteral("clock"), fa::toFaDigits(date),
                                      QStringLiteral("contractDateChip"), content));
        chips->addStretch(1);
        column->addSpacing(6);
        column->addLayout(chips);
    }
    row->addLayout(column, 1);

    auto* panel = new DesktopPanel(content, 24);
    panel->setObjectName(QStringLiteral("projectHeaderCard"));
    return panel;
}

QWidget* KelvaraProjectDetailScreen::buildContractPanel()
{
    // Only the four party roles are listed here; the number and date appear in the header card.
    const std::pair<const char16_t*, QString> entries[] = {
        {u"کارفرما", m_project.employer},
        {u"مشاور", m_project.consultant},
        {u"پیمانکار", m_project.contractor},
        {u"ناظر مقیم", m_project.residentSupervisor},
    };

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(0);
    QLabel* heading = plainLabel(QStringLiteral("اطلاعات قرارداد"), KitStyle::font(16, QFont::ExtraBold),
                                 KitStyle::ink(), content);
    column->addWidget(heading);
    column->addSpacing(10);

    int shown = 0;
    for (const auto& [label, value] : entries) {
        const QString text = value.trimmed();
        if (text.isEmpty())
            continue;
        auto* line = new QWidget(content);
        line->setObjectName(QStringLiteral("contractLine"));
        // The top border is drawn only from the second shown line on, so dividers sit between
        // lines and never above the first. Example: with only consultant and contractor filled,
        // the consultant line has no border and the contractor line gets one.
        if (shown > 0) {
            line->setAttribute(Qt::WA_StyledBackground);
            line->setStyleSheet(QStringLiteral("#contractLine { border-top: 1px solid #EDF1F6; }"));
        }
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 11, 0, 11);
        row->setSpacing(16);
        QLabel* caption = plainLabel(QString::fromUtf16(label), KitStyle::font(13), argb(0xFF7A8699), line);
        caption->setObjectName(QStringLiteral("contractLabel"));
        caption->setFixedWidth(110);
        row->addWidget(caption, 0, Qt::AlignTop);
        auto* valueBlock = new TextBlock(text, KitStyle::font(14, QFont::Bold), KitStyle::ink(), line);
        valueBlock->setObjectName(QStringLiteral("contractValue"));
        row->addWidget(valueBlock, 1);
        column->addWidget(line);
        ++shown;
    }

    auto* panel = new DesktopPanel(content, 22);
    panel->setObjectName(QStringLiteral("contractPanel"));
    // With no filled role, the whole panel is hidden.
    panel->setVisible(shown > 0);
    return panel;
}

QWidget* KelvaraProjectDetailScreen::buildTreeEntryCard()
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(16);
    QColor teal = KitStyle::teal();
    // The teal is used at 12 percent opacity as the tile's background.
    teal.setAlphaF(0.12);
    row->addWidget(iconTile(QStringLiteral("tree"), 52, 24, teal, argb(0xFF00897B), content), 0,
                   Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(plainLabel(QStringLiteral("ساختار پروژه"), KitStyle::font(16, QFont::ExtraBold),
                                 KitStyle::ink(), content));
    auto* line = new TextBlock(QStringLiteral("بخش‌ها، زیرشاخه‌ها و ورود میلگرد پروژه را مدیریت کنید."),
                               KitStyle::font(13), argb(0xFF64748B), content);
    line->setLineHeight(1.6);
    column->addWidget(line);
    row->addLayout(column, 1);

    // Forward points along the reading direction: to the left when reading right to left.
    QToolButton* open =
        tileButton(QStringLiteral("arrow"), QStringLiteral("باز کردن ساختار پروژه"), argb(0xFFEAF2FB),
                   argb(0xFFDFEBF8), KitStyle::navy(), layoutDirection() == Qt::RightToLeft);
    open->setObjectName(QStringLiteral("openTreeButton"));
    // tileButton returns a button with no parent, so it is parented into the card before being
    // laid out.
    open->setParent(content);
    connect(open, &QToolButton::clicked, this, &KelvaraProjectDetailScreen::openProjectTree);
    m_treeButton = open;
    row->addWidget(open, 0, Qt::AlignVCenter);

    auto* panel = new DesktopPanel(content, 20);
    panel->setObjectName(QStringLiteral("treeEntryCard"));
    panel->setCursor(Qt::PointingHandCursor);
    // Clicks anywhere on the card reach the panel: nothing inside it takes them, but the button.
    panel->installEventFilter(this);
    m_treeCard = panel;
    return panel;
}

bool KelvaraProjectDetailScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_treeCard && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Only a left release inside the card opens the tree, so pressing and dragging off the
        // card does nothing; a handled release is consumed.
        if (mouse->button() == Qt::LeftButton && m_treeCard->rect().contains(mouse->position().toPoint())) {
            openProjectTree();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KelvaraProjectDetailScreen::openProjectTree()
{
    // The factory may return null, and then nothing opens.
    if (QWidget* tree = createTreeScreen(m_project, m_database))
        openFullPage(this, tree);
}

QWidget* KelvaraProjectDetailScreen::createTreeScreen(const KelvaraProject& project,
                                                      KelvaraDatabase& database)
{
    // An empty factory means no override; the standard screen gets the same project and database.
    return treeFactory() ? treeFactory()(project, database) : new KelvaraProjectTreeScreen(project, database);
}

void KelvaraProjectDetailScreen::goBack()
{
    // Closes the full page this screen was opened as.
    closeFullPage(this);
}

} // namespace kelvara
