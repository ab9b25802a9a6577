#pragma once

#include "core/db/SqlBulkStatement.h"
#include "core/db/SqlValue.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// Writes JSON straight into a buffer, laid out exactly as an ordered_json document dumped with an
// indent of two spaces and UTF-8 left as is (numbers apart: a REAL never takes an exponent): a
// backup of many rows never builds a tree of values.
// The caller keeps the calls balanced (a key before each member of an object).
class BackupJsonWriter {
public:
    explicit BackupJsonWriter(std::string& out)
        : m_out(out)
    {
    }

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);

    void value(std::string_view text);
    void value(const QString& text);
    void value(std::int64_t number);
    // With a decimal point and without an exponent, in the shortest digits that read back the same.
    void value(double number);
    void null();
    // A stored value as the file writes it: integers as integers, REAL values with a decimal point.
    void value(const SqlValue& stored);
    // Rows of one query (all with the same columns) as an array of objects, members in column order.
    void rows(const std::vector<SqlRow>& rows);
    // The same, read from a query as it steps; each row is written as rows() writes it once read
    // into a SqlRow. `afterRow` runs after each row.
    void rows(SqlBulkStatement& query, const std::function<void()>& afterRow = {});

    // `number`, which must be finite, as value() writes it.
    static void appendDecimal(std::string& out, double number);

private:
    void beginContainer(char open);
    void endContainer(char close);
    // Before a value: the new line and indent of an array element, nothing after a key.
    void element();
    void newLine(std::size_t depth);
    void escaped(std::string_view text);

    std::string& m_out;
    // Per open container: whether it has an element yet.
    std::vector<bool> m_filled;
    bool m_afterKey = false;
};

} // namespace kelvara
