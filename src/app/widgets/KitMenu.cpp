/*
 * A proxy style takes over the drawing and sizing of menu items, the menu panel and its margins;
 * helpers create menus that use it and mark actions as danger through a dynamic property.
 * drawControl and sizeFromContents both split an item's text at the first tab into a label and a
 * shortcut, so the measured width matches what is painted. The style option carries no QAction, so
 * an item counts as danger when its text matches a marked action of the same menu.
 */
#include "app/widgets/KitMenu.h"

#include "app/widgets/KitStyle.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionMenuItem>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

const char* const kDangerProperty = "kelvaraDanger";
constexpr int kPad = 12;
constexpr int kIcon = 18;
constexpr int kGap = 10;

// Matching is by text, so if two actions in one menu share a text and either one is marked, both
// are drawn as danger. Outside a QMenu nothing is danger.
bool isDangerItem(const QStyleOptionMenuItem* item, const QWidget* widget)
{
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!menu)
        return false;
    const QList<QAction*> actions = menu->actions();
    return std::any_of(actions.begin(), actions.end(), [item](const QAction* action) {
        return action->text() == item->text && KitMenu::isDanger(action);
    });
}

} // namespace

void KitMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element != CE_MenuItem || !item) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // A separator is a one-pixel line across its vertical centre, inset 8 pixels on each side.
    if (item->menuItemType == QStyleOptionMenuItem::Separator) {
        const QRect r = item->rect;
        painter->fillRect(QRect(r.left() + 8, r.center().y(), r.width() - 16, 1), argb(0xFFE8EEF5));
        return;
    }
    const bool danger = isDangerItem(item, widget);
    // Only enabled items get the selection tint.
    const bool selected = (item->state & State_Selected) && (item->state & State_Enabled);
    const Qt::LayoutDirection direction = item->direction;
    const QRect r = item->rect;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Rectangles below are built for left to right and mirrored with visualRect, so the icon stays
    // on the leading side.
    painter->setLayoutDirection(direction);
    if (selected) {
        QPainterPath tint;
        tint.addRoundedRect(QRectF(r).adjusted(2, 1, -2, -1), 8, 8);
        painter->fillPath(tint, danger ? argb(0xFFFDECEC) : argb(0xFFEAF2FB));
    }
    // The icon is centred vertically, one pixel lower; kIcon / 2 is 9.
    const QRect iconLogical(r.left() + kPad, r.center().y() - kIcon / 2 + 1, kIcon, kIcon);
    item->icon.paint(painter, visualRect(direction, r, iconLogical));
    // The text starts kGap after the icon and stops kPad before the far edge. With r from 0 to
    // 199: the icon spans 12 to 29, and the text starts at 40 with width 199 - 12 - 29 - 10 = 148,
    // ending at 187.
    const QRect textLogical(iconLogical.right() + 1 + kGap, r.top(),
                            r.right() - kPad - iconLogical.right() - kGap, r.height());
    painter->setFont(item->font);
    // Precedence: disabled, then danger, then selected, then normal ink.
    painter->setPen(!(item->state & State_Enabled) ? argb(0xFF9AA5B5)
                    : danger                       ? KitStyle::danger()
                    : selected                     ? KitStyle::navy()
                                                   : KitStyle::ink());
    // AlignAbsolute keeps the painter from mirroring an alignment already resolved to a physical
    // side.
    const Qt::Alignment align = (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) |
                                Qt::AlignAbsolute | Qt::AlignVCenter;
    // The text up to a tab; what follows it is the shortcut, drawn on the trailing side.
    const QString text = item->text.section(QLatin1Char('\t'), 0, 0);
    // Everything after the first tab, including any further tabs.
    const QString shortcut = item->text.section(QLatin1Char('\t'), 1);
    painter->drawText(visualRect(direction, r, textLogical), int(align) | Qt::TextSingleLine, text);
    if (!shortcut.isEmpty()) {
        const Qt::Alignment trailing = (direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight) |
                                       Qt::AlignAbsolute | Qt::AlignVCenter;
        painter->setPen(argb(0xFF9AA5B5));
        // The shortcut uses the same rectangle as the label but is aligned to the trailing side.
        painter->drawText(visualRect(direction, r, textLogical), int(trailing) | Qt::TextSingleLine,
                          shortcut);
    }
    painter->restore();
}

QSize KitMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                     const QWidget* widget) const
{
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !item)
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    // Eleven pixels leave room for the centred one-pixel line.
    if (item->menuItemType == QStyleOptionMenuItem::Separator)
        return QSize(size.width(), 11);
    const QFontMetrics metrics(item->font);
    const QString text = item->text.section(QLatin1Char('\t'), 0, 0);
    const QString shortcut = item->text.section(QLatin1Char('\t'), 1);
    const int shortcutWidth = shortcut.isEmpty() ? 0 : 24 + metrics.horizontalAdvance(shortcut);
    // Leading pad, icon, gap, text, shortcut, then twice the pad. Text 60 wide with no shortcut
    // gives 12 + 18 + 10 + 60 + 24 = 124; the height is at least 38.
    return QSize(kPad + kIcon + kGap + metrics.horizontalAdvance(text) + shortcutWidth + 2 * kPad,
                 qMax(38, metrics.height() + 14));
}

void KitMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    if (element == PE_PanelMenu || element == PE_FrameMenu) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        QPainterPath panel;
        panel.addRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        // The frame primitive only strokes the border; the panel primitive fills white and
        // strokes.
        if (element == PE_PanelMenu)
            painter->fillPath(panel, Qt::white);
        painter->setPen(QPen(KitStyle::panelBorder(), 1));
        painter->drawPath(panel);
        painter->restore();
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int KitMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    switch (metric) {
    // A one-pixel panel width matches the one-pixel border stroked above; the margins put 6 pixels
    // between the border and the items.
    case PM_MenuPanelWidth:
        return 1;
    case PM_MenuHMargin:
    case PM_MenuVMargin:
        return 6;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

namespace KitMenu {

// The style is parented to the menu, so the two are deleted together. With WA_DeleteOnClose the
// menu is freed after it closes, so callers must not keep the pointer. The menu is right to left
// whatever its parent's direction.
QMenu* create(QWidget* parent, const QString& objectName)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(objectName);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setLayoutDirection(Qt::RightToLeft);
    auto* style = new KitMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
    menu->setFont(KitStyle::font(13));
    return menu;
}

void setDanger(QAction* action)
{
    // isDanger reads this property; an action without it reads false.
    action->setProperty(kDangerProperty, true);
}

bool isDanger(const QAction* action)
{
    return action->property(kDangerProperty).toBool();
}

} // namespace KitMenu
} // namespace kelvara
