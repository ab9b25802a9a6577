/*
 * Runs the command-line tool's list and report commands against a shared database and checks their
 * JSON replies and the PDF files they write. initTestCase fills one project through ReportFixture,
 * sums its rebar weights for later comparison, and adds a second, empty project with one layer;
 * every later slot reads that state. Text and fonts inside the PDF are checked with the poppler
 * tools pdftotext and pdffonts, and the slots that need them skip when those tools are missing.
 * refuses checks that a bad project or node leaves an existing output file untouched.
 */
#include "CliRun.h"
#include "ReportFixture.h"
#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

using namespace kelvara;

class ReportCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void listsProjects();
    void writesReport_data();
    void writesReport();
    void reportTextReadsAsTyped();
    void cuttingPlanOnAsk();
    void refuses_data();
    void refuses();

private:
    // Passes the appdata folder and the temporary folder from m_dir, so preferences written under
    // appdata reach the tool.
    CliResult kelvara(const QStringList& args)
    {
        return runKelvara(args, m_dir.filePath("appdata"), m_dir.path());
    }
    QString db() const { return m_dir.filePath(QStringLiteral("projects.db")); }

    QTemporaryDir m_dir;
    ReportFixture::Filled m_filled;
    // Created after the filled project, which is why list places it first.
    qint64 m_otherProject = 0;
    qint64 m_otherNode = 0;
    // Sum of the filled project's item weights, compared with the total_weight that list reports.
    double m_totalWeight = 0;
};

void ReportCommandTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    KelvaraDatabase database(db());
    m_filled = ReportFixture::fill(database, QStringLiteral("برج «آفتاب»"), 4, 20);
    for (const KelvaraRebarItem& item : RebarRepository(database).getByProject(m_filled.projectId))
        m_totalWeight += item.totalWeight;
    m_otherProject = ProjectRepository(database).create(ReportFixture::project(QStringLiteral("پروژه دوم")));
    m_otherNode = LayerRepository(database).create(m_otherProject, std::nullopt, QStringLiteral("بلوک"));
}

void ReportCommandTest::listsProjects()
{
    const CliResult result = kelvara({QStringLiteral("list"), QStringLiteral("--db"), db()});
    QCOMPARE(result.exitCode, 0);
    const auto list = nlohmann::json::parse(result.out.toStdString());
    // Two projects: the filled one and the empty second one.
    QCOMPARE(list.size(), size_t(2));
    // Most recently changed first: the second project, then the filled one.
    const auto& other = list[0];
    QCOMPARE(other["id"].get<qint64>(), m_otherProject);
    // The second project has only its root layer and no rows, so its weight is exactly zero.
    QCOMPARE(other["nodes"].get<qint64>(), 1);
    QCOMPARE(other["rows"].get<qint64>(), 0);
    QCOMPARE(other["total_weight"].get<double>(), 0.0);
    const auto& filled = list[1];
    QCOMPARE(filled["id"].get<qint64>(), m_filled.projectId);
    QCOMPARE(QString::fromStdString(filled["name"].get<std::string>()), QStringLiteral("برج «آفتاب»"));
    QCOMPARE(QString::fromStdString(filled["employer"].get<std::string>()),
             QStringLiteral("شرکت عمران‌سازان"));
    QCOMPARE(filled["nodes"].get<qint64>(), 4);
    QCOMPARE(filled["rows"].get<qint64>(), 20);
    // The weight is a double, so it is compared within 1e-6 rather than exactly.
    QVERIFY(qAbs(filled["total_weight"].get<double>() - m_totalWeight) < 1e-6);
    // Counting comma-separated pieces of the dump works only while no key or value holds a comma;
    // six pieces mean six keys.
    QVERIFY(QStringList(QString::fromStdString(filled.dump()).split(',')).size() == 6); // exactly six keys
}

void ReportCommandTest::writesReport_data()
{
    QTest::addColumn<QString>("out");     // as given
    QTest::addColumn<QString>("written"); // the file that must appear
    QTest::addColumn<int>("node");        // index into the filled nodes, -1 for the whole project
    QTest::addColumn<int>("rows");
    // An out path without an extension gets .pdf appended, as the written column shows, while an
    // existing extension keeps its case.
    QTest::newRow("whole project, .pdf appended") << "whole"
                                                  << "whole.pdf" << -1 << 20;
    QTest::newRow("upper-case extension kept") << "Whole.PDF"
                                               << "Whole.PDF" << -1 << 20;
    // Node 1 is the first floor of the first block: its own rows and those of the two elements under it.
    QTest::newRow("one branch") << "branch.pdf"
                                << "branch.pdf" << 1 << 15;
    // Node 3 has 5 rows and no nodes under it.
    QTest::newRow("a leaf") << "leaf"
                            << "leaf.pdf" << 3 << 5;
}

void ReportCommandTest::writesReport()
{
    QFETCH(QString, out);
    QFETCH(QString, written);
    QFETCH(int, node);
    QFETCH(int, rows);
    QStringList args{QStringLiteral("report"),
                     QStringLiteral("--project"),
                     QString::number(m_filled.projectId),
                     QStringLiteral("--out"),
                     m_dir.filePath(out),
                     QStringLiteral("--db"),
                     db()};
    if (node >= 0)
        args << QStringLiteral("--node") << QString::number(m_filled.nodeIds[size_t(node)]);
    const CliResult result = kelvara(args);
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    const auto json = nlohmann::json::parse(result.out.toStdString());
    // The reply's path names the file actually written, after any extension was added.
    QCOMPARE(QString::fromStdString(json["path"].get<std::string>()), m_dir.filePath(written));
    QCOMPARE(json["rows"].get<int>(), rows);
    QVERIFY(json["pages"].get<int>() >= 1);
    QFile file(m_dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A PDF file begins with this five-byte header.
    QVERIFY(file.read(5) == "%PDF-");
}

// The tool finds both report fonts beside itself, and the file it writes gives back the words typed.
void ReportCommandTest::reportTextReadsAsTyped()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
        QSKIP("poppler-utils is not installed");
    const QString path = m_dir.filePath(QStringLiteral("typed.pdf"));
    const CliResult result =
        kelvara({QStringLiteral("report"), QStringLiteral("--project"), QString::number(m_filled.projectId),
                 QStringLiteral("--out"), path, QStringLiteral("--db"), db()});
    QVERIFY2(result.exitCode == 0, qPrintable(result.err));
    // Waits at most a minute and returns standard output only; if a tool fails, this shows as
    // missing text in the checks below.
    const auto run = [&](const QString& tool, const QStringList& args) {
        QProcess process;
        process.start(tool, args);
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAllStandardOutput());
    };
    const QString fonts = run(QStringLiteral("pdffonts"), {path});
    // pdffonts lists every font the file uses, and both of these font names must appear.
    QVERIFY2(fonts.contains(QLatin1String("VazirmatnPDF-Regular")) &&
                 fonts.contains(QLatin1String("VazirmatnPDF-FD-Regular")),
             qPrintable(fonts));
    const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    // The project's name, the employer, the report's title and one more string from the fixture
    // must each come back as text; the failure message names the missing one.
    for (const QString& words :
         {QStringLiteral("آفتاب"), QStringLiteral("شرکت عمران‌سازان"),
          QStringLiteral("گزارش لیستوفر میلگرد مصرفی پروژه"), QStringLiteral("KV-1402-17")})
        QVERIFY2(text.contains(words), qPrintable(words));
}

// --cutting-plan prints the plan after the summary, made with the user's production settings.
void ReportCommandTest::cuttingPlanOnAsk()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("poppler-utils is not installed");
    // The tool reads its production settings from this file under the appdata folder that
    // runKelvara passes.
    const QString store = m_dir.filePath(QStringLiteral("appdata/config/kelvara/preferences.ini"));
    {
        ProductionSettings settings;
        settings.stockLengthsM = {6, 12};
        QSettingsPreferenceStore preferences(store);
        settings.save(preferences);
    }
    // Removes the file when the slot ends, so later slots run without these settings, as the
    // earlier ones did.
    const auto cleanup = qScopeGuard([&] { QFile::remove(store); });
    // pdftotext may put directional marks and spaces between right-to-left words, so both are
    // stripped before comparing with space-free strings.
    static const QRegularExpression bidiControls(QStringLiteral("[\u200E\u200F\u202A-\u202E\u2066-\u2069]"));
    // Runs once with the flag and once without: the plan's title and its stock lengths must appear
    // only when the flag is given.
    for (const bool asked : {true, false}) {
        const QString path = m_dir.filePath(QStringLiteral("planned-%1.pdf").arg(asked));
        QStringList args{QStringLiteral("report"),
                         QStringLiteral("--project"),
                         QString::number(m_filled.projectId),
                         QStringLiteral("--out"),
                         path,
                         QStringLiteral("--db"),
                         db()};
        if (asked)
            args << QStringLiteral("--cutting-plan");
        const CliResult result = kelvara(args);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QProcess extract;
        extract.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        QVERIFY(extract.waitForFinished(60000));
        const QString text =
            QString::fromUtf8(extract.readAllStandardOutput()).remove(bidiControls).remove(QLatin1Char(' '));
        QCOMPARE(text.contains(QStringLiteral("برنامهبرششاخه‌ها")), asked);
        QCOMPARE(text.contains(QStringLiteral("شاخه6و12متری")), asked);
    }
}

// Every row exits with 2; a node value of "other" adds the second project's layer as --node.
void ReportCommandTest::refuses_data()
{
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("node");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown project") << "9999"
                                     << "" << 2 << "پروژه‌ای با شناسه 9999 پیدا نشد.";
    QTest::newRow("node of another project") << "own"
                                             << "other" << 2 << "در این پروژه پیدا نشد.";
    QTest::newRow("not an id") << "abc"
                               << "" << 2 << "--project: not an id";
}

void ReportCommandTest::refuses()
{
    QFETCH(QString, project);
    QFETCH(QString, node);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    // An existing file of the requested name stays as it was.
    const QString path = m_dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("a good report");
    }
    QStringList args{QStringLiteral("report"),
                     QStringLiteral("--project"),
                     project == QLatin1String("own") ? QString::number(m_filled.projectId) : project,
                     QStringLiteral("--out"),
                     path,
                     QStringLiteral("--db"),
                     db()};
    if (!node.isEmpty())
        args << QStringLiteral("--node") << QString::number(m_otherNode);
    const CliResult result = kelvara(args);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.err.contains(message), qPrintable(result.err));
    // A refusal writes nothing on standard output, and the file written just before keeps its
    // contents.
    QVERIFY(result.out.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("a good report"));
}

QTEST_GUILESS_MAIN(ReportCommandTest)
#include "tst_report.moc"
