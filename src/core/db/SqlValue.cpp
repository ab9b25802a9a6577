/*
 * Implements the typed readers, the column filter and the row lookups declared with SqlValue and
 * SqlRow. The readers convert between the two numeric kinds but never parse text. Rows find a
 * column by a linear scan over their shared name list, and a missing column reads as one static
 * NULL.
 */
#include "core/db/SqlValue.h"

#include <algorithm>

namespace kelvara {

std::optional<qint64> sqlInt(const SqlValue& v)
{
    if (const auto* i = std::get_if<qint64>(&v))
        return *i;
    if (const auto* d = std::get_if<double>(&v))
        return qint64(*d);
    return std::nullopt;
}

std::optional<double> sqlReal(const SqlValue& v)
{
    if (const auto* d = std::get_if<double>(&v))
        return *d;
    if (const auto* i = std::get_if<qint64>(&v))
        return double(*i);
    return std::nullopt;
}

std::optional<QString> sqlText(const SqlValue& v)
{
    if (const auto* s = std::get_if<QString>(&v))
        return *s;
    return std::nullopt;
}

SqlValues withoutColumns(SqlValues values, std::initializer_list<QStringView> columns)
{
    // remove_if keeps the remaining pairs in their order, and every pair whose name is listed
    // goes, duplicates included.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [&](const auto& entry) {
                                    return std::find(columns.begin(), columns.end(), entry.first) !=
                                           columns.end();
                                }),
                 values.end());
    return values;
}

SqlRow SqlRow::fromValues(const SqlValues& values)
{
    auto columns = std::make_shared<QStringList>();
    std::vector<SqlValue> row;
    row.reserve(values.size());
    for (const auto& [name, value] : values) {
        columns->append(name);
        row.push_back(value);
    }
    return SqlRow(std::move(columns), std::move(row));
}

int SqlRow::indexOf(QStringView column) const
{
    // A default-constructed row has no name list, so it finds nothing.
    if (!m_columns)
        return -1;
    for (int i = 0; i < m_columns->size(); ++i) {
        // With duplicate names the first match wins.
        if ((*m_columns)[i] == column)
            return i;
    }
    return -1;
}

const SqlValue& SqlRow::value(QStringView column) const
{
    static const SqlValue null;
    const int i = indexOf(column);
    return i < 0 ? null : m_values[size_t(i)];
}

} // namespace kelvara
