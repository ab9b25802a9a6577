#include "core/export/ScheduleCsv.h"

#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/ShapeData.h"
#include "core/report/ReportNumber.h"

#include <cmath>

namespace kelvara::ScheduleCsv {

namespace {

constexpr int kLetters = 9; // A to I

// The PDF's figure without its thousands separators, which a spreadsheet would read as text.
QString figure(double value, int fractionDigits, bool trimZeros = true)
{
    return formatReportNumber(value, fractionDigits, trimZeros).remove(QLatin1Char(','));
}

QString shapeName(const ShapeData::Stored& stored)
{
    if (stored.shape == RebarShapeType::otherRebar)
        return stored.otherName.trimmed().isEmpty() ? QStringLiteral("سایر") : stored.otherName.trimmed();
    return RebarShapeCatalog::forType(stored.shape).title;
}

void appendField(QByteArray& out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    // A field is quoted only when it holds a comma, a quote or a line break, and each quote inside
    // is doubled: ab"c is written as "ab""c".
    const bool quote =
        bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r');
    if (!quote) {
        out += bytes;
        return;
    }
    out += '"';
    for (const char c : bytes) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

void appendLine(QByteArray& out, const QStringList& cells)
{
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += ',';
        appendField(out, cells[i]);
    }
    out += "\r\n";
}

} // namespace

QStringList header()
{
    // There are nineteen titles in all (3 + 9 letters + 7); rowValues must produce its cells in
    // the same order and number.
    QStringList titles = {QStringLiteral("ردیف"), QStringLiteral("محل مصرف"), QStringLiteral("شکل")};
    for (int i = 0; i < kLetters; ++i)
        titles.append(QStringLiteral("%1 (cm)").arg(QChar('A' + i)));
    titles +=
        {QStringLiteral("قطر (mm)"),   QStringLiteral("تعداد"),           QStringLiteral("طول واحد (m)"),
         QStringLiteral("طول کل (m)"), QStringLiteral("وزن واحد (kg/m)"), QStringLiteral("وزن کل (kg)"),
         QStringLiteral("زیرشاخه")};
    return titles;
}

QList<Cell> rowValues(const RebarReportRow& row)
{
    QList<Cell> cells;
    cells.reserve(3 + kLetters + 7);
    cells.append({QString::number(row.rowNumber), double(row.rowNumber)});
    cells.append({row.usage, std::nullopt});
    // Nine default cells. Letters the shape does not use, and sizes that are zero, negative or not
    // finite, stay as they are.
    QList<Cell> dimensions(kLetters);
    // A row saved without shape data has no shape to name, as the PDF prints a dash.
    if (row.shapeData.trimmed().isEmpty()) {
        cells.append(Cell());
    } else {
        const ShapeData::Stored stored = ShapeData::read(row.shapeData);
        cells.append({shapeName(stored), std::nullopt});
        if (stored.shape != RebarShapeType::otherRebar) {
            for (const QString& letter : RebarShapeCatalog::forType(stored.shape).letters()) {
                const int index = letter.at(0).unicode() - 'A';
                if (index < 0 || index >= kLetters)
                    continue;
                const double millimetres = stored.dimensionsMm[size_t(index)];
                // Stored sizes are millimetres and the columns are centimetres, so 125 mm becomes
                // 12.5.
                if (std::isfinite(millimetres) && millimetres > 0)
                    dimensions[index] = {figure(millimetres / 10, 2), millimetres / 10};
            }
        }
    }
    cells += dimensions;
    // The unit and total lengths pass trimZeros false, unlike the other figures, and keep a fixed
    // count of decimals.
    cells += {{figure(row.diameter, 0), row.diameter},
              {QString::number(row.quantity), double(row.quantity)},
              {figure(row.length, 3, false), row.length},
              {figure(row.totalLength, 2, false), row.totalLength},
              {figure(row.unitWeight, 3), row.unitWeight},
              {figure(row.totalWeight, 2), row.totalWeight},
              {row.nodePath, std::nullopt}};
    return cells;
}

QStringList rowCells(const RebarReportRow& row)
{
    QStringList texts;
    const QList<Cell> cells = rowValues(row);
    texts.reserve(cells.size());
    for (const Cell& cell : cells)
        texts.append(cell.text);
    return texts;
}

QByteArray write(const RebarReportData& data)
{
    QByteArray out;
    out.reserve(128 + data.rows.size() * 160);
    out += "\xEF\xBB\xBF";
    appendLine(out, header());
    for (const RebarReportRow& row : data.rows)
        appendLine(out, rowCells(row));
    return out;
}

} // namespace kelvara::ScheduleCsv
