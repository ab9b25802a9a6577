// The report screen's PDF is built in the application library, which the desktop program loads at run
// time after the PDF writer's library has bound itself to zlib. Built that way, as the program builds
// it (this test carries the host's zlib entry, DeflateLevel.cpp), its pages must come out as from the
// command line: written uncompressed and then compressed on every core at zlib's fastest level, not at
// the writer's slow default level one page at a time.

#include "DeflateLevel.h"
#include "ReportFixture.h"

#include "core/report/RebarReportData.h"
#include "core/report/RebarReportService.h"

#include <QLibrary>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>
#include <functional>

namespace {

using BuildFunction = QByteArray (*)(const kelvara::RebarReportData&, const std::function<bool(int, int)>&);

// The zlib header and first block of every compressed stream in `pdf`, as "78 01 …" texts.
QStringList streamHeads(const QByteArray& pdf)
{
    QStringList heads;
    const QByteArray filter("/FlateDecode");
    for (qsizetype at = pdf.indexOf(filter); at >= 0; at = pdf.indexOf(filter, at + 1)) {
        qsizetype data = pdf.indexOf("stream", at);
        if (data < 0)
            break;
        data += 6;
        if (pdf.at(data) == '\r')
            ++data;
        if (pdf.at(data) == '\n')
            ++data;
        heads << QString::fromLatin1(pdf.mid(data, 2).toHex(' '));
        // A stored block (type 0) in the first three bits after the header: nothing was compressed.
        if ((uchar(pdf.at(data + 2)) & 0x06) == 0)
            heads.last() += QStringLiteral(" stored");
    }
    return heads;
}

int anchor()
{
    return 0;
}

// Share of streams in `heads` that are at zlib's fastest level.
int fastest(const QStringList& heads)
{
    return int(heads.filter(QStringLiteral("78 01")).size());
}

} // namespace

class TestReportSave : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedFromTheLoadedLibraryIsCompressedOnEveryCore();
};

void TestReportSave::savedFromTheLoadedLibraryIsCompressedOnEveryCore()
{
    using namespace kelvara;
    // As in the desktop program, deflateInit() is the executable's own (the host's).
    Dl_info entry{};
    Dl_info self{};
    QVERIFY(dladdr(dlsym(RTLD_DEFAULT, "deflateInit_"), &entry));
    QVERIFY(dladdr(reinterpret_cast<void*>(&anchor), &self));
    QVERIFY2(entry.dli_fbase == self.dli_fbase, "deflateInit() is not the host's");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    KelvaraDatabase database(dir.filePath(QStringLiteral("save.db")));
    const ReportFixture::Filled filled = ReportFixture::fill(database, QStringLiteral("برج آفتاب"), 20, 600);
    LayerRepository layers(database);
    RebarRepository rebars(database);
    const RebarReportData data =
        RebarReportService(layers, rebars)
            .buildReport(*ProjectRepository(database).getById(filled.projectId), std::nullopt);

    // Loaded as the desktop program loads it (src/host).
    QLibrary library(QStringLiteral(KELVARA_BIN_DIR "/data/kelvara_app"));
    QVERIFY2(library.load(), qPrintable(library.errorString()));
    const auto build = reinterpret_cast<BuildFunction>(library.resolve(
        "_ZN7kelvara21RebarReportPdfBuilder5buildERKNS_15RebarReportDataERKSt8functionIFbiiEE"));
    QVERIFY2(build, qPrintable(library.errorString()));
    int pages = 0;
    const auto buildPdf = [&] {
        return build(data, [&](int, int count) {
            pages = count;
            return true;
        });
    };

    // Before the host hands the library's level to its zlib entry, the writer keeps its own level.
    const QStringList unhooked = streamHeads(buildPdf());
    QVERIFY(unhooked.size() > 10);
    QCOMPARE(fastest(unhooked), 0);

    kelvarahost::useDeflateLevelOf(library);
    const QByteArray pdf = buildPdf();
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pages > 10);
    const QStringList heads = streamHeads(pdf);
    QVERIFY(heads.size() >= pages);
    QCOMPARE(fastest(heads), heads.size());
    QCOMPARE(heads.filter(QStringLiteral("stored")), QStringList());
}

QTEST_MAIN(TestReportSave)
#include "tst_reportsave.moc"
