#pragma once

#include "core/backup/BackupJson.h"
#include "core/db/SqlValue.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

// One member value of a row as the streaming reader found it, without a JSON tree: numbers and
// literals in place, texts as a piece of the batch's text buffer, anything else (objects and arrays)
// as a value kept beside the batch.
struct BackupCell {
    enum class Kind : std::uint8_t { Missing, Null, Integer, Unsigned, Float, Boolean, Text, Other };

    Kind kind = Kind::Missing;
    std::int64_t integer = 0; // Integer and Boolean (0 or 1)
    std::uint64_t unsignedInteger = 0;
    double floating = 0;
    size_t offset = 0; // Text: in BackupRowBatch::text; Other: in BackupRowBatch::others
    size_t length = 0;
};

// Rows read from a backup file, a few thousand at a time: `width` cells a row, one for each member
// name the reader was asked for, in that order.
class BackupRowBatch {
public:
    BackupRowBatch() = default;
    explicit BackupRowBatch(size_t width)
        : m_width(width)
    {
    }

    size_t width() const { return m_width; }
    size_t rowCount() const { return m_width ? cells.size() / m_width : 0; }
    const BackupCell* row(size_t i) const { return cells.data() + i * m_width; }
    BackupCell* addRow()
    {
        cells.resize(cells.size() + m_width);
        return cells.data() + cells.size() - m_width;
    }
    void clear()
    {
        cells.clear();
        text.clear();
        others.clear();
    }

    std::string_view textOf(const BackupCell& cell) const { return {text.data() + cell.offset, cell.length}; }
    // The cell as the document reader would have given it (null for a missing member).
    BackupJson::Json json(const BackupCell& cell) const;
    // The cell as BackupJson::toValue gives the same value read into a document.
    SqlValue value(const BackupCell& cell) const;
    // As BackupJson::intValue and BackupJson::isInteger.
    std::optional<qint64> intValue(const BackupCell& cell) const;
    static bool isInteger(const BackupCell& cell)
    {
        return cell.kind == BackupCell::Kind::Integer || cell.kind == BackupCell::Kind::Unsigned;
    }

    std::vector<BackupCell> cells;
    std::string text;
    std::vector<BackupJson::Json> others;
    // How far into the document the reader was after the last row, for progress.
    size_t endOffset = 0;

private:
    size_t m_width = 0;
};

} // namespace kelvara
