#pragma once

#include "core/backup/BackupStreamReader.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// Runs a BackupStreamReader on a thread of its own and hands what it finds, in order, to a sink on
// the calling thread: reading the text and storing the rows it holds overlap. The reader runs at
// most a few batches ahead. When the sink throws, the reader is stopped and the exception passes on.
class BackupReadAhead {
public:
    // As BackupStreamReader::read.
    static bool read(std::string_view text, std::vector<std::string> rowMembers,
                     BackupStreamReader::Sink& sink);
};

} // namespace kelvara
