// Bar shapes: the catalog, the stored shape data, fitting a drawing into a box, and where the
// painter writes the dimension labels.

#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/RebarShapeLayout.h"
#include "core/rebar/RebarShapePainter.h"
#include "core/rebar/ShapeData.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTest>
#include <cmath>
#include <nlohmann/json.hpp>

using namespace kelvara;
using T = RebarShapeType;

// Registers the enum and the Row type so they can be used as QTest column types.
Q_DECLARE_METATYPE(kelvara::RebarShapeType)
Q_DECLARE_METATYPE(kelvara::ShapeData::Row)

namespace {

// "A=25;height=40" → a row with those inputs; every other input empty.
ShapeData::Row row(T shape, const QString& inputs = {}, const QString& otherName = {})
{
    // Every dimension the text does not name stays an empty string.
    ShapeData::Row result;
    result.shape = shape;
    result.otherName = otherName;
    // Splits on ';' and skips empty pieces. A pair's key is the text before its first '=', and the
    // value is everything after it.
    for (const QString& pair : inputs.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        bool found = false;
        for (int i = 0; i < ShapeData::kDimensionCount; ++i) {
            // The key matches kDimensionKeys case-insensitively, so "A" and "a" reach the same
            // input.
            if (key.compare(QLatin1String(ShapeData::kDimensionKeys[i]), Qt::CaseInsensitive) == 0) {
                result.dimensions[i] = pair.section(QLatin1Char('='), 1);
                found = true;
            }
        }
        // An unknown key aborts the test binary, so a misspelt key in a data row can never pass as
        // an empty input.
        if (!found)
            qFatal("no dimension %s", qPrintable(key));
    }
    return result;
}

// The row as readable text, so a failed comparison shows what differs.
QString describe(const ShapeData::Row& r)
{
    // Lists the storage id, the name and then only the non-empty dimensions in key order.
    // Whitespace-only inputs are not empty and do show.
    QStringList parts{rebarShapeStorageId(r.shape), QStringLiteral("name=") + r.otherName};
    for (int i = 0; i < ShapeData::kDimensionCount; ++i) {
        if (!r.dimensions[i].isEmpty())
            parts << QLatin1String(ShapeData::kDimensionKeys[i]) + QLatin1Char('=') + r.dimensions[i];
    }
    return parts.join(QLatin1Char(' '));
}

// The compact text the encoder writes, from the thirteen-or-so values that matter.
QString expectedJson(const char* shape, const QString& otherName, const QList<double>& mm)
{
    // Writes every key in kDimensionKeys order and fills missing values with 0. Whole numbers get
    // one decimal ("250.0") and fractions use QString::number's default form ("2.5"). otherName is
    // inserted unescaped, so callers must pass it already JSON-escaped.
    QString dims;
    for (int i = 0; i < ShapeData::kDimensionCount; ++i) {
        const double value = i < mm.size() ? mm[i] : 0;
        QString number = QString::number(value, 'f', 1);
        if (value != std::round(value))
            number = QString::number(value);
        dims += (i ? QStringLiteral(",") : QString()) + QLatin1Char('"') +
                QLatin1String(ShapeData::kDimensionKeys[i]) + QStringLiteral("\":") + number;
    }
    return QStringLiteral("{\"version\":1,\"shape\":\"%1\",\"other_name\":\"%2\",\"dimensions\":{%3}}")
        .arg(QLatin1String(shape), otherName, dims);
}

// A definition with id and title "custom" and the given segments, for layout cases the catalog
// does not provide.
RebarShapeDefinition custom(std::vector<RebarShapeSegment> segments)
{
    return {QStringLiteral("custom"), QStringLiteral("custom"), std::move(segments), {}};
}

// Returns the rectangle the drawing covers in box coordinates: each line's ends and 241 points
// along each arc are mapped through layout.point. With no segments the ±1e9 starting values
// produce an inverted rectangle.
QRectF bounds(const RebarShapeLayout& layout, const RebarShapeDefinition& definition)
{
    // Arcs sampled densely, apart from the layout's own 25 points.
    double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
    const auto add = [&](QPointF p) {
        const QPointF q = layout.point(p);
        minX = std::min(minX, q.x());
        minY = std::min(minY, q.y());
        maxX = std::max(maxX, q.x());
        maxY = std::max(maxY, q.y());
    };
    for (const RebarShapeSegment& s : definition.segments) {
        if (s.isArc) {
            for (int j = 0; j <= 240; ++j) {
                // The angles go to std::cos and std::sin, so they are in radians. j runs 0–240,
                // covering the sweep from start to end inclusive.
                const double a = s.startAngle + s.sweepAngle * j / 240;
                add(*s.center + QPointF(std::cos(a), std::sin(a)) * s.radius);
            }
        } else {
            add(s.start);
            add(s.end);
        }
    }
    return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Dimensions (centimetres) a drawing office would enter for each of the sixteen shapes.
RebarShapeValues realisticValues(int position)
{
    // Indexed by catalog position 1–16. The values in each list go to A, B, C… in order.
    static const QList<QList<double>> values = {
        {1200},
        {25, 480},
        {10, 45, 30, 45, 10},
        {40, 30, 40, 30, 10},
        {25, 25, 25, 25, 8},
        {30, 250, 30},
        {20, 350, 60, 12},
        {8, 50, 35, 50, 8},
        {12, 300, 25},
        {40, 30, 85, 20},
        {25, 15, 120, 120, 15, 25},
        {60, 35, 180, 35, 60},
        {150, 45, 150},
        {80, 40, 120, 120, 40, 80},
        {20, 35, 40, 35, 20},
        {12.5, 600, 12.5},
    };
    RebarShapeValues result;
    // The position must be 1–16, because position − 1 indexes the list directly.
    const QList<double>& list = values[position - 1];
    for (int i = 0; i < list.size(); ++i)
        result.insert(QString(QChar(u'A' + i)), list[i]);
    return result;
}

// Distance from p to the nearest point of segment ab. p is projected onto ab and t is clamped to
// [0, 1], so ends count, not the infinite line. Example: p = (1,1), a = (0,0), b = (2,0) gives t =
// 0.5, a foot at (1,0) and a distance of 1. A zero-length segment uses t = 0, which is the
// distance to a.
double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double lengthSquared = QPointF::dotProduct(ab, ab);
    const double t =
        lengthSquared > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / lengthSquared, 0.0, 1.0) : 0;
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

// The report's shape cell and its label font.
constexpr double kCellWidth = 97.7;
// Used by printedLabels_data, where the large-print row triples both sides, and by
// hooksTurnAsNamed.
constexpr double kCellHeight = 52;

// Builds the label font for arrangeLabels. It is demi-bold and unhinted, so measured sizes don't
// snap to device pixels, and the family is the one initTestCase registers.
QFont printFont(double size)
{
    QFont font(QStringLiteral("Vazirmatn"));
    font.setPointSizeF(size);
    font.setWeight(QFont::DemiBold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace

// QTest runs private slots in declaration order and runs each *_data slot before its namesake. The
// groups follow the file: catalog, shape data, layout, painter and printed labels.
class TestRebarShapes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void catalog_data();
    void catalog();
    void fromStorageId_data();
    void fromStorageId();
    void lookupFallsBackToStraightBar();
    void arcsAgreeWithTheirEnds();
    void totalLength_data();
    void totalLength();

    void readNumber_data();
    void readNumber();
    void encode_data();
    void encode();
    void restore_data();
    void restore();
    void roundTripEveryShape();
    void readForReports();

    void fit_data();
    void fit();
    void fitCentresEveryShape();
    void labelAnchors();
    void formatDimension_data();
    void formatDimension();

    void letterValues_data();
    void letterValues();
    void needsRepaint_data();
    void needsRepaint();
    void labelsClearTheDrawing_data();
    void labelsClearTheDrawing();
    void labelsStayAtFreeAnchors();
    void paintStaysInItsBox();
    void paintIgnoresResolution();

    void printedLabels_data();
    void printedLabels();
    void printedLabelText_data();
    void printedLabelText();
    void hooksTurnAsNamed_data();
    void hooksTurnAsNamed();
};

void TestRebarShapes::initTestCase()
{
    // Registers every .ttf under the source tree's assets/fonts before any test. The styles and
    // printFont request that family by name, and a file that fails to load fails the whole run.
    const QDir fonts(QStringLiteral(KELVARA_SOURCE_DIR "/assets/fonts"));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}))
        QVERIFY(QFontDatabase::addApplicationFont(fonts.filePath(file)) >= 0);
}

// ---------------------------------------------------------------------------------------------------
// Catalog

void TestRebarShapes::catalog_data()
{
    // Each data tag is the shape's catalog position, and catalog() reads it back with toInt, so
    // the tags must stay numeric.
    QTest::addColumn<T>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("letters");
    QTest::addColumn<int>("segments");

    // The segment count includes arcs, and a letter is counted once per line that carries it.
    QTest::newRow("1") << T::straightBar << "shape1"
                       << "میلگرد راستا"
                       << "A" << 1;
    QTest::newRow("2") << T::lShapeOneEndBend << "shape2"
                       << "میلگرد یک سر خم (L شکل)"
                       << "AB" << 2;
    QTest::newRow("3") << T::closedStirrup135Hook << "shape3"
                       << "خاموت با قلاب ۱۳۵ درجه"
                       << "ABCDE" << 9;
    QTest::newRow("4") << T::closedSquareTieOverlap << "shape4"
                       << "خاموت بسته"
                       << "ABCDE" << 12;
    QTest::newRow("5") << T::diamondTieOverlap << "shape5"
                       << "خاموت بسته لوزی شکل"
                       << "ABCDE" << 12;
    QTest::newRow("6") << T::uShapeNoHook << "shape6"
                       << "میلگرد U شکل (بدون قلاب)"
                       << "ABC" << 3;
    QTest::newRow("7") << T::offsetCrankBarWithEndHook << "shape7"
                       << "میلگرد با خم آفست و قلاب رولی انتهایی"
                       << "ABCD" << 7;
    QTest::newRow("8") << T::stirrupRolledHookBothEnds << "shape8"
                       << "خاموت U شکل با قلاب رولی در دو سر"
                       << "ABCDE" << 9;
    QTest::newRow("9") << T::bar90And180HookEnds << "shape9"
                       << "میلگرد با قلاب ۹۰ درجه و قلاب ۱۸۰ درجه (دو سر نامتقارن)"
                       << "ABC" << 5;
    QTest::newRow("10") << T::zCrankStepBar << "shape10"
                        << "میلگرد کرانک Z شکل"
                        << "ABCD" << 4;
    QTest::newRow("11") << T::symmetricHipBar << "shape11"
                        << "میلگرد ذوزنقه‌ای شکل"
                        << "ABCDEF" << 6;
    QTest::newRow("12") << T::steppedTrapezoidRoundedCorners << "shape12"
                        << "میلگرد ذوزنقه‌ای پله‌ای با گوشه گرد"
                        << "ABCDE" << 9;
    QTest::newRow("13") << T::simpleThreeSegmentCrank << "shape13"
                        << "رامکای یک طرفه"
                        << "ABC" << 3;
    QTest::newRow("14") << T::symmetricTrapezoidDiagLegs << "shape14"
                        << "رامکای دو طرفه"
                        << "ABCDEF" << 6;
    QTest::newRow("15") << T::ramkaSteppedDiagonalEnds << "shape15"
                        << "خرک"
                        << "ABCDE" << 5;
    QTest::newRow("16") << T::rolledHookBothEndsBar << "shape16"
                        << "میلگرد با قلاب رولی دو سر"
                        << "ABC" << 5;
}

void TestRebarShapes::catalog()
{
    QFETCH(T, type);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(QString, letters);
    QFETCH(int, segments);

    // The position comes from the data tag, tying rebarShapeTypes() and shapes() to the same
    // order.
    const int position = QString::fromLatin1(QTest::currentDataTag()).toInt();
    QCOMPARE(rebarShapeTypes()[position - 1], type);
    QCOMPARE(rebarShapeStorageId(type), id);
    QCOMPARE(rebarShapeTypeFromStorageId(id), type);

    const RebarShapeDefinition& definition = RebarShapeCatalog::forType(type);
    // Compares addresses: forType must return the catalog's own entry, not a copy.
    QCOMPARE(&definition, &RebarShapeCatalog::shapes()[position - 1]);
    QCOMPARE(definition.id, id);
    QCOMPARE(definition.title, title);
    QCOMPARE(definition.letters().join(QString()), letters);
    QCOMPARE(int(definition.segments.size()), segments);
    // Every segment is either an arc without a letter or a line with one.
    for (const RebarShapeSegment& segment : definition.segments)
        QVERIFY2(segment.isArc != segment.hasLabel(), "arcs carry no letter, lines always one");
}

void TestRebarShapes::fromStorageId_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<T>("type");

    // Storage ids are read case-insensitively and trimmed. Empty text, unknown names and
    // out-of-range numbers such as shape0 and shape17 fall back to the straight bar. Several
    // alternative names map to the same type.
    QTest::newRow("capitals") << "Shape3" << T::closedStirrup135Hook;
    QTest::newRow("spaces") << "  shape3 \t" << T::closedStirrup135Hook;
    QTest::newRow("shape17") << "shape17" << T::straightBar;
    QTest::newRow("shape0") << "shape0" << T::straightBar;
    QTest::newRow("empty") << "" << T::straightBar;
    QTest::newRow("unknown") << "spiral" << T::straightBar;
    QTest::newRow("other") << "other" << T::otherRebar;
    QTest::newRow("OtherRebar") << "OtherRebar" << T::otherRebar;
    QTest::newRow("straight") << "straight" << T::straightBar;
    QTest::newRow("hook_l") << "hook_l" << T::lShapeOneEndBend;
    QTest::newRow("lshape") << "lshape" << T::lShapeOneEndBend;
    QTest::newRow("l_shape") << "L_SHAPE" << T::lShapeOneEndBend;
    QTest::newRow("u_shape") << "u_shape" << T::uShapeNoHook;
    QTest::newRow("ushape") << "ushape" << T::uShapeNoHook;
    QTest::newRow("hairpin") << "hairpin" << T::rolledHookBothEndsBar;
    QTest::newRow("open_stirrup_hook") << "open_stirrup_hook" << T::stirrupRolledHookBothEnds;
    QTest::newRow("stirrup") << "stirrup" << T::stirrupRolledHookBothEnds;
    QTest::newRow("inward_hook_tie") << "inward_hook_tie" << T::stirrupRolledHookBothEnds;
    QTest::newRow("ramka") << "ramka" << T::ramkaSteppedDiagonalEnds;
    QTest::newRow("closed_square_tie") << "closed_square_tie" << T::closedSquareTieOverlap;
    QTest::newRow("closed_rect_stirrup") << "closed_rect_stirrup" << T::closedSquareTieOverlap;
    QTest::newRow("cross_tie") << "cross_tie" << T::closedSquareTieOverlap;
    QTest::newRow("diamond_tie") << "diamond_tie" << T::diamondTieOverlap;
    QTest::newRow("offset_crank") << "offset_crank" << T::offsetCrankBarWithEndHook;
    QTest::newRow("kink_offset") << "kink_offset" << T::offsetCrankBarWithEndHook;
    QTest::newRow("hook_both_ends") << "hook_both_ends" << T::bar90And180HookEnds;
    QTest::newRow("v_symmetric") << "v_symmetric" << T::symmetricHipBar;
    QTest::newRow("hip_symmetric") << "hip_symmetric" << T::symmetricHipBar;
    QTest::newRow("kharek") << "kharek" << T::symmetricHipBar;
    QTest::newRow("z_shape") << "z_shape" << T::zCrankStepBar;
    QTest::newRow("trapezoid") << "trapezoid" << T::symmetricTrapezoidDiagLegs;
    QTest::newRow("trapezoid_hook") << "trapezoid_hook" << T::symmetricTrapezoidDiagLegs;
}

void TestRebarShapes::fromStorageId()
{
    QFETCH(QString, text);
    QFETCH(T, type);
    QCOMPARE(rebarShapeTypeFromStorageId(text), type);
}

void TestRebarShapes::lookupFallsBackToStraightBar()
{
    // byId returns the entry whose id matches exactly, and shape1 for anything else.
    QCOMPARE(RebarShapeCatalog::byId(QStringLiteral("shape12")).title,
             QStringLiteral("میلگرد ذوزنقه‌ای پله‌ای با گوشه گرد"));
    // byId is exact: the lenient reading belongs to rebarShapeTypeFromStorageId.
    QCOMPARE(RebarShapeCatalog::byId(QStringLiteral("Shape12")).id, QStringLiteral("shape1"));
    QCOMPARE(RebarShapeCatalog::byId(QString()).id, QStringLiteral("shape1"));
    // The other-rebar type is stored as "other" but drawn with shape1's definition, so it offers
    // only letter A.
    QCOMPARE(rebarShapeStorageId(T::otherRebar), QStringLiteral("other"));
    const RebarShapeDefinition& other = RebarShapeCatalog::forType(T::otherRebar);
    QCOMPARE(other.id, QStringLiteral("shape1"));
    QCOMPARE(other.letters(), QStringList{QStringLiteral("A")});
}

void TestRebarShapes::arcsAgreeWithTheirEnds()
{
    // Lines must have no centre and zero radius. For arcs, the points computed from centre, radius
    // and angles must match the stored start and end.
    int arcs = 0;
    for (const RebarShapeDefinition& definition : RebarShapeCatalog::shapes()) {
        for (const RebarShapeSegment& segment : definition.segments) {
            if (!segment.isArc) {
                QVERIFY(!segment.center);
                QCOMPARE(segment.radius, 0.0);
                continue;
            }
            ++arcs;
            QVERIFY(segment.center);
            const auto near = [](QPointF a, QPointF b) {
                // 0.0001, and what the decimal data itself rounds away
                return std::abs(a.x() - b.x()) <= 1e-4 + 1e-9 && std::abs(a.y() - b.y()) <= 1e-4 + 1e-9;
            };
            QVERIFY2(near(segment.arcStartPoint(), segment.start), qPrintable(definition.id));
            QVERIFY2(near(segment.arcEndPoint(), segment.end), qPrintable(definition.id));
        }
    }
    // One term per shape with arcs (shapes 3, 4, 5, 7, 8, 9, 12 and 16), each equal to the segment
    // count minus the lettered lines. For example, shape3 has 9 segments and 5 lines, so 4 arcs.
    QCOMPARE(arcs, 4 + 6 + 6 + 3 + 4 + 2 + 4 + 2);
}

void TestRebarShapes::totalLength_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<RebarShapeValues>("values");
    QTest::addColumn<double>("total");

    // Builds a RebarShapeValues from letter–value pairs for the rows below.
    const auto v = [](std::initializer_list<std::pair<const char*, double>> pairs) {
        RebarShapeValues values;
        for (const auto& [letter, value] : pairs)
            values.insert(QString::fromLatin1(letter), value);
        return values;
    };
    // Each lettered segment adds its letter's value, so shape4's two E legs add E twice: 4 × 300 +
    // 2 × 100 = 1400.
    QTest::newRow("overlap legs count twice")
        << "shape4" << v({{"A", 300}, {"B", 300}, {"C", 300}, {"D", 300}, {"E", 100}}) << 1400.0;
    // B = 0, C = −50 and the missing D add nothing: 300 + 2 × 100 = 500.
    QTest::newRow("zero, negative and missing ignored")
        << "shape4" << v({{"A", 300}, {"B", 0}, {"C", -50}, {"E", 100}}) << 500.0;
    QTest::newRow("letters the shape lacks ignored")
        << "shape2" << v({{"A", 250}, {"B", 1200}, {"C", 99}}) << 1450.0;
    QTest::newRow("straight bar without A") << "shape1" << v({{"B", 500}}) << 0.0;
    QTest::newRow("diamond E twice") << "shape5" << v({{"E", 75}}) << 150.0;
}

void TestRebarShapes::totalLength()
{
    QFETCH(QString, id);
    QFETCH(RebarShapeValues, values);
    QFETCH(double, total);
    QCOMPARE(RebarShapeCatalog::byId(id).totalLength(values), total);
}

// ---------------------------------------------------------------------------------------------------
// Shape data

void TestRebarShapes::readNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    // Persian and Arabic-Indic digits, the Arabic-script decimal sign and both group separators
    // are read. Text that doesn't parse, a fraction with a slash, an overflow or a non-finite
    // result all give 0.
    QTest::newRow("ascii") << "12.5" << 12.5;
    QTest::newRow("persian") << "۱۲٫۵" << 12.5;
    QTest::newRow("arabic-indic") << "١٢٫٥" << 12.5;
    QTest::newRow("comma groups") << "1,250" << 1250.0;
    QTest::newRow("arabic groups") << "۱٬۲۵۰" << 1250.0;
    QTest::newRow("spaces") << "  7 " << 7.0;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("slash") << "12/5" << 0.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("word") << "abc" << 0.0;
    QTest::newRow("overflow") << "1e400" << 0.0;
    QTest::newRow("negative overflow") << "-1e400" << 0.0;
    QTest::newRow("persian overflow") << "۱e۴۰۰" << 0.0;
    QTest::newRow("infinity") << "inf" << 0.0;
    QTest::newRow("nan") << "NaN" << 0.0;
}

void TestRebarShapes::readNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(ShapeData::readNumber(text), value);
}

// Inputs are in centimetres and encoded in millimetres, so a = 25 becomes 250.0.
void TestRebarShapes::encode_data()
{
    QTest::addColumn<ShapeData::Row>("input");
    QTest::addColumn<QString>("json");

    QTest::newRow("L bar")
        << row(T::lShapeOneEndBend, "a=25;b=120")
        << R"({"version":1,"shape":"shape2","other_name":"","dimensions":{"a":250.0,"b":1200.0,"c":0.0,"d":0.0,"e":0.0,"f":0.0,"g":0.0,"h":0.0,"i":0.0,"width":0.0,"height":0.0,"hook":0.0,"depth":0.0,"topWidth":0.0,"slope":0.0}})";
    QTest::newRow("persian decimal") << row(T::straightBar, "a=۲۵٫۵") << expectedJson("shape1", {}, {255});
    // Group separators are dropped, so "1,5" reads as 15 and encodes as 150.
    QTest::newRow("separators") << row(T::straightBar, "a=۱٬۲۵۰;b=1,5")
                                << expectedJson("shape1", {}, {12500, 150});
    QTest::newRow("unreadable and empty give 0")
        << row(T::uShapeNoHook, "a=12/5;b=abc;c= ") << expectedJson("shape6", {}, {});
    QTest::newRow("overflow is unreadable")
        << row(T::straightBar, "a=1e400") << expectedJson("shape1", {}, {});
    // 1e308 is readable, but × 10 overflows to infinity, so it is written as 0.
    QTest::newRow("overflow after × 10") << row(T::straightBar, "a=1e308") << expectedJson("shape1", {}, {});
    // i, width and slope sit at positions 9, 10 and 15, so 1, 2 and 0.5 cm become 10, 20 and 5 mm.
    QTest::newRow("named and last keys")
        << row(T::closedSquareTieOverlap, "i=1;width=2;slope=0.5")
        << expectedJson("shape4", {}, {0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 0, 0, 0, 0, 5});
    // The name is trimmed and its quotes are JSON-escaped in the output.
    QTest::newRow("other with name") << row(T::otherRebar, "a=350", QStringLiteral("  سنجاقی \"ویژه\" "))
                                     << expectedJson("other", QStringLiteral("سنجاقی \\\"ویژه\\\""), {3500});
    QTest::newRow("fraction kept") << row(T::straightBar, "a=0.25") << expectedJson("shape1", {}, {2.5});
    // Encoding keeps fractions and negatives. Restore (below) ignores negatives.
    QTest::newRow("negative kept") << row(T::straightBar, "a=-2") << expectedJson("shape1", {}, {-20});
}

void TestRebarShapes::encode()
{
    QFETCH(ShapeData::Row, input);
    QFETCH(QString, json);
    QCOMPARE(ShapeData::encode(input), json);
}

void TestRebarShapes::restore_data()
{
    QTest::addColumn<ShapeData::Row>("before");
    QTest::addColumn<QString>("text");
    QTest::addColumn<ShapeData::Row>("after");

    // As the editor loads a stored item: A holds the length, the shape is the straight bar.
    const ShapeData::Row loaded = row(T::straightBar, "a=250.0");

    QTest::newRow("legacy u_shape") << ShapeData::Row()
                                    << R"({"shape":"u_shape","dimensions":{"a":200,"b":1500,"c":200}})"
                                    << row(T::uShapeNoHook, "a=20.0;b=150.0;c=20.0");
    // height fills the blank B, and the height input itself is set too. width, hook, depth,
    // topWidth and slope likewise feed A, C, D, E and F.
    QTest::newRow("height fills empty B")
        << ShapeData::Row() << R"({"shape":"shape6","dimensions":{"height":400}})"
        << row(T::uShapeNoHook, "b=40.0;height=40.0");
    // An alias only fills a blank letter. The loaded A stays 250.0, while the width input still
    // takes 90.0.
    QTest::newRow("width never replaces the loaded A")
        << loaded << R"({"shape":"shape2","dimensions":{"width":900}})"
        << row(T::lShapeOneEndBend, "a=250.0;width=90.0");
    QTest::newRow("all aliases")
        << ShapeData::Row()
        << R"({"dimensions":{"width":10,"height":20,"hook":30,"depth":40,"topWidth":50,"slope":60}})"
        << row(T::straightBar, "a=1.0;b=2.0;c=3.0;d=4.0;e=5.0;f=6.0;"
                               "width=1.0;height=2.0;hook=3.0;depth=4.0;topWidth=5.0;slope=6.0");
    // "b=  " counts as blank, so height fills B with 7.0. C comes from its own key as 1.0, and
    // hook's 8.0 does not replace it.
    QTest::newRow("alias fills only blank inputs")
        << row(T::straightBar, "b=  ") << R"({"dimensions":{"height":70,"c":10,"hook":80}})"
        << row(T::straightBar, "b=7.0;c=1.0;height=7.0;hook=8.0");
    QTest::newRow("written text restores")
        << loaded << expectedJson("shape2", QStringLiteral("x"), {255, 1200, 0, 0, 0, 0, 0, 0, 125})
        << row(T::lShapeOneEndBend, "a=25.5;b=120.0;i=12.5", QStringLiteral("x"));
    // Zero and negative values leave the inputs as they were.
    QTest::newRow("zero and negative leave inputs")
        << loaded << R"({"dimensions":{"a":0,"b":-40}})" << loaded;
    // Strings go through the number reader: " 1e2 " is 100 mm → 10.0. "x" is skipped.
    QTest::newRow("numbers as text") << ShapeData::Row()
                                     << R"({"dimensions":{"a":"250","b":" 1e2 ","c":"x"}})"
                                     << row(T::straightBar, "a=25.0;b=10.0");
    QTest::newRow("overflowing text unreadable")
        << loaded << R"({"dimensions":{"a":"1e400","b":"-1e400"}})" << loaded;
    // The whole text is refused. Even its shape is not applied, so the row stays the loaded
    // straight bar.
    QTest::newRow("overflowing number refused")
        << loaded << R"({"shape":"shape3","dimensions":{"a":1e400}})" << loaded;
    QTest::newRow("true is no number") << loaded << R"({"dimensions":{"a":true}})" << loaded;
    // A null shape or name leaves the current one in place.
    QTest::newRow("shape and name kept when null")
        << row(T::otherRebar, {}, QStringLiteral("old")) << R"({"shape":null,"other_name":null})"
        << row(T::otherRebar, {}, QStringLiteral("old"));
    // The shape text is trimmed and case-insensitive, but the name keeps its spaces, unlike
    // encode, which trims it.
    QTest::newRow("shape text form, name untrimmed")
        << loaded << R"({"shape":" OTHER ","other_name":" سنجاق "})"
        << row(T::otherRebar, "a=250.0", QStringLiteral(" سنجاق "));
    QTest::newRow("unknown shape is straight")
        << row(T::uShapeNoHook) << R"({"shape":"spiral"})" << row(T::straightBar);
    // A numeric name becomes its text.
    QTest::newRow("number name") << ShapeData::Row() << R"({"other_name":12})"
                                 << row(T::straightBar, {}, QStringLiteral("12"));
    // Dimensions that are not an object are skipped, but the shape is still applied.
    QTest::newRow("dimensions not an object")
        << loaded << R"({"shape":"shape2","dimensions":[250]})" << row(T::lShapeOneEndBend, "a=250.0");
    // Text that is not JSON, a top-level array or a blank string leaves the row untouched.
    QTest::newRow("not json") << loaded << "shape2;a=25" << loaded;
    QTest::newRow("array") << loaded << R"([{"shape":"shape2"}])" << loaded;
    QTest::newRow("empty") << loaded << "   " << loaded;
}

void TestRebarShapes::restore()
{
    QFETCH(ShapeData::Row, before);
    QFETCH(QString, text);
    QFETCH(ShapeData::Row, after);
    // restore changes the row in place, so it works on a copy of the before row.
    ShapeData::Row result = before;
    ShapeData::restore(result, text);
    // Rows are compared through describe, so a mismatch shows as readable text.
    QCOMPARE(describe(result), describe(after));
}

void TestRebarShapes::roundTripEveryShape()
{
    for (T type : rebarShapeTypes()) {
        // For every type, the Persian decimal, the grouped thousand, a tenth and an alias all have
        // to survive encode and restore.
        ShapeData::Row written = row(type, "a=۱۲٫۵;b=1,000;e=0.1;slope=3", QStringLiteral(" name "));
        ShapeData::Row read;
        ShapeData::restore(read, ShapeData::encode(written));
        // The name comes back trimmed. F = 3.0 appears because slope, written as its own key, also
        // fills the blank F on restore.
        QCOMPARE(describe(read), describe(row(type, "a=12.5;b=1000.0;e=0.1;slope=3.0;f=3.0", "name")));
    }
}

void TestRebarShapes::readForReports()
{
    // read keeps millimetres, with no ÷ 10. Blank text gives the straight bar with zero
    // dimensions.
    const ShapeData::Stored blank = ShapeData::read(QString());
    QCOMPARE(blank.shape, T::straightBar);
    QCOMPARE(blank.dimensionsMm[ShapeData::A], 0.0);

    const ShapeData::Stored stored = ShapeData::read(
        QStringLiteral(R"({"shape":"cross_tie","dimensions":{"a":3000,"e":"100","i":5,"slope":1e300}})"));
    QCOMPARE(stored.shape, T::closedSquareTieOverlap);
    // 1e300 is kept as stored. No ×10 scaling happens when reading, so it cannot overflow.
    QCOMPARE(stored.dimensionsMm[ShapeData::Slope], 1e300);
    const RebarShapeValues letters = stored.letterValuesMm();
    // The letter map lists all of A to I, not only shape4's five letters.
    QCOMPARE(letters.keys(), QStringList({"A", "B", "C", "D", "E", "F", "G", "H", "I"}));
    QCOMPARE(letters.value("E"), 100.0);
    // A + 2 × E = 3000 + 200. The other letters are zero and add nothing.
    QCOMPARE(RebarShapeCatalog::forType(stored.shape).totalLength(letters), 3200.0);
}

// ---------------------------------------------------------------------------------------------------
// Layout

void TestRebarShapes::fit_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<RebarShapeFitPadding>("padding");
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("offsetX");
    QTest::addColumn<double>("offsetY");

    // A flat bar: the height floor (0.02) keeps the scale finite and the width decides it.
    QTest::newRow("straight bar, editor")
        << "shape1" << 300.0 << 190.0 << RebarShapeFitPadding{36, {}, {}} << 300.0 << 0.0 << -55.0;
    // The report's cell: side margins win over the plain padding.
    QTest::newRow("square tie, report cell") << "shape4" << 170.0 << 90.0 << RebarShapeFitPadding{99, 28, 16}
                                             << 58 / 0.76 << 56 - 0.12 * 58 / 0.76 << 16 - 0.12 * 58 / 0.76;
    // Without an x padding and with no plain padding, the room is the full 170 wide. The drawing
    // is centred on x = 0.5: 85 − 0.5 × scale.
    QTest::newRow("only paddingY") << "shape4" << 170.0 << 90.0 << RebarShapeFitPadding{{}, {}, 16}
                                   << 58 / 0.76 << 85 - 0.5 * 58 / 0.76 << 16 - 0.12 * 58 / 0.76;
    // The left hook of shape 9 bulges to x = 0.12, past both its ends at 0.146.
    QTest::newRow("arc bulge counts") << "shape9" << 100.0 << 100.0 << RebarShapeFitPadding{} << 100 / 0.76
                                      << -0.12 * 100 / 0.76 << 50 - (0.4217 + 0.5783) / 2 * 100 / 0.76;
    // The room 50 − 72 is negative, yet the scale is 1/0.76, as if the room were floored at one
    // unit.
    QTest::newRow("box smaller than margins") << "shape1" << 50.0 << 40.0 << RebarShapeFitPadding{36, {}, {}}
                                              << 1 / 0.76 << 25 - 0.5 / 0.76 << 20 - 0.5 / 0.76;
}

void TestRebarShapes::fit()
{
    QFETCH(QString, id);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(RebarShapeFitPadding, padding);
    QFETCH(double, scale);
    QFETCH(double, offsetX);
    QFETCH(double, offsetY);

    const RebarShapeLayout layout =
        RebarShapeLayout::fit(RebarShapeCatalog::byId(id), width, height, padding);
    QVERIFY2(std::abs(layout.scale - scale) < 1e-9, qPrintable(QString::number(layout.scale, 'g', 17)));
    QVERIFY2(std::abs(layout.offsetX - offsetX) < 1e-9, qPrintable(QString::number(layout.offsetX, 'g', 17)));
    QVERIFY2(std::abs(layout.offsetY - offsetY) < 1e-9, qPrintable(QString::number(layout.offsetY, 'g', 17)));
    const QPointF p = layout.point({0.25, 0.75});
    // point maps a unit-square point linearly: coordinate × scale + offset.
    QCOMPARE(p, QPointF(0.25 * layout.scale + layout.offsetX, 0.75 * layout.scale + layout.offsetY));
}

void TestRebarShapes::fitCentresEveryShape()
{
    const RebarShapeDefinition empty = custom({});
    // The expected layout matches a unit square fitted into 200 × 100 with padding 10: scale
    // min(180, 80) = 80, x offset (200 − 80)/2 = 60, y offset 10.
    const RebarShapeLayout none = RebarShapeLayout::fit(empty, 200, 100, {10, {}, {}});
    QCOMPARE(none, (RebarShapeLayout{80, 60, 10}));

    for (const RebarShapeDefinition& definition : RebarShapeCatalog::shapes()) {
        // Wide, medium and tall boxes. Padding 20 on each side leaves a room of box − 40.
        for (const QSizeF box : {QSizeF(380, 166), QSizeF(170, 90), QSizeF(90, 300)}) {
            const RebarShapeLayout layout =
                RebarShapeLayout::fit(definition, box.width(), box.height(), {20, {}, {}});
            const QRectF drawn = bounds(layout, definition);
            const QString where =
                definition.id + QStringLiteral(" in %1×%2").arg(box.width()).arg(box.height());
            // The layout samples arcs at 25 points, which may miss an arc's extreme by a hair.
            constexpr double hair = 0.1;
            QVERIFY2(std::abs(drawn.center().x() - box.width() / 2) < hair, qPrintable(where));
            QVERIFY2(std::abs(drawn.center().y() - box.height() / 2) < hair, qPrintable(where));
            // Fills the room on one axis at least (unless the drawing is flatter than the floor).
            const bool fillsX = std::abs(drawn.width() - (box.width() - 40)) < hair;
            const bool fillsY = std::abs(drawn.height() - (box.height() - 40)) < hair;
            // shape1 is exempt from having to fill an axis.
            QVERIFY2(fillsX || fillsY || definition.id == "shape1", qPrintable(where));
            // The drawing never spills past the room by more than the sampling tolerance.
            QVERIFY2(drawn.width() <= box.width() - 40 + hair && drawn.height() <= box.height() - 40 + hair,
                     qPrintable(where));
        }
    }
}

void TestRebarShapes::labelAnchors()
{
    // Straight bar: the middle lies on the segment, so the plain normal wins: below the bar.
    const RebarShapeDefinition& straight = RebarShapeCatalog::byId("shape1");
    const RebarShapeLayout layout = RebarShapeLayout::fit(straight, 300, 190, {36, {}, {}});
    QList<RebarShapeLabelAnchor> anchors = layout.labelAnchors(straight, 15);
    QCOMPARE(anchors.size(), 1);
    QCOMPARE(anchors[0].letter, QStringLiteral("A"));
    // Screen y grows downwards, so (0, 1) places the label under the bar. The position is the
    // midpoint plus the normal times the offset of 15.
    QCOMPARE(anchors[0].normal, QPointF(0, 1));
    QCOMPARE(anchors[0].position, layout.point({0.5, 0.5}) + QPointF(0, 15));

    // Flipped: the same bar drawn right to left still gets its label below.
    const RebarShapeDefinition flipped = custom({RebarShapeSegment::line("A", {0.88, 0.5}, {0.12, 0.5})});
    QCOMPARE(RebarShapeLayout::fit(flipped, 300, 190).labelAnchors(flipped, 15)[0].normal, QPointF(0, -1));

    // The L bar's long leg lies below the middle, its short leg left of it: both point away.
    const RebarShapeDefinition& lBar = RebarShapeCatalog::byId("shape2");
    // Anchors come in segment order: A (short leg) and then B (long leg).
    anchors = RebarShapeLayout::fit(lBar, 300, 190).labelAnchors(lBar, 10);
    QCOMPARE(anchors.size(), 2);
    QCOMPARE(anchors[0].normal, QPointF(-1, 0));
    QCOMPARE(anchors[1].normal, QPointF(0, 1));

    // The Z bar's top flange points up, away from the middle.
    const RebarShapeDefinition& zBar = RebarShapeCatalog::byId("shape10");
    anchors = RebarShapeLayout::fit(zBar, 300, 190).labelAnchors(zBar, 0);
    QCOMPARE(anchors[0].normal, QPointF(0, -1));

    // A letter used twice is labelled once, at its first segment.
    const RebarShapeDefinition& tie = RebarShapeCatalog::byId("shape4");
    const RebarShapeLayout tieLayout = RebarShapeLayout::fit(tie, 300, 190, {36, {}, {}});
    anchors = tieLayout.labelAnchors(tie, 0);
    QStringList letters;
    for (const RebarShapeLabelAnchor& anchor : anchors)
        letters << anchor.letter;
    QCOMPARE(letters, QStringList({"A", "B", "C", "D", "E"}));
    // E appears twice but gets one anchor, at the midpoint of its first segment.
    QCOMPARE(anchors[4].position,
             (tieLayout.point({0.1406, 0.2346}) + tieLayout.point({0.1958, 0.2925})) / 2);

    // A segment of no length points up; no segments, no anchors.
    const RebarShapeDefinition dot = custom({RebarShapeSegment::line("A", {0.3, 0.3}, {0.3, 0.3})});
    // A zero-length segment has no direction, so its normal falls back to (0, −1).
    QCOMPARE(RebarShapeLayout::fit(dot, 100, 100).labelAnchors(dot, 5)[0].normal, QPointF(0, -1));
    QVERIFY(RebarShapeLayout::fit(custom({}), 100, 100).labelAnchors(custom({}), 5).isEmpty());
}

void TestRebarShapes::formatDimension_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // Numbers are written to at most two decimals, with trailing zeros dropped. Rounding to "0" or
    // a negative zero gives a plain "0".
    QTest::newRow("whole") << 12.0 << "12";
    QTest::newRow("forty") << 40.0 << "40";
    QTest::newRow("half") << 12.5 << "12.5";
    QTest::newRow("two decimals") << 12.25 << "12.25";
    QTest::newRow("tenth") << 0.1 << "0.1";
    QTest::newRow("rounds to two") << 1234.567 << "1234.57";
    QTest::newRow("rounds to whole") << 100.001 << "100";
    QTest::newRow("tiny") << 0.001 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -12.5 << "-12.5";
}

void TestRebarShapes::formatDimension()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(formatRebarShapeDimension(value), text);
}

// ---------------------------------------------------------------------------------------------------
// Painter

void TestRebarShapes::letterValues_data()
{
    using Entries = QList<QPair<QString, double>>;
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<RebarShapeValues>("letters");

    // Keys are trimmed and case-insensitive, and millimetres become centimetres. In these rows,
    // a–f and length map to letters and g and hook are dropped. length and a both set A, and the
    // later entry wins.
    QTest::newRow("editor keys") << Entries{{"a", 250}, {"b", 1200}, {"f", 5}, {"g", 70}, {"hook", 80}}
                                 << RebarShapeValues{{"A", 25}, {"B", 120}, {"F", 0.5}};
    QTest::newRow("later length wins")
        << Entries{{"a", 200}, {" Length ", 100}} << RebarShapeValues{{"A", 10}};
    QTest::newRow("later a wins") << Entries{{"length", 100}, {"A", 200}} << RebarShapeValues{{"A", 20}};
    // width and height become W and H, and a zero is kept.
    QTest::newRow("width and height")
        << Entries{{"Width", 300}, {"height", 0}} << RebarShapeValues{{"W", 30}, {"H", 0}};
}

void TestRebarShapes::letterValues()
{
    using Entries = QList<QPair<QString, double>>;
    QFETCH(Entries, entries);
    QFETCH(RebarShapeValues, letters);
    QCOMPARE(RebarShapePainter::letterValuesCm(entries), letters);
}

void TestRebarShapes::needsRepaint_data()
{
    QTest::addColumn<QString>("newId");
    QTest::addColumn<RebarShapeValues>("newValues");
    QTest::addColumn<bool>("repaint");

    // A repaint is needed when the id changes or the value map differs in any key or value, even
    // by an added zero.
    QTest::newRow("same") << "shape2" << RebarShapeValues{{"A", 25}, {"B", 120}} << false;
    QTest::newRow("other shape") << "shape6" << RebarShapeValues{{"A", 25}, {"B", 120}} << true;
    QTest::newRow("value changed") << "shape2" << RebarShapeValues{{"A", 25}, {"B", 121}} << true;
    QTest::newRow("value added") << "shape2" << RebarShapeValues{{"A", 25}, {"B", 120}, {"C", 0}} << true;
    QTest::newRow("same size, other key") << "shape2" << RebarShapeValues{{"A", 25}, {"C", 120}} << true;
}

void TestRebarShapes::needsRepaint()
{
    QFETCH(QString, newId);
    QFETCH(RebarShapeValues, newValues);
    QFETCH(bool, repaint);
    QCOMPARE(RebarShapePainter::needsRepaint("shape2", {{"A", 25}, {"B", 120}}, newId, newValues), repaint);
}

void TestRebarShapes::labelsClearTheDrawing_data()
{
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<bool>("withValues");
    QTest::addColumn<double>("factor");

    // The factor scales the whole style. The printed row triples both the box and the style.
    QTest::newRow("editor") << QSizeF(372, 166) << true << 1.0;
    QTest::newRow("editor, letters only") << QSizeF(372, 166) << false << 1.0;
    QTest::newRow("narrow editor") << QSizeF(280, 166) << true << 1.0;
    QTest::newRow("wide editor") << QSizeF(640, 166) << true << 1.0;
    QTest::newRow("printed large") << QSizeF(1116, 498) << true << 3.0;
}

// Every label of every shape: inside the box, off the strokes and apart from the other labels.
void TestRebarShapes::labelsClearTheDrawing()
{
    QFETCH(QSizeF, box);
    QFETCH(bool, withValues);
    QFETCH(double, factor);

    // The image only serves as a paint device for text measuring and is never read.
    QImage image(box.toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    RebarShapePaintStyle style = RebarShapePaintStyle().scaled(factor);
    style.fontFamily = QStringLiteral("Vazirmatn");

    for (const RebarShapeDefinition& definition : RebarShapeCatalog::shapes()) {
        RebarShapeValues values;
        if (withValues) {
            // At most six letters per shape. 1234.56 gives the longest value text.
            const QList<double> samples{30, 120, 45, 60, 12.5, 1234.56};
            for (int i = 0; i < definition.letters().size(); ++i)
                values.insert(definition.letters()[i], samples[i]);
        }
        const QList<RebarShapeLabelPlacement> labels =
            RebarShapePainter::placeLabels(painter, box, definition, values, style);
        QStringList letters;
        for (const RebarShapeLabelPlacement& label : labels)
            letters << label.letter;
        // One label per distinct letter, in the catalog's letter order.
        QCOMPARE(letters, definition.letters());

        const RebarShapeLayout layout =
            RebarShapeLayout::fit(definition, box.width(), box.height(), style.padding);
        // The widened outline with round caps is the area the ink covers, which no label box may
        // touch.
        QPainterPathStroker stroker;
        stroker.setWidth(style.strokeWidth);
        stroker.setCapStyle(Qt::RoundCap);
        const QPainterPath stroke = stroker.createStroke(RebarShapePainter::outline(layout, definition));

        QList<QRectF> boxes;
        for (const RebarShapeLabelPlacement& label : labels) {
            QVERIFY(!label.letterBox.isEmpty());
            boxes << label.letterBox;
            QCOMPARE(label.valueText.isEmpty(), !withValues);
            if (!label.valueText.isEmpty())
                boxes << label.valueBox;
        }
        // Each box is checked against the image bounds, the stroke and every earlier box, so every
        // pair is tested once.
        for (qsizetype i = 0; i < boxes.size(); ++i) {
            const QString where = definition.id + QStringLiteral(" label box %1").arg(i);
            QVERIFY2(QRectF(QPointF(), box).contains(boxes[i]), qPrintable(where));
            QVERIFY2(!stroke.intersects(boxes[i]), qPrintable(where));
            for (qsizetype j = 0; j < i; ++j)
                QVERIFY2(!boxes[i].intersects(boxes[j]), qPrintable(where));
        }
    }
}

void TestRebarShapes::labelsStayAtFreeAnchors()
{
    // Where nothing is in the way the label is exactly where the anchor says: the bar's letter 15
    // below it and the value 12 further.
    QImage image(372, 166, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    RebarShapePaintStyle style;
    style.fontFamily = QStringLiteral("Vazirmatn");
    const RebarShapeDefinition& bar = RebarShapeCatalog::byId("shape1");
    const QList<RebarShapeLabelPlacement> labels =
        RebarShapePainter::placeLabels(painter, image.size(), bar, {{"A", 12.5}}, style);
    QCOMPARE(labels.size(), 1);
    const QPointF anchor =
        RebarShapeLayout::fit(bar, 372, 166, style.padding).labelAnchors(bar, 15)[0].position;
    QCOMPARE(labels[0].letterCenter, anchor);
    // The value text sits 12 below the letter.
    QCOMPARE(labels[0].valueCenter, anchor + QPointF(0, 12));
    QCOMPARE(labels[0].valueText, QStringLiteral("12.5 cm"));
    QCOMPARE(labels[0].letterBox.center(), anchor);
}

void TestRebarShapes::paintStaysInItsBox()
{
    QImage image(500, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // The box is offset inside a larger image, so ink outside it shows the painter ignoring the
    // box's position.
    const QRect box(60, 40, 372, 166);
    {
        // The scope ends the painter before the pixels are read.
        QPainter painter(&image);
        RebarShapePaintStyle style;
        style.fontFamily = QStringLiteral("Vazirmatn");
        RebarShapePainter::paint(painter, box, RebarShapeCatalog::byId("shape6"),
                                 {{"A", 30}, {"B", 120}, {"C", 30}}, style);
    }
    int stroke = 0, letters = 0, values = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c == Qt::white)
                continue;
            QVERIFY2(box.contains(x, y), qPrintable(QStringLiteral("ink at %1,%2").arg(x).arg(y)));
            // Pixels are sorted by colour: dark for the bar, blue-dominant for letters and
            // mid-grey for values. Each group must have painted something substantial.
            if (c.red() < 60 && c.green() < 60 && c.blue() < 60)
                ++stroke;
            else if (c.blue() > 120 && c.red() < 60)
                ++letters;
            else if (std::abs(c.red() - c.blue()) < 8 && c.red() > 100 && c.red() < 140)
                ++values;
        }
    }
    QVERIFY(stroke > 1000);
    QVERIFY(letters > 30);
    QVERIFY(values > 30);
}

void TestRebarShapes::paintIgnoresResolution()
{
    // The same drawing on images that claim 72 and 300 dpi: label sizes are in painter units.
    const auto render = [](int dotsPerMeter) {
        QImage image(372, 166, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        image.fill(Qt::white);
        QPainter painter(&image);
        RebarShapePaintStyle style;
        style.fontFamily = QStringLiteral("Vazirmatn");
        RebarShapePainter::paint(painter, image.rect(), RebarShapeCatalog::byId("shape3"),
                                 {{"A", 10}, {"B", 120}, {"C", 45.5}, {"D", 120}, {"E", 10}}, style);
        painter.end();
        // The resolution is cleared before returning, so the two images differ only in their
        // pixels.
        image.setDotsPerMeterX(0);
        image.setDotsPerMeterY(0);
        return image;
    };
    const QImage low = render(2835);
    const QImage high = render(11811);
    qint64 differing = 0;
    for (int y = 0; y < low.height(); ++y)
        for (int x = 0; x < low.width(); ++x)
            differing += low.pixel(x, y) != high.pixel(x, y);
    // Glyph rasterising may differ by a hair at another size request; the layout may not.
    QVERIFY2(differing < 200, qPrintable(QString::number(differing)));
}

// ---------------------------------------------------------------------------------------------------
// Printed labels

void TestRebarShapes::printedLabels_data()
{
    QTest::addColumn<QSizeF>("box");
    QTest::addColumn<double>("fontSize");
    QTest::addColumn<bool>("withValues");

    QTest::newRow("report cell") << QSizeF(kCellWidth, kCellHeight) << 6.2 << true;
    QTest::newRow("report cell, letters only") << QSizeF(kCellWidth, kCellHeight) << 6.2 << false;
    QTest::newRow("narrow cell") << QSizeF(70, kCellHeight) << 6.2 << true;
    QTest::newRow("large print") << QSizeF(3 * kCellWidth, 3 * kCellHeight) << 18.6 << true;
}

// For every shape: each label beside its own segment (nearer to it than to any other letter's),
// clear of the strokes, the other labels and the box's edges, and outside a closed tie unless its
// segment lies inside the tie.
void TestRebarShapes::printedLabels()
{
    QFETCH(QSizeF, box);
    QFETCH(double, fontSize);
    QFETCH(bool, withValues);

    const QFont font = printFont(fontSize);
    // The style scales with the font size from the report's 6.2 pt base, so large print is 3×.
    const double factor = fontSize / 6.2;
    const RebarShapeLabelStyle style{1.3 * factor, 1.2 * factor};

    for (int position = 1; position <= 16; ++position) {
        const RebarShapeDefinition& definition = RebarShapeCatalog::shapes()[size_t(position - 1)];
        const RebarShapeValues values = withValues ? realisticValues(position) : RebarShapeValues();
        const RebarShapeArrangement arranged =
            RebarShapePainter::arrangeLabels(definition, values, box, font, style);
        const RebarShapeLayout& layout = arranged.layout;

        QStringList letters;
        for (const RebarShapeArrangedLabel& label : arranged.labels)
            letters << label.letter;
        QCOMPARE(letters, definition.letters());

        // The drawing stays big enough to read: at least a third of the room it would have alone.
        const double alone = RebarShapeLayout::fit(definition, box.width(), box.height()).scale;
        QVERIFY2(layout.scale >= alone / 3,
                 qPrintable(definition.id + QStringLiteral(" %1 of %2").arg(layout.scale).arg(alone)));

        QPainterPathStroker stroker;
        stroker.setWidth(style.strokeWidth);
        stroker.setCapStyle(Qt::RoundCap);
        const QPainterPath drawn = RebarShapePainter::outline(layout, definition);
        const QPainterPath stroke = stroker.createStroke(drawn);
        // A closed tie's inside: its first run of strokes, closed.
        const bool closedTie = position == 4 || position == 5;
        QPainterPath tieInside;
        if (closedTie) {
            tieInside.addPolygon(drawn.toSubpathPolygons().front());
            tieInside.closeSubpath();
        }

        for (qsizetype i = 0; i < arranged.labels.size(); ++i) {
            const RebarShapeArrangedLabel& label = arranged.labels[i];
            const QString where = definition.id + QLatin1Char(' ') + label.text;
            // The label text is exactly labelText of the letter and its value. A letter with no
            // value gets 0.0 from value().
            QCOMPARE(label.text, RebarShapePainter::labelText(label.letter, values.value(label.letter)));
            QVERIFY2(!label.box.isEmpty(), qPrintable(where));
            QVERIFY2(QRectF(QPointF(), box).contains(label.box), qPrintable(where));
            QVERIFY2(!stroke.intersects(label.box), qPrintable(where));
            for (qsizetype j = 0; j < i; ++j)
                QVERIFY2(!label.box.intersects(arranged.labels[j].box), qPrintable(where));

            // own is the distance from the label's centre to the nearest segment of its own
            // letter, other to the nearest segment of any other letter. The ternary picks which of
            // the two minima to update.
            const QPointF anchor = label.box.center();
            double own = 1e9, other = 1e9;
            for (const RebarShapeSegment& segment : definition.segments) {
                if (!segment.hasLabel())
                    continue;
                const double d =
                    distanceToSegment(anchor, layout.point(segment.start), layout.point(segment.end));
                (segment.label == label.letter ? own : other) =
                    std::min(segment.label == label.letter ? own : other, d);
            }
            QVERIFY2(
                own < other,
                qPrintable(where +
                           QStringLiteral(": %1 from its segment, %2 from another").arg(own).arg(other)));
            // label.segment must be the index of the first segment carrying the letter, or −1 if
            // none does.
            QCOMPARE(label.segment, [&] {
                for (int k = 0; k < int(definition.segments.size()); ++k)
                    if (definition.segments[size_t(k)].label == label.letter)
                        return k;
                return -1;
            }());
            // The sides of a tie are labelled outside it; only its overlap legs E lie inside.
            if (closedTie && label.letter != QLatin1String("E"))
                QVERIFY2(!tieInside.intersects(label.box), qPrintable(where));
        }
    }
}

void TestRebarShapes::printedLabelText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    // The value is appended only when it is positive and finite. Otherwise the letter stands
    // alone.
    QTest::newRow("whole") << 25.0 << "B=25";
    QTest::newRow("half") << 12.5 << "B=12.5";
    QTest::newRow("two decimals") << 12.25 << "B=12.25";
    QTest::newRow("zero") << 0.0 << "B";
    QTest::newRow("negative") << -4.0 << "B";
    QTest::newRow("not a number") << std::nan("") << "B";
}

void TestRebarShapes::printedLabelText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(RebarShapePainter::labelText(QStringLiteral("B"), value), text);
}

void TestRebarShapes::hooksTurnAsNamed_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QList<double>>("degrees");

    // The hook angles the catalog declares, in its hook order.
    QTest::newRow("135 stirrup") << "shape3" << QList<double>{135, 135};
    QTest::newRow("closed tie") << "shape4" << QList<double>{135};
    QTest::newRow("offset crank") << "shape7" << QList<double>{180};
    QTest::newRow("rolled U stirrup") << "shape8" << QList<double>{180, 180};
    QTest::newRow("90 and 180") << "shape9" << QList<double>{180, 90};
    QTest::newRow("rolled both ends") << "shape16" << QList<double>{180, 180};
}

// The drawn path turns through each hook by the angle the catalog names, and a stirrup's hooks
// turn into it.
void TestRebarShapes::hooksTurnAsNamed()
{
    QFETCH(QString, id);
    QFETCH(QList<double>, degrees);

    const RebarShapeDefinition& definition = RebarShapeCatalog::byId(id);
    QCOMPARE(definition.id, id);
    QList<double> named;
    for (const RebarShapeHook& hook : definition.hooks)
        named << hook.degrees;
    QCOMPARE(named, degrees);

    // The layout is fitted to the report cell's size, so the edge lengths are in cell units.
    const RebarShapeLayout layout = RebarShapeLayout::fit(definition, kCellWidth, kCellHeight);
    const QList<QPolygonF> runs = RebarShapePainter::outline(layout, definition).toSubpathPolygons();
    for (const RebarShapeHook& hook : definition.hooks) {
        const RebarShapeSegment& tail = definition.segments[size_t(hook.tail)];
        const RebarShapeSegment& leg = definition.segments[size_t(hook.leg)];
        // Walk the drawn run between the tail's middle and the leg's middle and add up its turns.
        const int first = std::min(hook.tail, hook.leg), second = std::max(hook.tail, hook.leg);
        const QPointF from = layout.point(definition.segments[size_t(first)].end);
        const QPointF to = layout.point(definition.segments[size_t(second)].start);
        double turned = 0;
        bool found = false;
        for (const QPolygonF& run : runs) {
            qsizetype begin = -1, end = -1;
            for (qsizetype k = 0; k < run.size(); ++k) {
                // Finds the run vertices within 0.05 of those two points, from before end.
                if (begin < 0 && QLineF(run[k], from).length() < 0.05)
                    begin = k;
                else if (begin >= 0 && end < 0 && QLineF(run[k], to).length() < 0.05)
                    end = k;
            }
            // An edge must come before begin and another after end, or the turn through the hook
            // cannot be measured.
            if (begin <= 0 || end < 0 || end + 1 >= run.size())
                continue;
            found = true;
            // The edges from the one entering the hook to the one leaving it; joins a hair long are
            // left out, as their direction means nothing.
            QList<QLineF> edges;
            // Takes the nearest real edge leading into begin.
            for (qsizetype k = begin; k > 0; --k) {
                if (QLineF(run[k - 1], run[k]).length() >= 0.05) {
                    edges << QLineF(run[k - 1], run[k]);
                    break;
                }
            }
            // Collects real edges up to and including the first one past end.
            for (qsizetype k = begin + 1; k < run.size(); ++k) {
                const QLineF edge(run[k - 1], run[k]);
                if (edge.length() < 0.05)
                    continue;
                edges << edge;
                if (k > end)
                    break;
            }
            for (qsizetype k = 1; k < edges.size(); ++k) {
                double turn = edges[k - 1].angleTo(edges[k]); // 0 to 360, counter-clockwise as Qt measures
                // Maps each turn into (−180, 180] so opposite turns cancel and the sum is the net
                // bend.
                if (turn > 180)
                    turn -= 360;
                turned += turn;
            }
        }
        const QString where = id + QStringLiteral(" hook of segment %1: %2°").arg(hook.tail).arg(turned);
        QVERIFY2(found, qPrintable(where));
        // The net bend must be within 4° of the named angle, in either direction.
        QVERIFY2(std::abs(std::abs(turned) - hook.degrees) <= 4, qPrintable(where));
        Q_UNUSED(tail);
        Q_UNUSED(leg);
    }

    if (id == QLatin1String("shape3")) {
        // Both tails end between the legs, below the hooks: bent into the stirrup, not out of it.
        const RebarShapeSegment& b = definition.segments[2];
        const RebarShapeSegment& d = definition.segments[6];
        for (const QPointF free : {definition.segments[0].start, definition.segments[8].end}) {
            QVERIFY(free.x() > b.start.x() && free.x() < d.start.x());
            // Screen y grows downwards, so a greater y means the free end lies below where B
            // starts.
            QVERIFY(free.y() > b.start.y());
        }
    }
}

// Creates a GUI application, needed here because the tests register fonts and paint text.
QTEST_MAIN(TestRebarShapes)
#include "tst_rebarshapes.moc"
