/*
 * Paints each node of the project tree as a card: a tile, a name of one or two lines, a child
 * count, a menu button and a full-width add-child button. Cards are indented by depth, with guide
 * lines linking the levels. geometry lays a row out from the start edge as if left to right and
 * then mirrors it. paint, partAt and helpEvent all use that layout, so drawing and hit testing
 * agree. Hover and press state come from ProjectTreeView, while name widths and icon pixmaps are
 * cached in the delegate.
 */
#include "app/projects/ProjectTreeDelegate.h"

#include "app/projects/ProjectTreeIcons.h"
#include "app/projects/ProjectTreeModel.h"
#include "app/projects/ProjectTreeView.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/KitStyle.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QTextLayout>
#include <QToolTip>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

const QString kAddChild = QStringLiteral("افزودن زیرشاخه");
const QString kMenuTip = QStringLiteral("عملیات");

// Measures of a card, in pixels.
constexpr int kEdge = 3; // room for the focus ring around the card
constexpr int kGap = 10; // between one card and the next
constexpr int kPad = 14;
constexpr int kTile = 40;
constexpr int kMenu = 34;
// The space between the tile and the text; textWidth subtracts it once.
constexpr int kTextSpacing = 12;
constexpr int kButtonHeight = 34;
constexpr int kButtonSpacing = 10;

// visualRect flips a rect within the row for right to left and leaves it unchanged otherwise, so
// applying it twice gives the original back.
QRect mirrored(Qt::LayoutDirection direction, const QRect& row, const QRect& logical)
{
    return QStyle::visualRect(direction, row, logical);
}

void fillRounded(QPainter* painter, const QRectF& rect, qreal radius, const QColor& fill,
                 const QColor& border = QColor(), qreal borderWidth = 1)
{
    QPainterPath path;
    // Inset by half the border width so the stroke stays inside rect; with no border, the full
    // rect is filled.
    const qreal inset = border.isValid() ? borderWidth / 2 : 0;
    path.addRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
    // Transparent fills and borders are skipped, so a call draws only the parts it was given.
    if (fill.alpha() > 0)
        painter->fillPath(path, fill);
    if (border.isValid() && border.alpha() > 0) {
        painter->setPen(QPen(border, borderWidth));
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(path);
    }
}

} // namespace

ProjectTreeDelegate::ProjectTreeDelegate(ProjectTreeView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
    , m_nameFont(KelvaraFonts::text(14, true))
    , m_countFont(KelvaraFonts::faNum(12))
    , m_buttonFont(KelvaraFonts::faNum(13, true))
    , m_nameLine(QFontMetrics(m_nameFont).height())
    , m_countLine(QFontMetrics(m_countFont).height())
{
}

QString ProjectTreeDelegate::childCountText(int count)
{
    // Zero and negative counts both get the no-children text.
    if (count <= 0)
        return QStringLiteral("بدون زیرشاخه");
    return QString::number(count) + QStringLiteral(" زیرشاخه مستقیم");
}

int ProjectTreeDelegate::textWidth(int cardWidth) const
{
    // For a 600-wide card: 600 - 28 - 40 - 12 - 34 - 8 = 478. Never below 40.
    return qMax(40, cardWidth - 2 * kPad - kTile - kTextSpacing - kMenu - 8);
}

int ProjectTreeDelegate::nameAdvance(const QString& name) const
{
    // Shaping a name is the costly part of a row's height, and every new width lays out all rows
    // again; the width of a name at its one font never changes.
    auto it = m_advances.constFind(name);
    // Keyed by the name text; the cache only grows, by one entry per distinct name.
    if (it == m_advances.constEnd())
        it = m_advances.insert(name, QFontMetrics(m_nameFont).horizontalAdvance(name));
    return *it;
}

QStringList ProjectTreeDelegate::nameLines(const QString& name, int width) const
{
    // A name that fits is returned whole, without a text layout.
    if (nameAdvance(name) <= width)
        return {name};
    const QFontMetrics metrics(m_nameFont);

    // Two lines at most; the second takes the rest, cut with an ellipsis.
    QTextLayout layout(name, m_nameFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Breaks follow the view's direction, or right to left when the view is gone.
    option.setTextDirection(m_view ? m_view->layoutDirection() : Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        lines.append(name.mid(first.textStart(), first.textLength()).trimmed());
        // Everything after the first line goes on a second line elided to the width, so at most
        // two lines come back.
        const QString rest = name.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty())
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines.append(name);
    return lines;
}

int ProjectTreeDelegate::rowHeight(int cardWidth, const QString& name) const
{
    // Only the measured width decides between one and two lines, the same test as the fast path of
    // nameLines.
    const int lines = nameAdvance(name) <= textWidth(cardWidth) ? 1 : 2;
    const int header = qMax(kTile, lines * m_nameLine + m_countLine);
    // Example: with m_nameLine 20 and m_countLine 17, one line gives a header of max(40, 37) = 40
    // and a row of 3 + 14 + 40 + 10 + 34 + 14 + 3 + 10 = 128. Two lines give a header of 57 and a
    // row of 145.
    return kEdge + kPad + header + kButtonSpacing + kButtonHeight + kPad + kEdge + kGap;
}

QSize ProjectTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int rowWidth = m_view ? m_view->viewport()->width() : option.rect.width();
    // The row spans the viewport anyway; a narrow hint keeps the horizontal scroll bar away.
    return QSize(1, rowHeight(index, rowWidth));
}

int ProjectTreeDelegate::rowHeight(const QModelIndex& index, int rowWidth) const
{
    const int depth = index.data(ProjectTreeModel::DepthRole).toInt();
    // Equals the card width that geometry derives for a row of this width, so the height fits the
    // painted card.
    const int cardWidth = rowWidth - 2 * kEdge - depth * kIndent;
    return rowHeight(cardWidth, index.data(Qt::DisplayRole).toString());
}

ProjectTreeDelegate::Geometry ProjectTreeDelegate::geometry(const QRect& row, const QModelIndex& index,
                                                            Qt::LayoutDirection direction) const
{
    Geometry g;
    const int depth = index.data(ProjectTreeModel::DepthRole).toInt();
    // Laid out from the start edge as if left to right, then mirrored.
    const int start = row.left() + kEdge + depth * kIndent;
    // row.right() is the last pixel, hence the + 1.
    const int cardWidth = row.right() - kEdge - start + 1;
    g.nameLines = nameLines(index.data(Qt::DisplayRole).toString(), textWidth(cardWidth));
    const int textHeight = int(g.nameLines.size()) * m_nameLine + m_countLine;
    const int header = qMax(kTile, textHeight);
    const int top = row.top() + kEdge;
    // The top edge, bottom edge and gap stay outside the card as empty row space.
    const int cardHeight = kPad + header + kButtonSpacing + kButtonHeight + kPad;

    const QRect card(start, top, cardWidth, cardHeight);
    const QRect tile(start + kPad, top + kPad + (header - kTile) / 2, kTile, kTile);
    const QRect menu(card.right() - kPad - kMenu + 1, top + kPad + (header - kMenu) / 2, kMenu, kMenu);
    const QRect text(tile.right() + 1 + kTextSpacing, top + kPad + (header - textHeight) / 2,
                     textWidth(cardWidth), textHeight);
    const QRect add(start + kPad, top + kPad + header + kButtonSpacing, cardWidth - 2 * kPad, kButtonHeight);

    // Mirrored within the whole row rather than the card, so for right to left the indentation
    // moves to the right.
    g.card = mirrored(direction, row, card);
    g.tile = mirrored(direction, row, tile);
    g.menu = mirrored(direction, row, menu);
    g.text = mirrored(direction, row, text);
    g.addChild = mirrored(direction, row, add);
    return g;
}

ProjectTreeDelegate::Part ProjectTreeDelegate::partAt(const QRect& row, const QModelIndex& index,
                                                      Qt::LayoutDirection direction,
                                                      const QPoint& position) const
{
    if (!index.isValid())
        return Part::none;
    const Geometry g = geometry(row, index, direction);
    // The menu and add-child rects lie inside the card, so they are tested before the card.
    if (g.menu.contains(position))
        return Part::menu;
    if (g.addChild.contains(position))
        return Part::addChild;
    if (g.card.contains(position))
        return Part::card;
    return Part::none;
}

const QPixmap& ProjectTreeDelegate::cachedIcon(const QString& name, int size, const QColor& color,
                                               qreal dpr) const
{
    // Name, size, colour with alpha and pixel ratio all form the key, so each variant is rendered
    // once.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(size).arg(color.rgba()).arg(dpr);
    auto it = m_icons.find(key);
    if (it == m_icons.end()) {
        it = m_icons.insert(key, ProjectTreeIcons::pixmap(name, size, color, dpr));
    }
    return *it;
}

void ProjectTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const Qt::LayoutDirection direction = option.direction;
    const QRect row = option.rect;
    const Geometry g = geometry(row, index, direction);
    const int depth = index.data(ProjectTreeModel::DepthRole).toInt();
    const int childCount = index.data(ProjectTreeModel::ChildCountRole).toInt();
    const bool topLevel = depth == 0;
    const int rowNumber = index.row();
    const bool hovered = m_view && m_view->hoverRow() == rowNumber;
    const Part hoverPart = hovered ? m_view->hoverPart() : Part::none;
    const bool pressed = m_view && m_view->pressedRow() == rowNumber;
    const Part pressPart = pressed ? m_view->pressedPart() : Part::none;
    const bool current = m_view && m_view->currentIndex() == index;
    const bool focused = current && m_view->hasFocus();
    // Icons are rendered at the device's pixel ratio, or at 1 when the painter has no device.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setLayoutDirection(direction);

    // Guide lines: one per ancestor level through the whole row, and below a node with children
    // the line of its own level starts under its card, so each subtree reads as one column.
    const QColor guide = argb(0xFFD3DEEB);
    for (int level = 0; level < depth; ++level) {
        // Each ancestor level gets a 2-pixel line centred in its indent column, running the full
        // row height so the lines join across rows.
        const QRect line(row.left() + kEdge + level * kIndent + kIndent / 2 - 1, row.top(), 2, row.height());
        painter->fillRect(mirrored(direction, row, line), guide);
    }
    if (childCount > 0) {
        // Below a parent, the line starts just under its card and runs to the row bottom, meeting
        // its children's column in the next row.
        const int lineTop = (g.card.bottom() + 1);
        const QRect line(row.left() + kEdge + depth * kIndent + kIndent / 2 - 1, lineTop, 2,
                         row.bottom() - lineTop + 1);
        painter->fillRect(mirrored(direction, row, line), guide);
    }

    // The card, its soft shadow and its border.
    fillRounded(painter, QRectF(g.card).translated(0, 2), 16, QColor(13, 71, 161, 16));
    QColor fill = Qt::white;
    if (current)
        fill = argb(0xFFF3FBF9);
    QColor border = topLevel ? argb(0xFF8FB3E3) : argb(0xFFE3EAF2);
    qreal borderWidth = topLevel ? 1.5 : 1.0;
    if (hovered && !focused)
        border = topLevel ? argb(0xFF5F93D6) : argb(0xFFB9D3F0);
    // Focus overrides hover: a teal border 2 pixels wide.
    if (focused) {
        border = KitStyle::teal();
        borderWidth = 2;
    }
    fillRounded(painter, QRectF(g.card), 16, fill, border, borderWidth);

    // Icon tile: a tree for a top-level node, a teal segment mark below it.
    fillRounded(painter, QRectF(g.tile), 12, topLevel ? argb(0xFFEAF2FB) : argb(0xFFE7F8F5));
    const int iconSize = 22;
    const QRect iconRect(g.tile.center().x() - iconSize / 2 + 1, g.tile.center().y() - iconSize / 2 + 1,
                         iconSize, iconSize);
    painter->drawPixmap(iconRect,
                        topLevel ? cachedIcon(QStringLiteral("tree"), iconSize, KitStyle::navy(), dpr)
                                 : cachedIcon(QStringLiteral("segment"), iconSize, KitStyle::teal(), dpr));

    // Name (one or two lines) over the child count.
    painter->setFont(m_nameFont);
    painter->setPen(KitStyle::ink());
    int y = g.text.top();
    for (const QString& line : g.nameLines) {
        painter->drawText(QRect(g.text.left(), y, g.text.width(), m_nameLine),
                          Qt::AlignLeading | Qt::AlignVCenter, line);
        y += m_nameLine;
    }
    painter->setFont(m_countFont);
    painter->setPen(KitStyle::grey());
    painter->drawText(QRect(g.text.left(), y, g.text.width(), m_countLine),
                      Qt::AlignLeading | Qt::AlignVCenter, childCountText(childCount));

    // Menu button.
    if (pressPart == Part::menu)
        fillRounded(painter, QRectF(g.menu), 10, argb(0xFFD6E4F5));
    else if (hoverPart == Part::menu)
        fillRounded(painter, QRectF(g.menu), 10, argb(0xFFEAF2FB));
    const int moreSize = 20;
    painter->drawPixmap(QRect(g.menu.center().x() - moreSize / 2 + 1, g.menu.center().y() - moreSize / 2 + 1,
                              moreSize, moreSize),
                        cachedIcon(QStringLiteral("more"), moreSize,
                                   hoverPart == Part::menu ? KitStyle::navy() : KitStyle::grey(), dpr));

    // Full-width "add child" button: a plus and the label, centred, the plus on the start side.
    const QColor buttonFill = pressPart == Part::addChild   ? argb(0xFFD6E4F5)
                              : hoverPart == Part::addChild ? argb(0xFFE6F0FB)
                                                            : argb(0xFFF4F8FD);
    fillRounded(painter, QRectF(g.addChild), 11, buttonFill, argb(0xFFD6E4F5));
    painter->setFont(m_buttonFont);
    painter->setPen(KitStyle::navy());
    const int plusSize = 16;
    const int labelWidth = QFontMetrics(m_buttonFont).horizontalAdvance(kAddChild);
    const int contentWidth = plusSize + 6 + labelWidth;
    const QRect logicalButton = mirrored(direction, row, g.addChild); // back to start-based coordinates
    // The plus, a 6-pixel space and the label are centred as one block.
    const int contentStart = logicalButton.left() + (logicalButton.width() - contentWidth) / 2;
    const QRect plus(contentStart, logicalButton.center().y() - plusSize / 2 + 1, plusSize, plusSize);
    const QRect label(contentStart + plusSize + 6, logicalButton.top(), labelWidth + 2,
                      logicalButton.height());
    // Mirrored back, so for right to left the plus sits to the right of the label.
    painter->drawPixmap(mirrored(direction, row, plus),
                        cachedIcon(QStringLiteral("plus"), plusSize, KitStyle::navy(), dpr));
    painter->drawText(mirrored(direction, row, label), Qt::AlignCenter, kAddChild);

    painter->restore();
}

bool ProjectTreeDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index)
{
    // Only tooltips over the menu button show text, found with the same geometry that painting
    // uses.
    if (event && view && event->type() == QEvent::ToolTip &&
        partAt(option.rect, index, option.direction, event->pos()) == Part::menu) {
        QToolTip::showText(event->globalPos(), kMenuTip, view);
        return true;
    }
    QToolTip::hideText();
    // Other tooltips are hidden and reported as handled, so no default tooltip appears; other help
    // events return false without reaching the base class.
    return event && event->type() == QEvent::ToolTip;
}

} // namespace kelvara
