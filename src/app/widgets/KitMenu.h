#pragma once

#include <QProxyStyle>

class QAction;
class QMenu;
class QWidget;

namespace kelvara {

// Draws the entries of the kit's pop-up menus: icon and text from the leading side, a light tint
// when selected, danger entries in red, on a white rounded panel.
class KitMenuStyle : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
};

namespace KitMenu {

// A right-to-left menu in the kit's look, deleted when it closes.
QMenu* create(QWidget* parent, const QString& objectName);
// Draws the entry in the danger colour.
void setDanger(QAction* action);
bool isDanger(const QAction* action);

} // namespace KitMenu
} // namespace kelvara
