#pragma once

#include "core/backup/BackupJson.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kelvara {

// A strict JSON reader (RFC 8259) for backup files, made for large files and hostile ones: it reads
// straight from the bytes, keeps integers and floating-point numbers apart, refuses nesting deeper
// than BackupJson::kMaxDepth, numbers past the range of a double and lone surrogates, and takes
// time linear in the input also for objects with very many members (a repeated member: the last
// one counts). Text that is not UTF-8 is refused too: a document read is valid UTF-8 throughout.
class BackupJsonReader {
public:
    // Why a step returned false.
    enum class Fault : std::uint8_t {
        none,
        syntax,     // not JSON, nesting past kMaxDepth, or not UTF-8
        longText,   // a string longer than kMaxTextBytes
        largeValue, // a value built whole from more than the limit set with limitValue()
        read,       // the source failed
    };

    // Longer strings are refused: each one is held whole in memory.
    static constexpr size_t kMaxTextBytes = size_t(16) << 20;

    // Fills `buffer` with up to `size` bytes of the text that follows; returns how many, 0 at the
    // end, -1 when reading failed.
    using Source = std::function<qint64(char* buffer, qint64 size)>;

    // The document, or nothing when `text` is not one JSON value (`fault`, when given, says why).
    static std::optional<BackupJson::Json> parse(std::string_view text, Fault* fault = nullptr);

    // A cursor over `text`, for readers that take a large document piece by piece instead of
    // building all of it (the restore of large backups). Each step returns false for text that is
    // not JSON; `depth` is the nesting of the value's container, 0 for the document itself.
    explicit BackupJsonReader(std::string_view text)
        : m_begin(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }
    // A cursor over text read from `source` in pieces of about `chunkBytes`: memory stays bounded
    // by the piece, the longest string and the values built whole, whatever the text's length.
    explicit BackupJsonReader(Source source, size_t chunkBytes = size_t(1) << 20);

    BackupJsonReader(const BackupJsonReader&) = delete;
    BackupJsonReader& operator=(const BackupJsonReader&) = delete;

    // The next character after white space, or 0 at the end of the text.
    char peek()
    {
        skipSpace();
        return m_p < m_end || fill(1) ? *m_p : '\0';
    }
    // Steps over the character peek() returned.
    void advance() { ++m_p; }
    bool atEnd() { return m_p >= m_end && !fill(1); }
    // Bytes read so far.
    size_t offset() const { return m_consumed + size_t(m_p - m_begin); }
    Fault fault() const { return m_fault; }

    // Steps over what BackupJson::trimmed leaves out before the document: blanks and one
    // byte-order mark.
    void skipLeadingBlanks();
    // Steps over what BackupJson::trimmed leaves out after the document.
    void skipTrailingBlanks();
    // Values read by value() from here on fail with Fault::largeValue once they span more than
    // `bytes` of text; 0 lifts the limit.
    void limitValue(size_t bytes) { m_valueLimit = bytes; }

    bool value(BackupJson::Json& out, int depth);
    // A string at the cursor, decoded and appended to `out`.
    bool string(std::string& out);
    bool number(BackupJson::Json& out);
    bool literal(std::string_view word);
    void skipSpace();

private:
    bool element(BackupJson::Json& out, int depth);
    bool object(BackupJson::Json& out, int depth);
    bool array(BackupJson::Json& out, int depth);
    bool fail(Fault fault)
    {
        if (m_fault == Fault::none)
            m_fault = fault;
        return false;
    }
    // Makes at least `count` bytes available at the cursor when the text has them; false when it
    // does not.
    bool fill(size_t count) { return size_t(m_end - m_p) >= count || refill(count); }
    bool refill(size_t count);
    // Whether the value being read has grown past the limit (and fails it when it has).
    bool overLimit()
    {
        return m_valueLimit && offset() - m_valueStart > m_valueLimit && !fail(Fault::largeValue);
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    Source m_source;
    std::string m_buffer;
    size_t m_chunk = 0;
    // Bytes of the text dropped from the front of m_buffer.
    size_t m_consumed = 0;
    bool m_sourceDone = true;
    Fault m_fault = Fault::none;
    size_t m_valueLimit = 0;
    size_t m_valueStart = 0;
    // Members of the object read last, to size the next one.
    size_t m_lastObjectSize = 0;
};

} // namespace kelvara
