#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kelvara {

// Drawings of fields and form buttons that the shared icon set does not have, stroked in its style.
namespace LineIcon {

// An SVG document stroking `shapes` (SVG elements on a 24 by 24 grid) in `color`.
QString svg(const QString& shapes, const QColor& color);

// "person", "key", "info", "save", "open", "eye", "eye-off" as a `size` by `size` icon, sharp at 2x.
// Unknown names draw nothing.
QIcon icon(const QString& name, const QColor& color, int size);

} // namespace LineIcon
} // namespace kelvara
