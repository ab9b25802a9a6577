#pragma once

#include <QString>
#include <functional>

class QObject;

namespace kelvara {

// Opens the folder of a file with the file selected: on Windows the explorer with "/select,", on
// Linux the file manager through its D-Bus ShowItems call, else the folder itself. Starts the other
// program without waiting for it.
void showFileInFolder(const QString& path);

// Tests put their own opener in place of the real one; an empty function restores it.
void setShowFileInFolderHandler(std::function<void(const QString&)> handler);

} // namespace kelvara
