// "kelvara shapes": the shape list as JSON and, with --png, one drawing per shape, also where no
// display exists.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

namespace {

// The defaults of -1 and CrashExit stay in place when the process times out, so QCOMPARE_EXIT then
// fails.
struct Result {
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QByteArray out;
    QString err;
};

// Runs the built tool with the given environment and waits at most a minute; on a timeout it kills
// the process and returns the default Result. Standard output is kept as bytes for JSON parsing,
// and standard error is decoded as UTF-8.
Result kelvara(const QStringList& args,
               const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(KELVARA_BIN_DIR "/kelvara"), args);
    Result result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitCode();
    result.status = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

// Counts pixels that differ from the top-left one (the background).
int inkedPixels(const QImage& image)
{
    // Samples every second pixel in each direction, so a 400 by 300 image checks 200 times 150,
    // that is 30000 pixels, against the background.
    const QRgb background = image.pixel(0, 0);
    int count = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            count += image.pixel(x, y) != background;
    return count;
}

} // namespace

// Checks the exit status first, so that a crash is not mistaken for an exit code; the do-while
// makes the macro a single statement after if or else.
#define QCOMPARE_EXIT(result, code)                                                                          \
    do {                                                                                                     \
        QCOMPARE((result).status, QProcess::NormalExit);                                                     \
        QVERIFY2((result).exitCode == (code), qPrintable((result).err));                                     \
    } while (false)

class ShapesCliTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsSixteenShapes();
    void drawsEveryShapeWithoutDisplay();
    void failures_data();
    void failures();

private:
    // Temporary folder shared by the slots: the drawings go under it, and failures puts its plain
    // file there.
    QTemporaryDir m_dir;
};

void ShapesCliTest::listsSixteenShapes()
{
    const Result result = kelvara({"shapes"});
    QCOMPARE_EXIT(result, 0);
    QCOMPARE(result.err, QString());

    // ordered_json keeps the keys in the tool's output order, so begin() is the first key printed.
    const auto list = nlohmann::ordered_json::parse(result.out.toStdString());
    QVERIFY(list.is_array());
    QCOMPARE(list.size(), size_t(16));
    for (size_t i = 0; i < list.size(); ++i) {
        const auto& shape = list[i];
        QCOMPARE(shape.size(), size_t(3));
        QCOMPARE(shape.begin().key(), std::string("id"));
        // Ids run from shape1 to shape16 in list order.
        QCOMPARE(shape["id"].get<std::string>(), "shape" + std::to_string(i + 1));
        QVERIFY(!shape["title"].get<std::string>().empty());
        QVERIFY(!shape["letters"].empty());
    }
    QCOMPARE(QString::fromStdString(list[2]["title"].get<std::string>()),
             QStringLiteral("خاموت با قلاب ۱۳۵ درجه"));
    // Shape 4 has five letters and shape 14 has six; the dump checks both their content and their
    // order.
    QCOMPARE(list[3]["letters"].dump(), std::string(R"(["A","B","C","D","E"])"));
    QCOMPARE(list[13]["letters"].dump(), std::string(R"(["A","B","C","D","E","F"])"));
}

void ShapesCliTest::drawsEveryShapeWithoutDisplay()
{
    // No display and no platform chosen, as on a build server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the tool runs as on a machine with no display and no platform set.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QString::fromLatin1(name));
    // A nested folder that does not exist yet, so the tool must create it.
    const QString dir = m_dir.filePath(QStringLiteral("new/pictures"));

    const Result result = kelvara({"shapes", "--png", dir}, env);
    QCOMPARE_EXIT(result, 0);
    QCOMPARE(result.err, QString()); // the fonts beside the tool were found
    QCOMPARE(nlohmann::json::parse(result.out.toStdString()).size(), size_t(16));

    // Exactly sixteen PNG files, one for each listed shape and no extra ones.
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 16);
    for (int i = 1; i <= 16; ++i) {
        const QString file = QDir(dir).filePath(QStringLiteral("shape%1.png").arg(i));
        QVERIFY2(QFileInfo(file).size() > 0, qPrintable(file));
        const QImage image(file);
        QVERIFY2(!image.isNull(), qPrintable(file));
        QVERIFY2(image.width() >= 400 && image.height() >= 300, qPrintable(file));
        // More than 1000 sampled pixels must differ from the background, so a blank picture fails.
        QVERIFY2(inkedPixels(image) > 1000, qPrintable(file));
    }
}

void ShapesCliTest::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("complaint");

    // Usage errors exit with 2, while failing to create the folder exits with 1.
    QTest::newRow("stray argument") << QStringList{"shapes", "extra"} << 2 << "extra";
    QTest::newRow("missing folder") << QStringList{"shapes", "--png"} << 2 << "--png";
    QTest::newRow("folder is a file")
        << QStringList{"shapes", "--png", "FILE"} << 1 << "cannot create folder";
}

void ShapesCliTest::failures()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, complaint);

    // An empty regular file whose path replaces the FILE placeholder, so --png points at a file
    // where a folder is needed.
    const QString file = m_dir.filePath(QStringLiteral("plain.txt"));
    QFile plain(file);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    args.replaceInStrings(QStringLiteral("FILE"), file);

    const Result result = kelvara(args);
    QCOMPARE_EXIT(result, exitCode);
    QVERIFY(result.out.isEmpty());
    // Every complaint starts with the tool's name, and standard output stays empty.
    QVERIFY2(result.err.startsWith(QStringLiteral("kelvara: ")), qPrintable(result.err));
    QVERIFY2(result.err.contains(complaint), qPrintable(result.err));
}

QTEST_MAIN(ShapesCliTest)
#include "tst_shapes.moc"
