#pragma once

#include <QtGlobal>
#include <vector>

namespace kelvara {

// The projects a restore created, in file order.
struct KelvaraRestoreResult {
    std::vector<qint64> projectIds;
};

} // namespace kelvara
