/*
 * Holds the arithmetic and the checks behind rebar entry rows: reading typed numbers, working out
 * a row's cut length from its shape, the per-row figures shown while typing, number formatting,
 * and the validation that turns rows into PreparedRebarRow values before a save. prepareRows must
 * succeed before itemFor is called with a row and its prepared counterpart, because itemFor takes
 * the checked node, diameter, quantity and length from it. results, resultsOf and totals report
 * unworkable rows as zeros instead of refusing them. prepareRows throws RowRefusal for the first
 * bad row, and InvalidArgumentError when no row is filled.
 */
#include "core/rebar/RebarEntryRules.h"

#include "core/format/FaFormat.h"
#include "core/rebar/RebarService.h"
#include "core/rebar/ShapeData.h"
#include "core/util/Errors.h"
#include "core/util/NumberText.h"
#include "core/util/ParallelFor.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace kelvara::RebarEntryRules {

namespace {

// The field name used for an "other" bar's unit length, both in messages and in prepareRows'
// choice of message form.
const QString kUnitLength = QStringLiteral("طول واحد");

// Rounds half away from zero. For 1.25 at one digit, 12.5 becomes 13.0, then 13, then 1.3; for
// -1.25, ceil of -13.0 gives -13, then -1.3.
double roundAway(double value, int digits)
{
    const double factor = std::pow(10.0, digits);
    const double scaled = value * factor;
    return (scaled >= 0 ? std::floor(scaled + 0.5) : std::ceil(scaled - 0.5)) / factor;
}

QString rowText(int number)
{
    return QString::number(number);
}

// The row's dimension fields that count for its shape, with their names: the letters of the shape,
// or the unit length of an "other" bar.
QList<QPair<QString, const QString*>> shapeFields(const RebarEntryRow& row)
{
    QList<QPair<QString, const QString*>> fields;
    if (row.shape == RebarShapeType::otherRebar) {
        fields.append({kUnitLength, &row.dimensions[ShapeData::A]});
        return fields;
    }
    for (const QString& letter : RebarShapeCatalog::forType(row.shape).letters())
        fields.append({letter, row.letterField(letter)});
    return fields;
}

[[noreturn]] void refuseRow(int index, const QString& message)
{
    // The index is the 0-based position in the rows passed in, while messages number rows from 1.
    throw RowRefusal(message, index);
}

} // namespace

double parseNumber(const QString& text)
{
    // Most fields are empty or plain ASCII decimals ("40.0"); they are read directly, the same way
    // the full reader would, which matters when thousands of rows are worked out at once.
    if (text.isEmpty())
        return 0;
    const qsizetype size = text.size();
    // Text of 32 or more characters skips the fast path, which keeps the copy within the buffer.
    if (size < 32) {
        char buffer[32];
        int points = 0;
        bool plain = true;
        for (qsizetype i = 0; i < size && plain; ++i) {
            const char16_t c = text[i].unicode();
            if (c == u'.')
                ++points;
            plain = (c >= u'0' && c <= u'9') || c == u'.';
            buffer[i] = char(c);
        }
        // The fast path takes only ASCII digits with at most one point, and not a lone "."; signs,
        // spaces, grouping and other digits go to ShapeData::readNumber.
        if (plain && points <= 1 && !(size == 1 && points == 1)) {
            double value = 0;
            const auto [end, error] = std::from_chars(buffer, buffer + size, value);
            // from_chars must consume the whole text and give a finite value; otherwise the full
            // reader decides.
            if (error == std::errc() && end == buffer + size && std::isfinite(value))
                return value;
        }
    }
    return ShapeData::readNumber(text);
}

qint64 parseInteger(const QString& text)
{
    // std::round rounds half away from zero, so "2.5" gives 3 and empty text gives 0; the clamp
    // keeps the qint64 conversion defined for huge values.
    const double value = std::round(parseNumber(text));
    // Beyond ±2^62 no count or diameter means anything; keep the conversion defined.
    constexpr double limit = 4.6e18;
    if (value >= limit)
        return qint64(limit);
    if (value <= -limit)
        return -qint64(limit);
    return qint64(value);
}

std::optional<double> tryParseNumber(const QString& text)
{
    // Trims, converts the digits to ASCII and fails on empty text. It then drops ASCII commas and
    // U+066C and turns U+066B into a point, so commas are ignored wherever they stand: "1,2,3"
    // reads as 123.
    QString ascii = fa::toAsciiDigits(text.trimmed());
    if (ascii.isEmpty())
        return std::nullopt;
    ascii.remove(QLatin1Char(',')).remove(QChar(0x066C)).replace(QChar(0x066B), QLatin1Char('.'));
    return NumberText::parseDouble(ascii);
}

bool isUnreadable(const QString& text)
{
    // Empty or whitespace-only text counts as missing, not unreadable, so a field is never both.
    return !text.trimmed().isEmpty() && !tryParseNumber(text);
}

double cmValue(const QString& text)
{
    // Centimetres in, millimetres out: "12.5" gives 125, and a non-finite result gives 0.
    const double millimetres = parseNumber(text) * 10;
    return std::isfinite(millimetres) ? millimetres : 0;
}

double geometryLengthMm(const RebarEntryRow& row)
{
    // An "other" bar has no shape geometry; its A field is the unit length.
    if (row.shape == RebarShapeType::otherRebar)
        return cmValue(row.dimensions[ShapeData::A]);
    RebarShapeValues values;
    for (int i = ShapeData::A; i <= ShapeData::I; ++i)
        values.insert(QString(QChar('A' + i)), cmValue(row.dimensions[i]));
    // The catalog combines the shape's letters in its own way. When that gives nothing positive,
    // or NaN, the positive letter values are simply added: A = 100 cm and B = 20 cm fall back to
    // 1200 mm.
    const double total = RebarShapeCatalog::forType(row.shape).totalLength(values);
    if (total > 0)
        return total;
    double any = 0;
    for (double value : values) {
        if (value > 0)
            any += value;
    }
    return std::isfinite(any) ? any : 0;
}

QStringList missingShapeDimensions(const RebarEntryRow& row)
{
    QStringList missing;
    for (const auto& [name, field] : shapeFields(row)) {
        // A field is missing when the shape has no field for it, or when it is readable but not
        // above zero: empty, "0" and "-3" are missing, while "abc" is left to
        // invalidShapeDimensions.
        if (!field || (!isUnreadable(*field) && !(cmValue(*field) > 0)))
            missing.append(name);
    }
    return missing;
}

QStringList invalidShapeDimensions(const RebarEntryRow& row)
{
    QStringList invalid;
    for (const auto& [name, field] : shapeFields(row)) {
        if (field && isUnreadable(*field))
            invalid.append(name);
    }
    return invalid;
}

QString spliceWarning(double cutLengthMm)
{
    // Empty at or below kStockBarMm; NaN also gives no warning because the comparison is negated.
    if (!(cutLengthMm > kStockBarMm))
        return QString();
    return QStringLiteral("طول هندسی بیش از ۱۲ متر (طول شاخه) است؛ وصله (اورلپ) لازم است.");
}

double roundByDiameter(int diameter, double value)
{
    // Diameters above 12 keep 2 decimals and the rest keep 3: 1.2346 gives 1.23 for a 14 and 1.235
    // for a 10.
    return roundAway(value, diameter > 12 ? 2 : 3);
}

RowResults results(const RebarEntryRow& row)
{
    RowResults result;
    // cutLengthMm and quantity are always filled in, even for incomplete rows; the later fields
    // keep the values RowResults starts with when the function returns early.
    result.cutLengthMm = geometryLengthMm(row);
    result.quantity = parseInteger(row.quantity);
    if (!(result.cutLengthMm > 0))
        return result;
    // The length and the figures exactly as a save stores them.
    const double length = result.cutLengthMm / 1000;
    // The unrounded metres go to RebarService; only lengthM is rounded to 3 decimals, so 3456 mm
    // gives 3.456.
    result.lengthM = RebarService::roundTo(length, 3);
    if (result.quantity < 1)
        return result;
    try {
        // Without a diameter no weight can be worked out, so only the total length is filled in.
        if (row.diameter && *row.diameter > 0) {
            const RebarService::Figures figures =
                RebarService::figures(double(*row.diameter), result.quantity, length);
            result.totalLengthM = figures.totalLength;
            result.totalWeightKg = figures.totalWeight;
        } else {
            result.totalLengthM = RebarService::roundedTotalLength(result.quantity, length);
        }
    } catch (const InvalidArgumentError&) {
        result.totalLengthM = 0;
        result.totalWeightKg = 0;
    }
    // Overflowing products, such as a huge count times a long bar, are shown as zero rather than
    // as infinity.
    if (!std::isfinite(result.totalLengthM) || !std::isfinite(result.totalWeightKg)) {
        result.totalLengthM = 0;
        result.totalWeightKg = 0;
    }
    return result;
}

std::vector<RowResults> resultsOf(const std::vector<RebarEntryRow>& rows)
{
    std::vector<RowResults> all(rows.size());
    // Each index writes only its own slot, so the results line up with the rows.
    parallelFor(rows.size(), [&](std::size_t i) { all[i] = results(rows[i]); });
    return all;
}

QString formatNumber(double value, int decimals, bool trimZeros)
{
    // NaN and infinities print as zero.
    if (!std::isfinite(value))
        value = 0;
    QString text = QString::number(value, 'f', decimals);
    // Zeros are trimmed only after a point, so "100" keeps its zeros while "2.500" becomes "2.5"
    // and "3.00" becomes "3".
    if (trimZeros && text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    QString grouped;
    grouped.reserve(whole.size() + whole.size() / 3);
    // A comma goes before each digit whose count of remaining digits is a multiple of three, so
    // 1234567 becomes 1,234,567.
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += QLatin1Char(',');
        grouped += whole[i];
    }
    // "-0" after rounding is still zero.
    const bool zero = grouped.count(QLatin1Char('0')) + grouped.count(QLatin1Char(',')) == grouped.size() &&
                      fraction.count(QLatin1Char('0')) == fraction.size();
    // For example, -0.001 at 2 decimals prints "-0.00" and comes out as "0.00".
    QString result = (negative && !zero ? QStringLiteral("-") : QString()) + grouped;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    return result;
}

QString cutLengthText(double cutLengthMm)
{
    // Millimetres to metres, rounded to 3 decimals and always shown with three, so 12000 gives
    // "12.000 m"; a length that is not positive shows a dash.
    return cutLengthMm > 0
               ? formatNumber(RebarService::roundTo(cutLengthMm / 1000, 3), 3, false) + QStringLiteral(" m")
               : QStringLiteral("—");
}

QString shapeMenuTitle(RebarShapeType type)
{
    if (type == RebarShapeType::otherRebar)
        return QStringLiteral("سایر میلگردها");
    return RebarShapeCatalog::forType(type).title;
}

QString shapeShortLabel(const RebarEntryRow& row)
{
    // An "other" bar shows its trimmed name, or a fixed label when it has none; every other shape
    // shows its catalog title.
    if (row.shape == RebarShapeType::otherRebar) {
        const QString name = row.otherName.trimmed();
        return name.isEmpty() ? QStringLiteral("سایر") : name;
    }
    return RebarShapeCatalog::forType(row.shape).title;
}

QString rowSubtitle(const RebarEntryRow& row, int index)
{
    const double cut = geometryLengthMm(row);
    const QString separator = QStringLiteral(" • ");
    // Row numbers start at 1; the count shown is the rounded parsed value, not the text as typed.
    return QStringLiteral("ردیف ") + rowText(index + 1) + separator + shapeShortLabel(row) + separator +
           (row.diameter ? QStringLiteral("Ø ") + QString::number(*row.diameter)
                         : QStringLiteral("بدون قطر")) +
           separator + QString::number(parseInteger(row.quantity)) + QStringLiteral(" × ") +
           (cut > 0 ? cutLengthText(cut) : QStringLiteral("طول نامشخص"));
}

std::vector<PreparedRebarRow> prepareRows(const std::vector<RebarEntryRow>& rows)
{
    const QString hundredMetres = QStringLiteral(" نباید بیشتر از ۱۰۰ متر (۱۰٬۰۰۰ cm) باشد.");
    std::vector<PreparedRebarRow> prepared;
    for (int index = 0; index < int(rows.size()); ++index) {
        const RebarEntryRow& row = rows[size_t(index)];
        // Blank rows are skipped without error but keep their index, so later rows are still
        // numbered by position.
        if (row.isBlank())
            continue;
        // Each check throws at once, so only the first problem of the first bad row is reported,
        // in the order the checks below run.
        const auto refuse = [index](const QString& message) { refuseRow(index, message); };
        const QString i = rowText(index + 1);
        const QString usage = row.usage.trimmed();
        if (usage.isEmpty())
            refuse(QStringLiteral("محل مصرف ردیف ") + i + QStringLiteral(" را وارد کنید."));
        if (usage.size() > kMaxUsageLength)
            refuse(QStringLiteral("محل مصرف ردیف ") + i + QStringLiteral(" نباید بیشتر از ۲۰۰ نویسه باشد."));
        if (row.otherName.trimmed().size() > kMaxOtherNameLength)
            refuse(QStringLiteral("نام میلگرد ردیف ") + i +
                   QStringLiteral(" نباید بیشتر از ۱۰۰ نویسه باشد."));
        if (!row.nodeId || *row.nodeId < 1)
            refuse(QStringLiteral("زیرشاخه پروژه برای ردیف ") + i + QStringLiteral(" مشخص نشده است."));
        if (!row.diameter || *row.diameter < 1)
            refuse(QStringLiteral("قطر میلگرد ردیف ") + i + QStringLiteral(" انتخاب نشده است."));
        // Readability is checked before parsing, so unreadable text gets its own message instead
        // of a parsed count.
        if (isUnreadable(row.quantity))
            refuse(QStringLiteral("تعداد ردیف ") + i + QStringLiteral(" نامعتبر است."));
        const qint64 quantity = parseInteger(row.quantity);
        if (quantity < 1)
            refuse(QStringLiteral("تعداد ردیف ") + i + QStringLiteral(" باید بیشتر از صفر باشد."));
        if (quantity > kMaxQuantity)
            refuse(QStringLiteral("تعداد ردیف ") + i + QStringLiteral(" نباید بیشتر از ۱۰۰٬۰۰۰ باشد."));
        if (isUnreadable(row.spacing))
            refuse(QStringLiteral("فاصله ردیف ") + i + QStringLiteral(" نامعتبر است."));
        // Empty spacing reads as 0 and is allowed.
        const double spacing = parseNumber(row.spacing);
        if (spacing < 0)
            refuse(QStringLiteral("فاصله ردیف ") + i +
                   QStringLiteral(" نمی‌تواند منفی باشد."));
        if (spacing > kMaxLengthCm)
            refuse(QStringLiteral("فاصله ردیف ") + i + hundredMetres);
        // Unreadable dimensions are reported before missing ones; the two lists never share a
        // field.
        const QStringList invalid = invalidShapeDimensions(row);
        if (!invalid.isEmpty())
            refuse(QStringLiteral("ابعاد ردیف ") + i + QStringLiteral(" نامعتبر است: ") +
                   invalid.join(QStringLiteral("، ")));
        const QStringList missing = missingShapeDimensions(row);
        if (!missing.isEmpty())
            refuse(QStringLiteral("ابعاد ردیف ") + i + QStringLiteral(" کامل نیست: ") +
                   missing.join(QStringLiteral("، ")));
        // Each dimension is capped on its own, then the worked-out cut length is capped below,
        // where kMaxLengthCm * 10 compares it in millimetres.
        for (const auto& [name, field] : shapeFields(row)) {
            if (field && parseNumber(*field) > kMaxLengthCm)
                refuse((name == kUnitLength ? name : QStringLiteral("بعد ") + name) +
                       QStringLiteral(" ردیف ") + i + hundredMetres);
        }
        const double cut = geometryLengthMm(row);
        if (!(cut > 0))
            refuse(QStringLiteral("طول هندسی ردیف ") + i + QStringLiteral(" قابل محاسبه نیست."));
        if (cut > kMaxLengthCm * 10)
            refuse(QStringLiteral("طول هندسی ردیف ") + i + hundredMetres);
        PreparedRebarRow ready;
        ready.index = index;
        ready.nodeId = *row.nodeId;
        ready.diameter = *row.diameter;
        ready.quantity = quantity;
        // The prepared length is the unrounded cut length in metres.
        ready.lengthMeters = cut / 1000;
        ready.spacing = spacing;
        ready.usage = usage;
        prepared.push_back(std::move(ready));
    }
    // Input with only blank rows is refused as a whole, not row by row.
    if (prepared.empty())
        throw InvalidArgumentError(QStringLiteral("حداقل یک ردیف میلگرد وارد کنید."));
    return prepared;
}

KelvaraRebarItem itemFor(qint64 projectId, const RebarEntryRow& row, const PreparedRebarRow& prepared)
{
    const QString otherName = row.otherName.trimmed();
    // An "other" bar with a name is described by that name; every other row is described by its
    // usage.
    const QString description =
        row.shape == RebarShapeType::otherRebar && !otherName.isEmpty() ? otherName : prepared.usage;
    KelvaraRebarItem item =
        RebarService::calculate(projectId, prepared.nodeId, double(prepared.diameter), prepared.quantity,
                                prepared.lengthMeters, prepared.spacing, prepared.usage, description);
    // calculate is not given the row's shape, stored id or sibling order, so they are set here
    // afterwards; when itemId is absent, the item has no id yet.
    item.shapeData = row.shapeDataText();
    item.id = row.itemId;
    item.sortOrder = row.sortOrder;
    return item;
}

NodeTotals totals(const std::vector<RebarEntryRow>& rows, const std::vector<RowResults>& results)
{
    NodeTotals sum;
    // rowCount counts every row passed in, blank ones included.
    sum.rowCount = int(rows.size());
    // Walks only as far as the shorter of the two vectors.
    for (size_t i = 0; i < rows.size() && i < results.size(); ++i) {
        const RowResults& result = results[i];
        sum.lengthM += result.totalLengthM;
        sum.weightKg += result.totalWeightKg;
        // Rows without a diameter, or with no weight, stay out of the per-diameter buckets,
        // although their length still counts in the overall sum.
        if (rows[i].diameter && result.totalWeightKg > 0) {
            DiameterTotals& bucket = sum.byDiameter[*rows[i].diameter];
            bucket.lengthM += result.totalLengthM;
            bucket.weightKg += result.totalWeightKg;
        }
    }
    return sum;
}

} // namespace kelvara::RebarEntryRules
