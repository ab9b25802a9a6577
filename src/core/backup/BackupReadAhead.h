#pragma once

#include "core/backup/BackupStreamReader.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// Runs a BackupStreamReader on a thread of its own and hands what it finds, in order, to a sink on
// the calling thread: reading the text and storing the rows it holds overlap. The reader runs at
// most a few batches ahead. When the sink throws, the reader is stopped and the exception passes on.
class BackupReadAhead {
public:
    // As BackupStreamReader::read; `fault`, when given, gets the reader's fault.
    static bool read(std::string_view text, std::vector<std::string> rowMembers,
                     BackupStreamReader::Sink& sink, BackupStreamReader::Stop* fault = nullptr);
    // The same over text read from `source`, which the reader's thread alone calls.
    static bool read(BackupJsonReader::Source source, std::vector<std::string> rowMembers,
                     BackupStreamReader::Sink& sink, BackupStreamReader::Stop* fault = nullptr);

private:
    static bool run(const std::function<bool(BackupStreamReader::Sink&, BackupStreamReader::Stop&)>& read,
                    BackupStreamReader::Sink& sink, BackupStreamReader::Stop* fault);
};

} // namespace kelvara
