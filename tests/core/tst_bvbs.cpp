// The bending-machine export: records a machine reads, checked by a reader written from the
// format's rule rather than from the writer, and the rows it must refuse.

#include "core/export/BvbsWriter.h"
#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/ShapeData.h"

#include <QElapsedTimer>
#include <QLineF>
#include <QRegularExpression>
#include <QTest>
#include <cmath>

using namespace kelvara;
using T = RebarShapeType;

// Registers the shape enum with Qt's meta-type system so everyShape_data can carry it in a test
// column.
Q_DECLARE_METATYPE(kelvara::RebarShapeType)

namespace {

// Shape data as stored: the shape's id and its dimensions in millimetres, e.g. "a=300;b=1200".
QString shapeData(const QString& id, const QString& dimensionsMm)
{
    // Each "key=value" piece becomes "key":value with the value left unquoted, so "a=300;b=1200"
    // yields "a":300,"b":1200; empty pieces between semicolons are skipped.
    QStringList pairs;
    for (const QString& pair : dimensionsMm.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        pairs << QStringLiteral("\"%1\":%2")
                     .arg(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    // The version is always 1 and other_name always empty; the dimensions object stays empty when
    // dimensionsMm holds no pairs.
    return QStringLiteral("{\"version\":1,\"shape\":\"%1\",\"other_name\":\"\",\"dimensions\":{%2}}")
        .arg(id, pairs.join(QLatin1Char(',')));
}

// A report row of 8 pieces at 0.888 kg/m, with lengthM in metres; the totals follow from it, so
// the default 2.4 m gives 19.2 m and 19.2 × 0.888 ≈ 17.05 kg.
RebarReportRow bar(qint64 rowNumber, const QString& data, double lengthM = 2.4, double diameter = 12)
{
    RebarReportRow row;
    row.rowNumber = rowNumber;
    row.usage = QStringLiteral("تیر");
    row.diameter = diameter;
    row.quantity = 8;
    row.length = lengthM;
    row.unitWeight = 0.888;
    row.totalLength = row.length * row.quantity;
    row.totalWeight = row.totalLength * row.unitWeight;
    row.shapeData = data;
    return row;
}

// Wraps rows in a report whose project has id 12 and whose scope label is Block2; everyShape
// expects the name and the label back as the H and r fields.
RebarReportData report(QList<RebarReportRow> rows, const QString& name = QStringLiteral("Tower-B"))
{
    RebarReportData data;
    data.project.id = 12;
    data.project.name = name;
    data.scopeLabel = QStringLiteral("Block2");
    data.rows = std::move(rows);
    return data;
}

// A record as the format's rule reads it.
struct Checked {
    QString error; // empty when the record is sound
    // Header fields keyed by their letter (H, r, i, p, l, n, e, d, g, s), as captured from the
    // record.
    QMap<QChar, QByteArray> header;
    // Leg lengths and the bend after each leg, in the same order, so legs[i] pairs with angles[i].
    QList<qint64> legs;
    QList<int> angles;
};

// Takes one record without its CR LF and returns at the first failure of character set, syntax or
// checksum; after those pass, the angle and leg checks do not return, so a later problem
// overwrites an earlier one and only the last is reported.
Checked check(const QByteArray& line)
{
    Checked c;
    for (const char ch : line) {
        // Any byte outside 0x20..0x7e fails before the regex runs, so a name with Persian letters
        // passes only if the writer has already removed them.
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) {
            c.error = QStringLiteral("not printable ASCII");
            return c;
        }
    }
    // The header fields must come in this fixed order: e needs exactly three decimals, p, l, n and
    // s must be whole numbers, v is empty, and the G block needs at least one l/w pair before the
    // C checksum and the closing @.
    static const QRegularExpression shape(QStringLiteral(
        "^BF2D@Hj([^@]+)@r([^@]+)@i([^@]+)@p(\\d+)@l(\\d+)@n(\\d+)@e(\\d+\\.\\d{3})@d(\\d+(?:\\.\\d+)?)"
        "@g([^@]+)@s(\\d+)@v@G((?:l\\d+@w-?\\d+@)+)C(\\d+)@$"));
    const QRegularExpressionMatch m = shape.match(QString::fromLatin1(line));
    if (!m.hasMatch()) {
        c.error = QStringLiteral("record syntax");
        return c;
    }
    // Capture groups 1 to 10 are the header fields in pattern order; group 11 is the whole leg
    // block and group 12 the checksum digits.
    const QString keys = QStringLiteral("Hriplnedgs");
    for (int i = 0; i < keys.size(); ++i)
        c.header.insert(keys[i], m.captured(i + 1).toLatin1());
    int sum = 0;
    // The sum covers every byte up to and including "@C", so the checksum key's own two characters
    // count; lastIndexOf lands on the one the regex has placed just before the checksum digits.
    for (const char ch : line.left(line.lastIndexOf("@C") + 2))
        sum += ch;
    // The expected value is 96 minus the sum modulo 32, so it always lies between 65 and 96;
    // guidelineRecords pins two concrete values, 72 and 71.
    if (m.captured(12).toInt() != 96 - sum % 32) {
        c.error = QStringLiteral("checksum");
        return c;
    }
    static const QRegularExpression pair(QStringLiteral("l(\\d+)@w(-?\\d+)@"));
    for (auto it = pair.globalMatch(m.captured(11)); it.hasNext();) {
        const QRegularExpressionMatch leg = it.next();
        c.legs << leg.captured(1).toLongLong();
        c.angles << leg.captured(2).toInt();
    }
    // The regex guarantees at least one pair, so last() never meets an empty list; the final leg
    // must carry no bend.
    if (c.angles.last() != 0)
        c.error = QStringLiteral("last angle not 0");
    // Every bend but the last must be nonzero and within 180 degrees either way; the sign is kept,
    // so -90 passes.
    for (int i = 0; i + 1 < c.angles.size(); ++i) {
        if (c.angles[i] == 0 || std::abs(c.angles[i]) > 180)
            c.error = QStringLiteral("bend %1 is %2").arg(i).arg(c.angles[i]);
    }
    // Legs are parsed from digits only, so this fails only on a zero length.
    for (const qint64 leg : c.legs) {
        if (leg <= 0)
            c.error = QStringLiteral("empty leg");
    }
    return c;
}

// Splits an export into records, each of which must end in CR LF; a bare LF makes qFatal abort the
// whole test run. An empty export yields an empty list, because the single empty piece from split
// is dropped.
QList<QByteArray> lines(const QByteArray& bytes)
{
    QList<QByteArray> result = bytes.split('\n');
    if (!result.isEmpty() && result.last().isEmpty())
        result.removeLast();
    for (QByteArray& line : result) {
        if (!line.endsWith('\r'))
            qFatal("record without CR LF");
        line.chop(1);
    }
    return result;
}

// The turns of a drawing between its straight segments, counter-clockwise as seen positive: the
// arcs' sweep where arcs join them, else the change of direction.
QList<int> drawnTurns(const RebarShapeDefinition& shape)
{
    QList<int> turns;
    // Direction of the last straight segment seen; empty until the first one, so the first
    // straight adds no turn.
    std::optional<double> previous;
    double sweep = 0;
    for (const RebarShapeSegment& s : shape.segments) {
        // Arc sweeps accumulate, so several arcs between two straights count as one turn.
        if (s.isArc) {
            sweep += s.sweepAngle;
            continue;
        }
        const double direction = std::atan2(s.end.y() - s.start.y(), s.end.x() - s.start.x());
        if (previous) {
            // With no arc between them, remainder wraps the change of direction into -π..π: going
            // from direction 0 to π/2 gives π/2, which negated and rounded becomes -90.
            double turn = sweep != 0 ? sweep : std::remainder(direction - *previous, 2 * M_PI);
            turns << int(std::lround(-turn * 180 / M_PI));
        }
        previous = direction;
        // Resetting here also means arcs before the first straight are discarded.
        sweep = 0;
    }
    return turns;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data supplies the rows for the slot
// of the same name.
class BvbsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void guidelineRecords();
    void everyShape_data();
    void everyShape();
    void leftOutRowsAreNamed();
    void persianNames_data();
    void persianNames();
    void gradeAndMandrelPerDiameter();
};

// Two records built from fixed field values are compared byte for byte, checksum included; the
// second changes length, weight and legs, which moves the checksum from 72 to 71 and shows the
// weight printed with three decimals as 0.710.
void BvbsTest::guidelineRecords()
{
    // The fields are given in the record's order, H, r, i, p, l, n, e, d, g and s, followed by the
    // legs as length and angle pairs.
    BvbsRecord r{"TestPDF", "417", "a", "1", 1000, 10, 0.888, 12, "B500A", 48, {{400, 90}, {600, 0}}};
    QCOMPARE(BvbsWriter::record(r),
             QByteArray("BF2D@HjTestPDF@r417@ia@p1@l1000@n10@e0.888@d12@gB500A@s48@v@Gl400@w90@"
                        "l600@w0@C72@"));
    r.lengthMm = 800;
    r.kgPerPiece = 0.710;
    r.legs = {{100, 180}, {600, 180}, {100, 0}};
    QCOMPARE(BvbsWriter::record(r),
             QByteArray("BF2D@HjTestPDF@r417@ia@p1@l800@n10@e0.710@d12@gB500A@s48@v@Gl100@w180@"
                        "l600@w180@l100@w0@C71@"));
}

// written says whether the writer must emit a record for the shape or list the row as left out;
// the dimensions are in millimetres.
void BvbsTest::everyShape_data()
{
    QTest::addColumn<RebarShapeType>("shape");
    QTest::addColumn<QString>("dimensions");
    QTest::addColumn<bool>("written");

    const auto add = [](T shape, const char* dimensions, bool written) {
        // Each row is named by the shape's storage id.
        QTest::newRow(qPrintable(rebarShapeStorageId(shape)))
            << shape << QString::fromLatin1(dimensions) << written;
    };
    add(T::straightBar, "a=2400", true);
    add(T::lShapeOneEndBend, "a=300;b=2100", true);
    add(T::closedStirrup135Hook, "a=100;b=400;c=250;d=400;e=100", true);
    add(T::closedSquareTieOverlap, "a=400;b=250;c=400;d=250;e=100", true);
    add(T::diamondTieOverlap, "a=300;b=300;c=300;d=300;e=100", true);
    add(T::uShapeNoHook, "a=350;b=1500;c=350", true);
    add(T::offsetCrankBarWithEndHook, "a=200;b=1200;c=600;d=120", true);
    add(T::stirrupRolledHookBothEnds, "a=80;b=400;c=300;d=400;e=80", true);
    add(T::bar90And180HookEnds, "a=120;b=1800;c=250", true);
    add(T::zCrankStepBar, "a=300;b=200;c=700;d=300", false);
    add(T::symmetricHipBar, "a=150;b=300;c=600;d=600;e=300;f=150", false);
    add(T::steppedTrapezoidRoundedCorners, "a=400;b=250;c=900;d=250;e=400", true);
    add(T::simpleThreeSegmentCrank, "a=900;b=400;c=900", false);
    add(T::symmetricTrapezoidDiagLegs, "a=600;b=300;c=300;d=300;e=300;f=600", false);
    add(T::ramkaSteppedDiagonalEnds, "a=150;b=300;c=600;d=300;e=150", false);
    add(T::rolledHookBothEndsBar, "a=100;b=2000;c=100", true);
    add(T::otherRebar, "a=500", false);
}

void BvbsTest::everyShape()
{
    QFETCH(RebarShapeType, shape);
    QFETCH(QString, dimensions);
    QFETCH(bool, written);

    // The cut length differs from the sum of the legs (bends shorten a bar): l must be the stored one.
    const BvbsExport out =
        BvbsWriter::write(report({bar(7, shapeData(rebarShapeStorageId(shape), dimensions), 2.437)}));
    // A refused shape produces no bytes and exactly one left-out message, which must start with
    // the expected prefix for row 7.
    if (!written) {
        QVERIFY(out.bytes.isEmpty());
        QCOMPARE(out.leftOut.size(), 1);
        QVERIFY2(out.leftOut.first().startsWith(QStringLiteral("ردیف ۷:")), qPrintable(out.leftOut.first()));
        return;
    }
    QVERIFY(out.leftOut.isEmpty());
    const QList<QByteArray> records = lines(out.bytes);
    QCOMPARE(records.size(), 1);
    const Checked c = check(records.first());
    QVERIFY2(c.error.isEmpty(),
             qPrintable(c.error + QLatin1Char(' ') + QString::fromLatin1(records.first())));
    QCOMPARE(c.header.value('H'), QByteArray("Tower-B"));
    QCOMPARE(c.header.value('r'), QByteArray("Block2"));
    QCOMPARE(c.header.value('p'), QByteArray("7"));
    // l is the stored 2.437 m as 2437 mm, not the leg sum; n is the quantity 8, and e is 2.437 m ×
    // 0.888 kg/m = 2.164056, printed as 2.164.
    QCOMPARE(c.header.value('l'), QByteArray("2437"));
    QCOMPARE(c.header.value('n'), QByteArray("8"));
    QCOMPARE(c.header.value('e'), QByteArray("2.164"));

    // Every lettered segment of the drawing is a leg, the overlap legs of the closed ties twice.
    const RebarShapeDefinition& definition = RebarShapeCatalog::forType(shape);
    // The stored data is read back through ShapeData, so the letter values are the ones parsed
    // from the same JSON the writer received.
    const ShapeData::Stored stored = ShapeData::read(shapeData(rebarShapeStorageId(shape), dimensions));
    qint64 legSum = 0;
    for (const qint64 leg : c.legs)
        legSum += leg;
    // The test dimensions are all whole millimetres, so the integer leg sum can match the
    // definition's total exactly.
    QCOMPARE(double(legSum), definition.totalLength(stored.letterValuesMm()));
    // There must be exactly one leg per labelled segment of the definition.
    QCOMPARE(c.legs.size(),
             qsizetype(std::count_if(definition.segments.begin(), definition.segments.end(),
                                     [](const RebarShapeSegment& s) { return s.hasLabel(); })));

    // The bends are the drawing's, sign included; the closed ties' drawings close the loop out of
    // bar order, so there the hooks' angles are checked instead.
    const QList<int> bends = c.angles.first(c.angles.size() - 1);
    // For these two shapes the bends are the fixed list 135, 90, 90, 90, 135 across the six legs.
    if (shape == T::closedSquareTieOverlap || shape == T::diamondTieOverlap) {
        QCOMPARE(bends, (QList<int>{135, 90, 90, 90, 135}));
    } else {
        // Otherwise the bends must equal the drawing's turns, sign and order included.
        QCOMPARE(bends, drawnTurns(definition));
    }
    // Each hook's angle must appear among the bends with either sign.
    for (const RebarShapeHook& hook : definition.hooks)
        QVERIFY(bends.contains(int(hook.degrees)) || bends.contains(-int(hook.degrees)));
}

// Nine rows give three records (rows 1, 6 and 9) and six left-out messages; the writer carries on
// past refused rows and keeps their messages in row order.
void BvbsTest::leftOutRowsAreNamed()
{
    // Row 2 uses the other id, row 3 an unknown id, row 4 shape6 with only a and b, row 5
    // malformed JSON, row 7 shape13 and row 8 a zero length.
    const QList<RebarReportRow> rows = {
        bar(1, shapeData(QStringLiteral("shape2"), QStringLiteral("a=300;b=2100"))),
        bar(2, shapeData(QStringLiteral("other"), QStringLiteral("a=500"))),
        bar(3, shapeData(QStringLiteral("shape99"), QStringLiteral("a=500"))),
        bar(4, shapeData(QStringLiteral("shape6"), QStringLiteral("a=350;b=1500"))),
        bar(5, QStringLiteral("{broken")),
        bar(6, QString()), // a plain bar saved before shapes were kept: its cut length is its leg
        bar(7, shapeData(QStringLiteral("shape13"), QStringLiteral("a=900;b=400;c=900"))),
        bar(8, shapeData(QStringLiteral("shape1"), QStringLiteral("a=2400")), 0),
        bar(9, shapeData(QStringLiteral("hook_l"), QStringLiteral("a=300;b=2100"))),
    };
    const BvbsExport out = BvbsWriter::write(report(rows));
    const QList<QByteArray> records = lines(out.bytes);
    QCOMPARE(records.size(), 3);
    for (const QByteArray& record : records)
        QVERIFY2(check(record).error.isEmpty(), record.constData());
    QCOMPARE(check(records[0]).header.value('p'), QByteArray("1"));
    QCOMPARE(check(records[1]).header.value('p'), QByteArray("6"));
    // Row 6 has no shape data at all, yet it is written with a single straight leg of its 2.4 m
    // length.
    QCOMPARE(check(records[1]).legs, (QList<qint64>{2400}));
    QCOMPARE(check(records[2]).header.value('p'), QByteArray("9"));
    // Row 9's hook_l id is accepted, and its i field comes out as 9.
    QCOMPARE(check(records[2]).header.value('i'), QByteArray("9"));

    QCOMPARE(out.leftOut.size(), 6);
    const QStringList expected = {
        QStringLiteral("ردیف ۲: میلگرد «سایر»"), QStringLiteral("ردیف ۳: شکل «shape99»"),
        QStringLiteral("ردیف ۴: اندازهٔ C"),      QStringLiteral("ردیف ۵: داده‌های شکل"),
        QStringLiteral("ردیف ۷: زاویهٔ"),         QStringLiteral("ردیف ۸: طول")};
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(out.leftOut[i].startsWith(expected[i]), qPrintable(out.leftOut[i]));
}

// The H field is derived from the name: Latin letters, digits, "-" and "." survive, Persian digits
// become ASCII ones, and spaces, @ and other characters are dropped; a name with nothing left
// falls back to P followed by the project id 12.
void BvbsTest::persianNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("field");

    QTest::newRow("persian only") << QStringLiteral("برج مسکونی") << QString() << QByteArray("P12");
    QTest::newRow("mixed") << QStringLiteral("برج Tower-A") << QString() << QByteArray("Tower-A");
    QTest::newRow("persian digits") << QStringLiteral("بلوک ۱۲") << QString() << QByteArray("12");
    QTest::newRow("zwnj and at") << QStringLiteral("خانه‌ها@B.2") << QString() << QByteArray("B.2");
    QTest::newRow("option wins") << QStringLiteral("برج") << QStringLiteral("Site 4@x")
                                 << QByteArray("Site4x");
}

void BvbsTest::persianNames()
{
    QFETCH(QString, name);
    QFETCH(QString, option);
    QFETCH(QByteArray, field);

    RebarReportData data =
        report({bar(1, shapeData(QStringLiteral("shape1"), QStringLiteral("a=2400")))}, name);
    // This scope label has no ASCII characters at all, so r falls back to P12 as well.
    data.scopeLabel = QStringLiteral("کل پروژه");
    BvbsOptions options;
    // A non-empty project option replaces the name as the source of H but is cleaned the same way,
    // so "Site 4@x" becomes Site4x.
    options.project = option;
    const QList<QByteArray> records = lines(BvbsWriter::write(data, options).bytes);
    QCOMPARE(records.size(), 1);
    const Checked c = check(records.first());
    QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
    QCOMPARE(c.header.value('H'), field);
    QCOMPARE(c.header.value('r'), QByteArray("P12"));
}

// Without options every diameter gets grade B500B, and the mandrels for 8, 16, 20 and 25 mm are
// 32, 64, 140 and 175.
void BvbsTest::gradeAndMandrelPerDiameter()
{
    const QString straight = shapeData(QStringLiteral("shape1"), QStringLiteral("a=2400"));
    const RebarReportData data = report({bar(1, straight, 2.4, 8), bar(2, straight, 2.4, 16),
                                         bar(3, straight, 2.4, 20), bar(4, straight, 2.4, 25)});
    QList<QByteArray> records = lines(BvbsWriter::write(data).bytes);
    QCOMPARE(records.size(), 4);
    const QList<QByteArray> mandrels = {"32", "64", "140", "175"};
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(check(records[i]).header.value('s'), mandrels[i]);
        QCOMPARE(check(records[i]).header.value('g'), QByteArray("B500B"));
    }

    BvbsOptions options;
    // A per-diameter grade beats the general grade, which in turn replaces B500B for every other
    // diameter.
    options.steelGrade = QStringLiteral("A3");
    options.steelGradeByDiameter.insert(8, QStringLiteral("A2"));
    // The mandrel override covers 25 mm only, so 20 mm keeps its default of 140.
    options.mandrelByDiameter.insert(25, 200);
    records = lines(BvbsWriter::write(data, options).bytes);
    QCOMPARE(check(records[0]).header.value('g'), QByteArray("A2"));
    QCOMPARE(check(records[1]).header.value('g'), QByteArray("A3"));
    QCOMPARE(check(records[3]).header.value('s'), QByteArray("200"));
    QCOMPARE(check(records[2]).header.value('s'), QByteArray("140"));
}

QTEST_GUILESS_MAIN(BvbsTest)
#include "tst_bvbs.moc"
