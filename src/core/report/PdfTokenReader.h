#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <optional>
#include <vector>

namespace kelvara {

inline bool isPdfWhite(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// A reader of PDF tokens over one piece of a file the program has just written. Each call skips the
// white space before its token and leaves the position where it was when the token is not there.
class PdfTokenReader {
public:
    PdfTokenReader(QByteArrayView data, qsizetype pos = 0)
        : m_data(data)
        , m_pos(pos)
    {
    }

    qsizetype pos() const { return m_pos; }

    bool atEnd()
    {
        skipWhite();
        return m_pos >= m_data.size();
    }

    // A non-negative integer of at most 15 digits.
    std::optional<qint64> number()
    {
        skipWhite();
        const qsizetype start = m_pos;
        qint64 value = 0;
        while (m_pos < m_data.size() && m_data[m_pos] >= '0' && m_data[m_pos] <= '9' && m_pos - start < 15)
            value = value * 10 + (m_data[m_pos++] - '0');
        if (m_pos == start)
            return std::nullopt;
        return value;
    }

    bool word(QByteArrayView text)
    {
        skipWhite();
        if (!m_data.sliced(m_pos).startsWith(text))
            return false;
        m_pos += text.size();
        return true;
    }

    // A hex string <…> as its bytes.
    std::optional<QByteArray> hex()
    {
        skipWhite();
        if (m_pos >= m_data.size() || m_data[m_pos] != '<')
            return std::nullopt;
        const qsizetype end = m_data.indexOf('>', m_pos);
        if (end < 0)
            return std::nullopt;
        QByteArray digits;
        for (qsizetype i = m_pos + 1; i < end; ++i) {
            if (!isPdfWhite(m_data[i]))
                digits += m_data[i];
        }
        m_pos = end + 1;
        if (digits.size() % 2 != 0)
            return std::nullopt;
        return QByteArray::fromHex(digits);
    }

    // Moves to the end of the line, past its line feed.
    void skipEndOfLine()
    {
        if (m_pos < m_data.size() && m_data[m_pos] == '\r')
            ++m_pos;
        if (m_pos < m_data.size() && m_data[m_pos] == '\n')
            ++m_pos;
    }

    void skip(qsizetype count) { m_pos += count; }

    void skipWhite()
    {
        while (m_pos < m_data.size() && isPdfWhite(m_data[m_pos]))
            ++m_pos;
    }

private:
    QByteArrayView m_data;
    qsizetype m_pos;
};

// One line of a classic cross-reference table.
struct PdfXrefEntry {
    qint64 number = 0;
    qint64 offset = 0;
    int generation = 0;
    char type = 0; // 'n' in use, 'f' free
};

// The classic cross-reference table the last "startxref" of a file points at, as Qt's PDF writer
// makes it. Anything else (a cross-reference stream, a table that does not add up) reads as nothing,
// and the callers then leave the file as it is.
struct PdfCrossReference {
    qsizetype startxref = 0;           // where the last "startxref" keyword lies
    qint64 tableAt = 0;                // where the "xref" keyword lies
    qsizetype trailerAt = 0;           // where the "trailer" keyword lies
    std::vector<PdfXrefEntry> entries; // in the table's order

    static std::optional<PdfCrossReference> read(QByteArrayView data)
    {
        PdfCrossReference result;
        result.startxref = data.lastIndexOf(QByteArrayView("startxref"));
        if (result.startxref < 0)
            return std::nullopt;
        PdfTokenReader tail(data, result.startxref + 9);
        const auto tableAt = tail.number();
        if (!tableAt || *tableAt <= 0 || *tableAt >= result.startxref)
            return std::nullopt;
        result.tableAt = *tableAt;
        PdfTokenReader table(data, *tableAt);
        if (!table.word("xref"))
            return std::nullopt;
        while (!table.word("trailer")) {
            const auto first = table.number();
            const auto count = table.number();
            if (!first || !count || *count > data.size() / 18)
                return std::nullopt;
            for (qint64 i = 0; i < *count; ++i) {
                const auto offset = table.number();
                const auto generation = table.number();
                PdfXrefEntry entry{*first + i, offset.value_or(-1), int(generation.value_or(0)), 0};
                if (table.word("n"))
                    entry.type = 'n';
                else if (table.word("f"))
                    entry.type = 'f';
                if (!offset || !generation || !entry.type)
                    return std::nullopt;
                result.entries.push_back(entry);
            }
        }
        result.trailerAt = table.pos() - 7;
        return result;
    }
};

} // namespace kelvara
