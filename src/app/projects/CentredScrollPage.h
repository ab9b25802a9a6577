#pragma once

#include <QMargins>
#include <QString>

class QScrollArea;
class QWidget;

namespace kelvara::ProjectScreens {

// A frameless scroll area (named `objectName`) that scrolls only up and down, whose page centres
// `content` at most `maxWidth` wide and `margins` from the page's edges. The frame's background
// shows through the page.
QScrollArea* centredScrollPage(const QString& objectName, QWidget* content, int maxWidth,
                               const QMargins& margins);

} // namespace kelvara::ProjectScreens
