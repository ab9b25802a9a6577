/*
 * Converts database rows (SqlRow) into the project, project-node and rebar-item records, and
 * records back into SqlValues keyed by column name. Projects and nodes are read strictly: a column
 * holding a value of the wrong storage type throws StateError naming the record and column, while
 * NULL gives an empty or absent field. Rebar items are read through LenientRead instead, which
 * turns whatever a column holds into the wanted type and falls back to zero, empty text or absent
 * rather than throwing. Dates are written as IsoTime text and parsed back with IsoTime::parse.
 */
#include "core/model/KelvaraProject.h"
#include "core/model/KelvaraProjectNode.h"
#include "core/model/KelvaraRebarItem.h"

#include "core/util/Errors.h"
#include "core/util/IsoTime.h"
#include "core/util/NumberText.h"

#include <cmath>

namespace kelvara {

namespace {

// An absent time is written as SQL NULL and a present one as IsoTime text, which strictDate and
// LenientRead::toDate parse back.
SqlValue dateValue(const std::optional<QDateTime>& time)
{
    if (!time)
        return sqlNull();
    return IsoTime::format(*time);
}

// An absent id becomes SQL NULL, not 0.
SqlValue idValue(const std::optional<qint64>& id)
{
    return id ? SqlValue(*id) : sqlNull();
}

// Ends every strict read that meets an unexpected type; it never returns, so callers need no value
// after it.
[[noreturn]] void wrongType(const char* record, QStringView column)
{
    throw StateError(
        QStringLiteral("%1: the value of \"%2\" has the wrong type").arg(QLatin1String(record), column));
}

// NULL gives nullopt and an integer is returned as it is; any other type, a double or text such as
// "12" included, throws through wrongType.
std::optional<qint64> strictIntOrNull(const SqlRow& row, QStringView column, const char* record)
{
    const SqlValue& v = row.value(column);
    if (isNull(v))
        return std::nullopt;
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    wrongType(record, column);
}

// Only a QString is accepted, so a number stored in a text column throws.
QString strictText(const SqlRow& row, QStringView column, const char* record)
{
    const SqlValue& v = row.value(column);
    if (isNull(v))
        return QString();
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    wrongType(record, column);
}

// Project dates: text that parses, everything else (the empty text included) is absent.
std::optional<QDateTime> strictDate(const SqlValue& v)
{
    // Unlike the strict readers, a value that is not text is absent here rather than an error.
    if (const auto* s = std::get_if<QString>(&v))
        return IsoTime::parse(*s);
    return std::nullopt;
}

} // namespace

namespace LenientRead {

// Doubles pass through and integers widen; text and NULL go through toText and
// NumberText::parseDouble, and anything that does not parse gives 0.
double toDouble(const SqlValue& value)
{
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* i = std::get_if<qint64>(&value))
        return double(*i);
    return NumberText::parseDouble(toText(value)).value_or(0.0);
}

qint64 toInt(const SqlValue& value)
{
    return toIntNullable(value).value_or(0);
}

std::optional<qint64> toIntNullable(const SqlValue& value)
{
    if (isNull(value))
        return std::nullopt;
    if (const auto* i = std::get_if<qint64>(&value))
        return *i;
    if (const auto* d = std::get_if<double>(&value)) {
        // Truncated towards zero; values no integer can hold are unreadable.
        if (!std::isfinite(*d) || std::fabs(*d) >= 9.2e18)
            return std::nullopt;
        // For example, 2.9 becomes 2 and -2.9 becomes -2.
        return qint64(std::trunc(*d));
    }
    // Text, and any other type by way of toText's empty result, is handed to
    // NumberText::parseInteger.
    return NumberText::parseInteger(toText(value));
}

// Integers are written in decimal and doubles through NumberText::doubleText; NULL and any other
// type give empty text.
QString toText(const SqlValue& value)
{
    if (const auto* s = std::get_if<QString>(&value))
        return *s;
    if (const auto* i = std::get_if<qint64>(&value))
        return QString::number(*i);
    if (const auto* d = std::get_if<double>(&value))
        return NumberText::doubleText(*d);
    return QString();
}

std::optional<QDateTime> toDate(const SqlValue& value)
{
    // Only non-empty text is parsed; empty text, NULL and numbers are absent.
    if (const auto* s = std::get_if<QString>(&value); s && !s->isEmpty())
        return IsoTime::parse(*s);
    return std::nullopt;
}

} // namespace LenientRead

// Every column goes through the strict readers, so the first wrongly typed column throws and no
// project is returned. contract_date stays text and is not parsed.
KelvaraProject KelvaraProject::fromMap(const SqlRow& row)
{
    constexpr const char* record = "project";
    KelvaraProject p;
    p.id = strictIntOrNull(row, u"id", record);
    p.name = strictText(row, u"name", record);
    p.employer = strictText(row, u"employer", record);
    p.consultant = strictText(row, u"consultant", record);
    p.contractor = strictText(row, u"contractor", record);
    p.residentSupervisor = strictText(row, u"resident_supervisor", record);
    p.contractDate = strictText(row, u"contract_date", record);
    p.contractNumber = strictText(row, u"contract_number", record);
    p.createdAt = strictDate(row.value(u"created_at"));
    p.updatedAt = strictDate(row.value(u"updated_at"));
    return p;
}

// Mirrors fromMap column for column; text fields are written as they are, even when empty, while
// an absent id or date becomes NULL.
SqlValues KelvaraProject::toMap() const
{
    return {
        {QStringLiteral("id"), idValue(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("employer"), employer},
        {QStringLiteral("consultant"), consultant},
        {QStringLiteral("contractor"), contractor},
        {QStringLiteral("resident_supervisor"), residentSupervisor},
        {QStringLiteral("contract_date"), contractDate},
        {QStringLiteral("contract_number"), contractNumber},
        {QStringLiteral("created_at"), dateValue(createdAt)},
        {QStringLiteral("updated_at"), dateValue(updatedAt)},
    };
}

KelvaraProjectNode KelvaraProjectNode::fromMap(const SqlRow& row)
{
    constexpr const char* record = "project node";
    KelvaraProjectNode n;
    n.id = strictIntOrNull(row, u"id", record);
    const auto projectId = strictIntOrNull(row, u"project_id", record);
    // project_id is required: NULL is refused with the same wrong-type StateError as a non-integer
    // value.
    if (!projectId)
        wrongType(record, u"project_id");
    n.projectId = *projectId;
    n.parentId = strictIntOrNull(row, u"parent_id", record);
    n.name = strictText(row, u"name", record);
    n.sortOrder = strictIntOrNull(row, u"sort_order", record).value_or(0);
    // Node dates are read leniently, so a non-text or empty created_at or updated_at leaves the
    // date absent instead of throwing.
    n.createdAt = LenientRead::toDate(row.value(u"created_at"));
    n.updatedAt = LenientRead::toDate(row.value(u"updated_at"));
    return n;
}

// Every column is coerced through LenientRead and nothing here throws on bad data: missing or
// unreadable numbers become 0, text becomes empty and dates absent. Only id keeps NULL apart from
// 0.
KelvaraRebarItem KelvaraRebarItem::fromMap(const SqlRow& row)
{
    using namespace LenientRead;
    KelvaraRebarItem r;
    r.id = toIntNullable(row.value(u"id"));
    r.projectId = toInt(row.value(u"project_id"));
    r.nodeId = toInt(row.value(u"node_id"));
    r.diameter = toDouble(row.value(u"diameter"));
    r.quantity = toInt(row.value(u"quantity"));
    r.length = toDouble(row.value(u"length"));
    r.spacing = toDouble(row.value(u"spacing"));
    r.usage = toText(row.value(u"usage"));
    r.description = toText(row.value(u"description"));
    r.shapeData = toText(row.value(u"shape_data"));
    r.unitWeight = toDouble(row.value(u"unit_weight"));
    r.totalLength = toDouble(row.value(u"total_length"));
    r.totalWeight = toDouble(row.value(u"total_weight"));
    r.sortOrder = toInt(row.value(u"sort_order"));
    r.createdAt = toDate(row.value(u"created_at"));
    r.updatedAt = toDate(row.value(u"updated_at"));
    return r;
}

// The inverse of fromMap with the same column names; numbers go out as their C++ types, and an
// absent id or date as NULL.
SqlValues KelvaraRebarItem::toMap() const
{
    return {
        {QStringLiteral("id"), idValue(id)},
        {QStringLiteral("project_id"), projectId},
        {QStringLiteral("node_id"), nodeId},
        {QStringLiteral("diameter"), diameter},
        {QStringLiteral("quantity"), quantity},
        {QStringLiteral("length"), length},
        {QStringLiteral("spacing"), spacing},
        {QStringLiteral("usage"), usage},
        {QStringLiteral("description"), description},
        {QStringLiteral("shape_data"), shapeData},
        {QStringLiteral("unit_weight"), unitWeight},
        {QStringLiteral("total_length"), totalLength},
        {QStringLiteral("total_weight"), totalWeight},
        {QStringLiteral("sort_order"), sortOrder},
        {QStringLiteral("created_at"), dateValue(createdAt)},
        {QStringLiteral("updated_at"), dateValue(updatedAt)},
    };
}

} // namespace kelvara
