/*
 * Runs the program's calc command as a child process through runKelvara and checks its JSON on
 * standard output, its standard error and its exit code. The computes rows give the same
 * measurements in ASCII, Persian and Arabic-Indic digits, and all of them must produce exactly the
 * same text. The refuses rows give bad or absent values and expect exit code 2, empty output and a
 * message on standard error. Every run gets a data folder and working directory inside the
 * temporary directory.
 */
#include "CliRun.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

using Result = CliResult;

} // namespace

class CalcTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void computes_data();
    void computes();
    void refuses_data();
    void refuses();

private:
    // Points the data folder and the working directory into m_dir, so a run never reaches the
    // user's own files.
    Result kelvara(const QStringList& args)
    {
        return runKelvara(args, m_dir.filePath("appdata"), m_dir.path());
    }

    // Owns the directory tree used by all runs in this test object; it is removed with the object.
    QTemporaryDir m_dir;
};

void CalcTest::computes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("ascii") << QStringList{"calc", "--diameter", "16", "--quantity", "10", "--length", "12"};
    QTest::newRow("persian digits") << QStringList{"calc", "--diameter", "۱۶", "--quantity",
                                                   "۱۰",   "--length",   "۱۲"};
    // Uses the --name=value form, the Arabic decimal separator in ١٢٫٠ and an explicit spacing of
    // ٠. The other rows leave spacing out and still expect 0.0, so an omitted spacing defaults to
    // zero.
    QTest::newRow("arabic-indic digits, = form")
        << QStringList{"calc", "--diameter=١٦", "--quantity=١٠", "--length=١٢٫٠", "--spacing=٠"};
}

void CalcTest::computes()
{
    QFETCH(QStringList, args);
    const Result result = kelvara(args);
    QCOMPARE(result.status, QProcess::NormalExit);
    // QVERIFY2 prints standard error when the exit code is wrong, which shows why the run failed.
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    QCOMPARE(result.err, QString());
    // Whole doubles stay doubles in the text ("120.0", not "120"); the count stays an integer.
    QCOMPARE(result.out, QStringLiteral(R"({
  "diameter": 16.0,
  "quantity": 10,
  "length": 12.0,
  "spacing": 0.0,
  "unit_weight": 1.58,
  "total_length": 120.0,
  "total_weight": 189.63
}
)"));

    // A second shape of numbers: rounding by diameter and a Persian decimal point on spacing.
    const Result other =
        kelvara({"calc", "--diameter", "۱۲", "--quantity", "7", "--length", "3.456", "--spacing", "۲۰٫۴۵۶"});
    QVERIFY2(other.exitCode == 0, qPrintable(other.err));
    const auto json = nlohmann::ordered_json::parse(other.out.toStdString());
    // Diameter 12 gives a unit weight with three decimals, where 16 gives 1.58. The totals are not
    // built from the rounded unit weight: 0.889 × 24.192 = 21.507, not 21.504, just as 1.58 × 120
    // = 189.6, not 189.63.
    QCOMPARE(json["unit_weight"].get<double>(), 0.889);
    // 7 × 3.456 = 24.192, kept to three decimals.
    QCOMPARE(json["total_length"].get<double>(), 24.192);
    QCOMPARE(json["total_weight"].get<double>(), 21.504);
    // The spacing of 20.456 comes back rounded to two decimals.
    QCOMPARE(json["spacing"].get<double>(), 20.46);
    // The quantity stays an integer, while the diameter is written as a float even though it was
    // given as a whole number.
    QVERIFY(json["quantity"].is_number_integer());
    QVERIFY(json["diameter"].is_number_float());
}

void CalcTest::refuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("complaint");
    // Builds a full command line with spacing defaulting to "0", so each row changes only the
    // value under test.
    const auto with = [](const QString& diameter, const QString& quantity, const QString& length,
                         const QString& spacing = QStringLiteral("0")) {
        return QStringList{"calc",     "--diameter", diameter,    "--quantity", quantity,
                           "--length", length,       "--spacing", spacing};
    };
    // Values the calculation refuses: its own Persian message.
    QTest::newRow("quantity 0") << with("16", "0", "12") << "تعداد باید بیشتر از صفر باشد.";
    QTest::newRow("diameter 0") << with("۰", "1", "12") << "قطر میلگرد معتبر نیست.";
    QTest::newRow("length negative") << with("16", "1", "-2") << "طول واحد باید بیشتر از صفر باشد.";
    QTest::newRow("spacing negative") << with("16", "1", "12", "-1") << "فاصله میلگرد نمی‌تواند منفی باشد.";
    // Text that is no finite number, and missing values: named after the option.
    QTest::newRow("letters") << with("abc", "1", "12") << "--diameter";
    // 1e400 is beyond the double range, so it is not a finite number and is reported by its option
    // name rather than with a range message.
    QTest::newRow("overflow") << with("16", "1", "1e400") << "--length";
    QTest::newRow("NaN") << with("16", "1", "12", "NaN") << "--spacing";
    // 2.5 is a finite number but not a whole count, so it is refused while parsing.
    QTest::newRow("fractional count") << with("16", "2.5", "12") << "--quantity";
    // Leaving out --length entirely is reported by naming the option.
    QTest::newRow("missing length") << QStringList{"calc", "--diameter", "16", "--quantity", "1"}
                                    << "--length";
}

void CalcTest::refuses()
{
    QFETCH(QStringList, args);
    QFETCH(QString, complaint);
    const Result result = kelvara(args);
    QCOMPARE(result.status, QProcess::NormalExit);
    // Range refusals and parse failures both exit with 2 and print nothing on standard output;
    // only the text on standard error tells them apart.
    QCOMPARE(result.exitCode, 2);
    QCOMPARE(result.out, QString());
    QVERIFY2(result.err.contains(complaint), qPrintable(result.err));
}

QTEST_GUILESS_MAIN(CalcTest)
#include "tst_calc.moc"
