/*
 * Places items left to right on lines that wrap, with one pass in arrange serving both measuring
 * (heightForWidth) and placing (setGeometry). That pass keeps a running x, y and line height. The
 * layout owns its items and deletes them when destroyed.
 */
#include "app/widgets/FlowLayout.h"

#include <QStyle>
#include <QWidget>

namespace kelvara {

FlowLayout::FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing)
    : QLayout(parent)
    , m_hSpacing(horizontalSpacing)
    , m_vSpacing(verticalSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns nullptr once the list is empty, which ends the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int FlowLayout::heightForWidth(int width) const
{
    // Only the width of the rectangle is read, and apply is false, so nothing is moved.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::sizeHint() const
{
    // One line with everything on it.
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // Spacing goes only before later items: widths 40 and 60 with spacing 6 give 106.
        width += (width ? m_hSpacing : 0) + hint.width();
        height = qMax(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

QSize FlowLayout::minimumSize() const
{
    // Any item may end up alone on a line, so the minimum is the widest and tallest single item
    // plus the margins.
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : Qt::LeftToRight;
    int x = 0;
    int y = 0;
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // An item wider than the line is shrunk to the line's width; qMax keeps that bound at
        // least 1 when the area has no width.
        const QSize hint = item->sizeHint().boundedTo(QSize(qMax(1, area.width()), QWIDGETSIZE_MAX));
        // Requiring x > 0 keeps the first item of a line on that line however wide it is. Example:
        // area 100, spacing 6, two items of width 50: after the first, x is 56, and 56 + 50 > 100,
        // so the second wraps.
        if (x > 0 && x + hint.width() > area.width()) {
            x = 0;
            y += lineHeight + m_vSpacing;
            lineHeight = 0;
        }
        if (apply) {
            const QRect logical(area.x() + x, area.y() + y, hint.width(), hint.height());
            // visualRect mirrors the logical rectangle inside the area for right-to-left widgets.
            item->setGeometry(QStyle::visualRect(direction, area, logical));
        }
        x += hint.width() + m_hSpacing;
        lineHeight = qMax(lineHeight, hint.height());
    }
    const QMargins m = contentsMargins();
    // The bottom of the last line plus the top and bottom margins; with no visible items, just the
    // margins.
    return y + lineHeight + m.top() + m.bottom();
}

} // namespace kelvara
