#pragma once

#include "core/backup/BackupJson.h"

#include <optional>
#include <string_view>

namespace kelvara {

// A strict JSON reader (RFC 8259) for backup files, made for large files and hostile ones: it reads
// straight from the bytes, keeps integers and floating-point numbers apart, refuses nesting deeper
// than BackupJson::kMaxDepth, numbers past the range of a double and lone surrogates, and takes
// time linear in the input also for objects with very many members (a repeated member: the last
// one counts). Text that is not UTF-8 is refused too: a document read is valid UTF-8 throughout.
class BackupJsonReader {
public:
    // The document, or nothing when `text` is not one JSON value.
    static std::optional<BackupJson::Json> parse(std::string_view text);

    // A cursor over `text`, for readers that take a large document piece by piece instead of
    // building all of it (the restore of large backups). Each step returns false for text that is
    // not JSON; `depth` is the nesting of the value's container, 0 for the document itself.
    explicit BackupJsonReader(std::string_view text)
        : m_begin(text.data())
        , m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    // The next character after white space, or 0 at the end of the text.
    char peek()
    {
        skipSpace();
        return m_p < m_end ? *m_p : '\0';
    }
    // Steps over the character peek() returned.
    void advance() { ++m_p; }
    bool atEnd() const { return m_p >= m_end; }
    size_t offset() const { return size_t(m_p - m_begin); }

    bool value(BackupJson::Json& out, int depth);
    // A string at the cursor, decoded and appended to `out`.
    bool string(std::string& out);
    bool number(BackupJson::Json& out);
    bool literal(std::string_view word);
    void skipSpace();

private:
    bool object(BackupJson::Json& out, int depth);
    bool array(BackupJson::Json& out, int depth);

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    // Members of the object read last, to size the next one.
    size_t m_lastObjectSize = 0;
};

} // namespace kelvara
