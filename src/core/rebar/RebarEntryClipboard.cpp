#include "core/rebar/RebarEntryClipboard.h"

#include "core/format/FaFormat.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/util/Errors.h"
#include "core/util/NumberText.h"

#include <QStringList>
#include <algorithm>

namespace kelvara::RebarEntryClipboard {

namespace {

using namespace RebarEntryRules;

// A cell as a number, or nothing when it is not one (unlike parseNumber, which reads that as 0).
std::optional<double> cellNumber(const QString& cell)
{
    QString ascii = fa::toAsciiDigits(cell.trimmed());
    ascii.remove(QLatin1Char(',')).remove(QChar(0x066C)).replace(QChar(0x066B), QLatin1Char('.'));
    return NumberText::parseDouble(ascii);
}

// Plain decimals for a spreadsheet: no grouping, no trailing zeros.
QString plain(double value, int decimals)
{
    return formatNumber(value, decimals, true).remove(QLatin1Char(','));
}

// Tabs and line breaks inside a cell would split it.
QString cell(const QString& text)
{
    QString flat = text.trimmed();
    flat.replace(QLatin1Char('\t'), QLatin1Char(' '))
        .replace(QLatin1Char('\r'), QLatin1Char(' '))
        .replace(QLatin1Char('\n'), QLatin1Char(' '));
    return flat;
}

[[noreturn]] void refuseLine(int line, const QString& reason)
{
    throw InvalidArgumentError(QStringLiteral("سطر ") + QString::number(line) +
                               QStringLiteral(" متن چسبانده‌شده: ") + reason);
}

bool isBlankLine(const QStringList& cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
}

} // namespace

QString copyText(const std::vector<RebarEntryRow>& rows)
{
    QStringList lines;
    lines << QStringList{QStringLiteral("محل مصرف"),   QStringLiteral("قطر (mm)"),   QStringLiteral("تعداد"),
                         QStringLiteral("طول (cm)"),   QStringLiteral("فاصله (cm)"), QStringLiteral("شکل"),
                         QStringLiteral("طول کل (m)"), QStringLiteral("وزن (kg)")}
                 .join(QLatin1Char('\t'));
    for (const RebarEntryRow& row : rows) {
        const RowResults result = results(row);
        QStringList cells;
        cells << cell(row.usage) << (row.diameter ? QString::number(*row.diameter) : QString())
              << QString::number(result.quantity)
              << (result.cutLengthMm > 0 ? plain(result.cutLengthMm / 10, 2) : QString())
              << plain(parseNumber(row.spacing), 2) << cell(shapeShortLabel(row))
              << plain(result.totalLengthM, 2) << plain(result.totalWeightKg, 2);
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

std::vector<RebarEntryRow> parsePasted(const QString& text, std::optional<qint64> nodeId)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalized.split(QLatin1Char('\n'));

    std::vector<RebarEntryRow> rows;
    bool first = true;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        const QStringList cells = lines[i].split(QLatin1Char('\t'));
        if (isBlankLine(cells))
            continue;
        const bool wasFirst = first;
        first = false;
        if (wasFirst && cells.size() >= 3 && !cellNumber(cells[1]) && !cellNumber(cells[2]))
            continue; // a header line

        if (cells.size() < 4)
            refuseLine(
                lineNumber,
                QStringLiteral(
                    "محل مصرف، قطر، تعداد و طول (cm) باید در ستون‌های "
                    "جدا (با Tab) باشند."));
        const QString usage = cells[0].trimmed();
        if (usage.isEmpty())
            refuseLine(lineNumber, QStringLiteral("محل مصرف خالی است."));
        const std::optional<double> diameter = cellNumber(cells[1]);
        const auto standard = std::find_if(kDiameters.begin(), kDiameters.end(),
                                           [&](int d) { return diameter && *diameter == d; });
        if (standard == kDiameters.end())
            refuseLine(
                lineNumber,
                QStringLiteral("قطر «") + cells[1].trimmed() +
                    QStringLiteral(
                        "» یکی از قطرهای فهرست (۸ تا ۴۰ میلی‌متر) نیست."));
        const std::optional<double> quantity = cellNumber(cells[2]);
        if (!quantity || parseInteger(cells[2]) < 1)
            refuseLine(lineNumber, QStringLiteral("تعداد باید بیشتر از صفر باشد."));
        const std::optional<double> length = cellNumber(cells[3]);
        if (!length || !(*length > 0))
            refuseLine(lineNumber, QStringLiteral("طول باید بیشتر از صفر باشد."));
        const QString spacing = cells.size() > 4 ? cells[4].trimmed() : QString();
        if (!spacing.isEmpty()) {
            const std::optional<double> value = cellNumber(spacing);
            if (!value)
                refuseLine(lineNumber, QStringLiteral("فاصله عدد نیست."));
            if (*value < 0)
                refuseLine(lineNumber, QStringLiteral("فاصله نمی‌تواند منفی باشد."));
        }

        RebarEntryRow row = RebarEntryRow::blank(nodeId);
        row.usage = usage;
        row.diameter = *standard;
        row.quantity = cells[2].trimmed();
        row.dimensions[ShapeData::A] = cells[3].trimmed();
        row.spacing = spacing;
        rows.push_back(std::move(row));
    }
    if (rows.empty())
        throw InvalidArgumentError(QStringLiteral(
            "متن چسبانده‌شده ردیفی ندارد. هر سطر: محل مصرف، قطر، "
            "تعداد، طول (cm) و فاصله (cm)، جدا با Tab."));
    return rows;
}

} // namespace kelvara::RebarEntryClipboard
