/*
 * Walks a backup document once with BackupJsonReader and accepts only the written layout. That
 * layout has the root members before "projects", and in each entry "project" and "nodes" before
 * "rebars". read() collects the header members into a Json, then calls entry() for each project.
 * entry() reads the project and its nodes whole and calls rows(), which fills a BackupRowBatch
 * through row() and cell() and hands it to the sink when it is full. Any departure returns false
 * at once and leaves the reader's fault and m_projectsMissing for stop().
 */
#include "core/backup/BackupStreamReader.h"

#include <algorithm>

namespace kelvara {

using BackupJson::Json;
using Kind = BackupCell::Kind;

namespace {

// Nesting of the containers whose members are read here, as the document reader counts it.
constexpr int kRootDepth = 1;
// Container depths are root object 1, projects array 2, entry object 3, rebars array 4 and row
// object 5.
constexpr int kEntryDepth = 3;
constexpr int kRowDepth = 5;

// Marks a member name that is not among m_members, whose value is only checked.
constexpr size_t kNoSlot = size_t(-1);

} // namespace

BackupStreamReader::BackupStreamReader(std::string_view text, std::vector<std::string> rowMembers,
                                       size_t batchRows)
    : m_reader(text)
    , m_members(std::move(rowMembers))
    , m_batchRows(std::max<size_t>(1, batchRows))
{
    m_reader.limitValue(kMaxValueBytes);
}

BackupStreamReader::BackupStreamReader(BackupJsonReader::Source source, std::vector<std::string> rowMembers,
                                       size_t batchRows)
    : m_reader(std::move(source))
    , m_members(std::move(rowMembers))
    , m_batchRows(std::max<size_t>(1, batchRows))
{
    m_reader.limitValue(kMaxValueBytes);
}

bool BackupStreamReader::read(Sink& sink)
{
    m_reader.skipLeadingBlanks();
    if (m_reader.peek() != '{')
        return false;
    m_reader.advance();
    Json header = Json::object();
    bool projectsRead = false;
    qint64 projectCount = 0;
    // An empty object has no "projects": the sink sees an empty header, and stop() reports
    // projectsMissing.
    if (m_reader.peek() == '}') {
        m_reader.advance();
        m_reader.skipTrailingBlanks();
        if (!m_reader.atEnd())
            return false;
        sink.header(header);
        m_projectsMissing = true;
        return false;
    }
    while (true) {
        if (!memberName())
            return false;
        // Members after "projects" could change what the header says; the whole-document reader
        // takes such files.
        if (projectsRead)
            return false;
        if (m_key == "projects") {
            projectsRead = true;
            // The header goes out before any project so the sink can judge it first. Because it
            // holds only the members seen so far, a member after "projects" rejects the file.
            sink.header(header);
            if (m_reader.peek() != '[')
                return false;
            m_reader.advance();
            if (m_reader.peek() == ']') {
                m_reader.advance();
            } else {
                while (true) {
                    // Each element of "projects" must be an object. A non-object element fails
                    // here, before entry() is called.
                    if (m_reader.peek() != '{' || !entry(sink))
                        return false;
                    ++projectCount;
                    // afterElement consumes the separator or closing bracket it looks at.
                    const Next next = afterElement(']');
                    if (next == Next::end)
                        break;
                    if (next == Next::bad)
                        return false;
                }
            }
        } else {
            Json member;
            if (!m_reader.value(member, kRootDepth))
                return false;
            header[m_key] = std::move(member); // a repeated member: the last one counts
        }
        const Next next = afterElement('}');
        if (next == Next::end)
            break;
        if (next == Next::bad)
            return false;
    }
    m_reader.skipTrailingBlanks();
    if (!m_reader.atEnd())
        return false;
    if (!projectsRead) {
        // A whole object without "projects": the header is judged first, as for any document.
        sink.header(header);
        m_projectsMissing = true;
        return false;
    }
    // end() is reached only for a whole, well-formed document, after every project's endProject().
    sink.end(projectCount);
    return true;
}

bool BackupStreamReader::entry(Sink& sink)
{
    m_reader.advance(); // '{'
    Json project;
    Json nodes;
    bool projectRead = false;
    bool nodesRead = false;
    bool rowsRead = false;
    // An empty entry has no "rebars", so it is rejected like any entry without one.
    if (m_reader.peek() == '}')
        return false;
    while (true) {
        if (!memberName())
            return false;
        if (m_key == "project" || m_key == "nodes") {
            bool& read = m_key == "project" ? projectRead : nodesRead;
            // A repeated "project" or "nodes", or one after "rebars", rejects the entry, because
            // beginProject() has already passed on the earlier values.
            if (read || rowsRead || !m_reader.value(m_key == "project" ? project : nodes, kEntryDepth))
                return false;
            read = true;
        } else if (m_key == "rebars") {
            // "rebars" must come once, after both "project" and "nodes".
            if (rowsRead || !projectRead || !nodesRead)
                return false;
            rowsRead = true;
            sink.beginProject(project, nodes);
            if (!rows(sink))
                return false;
        } else if (!m_reader.value(m_scratch, kEntryDepth)) {
            return false;
        }
        const Next next = afterElement('}');
        if (next == Next::end)
            break;
        if (next == Next::bad)
            return false;
    }
    if (!rowsRead)
        return false;
    sink.endProject();
    return true;
}

bool BackupStreamReader::rows(Sink& sink)
{
    if (m_reader.peek() != '[')
        return false;
    m_reader.advance();
    BackupRowBatch batch(m_members.size());
    // Room for a full batch of cells up front: 2048 rows of 6 members is 12288 cells.
    batch.cells.reserve(m_batchRows * m_members.size());
    // An empty "rebars" gives beginProject() and endProject() with no rows() in between.
    if (m_reader.peek() == ']') {
        m_reader.advance();
        return true;
    }
    while (true) {
        if (m_reader.peek() != '{' || !row(batch))
            return false;
        // A batch goes out at m_batchRows rows, or earlier once its texts reach kBatchTextBytes.
        // Long texts therefore give smaller batches.
        if (batch.rowCount() == m_batchRows || batch.text.size() >= kBatchTextBytes) {
            batch.endOffset = m_reader.offset();
            sink.rows(batch);
            // clear() keeps the width, and it works whether or not the sink moved the vectors out.
            batch.clear();
            batch.cells.reserve(m_batchRows * m_members.size());
        }
        const Next next = afterElement(']');
        if (next == Next::end)
            break;
        if (next == Next::bad)
            return false;
    }
    // Hands on the last, partly filled batch. An empty one is never sent.
    if (batch.rowCount()) {
        batch.endOffset = m_reader.offset();
        sink.rows(batch);
    }
    return true;
}

bool BackupStreamReader::memberName()
{
    if (m_reader.peek() != '"')
        return false;
    // string() appends to its target, so the previous key must go first.
    m_key.clear();
    if (!m_reader.string(m_key) || m_reader.peek() != ':')
        return false;
    m_reader.advance();
    m_reader.skipSpace();
    return true;
}

BackupStreamReader::Next BackupStreamReader::afterElement(char close)
{
    const char next = m_reader.peek();
    // One character is consumed even when it is bad; the caller then stops reading.
    m_reader.advance();
    return next == close ? Next::end : next == ',' ? Next::more : Next::bad;
}

size_t BackupStreamReader::slotOf(size_t position)
{
    if (m_keys.size() <= position) {
        m_keys.resize(position + 1);
        m_slots.resize(position + 1, kNoSlot);
    }
    // With rows listing id, x, y, positions 0 to 2 keep those keys, so after the first row find()
    // is skipped. A row in another order costs one find() at each changed position.
    if (m_keys[position] != m_key) {
        m_keys[position] = m_key;
        const auto it = std::find(m_members.begin(), m_members.end(), m_key);
        m_slots[position] = it == m_members.end() ? kNoSlot : size_t(it - m_members.begin());
    }
    return m_slots[position];
}

bool BackupStreamReader::row(BackupRowBatch& batch)
{
    m_reader.advance(); // '{'
    // The row is added before its members are read, so `{}` still counts as a row with every cell
    // Missing.
    BackupCell* cells = batch.addRow();
    if (m_reader.peek() == '}') {
        m_reader.advance();
        return true;
    }
    for (size_t position = 0;; ++position) {
        if (!memberName())
            return false;
        const size_t slot = slotOf(position);
        if (slot != kNoSlot) {
            // A repeated member: the last one counts.
            if (!cell(batch, cells[slot]))
                return false;
        } else if (m_reader.peek() == '"') {
            // Members the restore does not read (timestamps, ids of the old rows) are only checked.
            m_scratchText.clear();
            // Strings of unread members go to a scratch buffer rather than the batch's text.
            if (!m_reader.string(m_scratchText))
                return false;
        } else if (!m_reader.value(m_scratch, kRowDepth)) {
            return false;
        }
        const Next next = afterElement('}');
        // Stops at the row's close, or fails on anything but a comma.
        if (next != Next::more)
            return next == Next::end;
    }
}

bool BackupStreamReader::cell(BackupRowBatch& batch, BackupCell& cell)
{
    // Resetting clears a repeated member's earlier kind and value. Its text stays in the buffer
    // but is no longer referenced.
    cell = BackupCell();
    switch (m_reader.peek()) {
    case '"':
        cell.kind = Kind::Text;
        // The text is appended to the batch's buffer; offset and length bracket what string()
        // adds.
        cell.offset = batch.text.size();
        if (!m_reader.string(batch.text))
            return false;
        cell.length = batch.text.size() - cell.offset;
        return true;
    case 't':
        cell.kind = Kind::Boolean;
        cell.integer = 1;
        // The kind is set first; the cell counts only if the whole literal matches.
        return m_reader.literal("true");
    case 'f':
        cell.kind = Kind::Boolean;
        return m_reader.literal("false");
    case 'n':
        cell.kind = Kind::Null;
        return m_reader.literal("null");
    case '{':
    case '[':
        cell.kind = Kind::Other;
        // The container is parsed in place at the back of `others`, and its index is kept in
        // `offset`.
        cell.offset = batch.others.size();
        batch.others.emplace_back();
        return m_reader.value(batch.others.back(), kRowDepth);
    default:
        break;
    }
    // Anything else must be a number; number() rejects text that is not one.
    Json number;
    if (!m_reader.number(number))
        return false;
    // The kind that number() chose (unsigned, signed or floating) is kept, so json() gives back a
    // value of the same kind.
    if (number.is_number_unsigned()) {
        cell.kind = Kind::Unsigned;
        cell.unsignedInteger = number.get<std::uint64_t>();
    } else if (number.is_number_integer()) {
        cell.kind = Kind::Integer;
        cell.integer = number.get<std::int64_t>();
    } else {
        cell.kind = Kind::Float;
        cell.floating = number.get<double>();
    }
    return true;
}

} // namespace kelvara
