#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kelvara {

// A value as SQLite typed it: NULL, a 64-bit integer, a double or text. Integers and doubles stay
// apart, so 12 and 12.0 never turn into each other on the way through.
using SqlValue = std::variant<std::monostate, qint64, double, QString>;

inline bool isNull(const SqlValue& v)
{
    return std::holds_alternative<std::monostate>(v);
}

// Readers that accept either numeric kind; text and NULL give nullopt.
std::optional<qint64> sqlInt(const SqlValue& v);
std::optional<double> sqlReal(const SqlValue& v);
std::optional<QString> sqlText(const SqlValue& v);

// Builders that make call sites read naturally: sqlArg(5), sqlArg(2.5), sqlArg(name).
inline SqlValue sqlArg(int v)
{
    return SqlValue(qint64(v));
}
inline SqlValue sqlArg(qint64 v)
{
    return SqlValue(v);
}
inline SqlValue sqlArg(double v)
{
    return SqlValue(v);
}
inline SqlValue sqlArg(const QString& v)
{
    return SqlValue(v);
}
inline SqlValue sqlArg(const char* v)
{
    return SqlValue(QString::fromUtf8(v));
}
inline SqlValue sqlNull()
{
    return SqlValue();
}

// Column → value pairs for insert and update, in the order they should appear in the statement.
using SqlValues = std::vector<std::pair<QString, SqlValue>>;

// `values` without the named columns (a record's map minus "id" for an insert, for example).
SqlValues withoutColumns(SqlValues values, std::initializer_list<QStringView> columns);

// One result row: column names (shared by all rows of one result) and their values, in the order
// of the statement.
class SqlRow {
public:
    SqlRow() = default;
    SqlRow(std::shared_ptr<const QStringList> columns, std::vector<SqlValue> values)
        : m_columns(std::move(columns))
        , m_values(std::move(values))
    {
    }

    // A row made from column → value pairs (records' maps, rows read from files).
    static SqlRow fromValues(const SqlValues& values);

    int size() const { return int(m_values.size()); }
    const QString& name(int i) const { return (*m_columns)[i]; }
    const SqlValue& at(int i) const { return m_values[size_t(i)]; }
    bool contains(QStringView column) const { return indexOf(column) >= 0; }
    int indexOf(QStringView column) const;
    // The value of a column; NULL when the row has no such column.
    const SqlValue& value(QStringView column) const;

private:
    std::shared_ptr<const QStringList> m_columns;
    std::vector<SqlValue> m_values;
};

} // namespace kelvara
