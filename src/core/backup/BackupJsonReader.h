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

private:
    explicit BackupJsonReader(std::string_view text)
        : m_p(text.data())
        , m_end(text.data() + text.size())
    {
    }

    bool value(BackupJson::Json& out, int depth);
    bool object(BackupJson::Json& out, int depth);
    bool array(BackupJson::Json& out, int depth);
    bool string(std::string& out);
    bool number(BackupJson::Json& out);
    bool literal(std::string_view word);
    void skipSpace();

    const char* m_p;
    const char* m_end;
    // Members of the object read last, to size the next one.
    size_t m_lastObjectSize = 0;
};

} // namespace kelvara
