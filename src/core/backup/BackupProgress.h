#pragma once

#include <QtGlobal>
#include <functional>

namespace kelvara {

// Told how far a long backup or restore has come: `done` of `total` steps. May be called from the
// thread that runs the work.
using BackupProgress = std::function<void(qint64 done, qint64 total)>;

} // namespace kelvara
