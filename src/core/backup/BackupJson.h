#pragma once

#include "core/db/SqlValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace kelvara {

// The JSON side of backup files. Written with ordered_json so members keep their order; read so
// that integers and floating-point numbers stay apart (3 is not 3.0).
namespace BackupJson {

using Json = nlohmann::ordered_json;

// Backup rows are at depth four; anything much deeper is not a backup and only costs memory.
constexpr int kMaxDepth = 64;

bool isValidUtf8(std::string_view bytes);
// The length of the UTF-8 sequence at `p` (1 for ASCII), or 0 when no valid one starts there.
int utf8SequenceLength(const unsigned char* p, const unsigned char* end);
// `bytes` without surrounding white space and a leading byte-order mark.
std::string_view trimmed(std::string_view bytes);

// A value of the file as it would be bound for an insert.
SqlValue toValue(const Json& value);

// The member `key` of `object`, or nullptr when `object` is no object or lacks it.
const Json* member(const Json& object, const char* key);

// The lenient readers: absent or null gives the empty text, anything else its text form, trimmed.
QString stringValue(const Json* value);
// An integer unchanged, another number truncated toward zero, text parsed as a decimal integer;
// nothing otherwise (and for numbers no 64-bit integer holds).
std::optional<qint64> intValue(const Json* value);
std::optional<QDateTime> dateTimeValue(const Json* value);
// A JSON integer (not 3.0, not "3").
bool isInteger(const Json* value);

} // namespace BackupJson
} // namespace kelvara
