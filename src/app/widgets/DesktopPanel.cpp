/*
 * Paints a white rounded panel with a one-pixel border around one child, which sits in a vertical
 * layout whose margins equal the padding. setChild and setPadding both work through that layout,
 * so the child stays padding pixels in from every edge.
 */
#include "app/widgets/DesktopPanel.h"

#include "app/widgets/KitStyle.h"
#include "app/widgets/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvara {

DesktopPanel::DesktopPanel(QWidget* child, int padding, QWidget* parent)
    : QWidget(parent)
    , m_padding(padding)
{
    setObjectName(QStringLiteral("desktopPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(0);
    setGraphicsEffect(new ShadowEffect(kRadius, {{KelvaraTheme::argb(0x140D47A1), QPointF(0, 6), 18}}, this));
    if (child)
        setChild(child);
}

void DesktopPanel::setChild(QWidget* child)
{
    if (m_child == child)
        return;
    // The old child is deleted before the new one is taken, so callers must not use it afterwards;
    // the QPointer reads null if it was already destroyed elsewhere. A null child leaves the panel
    // empty.
    delete m_child.data();
    m_child = child;
    if (child)
        layout()->addWidget(child);
}

void DesktopPanel::setPadding(int padding)
{
    m_padding = padding;
    layout()->setContentsMargins(padding, padding, padding, padding);
}

void DesktopPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Inset by half a pixel so the one-pixel stroke lands on whole pixels and is not clipped at
    // the widget's edge.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(KitStyle::panelBorder(), 1));
    painter.drawPath(shape);
}

} // namespace kelvara
