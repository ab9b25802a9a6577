/*
 * Helpers for reading backup files: checking that bytes are UTF-8, trimming whitespace and a
 * byte-order mark, and turning JSON values into SqlValue, strings, integers and date-times. Each
 * value reader takes a pointer, usually from member(), so a missing key arrives as nullptr and
 * reads as empty or nullopt.
 */
#include "core/backup/BackupJson.h"

#include "core/util/IsoTime.h"
#include "core/util/NumberText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace kelvara::BackupJson {

// Length of the UTF-8 sequence starting at `p`, or 0 when it is invalid; `p` must be before `end`.
// Example: C3 A9 gives code (0x03 << 6) | 0x29 = 0xE9, at least 0x80, so 2; C0 80 gives 0, under
// the minimum, so 0.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = *p;
    if (c < 0x80)
        return 1;
    int length = 0;
    char32_t min = 0;
    char32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        code = c & 0x07;
    } else {
        // A continuation byte (10xxxxxx) cannot start a sequence, and no lead byte of 0xF8 or
        // above exists.
        return 0;
    }
    // A sequence cut short by the end of the buffer is invalid.
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode's end are not UTF-8.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool isValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        // Eight ASCII bytes at a time: the bulk of a backup is ASCII.
        while (end - p >= 8) {
            quint64 block;
            // memcpy reads the eight bytes without needing them to be aligned.
            std::memcpy(&block, p, 8);
            // A high bit set in any byte stops the fast path; the loop below then checks from `p`,
            // one sequence at a time.
            if (block & 0x8080808080808080ULL)
                break;
            p += 8;
        }
        if (p >= end)
            break;
        const int length = utf8SequenceLength(p, end);
        if (!length)
            return false;
        p += length;
    }
    return true;
}

std::string_view trimmed(std::string_view bytes)
{
    // Whitespace is dropped on both sides of one leading BOM: "  \xEF\xBB\xBF{}\n" becomes "{}".
    constexpr std::string_view bom = "\xEF\xBB\xBF";
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!bytes.empty() && isSpace(bytes.front()))
        bytes.remove_prefix(1);
    if (bytes.substr(0, bom.size()) == bom)
        bytes.remove_prefix(bom.size());
    while (!bytes.empty() && isSpace(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && isSpace(bytes.back()))
        bytes.remove_suffix(1);
    return bytes;
}

SqlValue toValue(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::number_integer:
        // Integers become qint64. An unsigned value above the qint64 maximum, such as 2^63,
        // becomes a double instead.
        return qint64(value.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return qint64(u);
        return double(u);
    }
    case Json::value_t::number_float: {
        const double d = value.get<double>();
        // NaN and infinity become an empty SqlValue.
        return std::isfinite(d) ? SqlValue(d) : SqlValue();
    }
    case Json::value_t::boolean:
        // Booleans are stored as 1 or 0.
        return qint64(value.get<bool>() ? 1 : 0);
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case Json::value_t::array:
    case Json::value_t::object:
        // Arrays and objects are kept as their JSON text.
        return QString::fromStdString(value.dump());
    default:
        // Null and any other type give an empty SqlValue.
        return SqlValue();
    }
}

const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    // nullptr both for a non-object and for a missing key.
    return it == object.end() ? nullptr : &*it;
}

QString stringValue(const Json* value)
{
    // A missing or null value gives an empty string.
    if (!value || value->is_null())
        return QString();
    if (value->is_string())
        return QString::fromStdString(value->get_ref<const std::string&>()).trimmed();
    if (value->is_number_float())
        return NumberText::doubleText(value->get<double>());
    // Integers, booleans, arrays and objects are read as their JSON text, trimmed: true gives
    // "true", 42 gives "42".
    return QString::fromStdString(value->dump()).trimmed();
}

std::optional<qint64> intValue(const Json* value)
{
    if (!value)
        return std::nullopt;
    // is_number_integer() is also true for unsigned values, so those are left to the next branch.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return qint64(value->get<std::int64_t>());
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // 9.2e18 stays under the qint64 maximum (about 9.22e18), so the truncation below cannot
        // overflow; 3.9 gives 3 and -3.9 gives -3.
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return std::nullopt;
        return qint64(std::trunc(d));
    }
    if (value->is_string())
        return NumberText::parseInteger(stringValue(value));
    return std::nullopt;
}

std::optional<QDateTime> dateTimeValue(const Json* value)
{
    const QString text = stringValue(value);
    // A missing, null or blank value gives nullopt without parsing.
    if (text.isEmpty())
        return std::nullopt;
    return IsoTime::parse(text);
}

bool isInteger(const Json* value)
{
    // True for signed and unsigned integers, but not for a float such as 3.0.
    return value && value->is_number_integer();
}

} // namespace kelvara::BackupJson
