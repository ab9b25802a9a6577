/*
 * Turns report rows into BVBS (BF2D) bending records. write() checks each row's length, diameter
 * and count. It then asks legsOf() to turn the stored shape into legs through a fixed leg plan for
 * the shape type, and fills a BvbsRecord from the row and the options. record() joins the fields
 * and appends the checksum. Shapes with diagonal legs, the "other" shape and rows with missing
 * sizes are not written but listed in leftOut with a Persian reason.
 */
#include "core/export/BvbsWriter.h"

#include "core/format/FaFormat.h"
#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/ShapeData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <vector>

namespace kelvara {

namespace {

using T = RebarShapeType;

// One step of a shape's leg plan: the letter names the stored dimension that gives the leg's
// length.
struct LegPlan {
    char letter;
    int angle; // the bend after this leg; positive counter-clockwise as drawn
};

// The shapes whose bends are fixed by their form: right angles, the 135° and 180° hooks. The closed
// ties start and end in a hook at the same corner, so their overlap letter E is bent twice.
const std::vector<LegPlan>* planOf(T shape)
{
    // Each letter indexes dimensionsMm by its distance from 'A'; the last step's angle is 0, as
    // BvbsLeg requires.
    static const std::vector<LegPlan> straight = {{'A', 0}};
    static const std::vector<LegPlan> lShape = {{'A', 90}, {'B', 0}};
    static const std::vector<LegPlan> stirrup135 = {{'A', 135}, {'B', 90}, {'C', 90}, {'D', 135}, {'E', 0}};
    // E appears first and last, so the overlap is written as a leg both before A and after D: a
    // tie with E = 100 has six legs, the first and last 100 mm long.
    static const std::vector<LegPlan> closedTie = {{'E', 135}, {'A', 90},  {'B', 90},
                                                   {'C', 90},  {'D', 135}, {'E', 0}};
    static const std::vector<LegPlan> uShape = {{'A', 90}, {'B', 90}, {'C', 0}};
    // Negative angles turn clockwise, as in the offset crank's first bend.
    static const std::vector<LegPlan> offsetHook = {{'A', -90}, {'B', 90}, {'C', 180}, {'D', 0}};
    static const std::vector<LegPlan> stirrupHooks = {{'A', 180}, {'B', 90}, {'C', 90}, {'D', 180}, {'E', 0}};
    static const std::vector<LegPlan> hooks90And180 = {{'A', 180}, {'B', -90}, {'C', 0}};
    static const std::vector<LegPlan> stepped = {{'A', -90}, {'B', 90}, {'C', 90}, {'D', -90}, {'E', 0}};
    static const std::vector<LegPlan> hooks180 = {{'A', 180}, {'B', 180}, {'C', 0}};
    switch (shape) {
    case T::straightBar:
        return &straight;
    case T::lShapeOneEndBend:
        return &lShape;
    case T::closedStirrup135Hook:
        return &stirrup135;
    case T::closedSquareTieOverlap:
    case T::diamondTieOverlap:
        return &closedTie;
    case T::uShapeNoHook:
        return &uShape;
    case T::offsetCrankBarWithEndHook:
        return &offsetHook;
    case T::stirrupRolledHookBothEnds:
        return &stirrupHooks;
    case T::bar90And180HookEnds:
        return &hooks90And180;
    case T::steppedTrapezoidRoundedCorners:
        return &stepped;
    case T::rolledHookBothEndsBar:
        return &hooks180;
    // Diagonal legs: the stored lengths do not fix their angle, and the drawing is schematic.
    case T::zCrankStepBar:
    case T::symmetricHipBar:
    case T::simpleThreeSegmentCrank:
    case T::symmetricTrapezoidDiagLegs:
    case T::ramkaSteppedDiagonalEnds:
    case T::otherRebar:
        return nullptr;
    }
    // Reached only for a value the switch does not list.
    return nullptr;
}

// The identifier stored in the shape data, when the text is a JSON object.
std::optional<QString> storedShapeId(const QString& shapeData)
{
    // Text that is not valid JSON, or is a JSON array, gives nullopt, which legsOf reports as
    // unreadable.
    const QJsonDocument document = QJsonDocument::fromJson(shapeData.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    // A missing "shape" key gives an empty string rather than nullopt.
    return document.object().value(QLatin1String("shape")).toVariant().toString().trimmed();
}

QByteArray decimal(double value, int decimals)
{
    // Fixed notation, then trailing zeros and a bare point are dropped: 12.0 with one decimal
    // becomes "12" and 12.50 becomes "12.5". With 0 decimals there is no point, so "100" keeps its
    // zeros.
    QByteArray text = QByteArray::number(value, 'f', decimals);
    if (text.contains('.')) {
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
    }
    return text;
}

QString rowLine(const RebarReportRow& row, const QString& why)
{
    // The reason is prefixed with the row's own number, not its position in the list.
    return QStringLiteral("ردیف %1: %2").arg(fa::toFaDigits(row.rowNumber), why);
}

} // namespace

QString BvbsOptions::gradeFor(double diameter) const
{
    // The diameter is rounded before the lookup, so 11.6 mm finds the grade set for 12.
    return steelGradeByDiameter.value(int(std::lround(diameter)), steelGrade);
}

double BvbsOptions::mandrelFor(double diameter) const
{
    const auto set = mandrelByDiameter.constFind(int(std::lround(diameter)));
    if (set != mandrelByDiameter.cend())
        return *set;
    // For example, 12 mm gives 48 mm and 20 mm gives 140 mm; the 16 mm limit is tested on the
    // unrounded diameter.
    return (diameter <= 16 ? 4 : 7) * diameter;
}

int BvbsWriter::checksum(const QByteArray& upToC)
{
    int sum = 0;
    for (const char c : upToC)
        sum += static_cast<unsigned char>(c);
    // sum % 32 lies in 0..31, so the result is between 65 and 96; a sum of 100 gives 96 − 4 = 92.
    return 96 - sum % 32;
}

QByteArray BvbsWriter::asciiField(const QString& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Only these ASCII characters pass unchanged; spaces and other punctuation fall through
        // both tests and are dropped.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' ||
            u == '_' || u == '.')
            out.append(char(u));
        else if (c.isDigit() && c.digitValue() >= 0)
            out.append(char('0' + c.digitValue()));
    }
    return out;
}

QByteArray BvbsWriter::record(const BvbsRecord& r)
{
    QByteArray text;
    text.reserve(160);
    // The field order is fixed: header, project, plan, index and position, then length, count,
    // weight per piece, diameter, grade and mandrel, then the geometry block opened by @G.
    text += "BF2D@Hj" + r.project + "@r" + r.plan + "@i" + r.index + "@p" + r.position;
    text += "@l" + QByteArray::number(r.lengthMm) + "@n" + QByteArray::number(r.count);
    text += "@e" + QByteArray::number(r.kgPerPiece, 'f', 3) + "@d" + decimal(r.diameter, 1);
    text += "@g" + r.grade + "@s" + decimal(r.mandrel, 0) + "@v@G";
    for (const BvbsLeg& leg : r.legs)
        text += 'l' + QByteArray::number(leg.length) + "@w" + QByteArray::number(leg.angle) + '@';
    // The C goes in before the checksum is taken, because the sum covers it.
    text += 'C';
    text += QByteArray::number(checksum(text)) + '@';
    return text;
}

QList<BvbsLeg> BvbsWriter::legsOf(const QString& shapeData, double lengthMm, QString* why)
{
    const auto fail = [&](const QString& reason) {
        if (why)
            *why = reason;
        return QList<BvbsLeg>();
    };
    const ShapeData::Stored stored = ShapeData::read(shapeData);
    // Blank shape data skips the identifier checks and uses whatever ShapeData::read returned for
    // it.
    if (!shapeData.trimmed().isEmpty()) {
        const std::optional<QString> id = storedShapeId(shapeData);
        if (!id)
            return fail(QStringLiteral("داده‌های شکل خوانا نیست"));
        // Unknown identifiers read as the straight bar; a machine must not be told so.
        if (!id->isEmpty() && stored.shape == T::straightBar && id->toLower() != QLatin1String("shape1") &&
            id->toLower() != QLatin1String("straight"))
            return fail(QStringLiteral("شکل «%1» شناخته نیست").arg(*id));
    }
    const std::vector<LegPlan>* plan = planOf(stored.shape);
    if (!plan) {
        if (stored.shape == T::otherRebar)
            return fail(
                QStringLiteral("میلگرد «سایر» شکل تعریف‌شده‌ای ندارد"));
        return fail(
            QStringLiteral(
                "زاویهٔ ساق‌های مایل «%1» از اندازه‌ها معلوم نیست")
                .arg(RebarShapeCatalog::forType(stored.shape).title));
    }
    QList<BvbsLeg> legs;
    legs.reserve(qsizetype(plan->size()));
    for (const LegPlan& step : *plan) {
        // A leg whose letter was never typed reads as 0 here and fails below, except for a
        // straight bar.
        double value = stored.dimensionsMm[size_t(step.letter - 'A')];
        // A straight bar is its cut length, whether or not A was typed.
        if (stored.shape == T::straightBar && value <= 0)
            value = lengthMm;
        // Lengths are rounded to whole millimetres; a length that rounds to 0 or below, such as
        // 0.4, stops the whole shape.
        const qint64 length = std::llround(value);
        if (length <= 0)
            return fail(QStringLiteral("اندازهٔ %1 شکل وارد نشده است").arg(QChar(step.letter)));
        legs.append({length, step.angle});
    }
    return legs;
}

BvbsExport BvbsWriter::write(const RebarReportData& data, const BvbsOptions& options)
{
    // Used when the project or plan field has no character left after asciiField; with no project
    // id it is "P0".
    const QByteArray fallback = "P" + QByteArray::number(data.project.id.value_or(0));
    QByteArray project = asciiField(options.project.isEmpty() ? data.project.name : options.project);
    if (project.isEmpty())
        project = fallback;
    QByteArray plan = asciiField(options.plan.isEmpty() ? data.scopeLabel : options.plan);
    if (plan.isEmpty())
        plan = fallback;

    BvbsExport out;
    out.bytes.reserve(data.rows.size() * 140);
    QString why;
    for (qsizetype i = 0; i < data.rows.size(); ++i) {
        const RebarReportRow& row = data.rows.at(i);
        // Report lengths are in metres, so 1.25 m becomes 1250 mm.
        const qint64 lengthMm = std::llround(row.length * 1000);
        if (lengthMm <= 0 || row.diameter <= 0 || row.quantity <= 0) {
            out.leftOut.append(rowLine(row, QStringLiteral("طول، قطر یا تعداد ندارد")));
            continue;
        }
        BvbsRecord record;
        // why is reused across rows. It is read only when legsOf returns empty, and each empty
        // return goes through fail, which sets it.
        record.legs = legsOf(row.shapeData, double(lengthMm), &why);
        if (record.legs.isEmpty()) {
            out.leftOut.append(rowLine(row, why));
            continue;
        }
        record.project = project;
        record.plan = plan;
        // The index counts every row of the report, including those left out, so skipped rows
        // leave gaps in it.
        record.index = QByteArray::number(i + 1);
        record.position = QByteArray::number(row.rowNumber);
        record.lengthMm = lengthMm;
        record.count = row.quantity;
        // Unit weight per metre times length in metres gives kilograms per piece: 0.888 kg/m ×
        // 1.25 m = 1.11 kg.
        record.kgPerPiece = row.unitWeight * row.length;
        record.diameter = row.diameter;
        record.grade = asciiField(options.gradeFor(row.diameter));
        record.mandrel = options.mandrelFor(row.diameter);
        out.bytes += BvbsWriter::record(record);
        out.bytes += "\r\n";
    }
    return out;
}

} // namespace kelvara
