/*
 * Tests the CSV export of the rebar schedule by writing report data through ScheduleCsv and
 * checking the result four ways: read back by Python's strict csv reader, byte for byte against a
 * fixed layout, shape by shape in the dimension columns, and figure by figure against the PDF's
 * schedule texts. initTestCase makes the temporary directory and looks for python3. readWithPython
 * writes the bytes into that directory and parses them in a child process, so the one test that
 * needs it skips when python3 is absent. plainRow and shapeData build the rows every test starts
 * from.
 */
#include "core/export/ScheduleCsv.h"
#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/ShapeData.h"
#include "core/report/RebarReportDocument.h"
#include "core/report/RebarReportPdfFonts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kelvara;

namespace {

constexpr int kFirstLetter = 3; // the column of A
// Three leading columns, nine letters, six figures and the path: 3 + 9 + 6 + 1.
constexpr int kColumns = 19;

RebarReportRow plainRow(qint64 number)
{
    RebarReportRow row;
    row.rowNumber = number;
    row.usage = QStringLiteral("تیر");
    row.diameter = 12;
    row.quantity = 4;
    row.length = 2.5;
    row.unitWeight = 0.888;
    row.totalLength = 10;
    row.totalWeight = 8.88;
    row.nodePath = QStringLiteral("بلوک A / طبقه ۱");
    return row;
}

// A shape's data with every letter A to I typed, letter i as (i + 1) × 10.5 cm.
QString shapeData(RebarShapeType type, const QString& otherName = {})
{
    ShapeData::Row shape;
    shape.shape = type;
    shape.otherName = otherName;
    // Typed as 10.5, 21, 31.5 … 94.5, the strings QString::number gives, so dimensionsOfEveryShape
    // can rebuild each expected cell the same way.
    for (int i = 0; i < 9; ++i)
        shape.dimensions[size_t(i)] = QString::number((i + 1) * 10.5);
    return ShapeData::encode(shape);
}

} // namespace

class ScheduleCsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void readsBackAsWritten_data();
    void readsBackAsWritten();
    void fileLayout();
    void dimensionsOfEveryShape();
    void figuresAsThePdfPrintsThem();

private:
    // The rows Python's csv module reads from `bytes`, or nothing when it could not run.
    std::optional<QList<QStringList>> readWithPython(const QByteArray& bytes);

    // Holds schedule.csv, which each readWithPython call overwrites.
    QTemporaryDir m_dir;
    // Empty when python3 is not on the search path.
    QString m_python;
};

void ScheduleCsvTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_python = QStandardPaths::findExecutable(QStringLiteral("python3"));
}

std::optional<QList<QStringList>> ScheduleCsvTest::readWithPython(const QByteArray& bytes)
{
    const QString path = m_dir.filePath(QStringLiteral("schedule.csv"));
    QFile file(path);
    // A failed or short write gives nullopt rather than a partial file for Python to read.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return std::nullopt;
    file.close();
    QProcess python;
    // utf-8-sig drops the byte-order mark so the first header cell compares equal; newline='' lets
    // the reader keep line breaks inside quoted cells; strict=True makes bad quoting raise, which
    // ends in a non-zero exit and so in nullopt.
    python.start(m_python, {QStringLiteral("-c"),
                            QStringLiteral("import csv, json, sys\n"
                                           "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                           "    rows = list(csv.reader(f, strict=True))\n"
                                           "sys.stdout.write(json.dumps(rows))\n"),
                            path});
    // A hang past 30 s, a crash or a Python error all give nullopt, with Python's error text
    // logged for the failure message.
    if (!python.waitForFinished(30000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0) {
        qWarning() << python.readAllStandardError();
        return std::nullopt;
    }
    QList<QStringList> rows;
    // csv.reader yields only strings, so every cell can be taken with get<std::string>.
    for (const auto& row : nlohmann::json::parse(python.readAllStandardOutput().toStdString())) {
        QStringList cells;
        for (const auto& cell : row)
            cells.append(QString::fromStdString(cell.get<std::string>()));
        rows.append(cells);
    }
    return rows;
}

void ScheduleCsvTest::readsBackAsWritten_data()
{
    QTest::addColumn<QString>("usage");
    QTest::addColumn<QString>("path");
    // Each row puts a hard case into both the usage and the path: a zero-width non-joiner, commas,
    // quotes, LF and CR LF inside a cell, all of them together, and a Persian comma with edge
    // spaces beside an empty path.
    QTest::newRow("plain, ZWNJ kept")
        << QStringLiteral("میلگردهای طولی") << QStringLiteral("بلوک‌ها / طبقه ۱");
    QTest::newRow("comma") << QStringLiteral("تیر T1, محور ۲") << QStringLiteral("بلوک A, شرقی");
    QTest::newRow("quotes") << QStringLiteral("ستون \"C2\"") << QStringLiteral("\"بلوک\"");
    QTest::newRow("line breaks") << QStringLiteral("خط اول\nخط دوم") << QStringLiteral("الف\r\nب");
    QTest::newRow("all at once") << QStringLiteral("\",\n\"") << QStringLiteral(",");
    QTest::newRow("Persian comma and spaces") << QStringLiteral(" دال، لبه ") << QStringLiteral("");
}

void ScheduleCsvTest::readsBackAsWritten()
{
    if (m_python.isEmpty())
        QSKIP("python3 is not installed");
    QFETCH(QString, usage);
    QFETCH(QString, path);
    RebarReportData data;
    // The tricky texts go into the middle row, so quoting that leaks into a neighbouring record
    // shows up as a mismatch in row 1 or 3.
    data.rows = {plainRow(1), plainRow(2), plainRow(3)};
    data.rows[1].usage = usage;
    data.rows[1].nodePath = path;
    const auto rows = readWithPython(ScheduleCsv::write(data));
    QVERIFY(rows);
    // Header plus three rows: a line break inside a cell must not start a record of its own.
    QCOMPARE(rows->size(), 4);
    QCOMPARE(rows->front(), ScheduleCsv::header());
    for (int r = 1; r < 4; ++r) {
        QCOMPARE(rows->at(r).size(), kColumns);
        QCOMPARE(rows->at(r), ScheduleCsv::rowCells(data.rows[r - 1]));
    }
    // Record 2 is data.rows[1]; column 1 is the usage and the last column the path, compared to
    // the raw inputs, not only to rowCells.
    QCOMPARE(rows->at(2)[1], usage);
    QCOMPARE(rows->at(2)[kColumns - 1], path);
}

// What a spreadsheet needs to open the file as Persian text: the byte-order mark, one header line and
// CR LF after every line.
void ScheduleCsvTest::fileLayout()
{
    RebarReportData data;
    data.rows = {plainRow(1)};
    const QByteArray bytes = ScheduleCsv::write(data);
    // The UTF-8 byte-order mark.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(bytes.endsWith("\r\n"));
    // Two CR LF pairs, one for the header and one for the single row, so no bare CR LF appears
    // anywhere else.
    QCOMPARE(bytes.count("\r\n"), 2);
    // Splitting on LF alone leaves each line's CR at its end, which is why both expected strings
    // end in \r.
    const QList<QByteArray> lines = bytes.mid(3).split('\n');
    QCOMPARE(
        QString::fromUtf8(lines[0]),
        QStringLiteral("ردیف,محل مصرف,شکل,A (cm),B (cm),C (cm),D (cm),E (cm),F (cm),G (cm),H (cm),I (cm),"
                       "قطر (mm),تعداد,طول واحد (m),طول کل (m),وزن واحد (kg/m),وزن کل (kg),زیرشاخه\r"));
    // No shape data leaves the shape and all nine letters empty; the figures take fixed decimals:
    // length 2.500, total length 10.00, unit weight 0.888, total weight 8.88.
    QCOMPARE(QString::fromUtf8(lines[1]),
             QStringLiteral("1,تیر,,,,,,,,,,,12,4,2.500,10.00,0.888,8.88,بلوک A / طبقه ۱\r"));
    // Without rows: the header alone.
    QCOMPARE(ScheduleCsv::write({}).count("\r\n"), 1);
}

// Each shape fills the columns of its own letters, in centimetres, and leaves the others empty; a
// free-form bar is named by what the user typed; a row without shape data names no shape.
void ScheduleCsvTest::dimensionsOfEveryShape()
{
    // Each shape gets the custom name and all nine letters, so the checks below show what the
    // writer keeps and what it drops.
    for (const RebarShapeType type : rebarShapeTypes()) {
        RebarReportRow row = plainRow(1);
        row.shapeData = shapeData(type, QStringLiteral("قلاب ویژه"));
        const QStringList cells = ScheduleCsv::rowCells(row);
        QCOMPARE(cells.size(), kColumns);
        const QString id = rebarShapeStorageId(type);
        // A free-form bar shows the typed name and no letters, even though all nine were typed;
        // QStringList(9) is nine empty strings.
        if (type == RebarShapeType::otherRebar) {
            QCOMPARE(cells[2], QStringLiteral("قلاب ویژه"));
            QCOMPARE(cells.mid(kFirstLetter, 9), QStringList(9));
            continue;
        }
        const RebarShapeDefinition& definition = RebarShapeCatalog::forType(type);
        QVERIFY2(!definition.letters().isEmpty(), qPrintable(id));
        QCOMPARE(cells[2], definition.title);
        // Letters outside the shape's definition must come out empty although the data holds a
        // value for them.
        for (int i = 0; i < 9; ++i) {
            const QString letter(QChar(u'A' + i));
            const QString expected =
                definition.letters().contains(letter) ? QString::number((i + 1) * 10.5) : QString();
            QVERIFY2(cells[kFirstLetter + i] == expected,
                     qPrintable(QStringLiteral("%1 %2: %3").arg(id, letter, cells[kFirstLetter + i])));
        }
    }
    // A free-form bar with no typed name falls back to this fixed label.
    RebarReportRow other = plainRow(1);
    other.shapeData = shapeData(RebarShapeType::otherRebar);
    QCOMPARE(ScheduleCsv::rowCells(other)[2], QStringLiteral("سایر"));
    QCOMPARE(ScheduleCsv::rowCells(plainRow(1))[2], QString());
    // A letter stored as 0 or not at all is an empty cell, not "0".
    RebarReportRow missing = plainRow(1);
    // The stored b of 1234.5 comes out as 123.45, a tenth of it; a stored as 0 and c absent both
    // give empty cells.
    missing.shapeData = QStringLiteral(R"({"shape":"shape2","dimensions":{"a":0,"b":1234.5}})");
    const QStringList cells = ScheduleCsv::rowCells(missing);
    QCOMPARE(cells.mid(kFirstLetter, 3), (QStringList{QString(), QStringLiteral("123.45"), QString()}));
}

// Every figure has the digits the PDF prints in the same column, only without thousands separators.
void ScheduleCsvTest::figuresAsThePdfPrintsThem()
{
    // The fonts come from the source tree's assets, and the test stops here unless the report
    // family was found.
    RebarReportPdfFonts::setSearchDirs({QStringLiteral(KELVARA_SOURCE_DIR "/assets/fonts")});
    RebarReportPdfFonts::ensureLoaded();
    QVERIFY(RebarReportPdfFonts::hasReportFamily());
    RebarReportData data;
    // Ordinary figures, large ones with separators in the PDF, tiny ones that round to zero, and
    // 99999.995 on a rounding edge.
    const struct {
        double diameter, length, unitWeight, totalLength, totalWeight;
        qint64 quantity;
    } figures[] = {
        {12, 2.5, 0.888, 10, 8.88, 4},
        {25.4, 12.3456, 3.8541, 123456.789, 1234567.891, 10000},
        {8, 0.0004, 0.395, 0.005, 0.001, 1},
        {32, 1000, 6.313, 99999.995, 12.5, 1234567},
    };
    for (const auto& f : figures) {
        RebarReportRow row = plainRow(data.rows.size() + 1);
        row.diameter = f.diameter;
        row.length = f.length;
        row.unitWeight = f.unitWeight;
        row.totalLength = f.totalLength;
        row.totalWeight = f.totalWeight;
        row.quantity = f.quantity;
        data.rows.append(row);
    }
    // The first PDF row is the header, hence rows + 1.
    const QList<QStringList> pdf = RebarReportDocument(data).scheduleTexts();
    QCOMPARE(pdf.size(), data.rows.size() + 1);
    // PDF columns: number, usage, shape, diameter, count, length, total length, unit weight, total
    // weight, path; the CSV's figures follow the nine dimension columns in the same order.
    for (qsizetype r = 0; r < data.rows.size(); ++r) {
        const QStringList cells = ScheduleCsv::rowCells(data.rows[r]);
        QCOMPARE(cells[0], pdf[r + 1][0]);
        // PDF columns 3 to 8 hold diameter, count, length, total length, unit weight and total
        // weight; CSV columns 12 to 17 hold the same, 9 further along.
        for (int c = 3; c <= 8; ++c)
            QCOMPARE(cells[c + 9], QString(pdf[r + 1][c]).remove(QLatin1Char(',')));
    }
    // Row 2 worked by hand: 25.4 → 25, 12.3456 → 12.346, 123456.789 → 123456.79, 3.8541 → 3.854,
    // 1234567.891 → 1234567.89.
    QCOMPARE(ScheduleCsv::rowCells(data.rows[1]).mid(12, 6),
             (QStringList{"25", "10000", "12.346", "123456.79", "3.854", "1234567.89"}));

    // A spreadsheet's worth of rows is written in a blink.
    RebarReportData large;
    for (int i = 0; i < 10000; ++i) {
        RebarReportRow row = plainRow(i + 1);
        // Cycles through the first 17 shape types so that the rows carry varied dimension sets.
        row.shapeData = shapeData(rebarShapeTypes()[size_t(i % 17)]);
        large.rows.append(row);
    }
    QElapsedTimer timer;
    timer.start();
    const QByteArray bytes = ScheduleCsv::write(large);
    // The time is only logged; the assertion below checks the line count, header plus 10000 rows.
    qInfo() << "10000 rows:" << timer.elapsed() << "ms," << bytes.size() << "bytes";
    QCOMPARE(bytes.count("\r\n"), 10001);
}

QTEST_MAIN(ScheduleCsvTest)
#include "tst_schedulecsv.moc"
