/*
 * Writes JSON text into the caller's string as the calls arrive. m_filled has one entry per open
 * container, saying whether it has an element yet, and m_afterKey says whether a key was just
 * written. element() runs before each key and value and uses that state to add the comma, the new
 * line and two spaces per open container, so an array of 1 and 2 comes out as "[\n  1,\n  2\n]".
 * Text is escaped as it is appended, and both rows() methods drive these same calls for whole
 * query results.
 */
#include "core/backup/BackupJsonWriter.h"

#include "core/backup/BackupJson.h"

#include <charconv>
#include <cmath>

namespace kelvara {

void BackupJsonWriter::beginObject()
{
    beginContainer('{');
}

void BackupJsonWriter::endObject()
{
    endContainer('}');
}

void BackupJsonWriter::beginArray()
{
    beginContainer('[');
}

void BackupJsonWriter::endArray()
{
    endContainer(']');
}

// The container is itself an element of its parent, so element() places its opening character; its
// own entry starts unfilled.
void BackupJsonWriter::beginContainer(char open)
{
    element();
    m_out += open;
    m_filled.push_back(false);
}

// The entry is popped first, so a filled container closes on a new line at its parent's indent.
void BackupJsonWriter::endContainer(char close)
{
    const bool filled = m_filled.back();
    m_filled.pop_back();
    // An empty container stays on its line: "[]", "{}".
    if (filled)
        newLine(m_filled.size());
    m_out += close;
}

void BackupJsonWriter::newLine(std::size_t depth)
{
    m_out += '\n';
    m_out.append(depth * 2, ' ');
}

void BackupJsonWriter::element()
{
    // After a key, the value follows on the same line after ": ". With no container open, the
    // value is the document itself and needs no separator.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_filled.empty())
        return;
    if (m_filled.back())
        m_out += ',';
    else
        m_filled.back() = true;
    newLine(m_filled.size());
}

void BackupJsonWriter::key(std::string_view name)
{
    element();
    m_out += '"';
    escaped(name);
    m_out += "\": ";
    m_afterKey = true;
}

void BackupJsonWriter::value(std::string_view text)
{
    element();
    m_out += '"';
    escaped(text);
    m_out += '"';
}

void BackupJsonWriter::value(const QString& text)
{
    element();
    m_out += '"';
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
    // The fast path applies only when every UTF-16 unit is printable ASCII other than a quote or
    // backslash; each unit is then copied as one byte. Any other text is converted to UTF-8 and
    // escaped.
    while (i < size && chars[i] >= 0x20 && chars[i] < 0x80 && chars[i] != u'"' && chars[i] != u'\\')
        ++i;
    if (i == size) {
        // Plain ASCII, the common case, without a conversion.
        const std::size_t at = m_out.size();
        m_out.resize(at + std::size_t(size));
        for (qsizetype j = 0; j < size; ++j)
            m_out[at + std::size_t(j)] = char(chars[j]);
    } else {
        const QByteArray utf8 = text.toUtf8();
        escaped(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    }
    m_out += '"';
}

void BackupJsonWriter::value(std::int64_t number)
{
    element();
    // 24 bytes hold the longest int64 text, the 20 characters of its minimum.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    m_out.append(buffer, result.ptr);
}

void BackupJsonWriter::value(double number)
{
    element();
    // A non-finite number has no JSON form, so it is written as null.
    if (!std::isfinite(number)) {
        m_out += "null";
        return;
    }
    appendDecimal(m_out, number);
}

void BackupJsonWriter::appendDecimal(std::string& out, double number)
{
    // The shortest digits that read back as the same double, written out in full with a decimal
    // point and never an exponent: 12.0, 0.1, 0.00005, 10000000000000000.0. Readers of other
    // programs may take "1e+16" for something else than a REAL.
    char buffer[64];
    // The shortest scientific form gives the digits and exponent: 12.0 becomes "1.2e+01", which is
    // digits "12" and exponent 1.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    std::string_view mantissa = text.substr(0, e);
    int exponent = 0;
    // from_chars accepts no leading '+', so it is skipped.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    if (!mantissa.empty() && mantissa.front() == '-') {
        out += '-';
        mantissa.remove_prefix(1);
    }
    char digits[32];
    std::size_t count = 0;
    for (const char c : mantissa) {
        if (c != '.')
            digits[count++] = c;
    }
    // Digits before the decimal point.
    const long whole = long(exponent) + 1;
    // There are three cases. 0.00005 ("5e-05", whole -4) gives "0." plus four zeros and "5". 12.0
    // (whole 2, two digits) gives "12" and ".0". 1.25 (whole 1) gives "1.25".
    if (whole <= 0) {
        out += "0.";
        out.append(std::size_t(-whole), '0');
        out.append(digits, count);
    } else if (std::size_t(whole) >= count) {
        out.append(digits, count);
        out.append(std::size_t(whole) - count, '0');
        out += ".0";
    } else {
        out.append(digits, std::size_t(whole));
        out += '.';
        out.append(digits + whole, count - std::size_t(whole));
    }
}

void BackupJsonWriter::null()
{
    element();
    m_out += "null";
}

void BackupJsonWriter::value(const SqlValue& stored)
{
    // Any alternative other than an integer, a double or text is written as null.
    if (const auto* i = std::get_if<qint64>(&stored))
        value(std::int64_t(*i));
    else if (const auto* d = std::get_if<double>(&stored))
        value(*d);
    else if (const auto* s = std::get_if<QString>(&stored))
        value(*s);
    else
        null();
}

void BackupJsonWriter::rows(const std::vector<SqlRow>& rows)
{
    beginArray();
    if (!rows.empty()) {
        // The column names are made once for all rows.
        std::vector<std::string> keys;
        for (int i = 0; i < rows.front().size(); ++i)
            keys.push_back(rows.front().name(i).toStdString());
        for (const SqlRow& row : rows) {
            beginObject();
            for (int i = 0; i < row.size(); ++i) {
                key(keys[std::size_t(i)]);
                value(row.at(i));
            }
            endObject();
        }
    }
    endArray();
}

void BackupJsonWriter::rows(SqlBulkStatement& query, const std::function<void()>& afterRow)
{
    using Type = SqlBulkStatement::Type;
    beginArray();
    std::vector<std::string> keys;
    // The column names are read once, before stepping, and reused for every row.
    for (int i = 0; i < query.columnCount(); ++i)
        keys.emplace_back(query.columnName(i));
    while (query.next()) {
        beginObject();
        for (int i = 0; i < int(keys.size()); ++i) {
            key(keys[std::size_t(i)]);
            switch (query.type(i)) {
            case Type::integer:
                value(std::int64_t(query.integer(i)));
                break;
            case Type::real:
                value(query.real(i));
                break;
            case Type::null:
                null();
                break;
            case Type::text:
            case Type::blob: {
                // Valid UTF-8 goes in as stored; anything else as the connection reads it into text
                // (with replacement characters, a leading byte-order mark dropped), so the file
                // stays UTF-8 throughout and as it always was.
                const std::string_view bytes = query.bytes(i);
                // A blob always takes the QString path, even when its bytes are valid UTF-8.
                if (query.type(i) == Type::text && !bytes.starts_with("\xEF\xBB\xBF") &&
                    BackupJson::isValidUtf8(bytes))
                    value(bytes);
                else
                    value(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())));
                break;
            }
            }
        }
        endObject();
        // afterRow runs once per row, after its object closes and before the next step of the
        // query.
        if (afterRow)
            afterRow();
    }
    endArray();
}

void BackupJsonWriter::escaped(std::string_view text)
{
    // Quotes, backslashes and control characters are escaped; everything else, UTF-8 included,
    // is copied in runs.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        const char* start = p;
        while (p < end && static_cast<unsigned char>(*p) >= 0x20 && *p != '"' && *p != '\\')
            ++p;
        m_out.append(start, p);
        if (p == end)
            break;
        const char c = *p++;
        switch (c) {
        case '"':
            m_out += "\\\"";
            break;
        case '\\':
            m_out += "\\\\";
            break;
        case '\b':
            m_out += "\\b";
            break;
        case '\t':
            m_out += "\\t";
            break;
        case '\n':
            m_out += "\\n";
            break;
        case '\f':
            m_out += "\\f";
            break;
        case '\r':
            m_out += "\\r";
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            const char escape[] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xF]};
            m_out.append(escape, sizeof escape);
        }
        }
    }
}

} // namespace kelvara
