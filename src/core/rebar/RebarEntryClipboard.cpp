/*
 * Turns rebar entry rows into tab-separated text, and pasted tab-separated text back into new
 * rows. copyText writes a header line from headings() and one line per row, taking lengths and
 * weights from RebarEntryRules::results and writing numbers with ASCII digits and no grouping.
 * parsePasted splits the text into lines and cells, skips blank lines and a first header line, and
 * builds each remaining line either field for field (programRow) or as a straight bar from the
 * leading spreadsheet columns (spreadsheetRow). A bad line throws InvalidArgumentError with its
 * 1-based line number, so the paste as a whole yields no rows.
 */
#include "core/rebar/RebarEntryClipboard.h"

#include "core/format/FaFormat.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/util/Errors.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace kelvara::RebarEntryClipboard {

namespace {

using namespace RebarEntryRules;

// Plain decimals for a spreadsheet: no grouping, no trailing zeros.
QString plain(double value, int decimals)
{
    // formatNumber groups thousands with commas, which are removed here: 1234.50 with 2 decimals
    // is "1,234.5" and becomes "1234.5".
    return formatNumber(value, decimals, true).remove(QLatin1Char(','));
}

// Tabs and line breaks inside a cell would split it.
QString cell(const QString& text)
{
    // Trims first, then turns each tab, CR and LF into a space, so a tab between two words is
    // copied as one space.
    QString flat = text.trimmed();
    flat.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat;
}

// A typed number in the form a spreadsheet reads ("۱٬۲۰۰٫۵" → "1200.5"); text that is no number is
// copied as it stands, and empty stays empty.
QString numberCell(const QString& typed)
{
    // Readability is judged by RebarEntryRules::tryParseNumber, which also returns nothing for
    // empty text, so both empty and non-numeric text go through cell.
    if (!tryParseNumber(typed))
        return cell(typed);
    // The number is rebuilt from the typed text rather than printed from the parsed double, so the
    // typed decimals are kept. Persian digits become ASCII, ASCII commas and U+066C are dropped,
    // and U+066B becomes a point.
    QString ascii = fa::toAsciiDigits(typed.trimmed());
    ascii.remove(QLatin1Char(',')).remove(QChar(0x066C)).replace(QChar(0x066B), QLatin1Char('.'));
    return ascii;
}

[[noreturn]] void refuseLine(int line, const QString& reason)
{
    // The line number is the one counted in parsePasted, blank lines included, so it matches the
    // pasted text.
    throw InvalidArgumentError(QStringLiteral("سطر ") + QString::number(line) +
                               QStringLiteral(" متن چسبانده‌شده: ") + reason);
}

bool isBlankLine(const QStringList& cells)
{
    // A line of only tabs and spaces counts as blank, and so does an empty line, which splits into
    // one empty cell.
    return std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

QString at(const QStringList& cells, int column)
{
    // A short line reads its missing columns as empty text instead of failing.
    return column < cells.size() ? cells[column].trimmed() : QString();
}

std::optional<RebarShapeType> shapeForId(const QString& id)
{
    // The cell is trimmed and lowercased before it is compared with each type's storage id; no
    // match gives nullopt.
    const QString wanted = id.trimmed().toLower();
    for (RebarShapeType type : rebarShapeTypes()) {
        if (rebarShapeStorageId(type) == wanted)
            return type;
    }
    return std::nullopt;
}

// A line the program wrote: every field as it was, numbers checked to be numbers.
RebarEntryRow programRow(const QStringList& cells, int line, std::optional<qint64> nodeId)
{
    // Starts from a blank row, so the columns not read here (shape title, length, total length and
    // weight) leave no trace. Dimension A carries the length, and the totals are worked out again
    // from the row.
    RebarEntryRow row = RebarEntryRow::blank(nodeId);
    const QString shapeId = at(cells, shapeIdColumn);
    const std::optional<RebarShapeType> shape = shapeForId(shapeId);
    if (!shape)
        refuseLine(line,
                   QStringLiteral("شکل «") + shapeId + QStringLiteral("» شناخته‌شده نیست."));
    row.shape = *shape;
    row.usage = at(cells, usageColumn);
    const QString diameter = at(cells, diameterColumn);
    if (!diameter.isEmpty()) {
        const std::optional<double> value = tryParseNumber(diameter);
        // An empty diameter leaves the row without one; otherwise it must be a whole number from 1
        // to 100, so "12" passes while "12.5" and "0" are refused.
        if (!value || *value < 1 || *value > 100 || std::floor(*value) != *value)
            refuseLine(line, QStringLiteral("قطر «") + diameter + QStringLiteral("» معتبر نیست."));
        row.diameter = int(*value);
    }
    // Empty and readable fields pass; only non-empty text that is no number refuses the line. The
    // trimmed text is stored as typed.
    const auto number = [&](int column, const QString& name) {
        const QString text = at(cells, column);
        if (isUnreadable(text))
            refuseLine(line, name + QStringLiteral(" «") + text + QStringLiteral("» عدد نیست."));
        return text;
    };
    row.quantity = number(countColumn, QStringLiteral("تعداد"));
    row.spacing = number(spacingColumn, QStringLiteral("فاصله"));
    row.otherName = at(cells, otherNameColumn);
    // The header names label the dimension in a refusal message, so a bad dimension cell is
    // reported under its column's heading.
    const QStringList names = headings();
    for (int i = 0; i < ShapeData::kDimensionCount; ++i)
        row.dimensions[size_t(i)] = number(firstDimensionColumn + i, names[firstDimensionColumn + i]);
    return row;
}

// A spreadsheet line: a straight bar whose A is the length.
RebarEntryRow spreadsheetRow(const QStringList& cells, int line, std::optional<qint64> nodeId)
{
    // Needs usage, diameter, count and length in separate cells; a line pasted with spaces instead
    // of tabs arrives as one cell and is refused here.
    if (cells.size() < 4)
        refuseLine(line,
                   QStringLiteral(
                       "محل مصرف، قطر، تعداد و طول (cm) باید در ستون‌های "
                       "جدا (با Tab) باشند."));
    const QString usage = cells[0].trimmed();
    if (usage.isEmpty())
        refuseLine(line, QStringLiteral("محل مصرف خالی است."));
    const std::optional<double> diameter = tryParseNumber(cells[1]);
    // The diameter must equal one entry of kDiameters exactly: "12.0" matches 12, while a value
    // outside the list or text that is no number is refused.
    const auto standard =
        std::find_if(kDiameters.begin(), kDiameters.end(), [&](int d) { return diameter && *diameter == d; });
    if (standard == kDiameters.end())
        refuseLine(
            line,
            QStringLiteral("قطر «") + cells[1].trimmed() +
                QStringLiteral(
                    "» یکی از قطرهای فهرست (۸ تا ۴۰ میلی‌متر) نیست."));
    const std::optional<double> quantity = tryParseNumber(cells[2]);
    // The count must read as a number and round to at least 1 through parseInteger: "3" passes,
    // while "0.4" rounds to 0 and is refused.
    if (!quantity || parseInteger(cells[2]) < 1)
        refuseLine(line, QStringLiteral("تعداد باید بیشتر از صفر باشد."));
    const std::optional<double> length = tryParseNumber(cells[3]);
    // The negated comparison also refuses NaN.
    if (!length || !(*length > 0))
        refuseLine(line, QStringLiteral("طول باید بیشتر از صفر باشد."));
    const QString spacing = cells.size() > 4 ? cells[4].trimmed() : QString();
    if (!spacing.isEmpty()) {
        const std::optional<double> value = tryParseNumber(spacing);
        if (!value)
            refuseLine(line, QStringLiteral("فاصله عدد نیست."));
        if (*value < 0)
            refuseLine(line, QStringLiteral("فاصله نمی‌تواند منفی باشد."));
    }

    // Only the checked fields are set; the shape stays the blank row's straight bar, and A holds
    // the length in cm as typed.
    RebarEntryRow row = RebarEntryRow::blank(nodeId);
    row.usage = usage;
    row.diameter = *standard;
    row.quantity = cells[2].trimmed();
    row.dimensions[ShapeData::A] = cells[3].trimmed();
    row.spacing = spacing;
    return row;
}

} // namespace

QStringList headings()
{
    // The first ten names follow the Column enum up to otherNameColumn; parsePasted compares a
    // pasted header's shape-id cell with this list's to recognise the program's own text.
    QStringList names{QStringLiteral("محل مصرف"),   QStringLiteral("قطر (mm)"),   QStringLiteral("تعداد"),
                      QStringLiteral("طول (cm)"),   QStringLiteral("فاصله (cm)"), QStringLiteral("شکل"),
                      QStringLiteral("طول کل (m)"), QStringLiteral("وزن (kg)"),   QStringLiteral("شناسه شکل"),
                      QStringLiteral("نام میلگرد")};
    for (int i = 0; i < ShapeData::kDimensionCount; ++i) {
        const QString key = QString::fromLatin1(ShapeData::kDimensionKeys[size_t(i)]);
        names << (i <= ShapeData::I ? key.toUpper() : key) + QStringLiteral(" (cm)");
    }
    return names;
}

QString copyText(const std::vector<RebarEntryRow>& rows)
{
    QStringList lines;
    lines << headings().join(QLatin1Char('\t'));
    for (const RebarEntryRow& row : rows) {
        // The totals come from RebarEntryRules::results, the same figures a save would store.
        const RowResults result = results(row);
        QStringList cells;
        // The length cell is the cut length in cm with up to 2 decimals (3456 mm gives "345.6"),
        // and it is empty when no length can be worked out. Total length and weight are always
        // written, 0 as "0".
        cells << cell(row.usage) << (row.diameter ? QString::number(*row.diameter) : QString())
              << numberCell(row.quantity)
              << (result.cutLengthMm > 0 ? plain(result.cutLengthMm / 10, 2) : QString())
              << numberCell(row.spacing) << cell(shapeShortLabel(row)) << plain(result.totalLengthM, 2)
              << plain(result.totalWeightKg, 2) << rebarShapeStorageId(row.shape) << cell(row.otherName);
        // The dimension cells come last, in ShapeData order, which programRow reads back from
        // firstDimensionColumn.
        for (const QString& dimension : row.dimensions)
            cells << numberCell(dimension);
        lines << cells.join(QLatin1Char('\t'));
    }
    // The closing line break leaves an empty last line when the text is pasted back, and
    // parsePasted skips it as blank.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::vector<RebarEntryRow> parsePasted(const QString& text, std::optional<qint64> nodeId)
{
    QString normalized = text;
    // CRLF is replaced before a lone CR, so a Windows line ending yields one break, not two.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalized.split(QLatin1Char('\n'));

    // A spreadsheet may have columns of its own after the fifth; a line is the program's own when
    // the header says so or its shape column holds a shape id.
    static const QRegularExpression shapeIdForm(QStringLiteral("^(shape[0-9]+|other)$"),
                                                QRegularExpression::CaseInsensitiveOption);
    std::vector<RebarEntryRow> rows;
    bool first = true;
    bool programHeader = false;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        if (isBlankLine(cells))
            continue;
        // Only the first non-blank line may be a header; first is cleared before the check, so
        // every later line is data.
        const bool wasFirst = first;
        first = false;
        const QString diameter = at(cells, diameterColumn);
        const QString count = at(cells, countColumn);
        // A header needs at least three cells, a diameter cell and a count cell that are both not
        // numbers, and at least one of those two non-empty. A first data line whose diameter reads
        // 12 fails the test and is kept as data.
        if (wasFirst && cells.size() >= 3 && !tryParseNumber(diameter) && !tryParseNumber(count) &&
            (!diameter.isEmpty() || !count.isEmpty())) {
            // When the header's shape-id cell is the program's own heading, every later line with
            // a shape id is taken as the program's own, even one the pattern would not match.
            programHeader = at(cells, shapeIdColumn) == headings()[shapeIdColumn];
            continue; // a header line
        }

        const QString shapeId = at(cells, shapeIdColumn);
        // Without that header, a line counts as the program's only if its shape-id cell is "shape"
        // plus digits or "other". A foreign ninth column holding other text still reads as a
        // straight bar. A matching id that is not a known shape, such as an unknown number, is
        // refused by programRow.
        if (!shapeId.isEmpty() && (programHeader || shapeIdForm.match(shapeId).hasMatch()))
            rows.push_back(programRow(cells, lineNumber, nodeId));
        else
            rows.push_back(spreadsheetRow(cells, lineNumber, nodeId));
    }
    // Reached only when every line was blank or was the one header line.
    if (rows.empty())
        throw InvalidArgumentError(QStringLiteral(
            "متن چسبانده‌شده ردیفی ندارد. هر سطر: محل مصرف، قطر، "
            "تعداد، طول (cm) و فاصله (cm)، جدا با Tab."));
    return rows;
}

} // namespace kelvara::RebarEntryClipboard
