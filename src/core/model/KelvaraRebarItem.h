#pragma once

#include "core/db/SqlValue.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvara {

// One rebar row of a node. Units: diameter in millimetres, length of one bar and total length in
// metres, spacing as entered (centimetres), unit weight in kg/m, total weight in kg.
struct KelvaraRebarItem {
    std::optional<qint64> id;
    qint64 projectId = 0;
    qint64 nodeId = 0;
    double diameter = 0;
    qint64 quantity = 0;
    double length = 0;
    double spacing = 0;
    QString usage;
    QString description;
    QString shapeData;
    double unitWeight = 0;
    double totalLength = 0;
    double totalWeight = 0;
    qint64 sortOrder = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // Forgiving reading: numbers may arrive as integers, doubles or text; what cannot be read falls
    // back to 0 (or no id). Never throws.
    static KelvaraRebarItem fromMap(const SqlRow& row);
    // Keys in the order of the table; integers stay integers and doubles doubles.
    SqlValues toMap() const;

    bool operator==(const KelvaraRebarItem&) const = default;
};

// The lenient readers behind KelvaraRebarItem::fromMap, shared with the repositories.
namespace LenientRead {
double toDouble(const SqlValue& value);
qint64 toInt(const SqlValue& value);
std::optional<qint64> toIntNullable(const SqlValue& value);
QString toText(const SqlValue& value);
std::optional<QDateTime> toDate(const SqlValue& value);
} // namespace LenientRead

} // namespace kelvara
