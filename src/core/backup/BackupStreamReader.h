#pragma once

#include "core/backup/BackupJson.h"
#include "core/backup/BackupJsonReader.h"
#include "core/backup/BackupRowBatch.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// Reads a backup document in one pass without building it as a whole: the header members, each
// project's "project" and "nodes" as small documents, and the "rebars" rows in batches of plain
// cells. It follows the layout backups are written in (the header before "projects", in each entry
// "project" and "nodes" before "rebars"); read() returns false for anything else, as for text that
// is not JSON, so the caller can fall back to reading the whole document.
class BackupStreamReader {
public:
    class Sink {
    public:
        virtual ~Sink() = default;
        // The root's members that came before "projects".
        virtual void header(const BackupJson::Json& members) = 0;
        virtual void beginProject(const BackupJson::Json& project, const BackupJson::Json& nodes) = 0;
        // The sink may take the batch's content (move from it); the reader starts a new one after.
        virtual void rows(BackupRowBatch& batch) = 0;
        virtual void endProject() = 0;
        // The end of a well-formed document with `projectCount` entries in "projects".
        virtual void end(qint64 projectCount) = 0;
    };

    // A value read whole (the header's members, a project, its nodes) may span this much text.
    static constexpr size_t kMaxValueBytes = size_t(32) << 20;
    // A batch is handed on once its texts hold this much, however few its rows.
    static constexpr size_t kBatchTextBytes = size_t(4) << 20;

    // Rows are read into cells for `rowMembers`, in that order.
    BackupStreamReader(std::string_view text, std::vector<std::string> rowMembers, size_t batchRows = 2048);
    // The same over text read from `source` piece by piece: memory does not grow with the text.
    BackupStreamReader(BackupJsonReader::Source source, std::vector<std::string> rowMembers,
                       size_t batchRows = 2048);

    // Reads the whole document, telling `sink` what it finds. Exceptions from the sink pass through.
    bool read(Sink& sink);
    // Why read() returned false: the reader's fault (none when the text is JSON as far as it was
    // read, but not in the written layout), and whether the document is one JSON object without
    // "projects".
    struct Stop {
        BackupJsonReader::Fault fault = BackupJsonReader::Fault::none;
        bool projectsMissing = false;
    };
    Stop stop() const { return {m_reader.fault(), m_projectsMissing}; }

private:
    bool entry(Sink& sink);
    bool rows(Sink& sink);
    bool row(BackupRowBatch& batch);
    bool cell(BackupRowBatch& batch, BackupCell& cell);
    size_t slotOf(size_t position);
    // `"name":` read into m_key; the cursor is left at the member's value.
    bool memberName();
    // What follows an element of a container that `close` ends: another element, the end, or text
    // that is not JSON.
    enum class Next { more, end, bad };
    Next afterElement(char close);

    BackupJsonReader m_reader;
    std::vector<std::string> m_members;
    size_t m_batchRows;
    std::string m_key;
    std::string m_scratchText;
    BackupJson::Json m_scratch;
    // The member names met at each place of the previous row, and their cell: rows of one table
    // list their members in one order, so a key costs one comparison.
    std::vector<std::string> m_keys;
    std::vector<size_t> m_slots;
    bool m_projectsMissing = false;
};

} // namespace kelvara
