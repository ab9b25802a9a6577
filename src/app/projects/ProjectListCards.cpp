/*
 * Shows projects as painted cards in a list view. ProjectListModel holds the projects and gives
 * each row a name, a summary line and an optional id. ProjectCardDelegate sizes and paints each
 * row as a card, and turns clicks on a card into open or menu signals. ProjectCardList offers the
 * same two actions to accessibility by row. The delegate filters the viewport's events to track
 * the pointer for hover painting, and caches each name's line count at the current text width so
 * that sizeHint stays cheap. Layout is worked out left to right and then mirrored with
 * QStyle::visualRect.
 */
#include "app/projects/ProjectListCards.h"

#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/SoftShadow.h"
#include "core/format/FaFormat.h"

#include <QAccessibleActionInterface>
#include <QEvent>
#include <QHelpEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>
#include <QtMath>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Half of this gap lies above each card inside its row and half below it; see cardRect.
constexpr int kGap = 14;        // between two cards
constexpr int kSideMargin = 28; // at least this much beside a card
constexpr int kPadX = 18;
constexpr int kPadY = 16;
// Side of the square folder tile, and also the least height of the card's content in sizeHint.
constexpr int kTile = 46;
constexpr int kMenuButton = 38;
constexpr int kNameToSummary = 5;
constexpr qreal kRadius = 16;

// The card's two text styles, measured once.
struct CardFonts {
    // Members initialise in declaration order, so the metrics and heights below read the fonts
    // above; keep this order.
    QFont name = KitStyle::font(15, QFont::Bold);
    QFont summary = KitStyle::font(12.5);
    QFontMetricsF nameMetrics{name};
    QFontMetricsF summaryMetrics{summary};
    // Rounded up to whole pixels so that integer row heights never cut the text.
    int nameHeight = qCeil(nameMetrics.height());
    int summaryHeight = qCeil(summaryMetrics.height());
};

// A function-local static, built on the first call and shared by every delegate afterwards.
const CardFonts& fonts()
{
    static const CardFonts cardFonts;
    return cardFonts;
}

// The text broken into at most `maxLines` lines of `width`; the last one ends with an ellipsis when
// the text goes on.
QStringList wrapLines(const QString& text, const QFont& font, qreal width, int maxLines)
{
    // Runs of whitespace and line breaks collapse to single spaces, so breaks come only where the
    // width runs out.
    const QString flat = text.simplified();
    QTextLayout layout(flat, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // On the last allowed line, the rest of the text from this line's start is elided into one
        // line instead of being broken further. With maxLines 2 the second line holds everything
        // after the first. With maxLines 1 the whole text is elided on the first line.
        if (lines.size() == maxLines - 1) {
            lines << QFontMetricsF(font).elidedText(flat.mid(line.textStart()), Qt::ElideRight, int(width));
            break;
        }
        lines << flat.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    // Guarantees at least one entry, so callers can always count and draw a line.
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

} // namespace

ProjectListModel::ProjectListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

void ProjectListModel::setProjects(std::vector<KelvaraProject> projects)
{
    // A full reset makes views drop every index and ask for sizes again. The delegate rebuilds its
    // line cache on a changed row count, but with an equal count only its invalidate() clears it.
    beginResetModel();
    m_projects = std::move(projects);
    endResetModel();
}

int ProjectListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_projects.size());
}

QVariant ProjectListModel::data(const QModelIndex& index, int role) const
{
    // The row bound is checked first because project() uses at(), which throws on an out-of-range
    // row.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const KelvaraProject& p = project(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return p.name;
    case SummaryRole:
        return summary(p);
    case IdRole:
        // An invalid QVariant when the project has no id, so callers can test isValid().
        return p.id ? QVariant(*p.id) : QVariant();
    default:
        return {};
    }
}

QString ProjectListModel::summary(const KelvaraProject& project)
{
    // A blank contract number gets the fixed not-recorded text; otherwise the label is followed by
    // the number with its digits converted by fa::toFaDigits.
    const QString number = project.contractNumber.trimmed();
    QString line = number.isEmpty() ? QStringLiteral("شماره قرارداد ثبت نشده")
                                    : QStringLiteral("قرارداد: ") + fa::toFaDigits(number);
    const QString employer = project.employer.trimmed();
    if (!employer.isEmpty())
        line += QStringLiteral("  ·  کارفرما: ") + employer;
    return line;
}

ProjectCardList::ProjectCardList(QWidget* parent)
    : QListView(parent)
{
    setAccessibleName(QStringLiteral("پروژه‌ها"));
}

QString ProjectCardList::cardDescription(int row) const
{
    // The same summary text the card paints; empty when no model is set.
    return model() ? model()->index(row, 0).data(ProjectListModel::SummaryRole).toString() : QString();
}

QStringList ProjectCardList::cardActionNames(int) const
{
    return {QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::showMenuAction()};
}

void ProjectCardList::runCardAction(int row, const QString& name)
{
    // Maps the accessible action names onto the row-based signals; unknown names are ignored.
    if (name == QAccessibleActionInterface::pressAction())
        Q_EMIT openRequested(row);
    else if (name == QAccessibleActionInterface::showMenuAction())
        Q_EMIT menuRequested(row);
}

QString ProjectCardDelegate::menuButtonTip()
{
    return QStringLiteral("عملیات پروژه");
}

ProjectCardDelegate::ProjectCardDelegate(QListView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_viewport(view->viewport())
{
    // Mouse tracking makes move events arrive without a button held, so hover painting follows the
    // pointer.
    view->viewport()->installEventFilter(this);
    view->viewport()->setMouseTracking(true);
}

QRect ProjectCardDelegate::cardRect(const QRect& itemRect) const
{
    // Example: an item 1200 wide gives min(1000, 1144) = 1000, placed at left + 100. An item 600
    // wide gives 544, leaving 28 on each side.
    const int width = qMin(kMaxCardWidth, itemRect.width() - 2 * kSideMargin);
    const int x = itemRect.left() + (itemRect.width() - width) / 2;
    // Leaves kGap / 2 = 7 pixels above and below the card, so neighbouring cards are kGap apart.
    return QRect(x, itemRect.top() + kGap / 2, width, itemRect.height() - kGap);
}

QRect ProjectCardDelegate::menuButtonRect(const QRect& itemRect) const
{
    const QRect card = cardRect(itemRect);
    // Laid out left to right with the button at the end, then mirrored for right to left.
    const QRect logical(card.right() - kPadX - kMenuButton + 1,
                        card.top() + (card.height() - kMenuButton) / 2, kMenuButton, kMenuButton);
    // Mirrored within the card, so for right to left the button sits kPadX in from the card's left
    // edge.
    return QStyle::visualRect(m_view->layoutDirection(), card, logical);
}

int ProjectCardDelegate::textWidth(int cardWidth) const
{
    // Text room between tile and button. For a 1000-wide card this is 1000 - 36 - 46 - 14 - 38 -
    // 12 = 854, and it is never below 40.
    return qMax(40, cardWidth - 2 * kPadX - kTile - 14 - kMenuButton - 12);
}

int ProjectCardDelegate::nameLineCount(const QModelIndex& index, int width) const
{
    // The cache is rebuilt for a new text width or row count. A zero entry means "not yet
    // measured", and the stored counts are 1 or 2.
    if (width != m_lineCacheWidth || m_lineCache.size() != std::size_t(index.model()->rowCount())) {
        m_lineCache.assign(std::size_t(index.model()->rowCount()), 0);
        m_lineCacheWidth = width;
    }
    signed char& cached = m_lineCache[std::size_t(index.row())];
    if (cached == 0) {
        // Most names fit on one line; measuring the width is much cheaper than breaking lines.
        const QString name = index.data().toString().simplified();
        // A name no wider than the text width takes one line; otherwise wrapLines with a two-line
        // limit gives the count.
        cached = fonts().nameMetrics.horizontalAdvance(name) <= width
                     ? 1
                     : static_cast<signed char>(wrapLines(name, fonts().name, width, 2).size());
    }
    return cached;
}

QSize ProjectCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const int width = m_view->viewport()->width();
    // The same width rule as cardRect, so the measured text width matches the one paint uses.
    const int cardWidth = qMin(kMaxCardWidth, width - 2 * kSideMargin);
    const int lines = nameLineCount(index, textWidth(cardWidth));
    // Example: with nameHeight 20 and summaryHeight 17, one line gives max(46, 20 + 5 + 17) = 46
    // and two lines give 62. The row then adds 2 * kPadY + kGap = 46.
    const int content = qMax(kTile, lines * fonts().nameHeight + kNameToSummary + fonts().summaryHeight);
    return QSize(width, content + 2 * kPadY + kGap);
}

void ProjectCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const Qt::LayoutDirection direction = m_view->layoutDirection();
    const bool rtl = direction == Qt::RightToLeft;
    const QRect card = cardRect(option.rect);
    // m_hover and option.rect are both in viewport coordinates; m_hover is (-1, -1) after the
    // pointer leaves.
    const bool hovered = card.contains(m_hover);
    const QRect menu = menuButtonRect(option.rect);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setLayoutDirection(direction);

    // The card decoration of the theme, with the shadow blurred once per card size and reused.
    const CardDecoration decoration = KelvaraTheme::surfaceCard(kRadius);
    SoftShadow::paintBoxShadow(*painter, QRectF(card), kRadius,
                               {decoration.shadow, decoration.shadowOffset, decoration.shadowBlur});
    QPainterPath cardPath;
    // Inset by half a pixel so that the one-pixel border falls on whole pixels.
    cardPath.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    // The keyboard's current card: a light teal fill and a strong teal border, as in the tree.
    const bool focused = m_view->hasFocus() && m_view->currentIndex() == index;
    painter->fillPath(cardPath, focused ? argb(0xFFF3FBF9) : hovered ? argb(0xFFF8FBFF) : decoration.fill);
    painter->setPen(QPen(hovered ? argb(0xFFBFD6F2) : decoration.border, 1));
    painter->drawPath(cardPath);
    if (focused) {
        QPainterPath outline;
        // A 2-pixel pen inset by 1 keeps the focus ring inside the card's edge.
        outline.addRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), kRadius, kRadius);
        painter->setPen(QPen(KitStyle::teal(), 2));
        painter->drawPath(outline);
    }

    // The folder tile on the leading side.
    const QRect tileLogical(card.left() + kPadX, card.top() + (card.height() - kTile) / 2, kTile, kTile);
    const QRect tile = QStyle::visualRect(direction, card, tileLogical);
    QPainterPath tilePath;
    tilePath.addRoundedRect(QRectF(tile), 13, 13);
    painter->fillPath(tilePath, argb(0xFFEAF2FB));
    AppIcon::paint(*painter, QRectF(tile).adjusted(12, 12, -12, -12), QStringLiteral("folder"),
                   KitStyle::navy());

    // The menu button on the trailing side.
    if (menu.contains(m_hover)) {
        QPainterPath buttonPath;
        buttonPath.addRoundedRect(QRectF(menu), 12, 12);
        painter->fillPath(buttonPath, argb(0xFFEAF2FB));
    }
    AppIcon::paint(*painter, QRectF(menu).adjusted(9, 9, -9, -9), QStringLiteral("more"),
                   menu.contains(m_hover) ? KitStyle::navy() : KitStyle::grey());

    // Name and summary between them.
    const int textW = textWidth(card.width());
    // The name is wrapped again here; only its line count was cached, for sizeHint.
    const QStringList lines = wrapLines(index.data().toString(), fonts().name, textW, 2);
    const int nameH = fonts().nameHeight;
    const int summaryH = fonts().summaryHeight;
    const int blockH = int(lines.size()) * nameH + kNameToSummary + summaryH;
    // Logical left-to-right coordinate, like tileLogical; each text rect is mirrored when drawn.
    const int textLeft = tileLogical.right() + 1 + 14;
    int y = card.top() + (card.height() - blockH) / 2;
    // AlignAbsolute keeps Right and Left literal; without it, the painter's right-to-left
    // direction would flip them back.
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;

    painter->setFont(fonts().name);
    painter->setPen(KitStyle::ink());
    for (const QString& line : lines) {
        const QRect logical(textLeft, y, textW, nameH);
        painter->drawText(QStyle::visualRect(direction, card, logical), align, line);
        y += nameH;
    }
    y += kNameToSummary;
    painter->setFont(fonts().summary);
    painter->setPen(argb(0xFF64748B));
    const QString summary = fonts().summaryMetrics.elidedText(
        index.data(ProjectListModel::SummaryRole).toString(), Qt::ElideRight, textW);
    painter->drawText(QStyle::visualRect(direction, card, QRect(textLeft, y, textW, summaryH)), align,
                      summary);
    painter->restore();
}

bool ProjectCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint pos = mouse->position().toPoint();
    if (event->type() == QEvent::MouseButtonPress) {
        // Remembers the pressed card, or nothing when the press fell beside a card.
        m_pressed =
            cardRect(option.rect).contains(pos) ? QPersistentModelIndex(index) : QPersistentModelIndex();
        return false;
    }
    // A click counts only when the press and the release land on the same card.
    const bool sameCard = m_pressed.isValid() && m_pressed == index;
    m_pressed = QModelIndex();
    if (!sameCard || !cardRect(option.rect).contains(pos))
        return false;
    const QRect menu = menuButtonRect(option.rect);
    if (menu.contains(pos)) {
        // Mapped to global coordinates so that a menu can be placed at the button on screen.
        Q_EMIT menuRequested(index, QRect(m_view->viewport()->mapToGlobal(menu.topLeft()), menu.size()));
    } else {
        Q_EMIT openRequested(index);
    }
    return true;
}

bool ProjectCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    if (menuButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), menuButtonTip(), view->viewport(),
                           menuButtonRect(option.rect));
        return true;
    }
    // Elsewhere any tip is hidden and the event is consumed, so no default tooltip appears.
    QToolTip::hideText();
    return true;
}

bool ProjectCardDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_viewport) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Each move repaints the viewport, so hover fills and the menu icon colour follow the
            // pointer.
            m_hover = static_cast<QMouseEvent*>(event)->position().toPoint();
            m_viewport->update();
            break;
        case QEvent::Leave:
            m_hover = QPoint(-1, -1);
            m_viewport->update();
            break;
        case QEvent::Resize:
            // Forces the next nameLineCount call to clear every cached count.
            m_lineCacheWidth = -1;
            break;
        default:
            break;
        }
    }
    // Events are never swallowed, so the view still receives them.
    return QStyledItemDelegate::eventFilter(watched, event);
}

} // namespace kelvara
