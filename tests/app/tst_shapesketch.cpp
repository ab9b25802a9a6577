// The editor's shape sketch: what its legend says, how tall it is, and that it redraws only when the
// drawing changes.

#include "app/theme/KelvaraFonts.h"
#include "app/widgets/RebarShapeSketch.h"

#include <QApplication>
#include <QTest>

using namespace kelvara;
using Dimensions = QList<QPair<QString, double>>;

// Checks the rebar shape sketch through its public calls: the legend lines that setShape produces
// for a shape type and its key/value pairs, the height heightForWidth reports with and without a
// legend, and how many paint events one setShape call causes. The legend rows carry the shape type
// and the pairs through QFETCH, which is why the enum gets a metatype. PaintCounter watches the
// shown sketch as an event filter. The redraw test clears its count after flushing pending events,
// so each count covers a single change.
Q_DECLARE_METATYPE(kelvara::RebarShapeType)

namespace {

// Counts the paint events reaching whatever it filters, so a test can tell whether a call caused a
// redraw.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on, so the sketch still paints while it is being
        // counted.
        return false;
    }
};

} // namespace

class TestShapeSketch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void legend_data();
    void legend();
    void height();
    void redrawsOnlyOnChange();
};

void TestShapeSketch::initTestCase()
{
    // The legend and height expectations are in text and pixels, so the bundled fonts must load
    // with no errors and become the application font before any sketch is built.
    QVERIFY(KelvaraFonts::load(QStringLiteral(KELVARA_SOURCE_DIR "/assets/fonts")).isEmpty());
    QApplication::setFont(KelvaraFonts::text(14));
}

void TestShapeSketch::legend_data()
{
    QTest::addColumn<RebarShapeType>("type");
    QTest::addColumn<Dimensions>("dimensions");
    QTest::addColumn<QStringList>("texts");

    // Values are divided by ten and letters are capitalised: 250 becomes 25 cm and 1205 becomes
    // 120.5 cm.
    QTest::newRow("values in cm") << RebarShapeType::lShapeOneEndBend << Dimensions{{"a", 250}, {"b", 1205}}
                                  << QStringList{"A = 25 cm", "B = 120.5 cm"};
    // Zero is treated like the absent b, so both show a dash; c = 400 gives 40 cm.
    QTest::newRow("missing and zero") << RebarShapeType::uShapeNoHook << Dimensions{{"a", 0}, {"c", 400}}
                                      << QStringList{"A = —", "B = —", "C = 40 cm"};
    // Each letter the shape uses is listed once, with dashes for those not given.
    QTest::newRow("overlap letter once") << RebarShapeType::closedSquareTieOverlap << Dimensions{{"e", 100}}
                                         << QStringList{"A = —", "B = —", "C = —", "D = —", "E = 10 cm"};
    // otherRebar gets no legend even when a value is given.
    QTest::newRow("other has none") << RebarShapeType::otherRebar << Dimensions{{"a", 3500}} << QStringList();
}

void TestShapeSketch::legend()
{
    QFETCH(RebarShapeType, type);
    QFETCH(Dimensions, dimensions);
    QFETCH(QStringList, texts);

    RebarShapeSketch sketch;
    sketch.setShape(type, dimensions);
    QCOMPARE(sketch.shapeType(), type);
    QCOMPARE(sketch.legendTexts(), texts);
}

void TestShapeSketch::height()
{
    RebarShapeSketch sketch;
    sketch.setShape(RebarShapeType::otherRebar, {});
    // With no legend lines the height is 150 at width 400.
    QCOMPARE(sketch.heightForWidth(400), 150);

    // The card, 8 below it the legend: one row when wide, more when narrow.
    sketch.setShape(RebarShapeType::symmetricHipBar, {{"a", 1000}, {"b", 1000}, {"c", 1000}, {"d", 1000}});
    // At width 1000 all four letters fit on one legend row, so the height lies between the 190
    // card plus the 8 gap and one 40 row more; at width 160 they wrap and the sketch grows taller.
    const int wide = sketch.heightForWidth(1000);
    QVERIFY2(wide > 190 + 8 && wide < 190 + 8 + 40, qPrintable(QString::number(wide)));
    QVERIFY(sketch.heightForWidth(160) > wide);
}

void TestShapeSketch::redrawsOnlyOnChange()
{
    RebarShapeSketch sketch;
    const Dimensions dimensions{{"a", 250}, {"b", 1200}, {"hook", 50}};
    sketch.setShape(RebarShapeType::lShapeOneEndBend, dimensions);
    sketch.resize(400, sketch.heightForWidth(400));
    sketch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sketch));

    PaintCounter counter;
    sketch.installEventFilter(&counter);
    // Processing events before zeroing drops paints left over from earlier steps, and processing
    // after delivers any update the change queued, so the count belongs to that change alone.
    const auto paintsAfter = [&](auto change) {
        QCoreApplication::processEvents();
        counter.paints = 0;
        change();
        QCoreApplication::processEvents();
        return counter.paints;
    };

    // The same values again, or a key the drawing does not use changing: no redraw.
    QCOMPARE(paintsAfter([&] { sketch.setShape(RebarShapeType::lShapeOneEndBend, dimensions); }), 0);
    // Only hook changes here, and no repaint follows, so this shape's drawing does not use hook.
    QCOMPARE(paintsAfter([&] {
                 sketch.setShape(RebarShapeType::lShapeOneEndBend, {{"a", 250}, {"b", 1200}, {"hook", 90}});
             }),
             0);
    // Changing a value the drawing uses repaints.
    QVERIFY(paintsAfter([&] {
                sketch.setShape(RebarShapeType::lShapeOneEndBend, {{"a", 260}, {"b", 1200}});
            }) > 0);
    QVERIFY(paintsAfter([&] {
                sketch.setShape(RebarShapeType::uShapeNoHook, {{"a", 260}, {"b", 1200}});
            }) > 0);
    // "Other" shares the straight bar's definition, but not its look.
    sketch.setShape(RebarShapeType::straightBar, {});
    // The same empty values under another type still repaint, and otherRebar holds no letter
    // values.
    QVERIFY(paintsAfter([&] { sketch.setShape(RebarShapeType::otherRebar, {}); }) > 0);
    QCOMPARE(sketch.letterValues(), RebarShapeValues());
}

QTEST_MAIN(TestShapeSketch)
#include "tst_shapesketch.moc"
