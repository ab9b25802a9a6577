/*
 * Turns one BackupCell back into the Json value or SqlValue the whole-document path gives for the
 * same member. Texts are read from the batch's text buffer and containers from its others list.
 */
#include "core/backup/BackupRowBatch.h"

#include <cmath>

namespace kelvara {

using BackupJson::Json;
using Kind = BackupCell::Kind;

Json BackupRowBatch::json(const BackupCell& cell) const
{
    switch (cell.kind) {
    case Kind::Integer:
        return Json(cell.integer);
    case Kind::Unsigned:
        return Json(cell.unsignedInteger);
    case Kind::Float:
        return Json(cell.floating);
    case Kind::Boolean:
        // A Boolean's value is stored in `integer` as 0 or 1.
        return Json(cell.integer != 0);
    case Kind::Text:
        return Json(std::string(textOf(cell)));
    case Kind::Other:
        // For Other, `offset` indexes `others`, not the text buffer.
        return others[cell.offset];
    case Kind::Missing:
    case Kind::Null:
        break;
    }
    return Json(nullptr);
}

SqlValue BackupRowBatch::value(const BackupCell& cell) const
{
    switch (cell.kind) {
    case Kind::Integer:
        return qint64(cell.integer);
    case Kind::Float:
        // A non-finite double gives a null SqlValue.
        return std::isfinite(cell.floating) ? SqlValue(cell.floating) : SqlValue();
    case Kind::Text: {
        const std::string_view view = textOf(cell);
        return QString::fromUtf8(view.data(), qsizetype(view.size()));
    }
    case Kind::Missing:
    case Kind::Null:
        return SqlValue();
    // Unsigned, Boolean and Other go through json(), so their conversion is the one
    // BackupJson::toValue defines.
    default:
        return BackupJson::toValue(json(cell));
    }
}

std::optional<qint64> BackupRowBatch::intValue(const BackupCell& cell) const
{
    // Integer cells skip building a Json. Missing gives no value, while Null reaches
    // BackupJson::intValue as a Json null.
    if (cell.kind == Kind::Integer)
        return qint64(cell.integer);
    if (cell.kind == Kind::Missing)
        return std::nullopt;
    const Json value = json(cell);
    return BackupJson::intValue(&value);
}

} // namespace kelvara
