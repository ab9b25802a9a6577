// The yard's settings: their defaults, a round trip through the preference file, the form's typed
// text with every refusal and its message, values a hand-edited file spoils, and what the bending
// machine's file is told.

#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/util/Errors.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

// Registered so these types can be QTest data columns.
Q_DECLARE_METATYPE(ProductionField)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The text the form shows for default settings, which each test then edits.
ProductionSettingsText defaultText()
{
    return ProductionSettingsText::of(ProductionSettings());
}

// Empty when the text is not a number; used to put typed values straight into a record.
std::optional<double> asNumber(const QString& text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

class ProductionSettingsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaults()
    {
        MemoryPreferenceStore empty;
        const ProductionSettings settings = ProductionSettings::load(empty);
        // An empty store gives exactly the default-constructed settings.
        QCOMPARE(settings, ProductionSettings());
        QCOMPARE(settings.steelGrade, QStringLiteral("B500B"));
        QCOMPARE(settings.stockLengthsM, QList<double>{12});
        QCOMPARE(settings.kerfMm, 0.0);
        QCOMPARE(settings.offcutThresholdM, 0.5);
        QVERIFY(settings.mandrelByDiameter.isEmpty());
        QCOMPARE(settings.problem(), std::nullopt);
        // The rule of the bending machine's file: 4d up to 16 mm, 7d above.
        QCOMPARE(settings.mandrelFor(8), 32.0);
        QCOMPARE(settings.mandrelFor(16), 64.0);
        QCOMPARE(settings.mandrelFor(18), 126.0);
        QCOMPARE(settings.mandrelFor(32), 224.0);

        const ProductionSettingsText text = defaultText();
        QCOMPARE(text.steelGrade, QStringLiteral("B500B"));
        // The form shows a mandrel for every diameter, filled from the rule: 12 gives 4 × 12 = 48
        // and 20 gives 7 × 20 = 140.
        QCOMPARE(text.mandrels.value(12), QStringLiteral("48"));
        QCOMPARE(text.mandrels.value(20), QStringLiteral("140"));
        QCOMPARE(text.mandrels.size(), ProductionSettings::diameters().size());
        QCOMPARE(text.stockLengths, QStringLiteral("12"));
        // Numbers are written in their shortest form: "0", not "0.0".
        QCOMPARE(text.kerf, QStringLiteral("0"));
        QCOMPARE(text.offcutThreshold, QStringLiteral("0.5"));
    }

    // Saved through the INI file and read back by a fresh store on the same file.
    void roundTripThroughThePreferenceFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        ProductionSettings settings;
        settings.steelGrade = QStringLiteral("S500");
        // 187.5 checks that a fraction survives the file.
        settings.mandrelByDiameter = {{12, 60}, {25, 187.5}};
        settings.stockLengthsM = {6, 12};
        settings.kerfMm = 3;
        settings.offcutThresholdM = 1.25;
        {
            QSettingsPreferenceStore store(file);
            settings.save(store);
        }
        QSettingsPreferenceStore reread(file);
        const ProductionSettings loaded = ProductionSettings::load(reread);
        QCOMPARE(loaded, settings);
        QCOMPARE(loaded.mandrelFor(12), 60.0);
        // 14 is at most 16, so the rule gives 4 × 14 = 56.
        QCOMPARE(loaded.mandrelFor(14), 56.0); // not set: the rule

        // Back to no mandrel of the user's own: none stays behind.
        settings.mandrelByDiameter.clear();
        // Saving an empty map must remove the earlier entries; reloading through a fresh store
        // shows none left.
        settings.save(reread);
        QCOMPARE(ProductionSettings::load(QSettingsPreferenceStore(file)).mandrelByDiameter,
                 (QMap<int, double>{}));
    }

    void bvbsOptionsCarryTheSettings()
    {
        ProductionSettings settings;
        settings.steelGrade = QStringLiteral("B500A");
        settings.mandrelByDiameter = {{12, 60}};
        const BvbsOptions options = settings.bvbsOptions();
        // The grade applies to every diameter. Unset diameters follow the rule: 10 gives 40 (4d)
        // and 20 gives 140 (7d).
        QCOMPARE(options.gradeFor(12), QStringLiteral("B500A"));
        QCOMPARE(options.mandrelFor(12), 60.0);
        QCOMPARE(options.mandrelFor(10), 40.0);
        QCOMPARE(options.mandrelFor(20), 140.0);
    }

    // The cutting plan gets the stock lengths in centimetres and a kerf it can plan with: a part of a
    // millimetre counts as a whole one, so a planned bar never holds more than the saw leaves.
    void cuttingOptionsCarryTheSettings_data()
    {
        QTest::addColumn<QList<double>>("stock");
        QTest::addColumn<double>("kerf");
        QTest::addColumn<double>("threshold");
        QTest::addColumn<std::vector<int>>("stockCm");
        QTest::addColumn<int>("kerfMm");
        QTest::addColumn<int>("thresholdCm");
        // Metres become centimetres: 11.75 m gives 1175 and 0.8 m gives 80. The kerf rounds up
        // (3.5 to 4, 2.3 to 3), but the last row shows that floating-point noise just above 2
        // still gives 2.
        QTest::newRow("defaults") << QList<double>{12} << 0.0 << 0.5 << std::vector<int>{1200} << 0 << 50;
        QTest::newRow("two lengths, whole kerf")
            << QList<double>{6, 11.75} << 3.0 << 0.8 << std::vector<int>{600, 1175} << 3 << 80;
        QTest::newRow("part of a millimetre")
            << QList<double>{12} << 3.5 << 1.25 << std::vector<int>{1200} << 4 << 125;
        QTest::newRow("a third of a millimetre, up all the same")
            << QList<double>{12} << 2.3 << 0.5 << std::vector<int>{1200} << 3 << 50;
        QTest::newRow("a hair over a whole millimetre")
            << QList<double>{12} << 2.0000000001 << 0.0 << std::vector<int>{1200} << 2 << 0;
    }

    void cuttingOptionsCarryTheSettings()
    {
        QFETCH(QList<double>, stock);
        QFETCH(double, kerf);
        QFETCH(double, threshold);
        ProductionSettings settings;
        settings.stockLengthsM = stock;
        settings.kerfMm = kerf;
        settings.offcutThresholdM = threshold;
        const CuttingOptions options = settings.cuttingOptions();
        QTEST(options.stockLengthsCm, "stockCm");
        QTEST(options.kerfMm, "kerfMm");
        QTEST(options.reusableOffcutCm, "thresholdCm");
        // The derived options must also pass the cutting plan's own check.
        QVERIFY(cuttingOptionsProblem(options).isEmpty());
    }

    // What the form holds, read: Persian digits, a Persian comma between lengths, repeated lengths,
    // mandrels typed equal to the rule (not kept as the user's own) and an empty one (the rule).
    void typedTextIsRead()
    {
        ProductionSettingsText text = defaultText();
        // Surrounding spaces are trimmed from the grade.
        text.steelGrade = QStringLiteral("  B500C ");
        // 60 in Persian digits is kept as the user's own. 56 for 14 equals the rule and is
        // dropped, and an empty 16 falls back to the rule, so the map holds only 12.
        text.mandrels[12] = QStringLiteral("۶۰");
        text.mandrels[14] = QStringLiteral("56");
        text.mandrels[16] = QString();
        // The Persian comma and spaces both separate lengths; the repeated 12 is kept once and the
        // list comes out sorted as 6, 12.
        text.stockLengths = QStringLiteral("۱۲، ۶ 12");
        // The Persian decimal separator is read, giving 3.5.
        text.kerf = QStringLiteral("۳٫۵");
        text.offcutThreshold = QStringLiteral("0.8");
        ProductionProblem problem;
        const std::optional<ProductionSettings> settings = text.read(&problem);
        QVERIFY2(settings, qPrintable(problem.message));
        QCOMPARE(settings->steelGrade, QStringLiteral("B500C"));
        QCOMPARE(settings->mandrelByDiameter, (QMap<int, double>{{12, 60}}));
        QCOMPARE(settings->stockLengthsM, (QList<double>{6, 12}));
        QCOMPARE(settings->kerfMm, 3.5);
        QCOMPARE(settings->offcutThresholdM, 0.8);
        QCOMPARE(ProductionSettingsText::of(*settings).stockLengths, QStringLiteral("6، 12"));
    }

    void refusals_data()
    {
        // Each row names the field to spoil, the typed text, and the field, diameter (0 when none)
        // and exact message the problem must carry.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<ProductionField>("expectedField");
        QTest::addColumn<int>("diameter");
        QTest::addColumn<QString>("message");

        // Every grade row with a character outside the accepted set shares this one message.
        const QString gradeChars = QStringLiteral("رده فولاد فقط می‌تواند حروف و رقم‌های انگلیسی داشته "
                                                  "باشد، مثلاً B500B؛ دستگاه خم جز این را "
                                                  "نمی‌خواند.");
        QTest::newRow("grade empty") << "grade"
                                     << " " << ProductionField::steelGrade << 0
                                     << QStringLiteral("رده فولاد را وارد کنید، مثلاً B500B.");
        QTest::newRow("grade Persian")
            << "grade" << QStringLiteral("آ۵۰۰") << ProductionField::steelGrade << 0 << gradeChars;
        QTest::newRow("grade with the field separator")
            << "grade"
            << "B500@B" << ProductionField::steelGrade << 0 << gradeChars;
        QTest::newRow("grade with a space") << "grade"
                                            << "B 500" << ProductionField::steelGrade << 0 << gradeChars;
        // 21 characters, one more than the limit the message gives.
        QTest::newRow("grade too long")
            << "grade" << QString(21, QLatin1Char('B')) << ProductionField::steelGrade << 0
            << QStringLiteral("رده فولاد حداکثر ۲۰ نویسه است.");
        // Zero, a negative value and 1000.5 share one message, so the accepted range is above zero
        // and up to 1000.
        const QString mandrelRange = QStringLiteral("قطر غلتک خم میلگرد ۱۲ میلی‌متری باید بیشتر از صفر و "
                                                    "حداکثر ۱۰۰۰ میلی‌متر باشد.");
        QTest::newRow("mandrel zero") << "mandrel12"
                                      << "0" << ProductionField::mandrel << 12 << mandrelRange;
        QTest::newRow("mandrel negative") << "mandrel12"
                                          << "-48" << ProductionField::mandrel << 12 << mandrelRange;
        QTest::newRow("mandrel above 1000") << "mandrel12"
                                            << "1000.5" << ProductionField::mandrel << 12 << mandrelRange;
        QTest::newRow("mandrel not a number")
            << "mandrel12"
            << "x" << ProductionField::mandrel << 12
            << QStringLiteral(
                   "قطر غلتک خم میلگرد ۱۲ میلی‌متری «x» عدد نیست.");
        // Only separators, so there is no length at all.
        QTest::newRow("no stock length")
            << "stock"
            << " ، " << ProductionField::stockLengths << 0
            << QStringLiteral("دست‌کم یک طول شاخه را وارد کنید، مثلاً ۱۲.");
        QTest::newRow("stock below 1 m")
            << "stock"
            << "0.5" << ProductionField::stockLengths << 0
            << QStringLiteral("طول شاخه باید بین ۱ تا ۲۴ متر باشد؛ ۰.۵ متر پذیرفته نیست.");
        // One bad length among good ones refuses the whole list, and the message names the bad
        // value.
        QTest::newRow("one stock above 24 m")
            << "stock"
            << "12، 30" << ProductionField::stockLengths << 0
            << QStringLiteral("طول شاخه باید بین ۱ تا ۲۴ متر باشد؛ ۳۰ متر پذیرفته نیست.");
        QTest::newRow("stock not a number")
            << "stock"
            << "12 m" << ProductionField::stockLengths << 0 << QStringLiteral("طول شاخه «m» عدد نیست.");
        QTest::newRow("too many stock lengths")
            << "stock"
            << "1 2 3 4 5 6 7 8 9 10 11" << ProductionField::stockLengths << 0
            << QStringLiteral("حداکثر ۱۰ طول شاخه را می‌توان وارد کرد.");
        const QString kerfRange = QStringLiteral(
            "پهنای برش اره باید بین ۰ تا ۲۰ میلی‌متر باشد.");
        QTest::newRow("kerf negative") << "kerf"
                                       << "-1" << ProductionField::kerf << 0 << kerfRange;
        QTest::newRow("kerf above 20 mm") << "kerf"
                                          << "21" << ProductionField::kerf << 0 << kerfRange;
        // An empty kerf is refused, unlike an empty mandrel, which means the rule.
        QTest::newRow("kerf empty") << "kerf"
                                    << "" << ProductionField::kerf << 0
                                    << QStringLiteral("پهنای برش اره را وارد کنید.");
        const QString thresholdRange =
            QStringLiteral("حداقل طول پرت قابل استفاده باید بین ۰ تا ۱۲ متر (طول بلندترین شاخه) باشد.");
        QTest::newRow("threshold negative")
            << "threshold"
            << "-0.1" << ProductionField::offcutThreshold << 0 << thresholdRange;
        // The threshold is checked against the longest stock length, 12 m in the default text, so
        // 12.5 is refused.
        QTest::newRow("threshold above the stock")
            << "threshold"
            << "12.5" << ProductionField::offcutThreshold << 0 << thresholdRange;
        QTest::newRow("threshold not a number")
            << "threshold"
            << "نیم" << ProductionField::offcutThreshold << 0
            << QStringLiteral("حداقل طول پرت قابل استفاده «نیم» عدد نیست.");
    }

    // Each refusal from the form names its field; the record itself refuses the same values, and
    // saving refused settings stores nothing.
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(ProductionField, expectedField);
        QFETCH(int, diameter);
        QFETCH(QString, message);

        ProductionSettingsText text = defaultText();
        if (field == QLatin1String("grade"))
            text.steelGrade = typed;
        else if (field == QLatin1String("mandrel12"))
            text.mandrels[12] = typed;
        else if (field == QLatin1String("stock"))
            text.stockLengths = typed;
        else if (field == QLatin1String("kerf"))
            text.kerf = typed;
        else
            text.offcutThreshold = typed;
        ProductionProblem problem;
        // A refused read returns nothing and fills in the problem passed to it.
        QCOMPARE(text.read(&problem), std::nullopt);
        QCOMPARE(problem.message, message);
        QCOMPARE(problem.field, expectedField);
        QCOMPARE(problem.diameter, diameter);

        // Rows for unreadable or missing text end here.
        if (message.contains(QStringLiteral("عدد نیست")) || message.contains(QStringLiteral("وارد کنید")))
            return; // only text can be unreadable
        ProductionSettings settings;
        const std::optional<double> number = asNumber(typed);
        // Stock rows end through the final else; the other rows put the same number straight into
        // a record. `number` holds a value because rows whose text is not a number have already
        // returned.
        if (field == QLatin1String("grade"))
            settings.steelGrade = typed;
        else if (field == QLatin1String("mandrel12"))
            settings.mandrelByDiameter.insert(12, *number);
        else if (field == QLatin1String("kerf"))
            settings.kerfMm = *number;
        else if (field == QLatin1String("threshold"))
            settings.offcutThresholdM = *number;
        else
            return;
        // A record with no problem gives an empty message here, which fails the comparison.
        QCOMPARE(settings.problem().value_or(ProductionProblem()).message, message);
        MemoryPreferenceStore store;
        // Saving must throw with the same message before anything is written, so the store stays
        // empty.
        try {
            settings.save(store);
            QFAIL("unsound settings were saved");
        } catch (const InvalidArgumentError& error) {
            QCOMPARE(error.message(), message);
        }
        QVERIFY(store.values().isEmpty());
    }

    // A hand-edited or damaged file: each unsound value falls back to its default, the sound ones stay.
    void unsoundStoredValuesFallBack_data()
    {
        // Each row spoils one key with this raw stored text after a sound save.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");

        QTest::newRow("grade with Persian letters")
            << ProductionSettings::kSteelGradeKey << QStringLiteral("ب۵۰۰");
        QTest::newRow("grade empty") << ProductionSettings::kSteelGradeKey << QString();
        QTest::newRow("mandrel zero") << ProductionSettings::kMandrelsKey << QStringLiteral("12:0");
        // A garbled mandrel list is dropped whole: the readable-looking pieces are not kept
        // either.
        QTest::newRow("mandrel garbled")
            << ProductionSettings::kMandrelsKey << QStringLiteral("12=60;x:y;14");
        QTest::newRow("stock too long") << ProductionSettings::kStockLengthsKey << QStringLiteral("12;40");
        QTest::newRow("stock garbled") << ProductionSettings::kStockLengthsKey << QStringLiteral("12;abc");
        // An empty stored value for the lengths must also fall back.
        QTest::newRow("stock as a list") << ProductionSettings::kStockLengthsKey << QString();
        QTest::newRow("kerf too wide") << ProductionSettings::kKerfKey << QStringLiteral("25");
        QTest::newRow("threshold beyond the stock")
            << ProductionSettings::kOffcutThresholdKey << QStringLiteral("13");
        QTest::newRow("threshold not a number")
            << ProductionSettings::kOffcutThresholdKey << QStringLiteral("half");
    }
    void unsoundStoredValuesFallBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        ProductionSettings settings;
        settings.steelGrade = QStringLiteral("B420C");
        settings.mandrelByDiameter = {{20, 160}};
        settings.stockLengthsM = {12};
        settings.kerfMm = 2;
        settings.offcutThresholdM = 0.75;
        MemoryPreferenceStore store;
        settings.save(store);
        // Overwrites one key after the sound save.
        store.set(key, stored);

        // Only the spoiled key's field returns to its default; the default for mandrels is an
        // empty map, hence the clear.
        ProductionSettings expected = settings;
        const ProductionSettings defaults;
        if (key == ProductionSettings::kSteelGradeKey)
            expected.steelGrade = defaults.steelGrade;
        else if (key == ProductionSettings::kMandrelsKey)
            expected.mandrelByDiameter.clear();
        else if (key == ProductionSettings::kStockLengthsKey)
            expected.stockLengthsM = defaults.stockLengthsM;
        else if (key == ProductionSettings::kKerfKey)
            expected.kerfMm = defaults.kerfMm;
        else
            expected.offcutThresholdM = defaults.offcutThresholdM;
        QCOMPARE(ProductionSettings::load(store), expected);
    }

    // A stored threshold is checked against the stock lengths stored beside it, not the default's.
    void thresholdNeverBeyondTheStock()
    {
        MemoryPreferenceStore store;
        // A threshold of 3 m would be sound against the default 12 m stock, but it is beyond the
        // stored 1 m, so it falls back to 0.5. That fits within 1 m, so the loaded record has no
        // problem.
        store.set(ProductionSettings::kStockLengthsKey, QStringLiteral("1"));
        store.set(ProductionSettings::kOffcutThresholdKey, QStringLiteral("3"));
        const ProductionSettings loaded = ProductionSettings::load(store);
        QCOMPARE(loaded.stockLengthsM, QList<double>{1});
        QCOMPARE(loaded.offcutThresholdM, 0.5);
        QCOMPARE(loaded.problem(), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(ProductionSettingsTest)
#include "tst_productionsettings.moc"
