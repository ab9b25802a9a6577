#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace kelvara::ProjectTreeIcons {

// Marks the tree screen needs beyond the shared line icons, drawn in the same stroke style: "check",
// "refresh", "warning" and "segment" (a node below the top level). Any other name is drawn as the
// shared icon or dialog symbol of that name; unknown names draw nothing.
void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color);
QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr = 1.0);
QIcon icon(const QString& name, int size, const QColor& color);

} // namespace kelvara::ProjectTreeIcons
