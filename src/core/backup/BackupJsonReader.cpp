/*
 * Parses JSON text into ordered_json values, either from one string_view held whole or from a
 * Source read in pieces into m_buffer. Every step works on the cursor m_p, which runs between
 * m_begin and m_end. When a step needs more bytes it calls fill, which moves the unread tail of
 * m_buffer to the front and appends what the source gives, so any pointer into the buffer taken
 * before a fill is stale after it. Only the first fault is kept in m_fault, and each later step
 * just returns false. value() marks where a value starts so that overLimit can measure its span
 * each time a member or element completes.
 */
#include "core/backup/BackupJsonReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <vector>

namespace kelvara {

using BackupJson::Json;

namespace {

// Objects up to this size find a repeated member by looking through it; larger ones use an index.
constexpr size_t kLinearMembers = 32;

// Bytes made available before a number is read from a source.
constexpr size_t kNumberWindow = 4096;

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

} // namespace

// The chunk is at least 64 bytes. m_sourceDone starts false and the cursor starts empty, so the
// first fill reads from the source. Two chunks are reserved because a refill asks for the kept
// tail plus one chunk.
BackupJsonReader::BackupJsonReader(Source source, size_t chunkBytes)
    : m_begin(nullptr)
    , m_p(nullptr)
    , m_end(nullptr)
    , m_source(std::move(source))
    , m_chunk(std::max<size_t>(chunkBytes, 64))
    , m_sourceDone(false)
{
    m_buffer.reserve(m_chunk * 2);
}

// Reads exactly one value, with JSON white space allowed around it; anything after it, as in "1
// 2", is a syntax fault. The fault is reported even on success, and is then Fault::none.
std::optional<Json> BackupJsonReader::parse(std::string_view text, Fault* fault)
{
    BackupJsonReader reader(text);
    Json document;
    reader.skipSpace();
    bool read = reader.value(document, 0);
    if (read) {
        reader.skipSpace();
        if (reader.m_p != reader.m_end)
            read = reader.fail(Fault::syntax);
    }
    if (fault)
        *fault = reader.m_fault;
    if (!read)
        return std::nullopt;
    return document;
}

// Returns false at once for a text reader, because m_sourceDone starts true there, and also once
// the source has ended or failed. Adding to m_consumed keeps offset() counting from the start of
// the text after the move.
bool BackupJsonReader::refill(size_t count)
{
    if (m_sourceDone)
        return false;
    // What is left of the buffer moves to its front, and the source adds a piece after it.
    const size_t kept = size_t(m_end - m_p);
    m_consumed += size_t(m_p - m_begin);
    if (kept && m_p != m_buffer.data())
        std::memmove(m_buffer.data(), m_p, kept);
    const size_t want = std::max(count, kept + m_chunk);
    m_buffer.resize(std::max(m_buffer.size(), want));
    size_t have = kept;
    // Reads until `count` bytes are there and at least one read has added something. With kept 3
    // and count 1, one read of any positive size ends the loop. A read of 0 ends the source and a
    // negative one records Fault::read; what was read before either stays usable, but the return
    // is false if it falls short of `count`.
    while (have < count || have == kept) {
        const qint64 read = m_source(m_buffer.data() + have, qint64(m_buffer.size() - have));
        if (read < 0) {
            fail(Fault::read);
            m_sourceDone = true;
            break;
        }
        if (read == 0) {
            m_sourceDone = true;
            break;
        }
        have += size_t(read);
    }
    m_begin = m_buffer.data();
    m_p = m_begin;
    m_end = m_begin + have;
    return have >= count;
}

// Skips only the four JSON white-space characters. At the end of the buffer it refills and goes
// on, so white space that crosses a piece boundary is skipped whole.
void BackupJsonReader::skipSpace()
{
    while (true) {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
        if (m_p < m_end || !fill(1))
            return;
    }
}

namespace {

bool isTrimmedBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

} // namespace

// Uses the wider blank set of BackupJson::trimmed, which adds form feed and vertical tab. It steps
// over at most one byte-order mark, and only after the leading blanks; blanks after the mark are
// skipped too.
void BackupJsonReader::skipLeadingBlanks()
{
    const auto blanks = [this] {
        while (fill(1) && isTrimmedBlank(*m_p))
            ++m_p;
    };
    blanks();
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    if (fill(bom.size()) && std::string_view(m_p, bom.size()) == bom) {
        m_p += bom.size();
        blanks();
    }
}

void BackupJsonReader::skipTrailingBlanks()
{
    while (fill(1) && isTrimmedBlank(*m_p))
        ++m_p;
}

// Makes the whole word available before comparing, so "tru" at the end of the text fails without a
// read past m_end.
bool BackupJsonReader::literal(std::string_view word)
{
    if (!fill(word.size()) || std::memcmp(m_p, word.data(), word.size()) != 0)
        return fail(Fault::syntax);
    m_p += word.size();
    return true;
}

bool BackupJsonReader::value(Json& out, int depth)
{
    // Marks the start for overLimit. Nested values go through element(), so the mark stays on the
    // outermost value read by this call.
    m_valueStart = offset();
    return element(out, depth);
}

// Chooses the reader by the first character. Containers get depth + 1, so a document read at depth
// 0 may hold kMaxDepth nested levels. The literal cases set `out` before checking the word, so
// after a false return `out` may hold true, false or null. Any character that starts no string,
// container or literal goes to number(), which refuses it.
bool BackupJsonReader::element(Json& out, int depth)
{
    if (m_p >= m_end && !fill(1))
        return fail(Fault::syntax);
    switch (*m_p) {
    case '{':
        return object(out, depth + 1);
    case '[':
        return array(out, depth + 1);
    case '"': {
        std::string text;
        if (!string(text))
            return false;
        out = Json(std::move(text));
        return true;
    }
    case 't':
        out = true;
        return literal("true");
    case 'f':
        out = false;
        return literal("false");
    case 'n':
        out = nullptr;
        return literal("null");
    default:
        return number(out);
    }
}

bool BackupJsonReader::object(Json& out, int depth)
{
    if (depth > BackupJson::kMaxDepth)
        return fail(Fault::syntax);
    ++m_p; // '{'
    out = Json::object();
    auto& members = out.get_ref<Json::object_t&>();
    // Built only once the object reaches kLinearMembers members, from all members so far. After
    // that each new key is added to it, so lookups stay constant-time in objects with very many
    // members.
    std::unordered_map<std::string, size_t> index;
    skipSpace();
    // An empty object returns before m_lastObjectSize is set, so "{}" does not shrink the next
    // reservation.
    if (m_p < m_end && *m_p == '}') {
        ++m_p;
        return true;
    }
    // Rows of one table have the same members: room for as many as the last object had.
    members.reserve(std::min(m_lastObjectSize, kLinearMembers));
    while (true) {
        skipSpace();
        if (m_p >= m_end || *m_p != '"')
            return fail(Fault::syntax);
        std::string key;
        if (!string(key))
            return false;
        skipSpace();
        if (m_p >= m_end || *m_p != ':')
            return fail(Fault::syntax);
        ++m_p;
        skipSpace();
        Json member;
        // overLimit is checked after each member, so an oversized value fails as soon as a member
        // completes rather than after the whole object.
        if (!element(member, depth) || overLimit())
            return false;

        // A repeated member replaces the earlier one, in the earlier one's place.
        size_t found = members.size();
        // Example: {"a":1,"b":2,"a":3} ends as {"a":3,"b":2}, with "a" still first.
        if (members.size() < kLinearMembers) {
            for (size_t i = 0; i < members.size(); ++i) {
                if (members.begin()[qsizetype(i)].first == key) {
                    found = i;
                    break;
                }
            }
        } else {
            if (index.empty()) {
                for (size_t i = 0; i < members.size(); ++i)
                    index.emplace(members.begin()[qsizetype(i)].first, i);
            }
            const auto it = index.find(key);
            if (it != index.end())
                found = it->second;
            else
                index.emplace(key, members.size());
        }
        if (found < members.size())
            members.begin()[qsizetype(found)].second = std::move(member);
        else
            members.emplace_back(std::move(key), std::move(member));

        skipSpace();
        if (m_p >= m_end)
            return fail(Fault::syntax);
        if (*m_p == ',') {
            ++m_p;
            continue;
        }
        if (*m_p != '}')
            return fail(Fault::syntax);
        ++m_p;
        m_lastObjectSize = members.size();
        return true;
    }
}

bool BackupJsonReader::array(Json& out, int depth)
{
    if (depth > BackupJson::kMaxDepth)
        return fail(Fault::syntax);
    ++m_p; // '['
    out = Json::array();
    auto& elements = out.get_ref<Json::array_t&>();
    skipSpace();
    if (m_p < m_end && *m_p == ']') {
        ++m_p;
        return true;
    }
    while (true) {
        skipSpace();
        // The element is built in place at the back of the array, not copied in.
        elements.emplace_back();
        if (!element(elements.back(), depth) || overLimit())
            return false;
        skipSpace();
        if (m_p >= m_end)
            return fail(Fault::syntax);
        if (*m_p == ',') {
            ++m_p;
            continue;
        }
        if (*m_p == ']') {
            ++m_p;
            return true;
        }
        return fail(Fault::syntax);
    }
}

bool BackupJsonReader::string(std::string& out)
{
    ++m_p; // '"'
    // `before` makes the length limit count only this string's bytes when `out` already holds
    // text.
    const size_t before = out.size();
    while (true) {
        // Plain characters in one go, UTF-8 checked on the way.
        const char* start = m_p;
        while (m_p < m_end) {
            const auto c = static_cast<unsigned char>(*m_p);
            if (c >= 0x80) {
                // The run so far is appended before fill because refill may move the buffer and
                // leave `start` pointing at stale bytes; four bytes cover the longest UTF-8
                // sequence. A text reader has an empty m_source, so it never fills here.
                if (m_end - m_p < 4 && m_source) {
                    // The sequence may go on in the next piece.
                    out.append(start, size_t(m_p - start));
                    fill(4);
                    start = m_p;
                }
                // Returns 0 for an invalid lead byte, a bad continuation byte or a sequence cut
                // off at m_end, and each of these is a syntax fault.
                const int length =
                    BackupJson::utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                                                   reinterpret_cast<const unsigned char*>(m_end));
                if (!length)
                    return fail(Fault::syntax);
                m_p += length;
                continue;
            }
            if (c == '"' || c == '\\' || c < 0x20)
                break;
            ++m_p;
        }
        out.append(start, size_t(m_p - start));
        // Checked after each run, so a string is refused once its decoded bytes pass
        // kMaxTextBytes, before more of it is read.
        if (out.size() - before > kMaxTextBytes)
            return fail(Fault::longText);
        // At the end of the piece, a successful fill continues the string from the next piece;
        // otherwise the text ended inside the string.
        if (m_p >= m_end) {
            if (fill(1))
                continue;
            return fail(Fault::syntax);
        }
        const char c = *m_p++;
        if (c == '"')
            return true;
        if (c != '\\')
            return fail(Fault::syntax); // a control character must be escaped
        // The longest escape: a surrogate pair, 11 more bytes.
        fill(11);
        if (m_p >= m_end)
            return fail(Fault::syntax);
        switch (*m_p++) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const auto hex4 = [this](char32_t& code) {
                if (m_end - m_p < 4)
                    return false;
                code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_p[i]);
                    if (digit < 0)
                        return false;
                    code = (code << 4) | char32_t(digit);
                }
                m_p += 4;
                return true;
            };
            char32_t code = 0;
            if (!hex4(code))
                return fail(Fault::syntax);
            if (code >= 0xDC00 && code <= 0xDFFF)
                return fail(Fault::syntax); // a low surrogate without its high one
            if (code >= 0xD800 && code <= 0xDBFF) {
                char32_t low = 0;
                if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                    return fail(Fault::syntax);
                m_p += 2;
                if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                    return fail(Fault::syntax);
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, code);
            break;
        }
        default:
            return fail(Fault::syntax);
        }
    }
}

bool BackupJsonReader::number(Json& out)
{
    // A number is read in place: from a source, it must lie whole within the next piece (the
    // longest the program writes, the largest double, has 311 characters).
    if (m_source)
        fill(kNumberWindow);
    const char* start = m_p;
    const char* p = m_p;
    if (p < m_end && *p == '-')
        ++p;
    if (p >= m_end)
        return fail(Fault::syntax);
    // A leading zero ends the integer part. In "01" the number read is 0, and the caller then
    // fails on the "1".
    if (*p == '0') {
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    } else {
        return fail(Fault::syntax);
    }
    bool integer = true;
    if (p < m_end && *p == '.') {
        integer = false;
        ++p;
        if (p >= m_end || *p < '0' || *p > '9')
            return fail(Fault::syntax);
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p < m_end && (*p == 'e' || *p == 'E')) {
        integer = false;
        ++p;
        if (p < m_end && (*p == '+' || *p == '-'))
            ++p;
        if (p >= m_end || *p < '0' || *p > '9')
            return fail(Fault::syntax);
        while (p < m_end && *p >= '0' && *p <= '9')
            ++p;
    }
    // With a source still open, reaching m_end means the digits may go on in the next piece, which
    // this in-place read cannot join. A text reader has m_sourceDone true, so it accepts a number
    // that ends the text.
    if (p == m_end && !m_sourceDone)
        return fail(Fault::syntax); // longer than the window
    m_p = p;

    if (integer) {
        // Negative integers become int64. Non-negative ones become int64 when they fit, and uint64
        // up to 18446744073709551615. Past those ranges from_chars fails, and the text falls
        // through to a double.
        if (*start == '-') {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(start, p, value);
            if (error == std::errc() && end == p) {
                out = value;
                return true;
            }
        } else {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(start, p, value);
            if (error == std::errc() && end == p) {
                if (value <= std::uint64_t(std::numeric_limits<std::int64_t>::max()))
                    out = std::int64_t(value);
                else
                    out = value;
                return true;
            }
        }
        // Whole numbers past 64 bits are read as floating-point numbers.
    }
    double value = 0;
    const auto [end, error] = std::from_chars(start, p, value);
    // from_chars refuses values out of range, so 1e400 is a syntax fault; isfinite also refuses
    // any value that is not finite.
    if (error != std::errc() || end != p || !std::isfinite(value))
        return fail(Fault::syntax);
    out = value;
    return true;
}

} // namespace kelvara
