// Saving reports and backup copies through the file dialogs: the extension rule, atomic writes that
// never replace a good file with a broken one, and the question before a file the user did not name
// is replaced.

#include "GuiTestSupport.h"
#include "SmallDisk.h"
#include "app/widgets/DesktopFileExport.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/FileDialogSeam.h"
#include "app/widgets/KitStyle.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file fails a content
// comparison rather than throwing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opens for writing and truncates, so it both creates a file and resets an existing one to the
// given bytes; used to seed the old files the saves must keep or replace.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestFileExport : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows trace the rule. The extension is matched in any letter case, so "report.PDF" is
    // kept. Only the final suffix counts, so "copy.kvb.txt" still gets ".kvb". A name in Persian
    // script is appended to like any other.
    void extensionRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("written");
        QTest::newRow("appended") << "report"
                                  << "pdf"
                                  << "report.pdf";
        QTest::newRow("any letter case kept") << "report.PDF"
                                              << "pdf"
                                              << "report.PDF";
        QTest::newRow("other extension kept, appended") << "copy.kvb.txt"
                                                        << "kvb"
                                                        << "copy.kvb.txt.kvb";
        QTest::newRow("Persian name") << "لیستوفر بلوک ۲"
                                      << "pdf"
                                      << "لیستوفر بلوک ۲.pdf";
    }
    // withFileExtension needs no dialog or file, so this case runs without any seam.
    void extensionRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, written);
        QCOMPARE(withFileExtension(chosen, extension), written);
    }

    // The dialog answers a name that already ends in ".pdf", so the user named the existing file
    // and no DialogSeam is set up to confirm it. The returned path is the one written.
    void savesPdfAndReplacesTheChosenFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("report.pdf"));
        writeAll(path, "old");
        FileDialogSeam seam;
        seam.answer(path);
        QCOMPARE(savePdfBytesWithDialog(nullptr, "%PDF-new", QStringLiteral("suggested.pdf")), path);
        QCOMPARE(readAll(path), QByteArray("%PDF-new"));
        QCOMPARE(seam.requests().size(), 1);
        QCOMPARE(seam.requests()[0].suggestedName, QStringLiteral("suggested.pdf"));
        QVERIFY(seam.requests()[0].filter.contains(QStringLiteral("*.pdf")));
    }

    // A cancelled dialog makes the save return std::nullopt, and the temporary directory is left
    // with no file at all.
    void cancelledSaveWritesNothing()
    {
        QTemporaryDir dir;
        FileDialogSeam seam;
        seam.cancel();
        QCOMPARE(savePdfBytesWithDialog(nullptr, "%PDF", QStringLiteral("a.pdf")), std::nullopt);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // The dialog only asked about "report"; "report.pdf" is another file and is kept unless the user
    // agrees to replace it.
    void appendedNameOfAnExistingFileAsksFirst_data()
    {
        // An invalid QVariant marks the dismissed row; the test turns it into dialogs.dismiss()
        // rather than an answer.
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("keep") << QVariant(false) << QByteArray("good");
        QTest::newRow("dismissed") << QVariant() << QByteArray("good");
        QTest::newRow("replace") << QVariant(true) << QByteArray("%PDF-new");
    }
    void appendedNameOfAnExistingFileAsksFirst()
    {
        QFETCH(QVariant, answer);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("report.pdf"));
        writeAll(target, "good");
        FileDialogSeam files;
        // The dialog returns "report", so ".pdf" is appended and the save lands on the existing
        // file the user never named, which triggers exactly one confirm.
        files.answer(dir.filePath(QStringLiteral("report")));
        DialogSeam dialogs;
        if (answer.isValid())
            dialogs.answer(answer);
        else
            dialogs.dismiss();
        const std::optional<QString> written = savePdfBytesWithDialog(nullptr, "%PDF-new", QString());
        QCOMPARE(dialogs.requests().size(), 1);
        QCOMPARE(dialogs.requests()[0].kind, DialogKind::confirm);
        // Only an explicit true writes; for the dismissed row QVariant().toBool() is false, so a
        // dismissal counts as keeping the file.
        QCOMPARE(written.has_value(), answer.toBool());
        QCOMPARE(readAll(target), expected);
    }

    // The spreadsheet, CSV and bending-machine files follow the PDF's rules with their own extension:
    // appended when missing, the filter names it, and an existing file the user did not name is
    // replaced only when the user agrees.
    void otherExportsKeepThePdfRules_data()
    {
        // With existing set, the target is seeded with "good" before the save. The replace value
        // is the confirm answer, and it is only consulted when a confirm is asked.
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("chosenName");
        QTest::addColumn<QString>("writtenName");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("replace");
        QTest::newRow("xlsx appended") << "xlsx"
                                       << "schedule"
                                       << "schedule.xlsx" << false << false;
        QTest::newRow("csv in capitals kept") << "csv"
                                              << "schedule.CSV"
                                              << "schedule.CSV" << false << false;
        QTest::newRow("abs after another extension") << "abs"
                                                     << "schedule.txt"
                                                     << "schedule.txt.abs" << false << false;
        QTest::newRow("existing abs kept") << "abs"
                                           << "schedule"
                                           << "schedule.abs" << true << false;
        QTest::newRow("existing csv replaced") << "csv"
                                               << "schedule"
                                               << "schedule.csv" << true << true;
    }
    void otherExportsKeepThePdfRules()
    {
        QFETCH(QString, extension);
        QFETCH(QString, chosenName);
        QFETCH(QString, writtenName);
        QFETCH(bool, existing);
        QFETCH(bool, replace);
        QTemporaryDir dir;
        const QString target = dir.filePath(writtenName);
        if (existing)
            writeAll(target, "good");
        FileDialogSeam files;
        files.answer(dir.filePath(chosenName));
        DialogSeam dialogs;
        dialogs.answer(replace);
        // Built as the extension in capitals followed by the pattern, so "csv" gives "CSV
        // (*.csv)", and the seam must receive exactly that string.
        const QString filter = extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')');
        const std::optional<QString> written =
            saveBytesWithDialog(nullptr, "new", QStringLiteral("suggested.") + extension, extension, filter);
        QCOMPARE(files.requests().size(), 1);
        QCOMPARE(files.requests()[0].suggestedName, QStringLiteral("suggested.") + extension);
        QCOMPARE(files.requests()[0].filter, filter);
        // A confirm is asked only when the final name hits an existing file. "schedule" becoming
        // "schedule.xlsx" with no file there asks nothing.
        QCOMPARE(dialogs.requests().size(), existing ? 1 : 0);
        // The save reports a path unless an existing file was kept; of the five rows only
        // "existing abs kept" returns nothing.
        QCOMPARE(written.has_value(), !existing || replace);
        if (written)
            QCOMPARE(*written, target);
        QCOMPARE(readAll(target), existing && !replace ? QByteArray("good") : QByteArray("new"));
    }

    void failedWriteLeavesTheOldFileAndSaysSo()
    {
        QTemporaryDir dir;
        // The subfolder "gone" is never created, so the write itself must fail. The test checks
        // that the error message names the file and that no file is left at that path.
        const QString missingFolder = dir.filePath(QStringLiteral("gone/report.pdf"));
        FileDialogSeam seam;
        seam.answer(missingFolder);
        try {
            savePdfBytesWithDialog(nullptr, "%PDF", QString());
            // Reached only if the save returned normally; the catch below is where a passing run
            // goes.
            QFAIL("a write into a missing folder must fail");
        } catch (const KelvaraError& error) {
            QVERIFY(error.message().contains(QStringLiteral("report.pdf")));
        }
        QVERIFY(!QFile::exists(missingFolder));
    }

    // QTest runs initTestCase before the other slots whatever its place in the class, so the
    // assets are loaded for every case.
    void initTestCase() { GuiTest::loadAppAssets(); }

    // A path in a Persian notice reads as it is written: its first slash first, its digits after a
    // Persian name in their order.
    void pathsReadLeftToRight_data()
    {
        // The isolated column picks between isolatedPath and the bare native path. The reads
        // column is the expected result of the left-to-right check, which is false for the bare
        // rows.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("isolated");
        QTest::addColumn<bool>("reads");
        const QString plain = QStringLiteral("/home/sara/report.pdf");
        const QString persian =
            QStringLiteral("/home/sara/Documents/kelvara_backups/برج_مهر_20240305_140709.kvb");
        QTest::newRow("plain path") << plain << true << true;
        QTest::newRow("Persian file name") << persian << true << true;
        QTest::newRow("Windows path") << QStringLiteral("C:\\Users\\sara 2\\report.pdf") << true << true;
        // What the notice showed before: «home/sara/report.pdf/».
        QTest::newRow("plain path, bare") << plain << false << false;
        QTest::newRow("Persian file name, bare") << persian << false << false;
    }
    void pathsReadLeftToRight()
    {
        QFETCH(QString, path);
        QFETCH(bool, isolated);
        QFETCH(bool, reads);
        // The notice starts with a Persian sentence and a newline, then the path. readsLeftToRight
        // is given the whole notice, the path as it should read, and the font.
        const QString message = QStringLiteral("فایل PDF در این مسیر ذخیره شد:\n") +
                                (isolated ? isolatedPath(path) : QDir::toNativeSeparators(path));
        QCOMPARE(GuiTest::readsLeftToRight(message, QDir::toNativeSeparators(path), KitStyle::font(12.5)),
                 reads);
    }

    void fullDiskKeepsTheOldFileAndSaysSo_data()
    {
        QTest::addColumn<bool>("pdf");
        QTest::addColumn<int>("size");
        // A small file waits in the writer's buffer until it is put in place; a large one is written
        // at once.
        QTest::newRow("small PDF") << true << 2000;
        QTest::newRow("large PDF") << true << 300000;
        QTest::newRow("small backup copy") << false << 2000;
        QTest::newRow("large backup copy") << false << 300000;
    }
    void fullDiskKeepsTheOldFileAndSaysSo()
    {
        QFETCH(bool, pdf);
        QFETCH(int, size);
        // A 1 MiB file system is mounted for the test, and the case is skipped where mounting is
        // not allowed.
        SmallDisk disk(1024 * 1024);
        if (!disk.isMounted())
            QSKIP("no right to mount a small file system here");
        QTemporaryDir elsewhere;
        // The source lives outside the small disk, so only the write of the target meets the full
        // disk.
        const QString source = elsewhere.filePath(QStringLiteral("backup.kvb"));
        const QByteArray bytes(size, 'x');
        writeAll(source, bytes);
        const QString target = disk.filePath(pdf ? QStringLiteral("report.pdf") : QStringLiteral("copy.kvb"));
        // The old file is written before fill(), so it exists in full when the disk runs out. The
        // save must leave it untouched.
        writeAll(target, "the old file");
        QVERIFY(disk.fill());
        FileDialogSeam seam;
        seam.answer(target);
        QString message;
        try {
            if (pdf)
                savePdfBytesWithDialog(nullptr, bytes, QString());
            else
                saveFileWithDialog(nullptr, source);
            QFAIL("a full disk must fail the save");
        } catch (const KelvaraError& error) {
            message = error.message();
        }
        // The exact message is expected, with the path wrapped by isolatedPath as in the other
        // notices.
        QCOMPARE(message, QStringLiteral("دیسک پر است و فایل %1 نوشته نشد. کمی جا باز کنید و دوباره "
                                         "تلاش کنید.")
                              .arg(isolatedPath(target)));
        QCOMPARE(readAll(target), QByteArray("the old file"));
        // The only file left on the disk is the target, so no partly written new file stays beside
        // it.
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files),
                 QStringList{QFileInfo(target).fileName()}); // no piece of the new one
    }

    void copiesBackupWithSuggestedName_data()
    {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<QString>("suggested");
        QTest::newRow("plain") << "kelvara_backup_1.kvb"
                               << "kelvara_backup_1.kvb";
        // The suggested name is taken after the last backslash as well as a slash, so
        // "C:\Users\a\b.kvb" suggests "b.kvb".
        QTest::newRow("Windows separators") << "C:\\Users\\a\\b.kvb"
                                            << "b.kvb";
    }
    void copiesBackupWithSuggestedName()
    {
        QFETCH(QString, sourceName);
        QFETCH(QString, suggested);
        QTemporaryDir dir;
        const QString source = dir.filePath(sourceName);
        writeAll(source, "{\"backup\": 1}");
        FileDialogSeam seam;
        // "copy.kvb.txt" does not end in ".kvb", so the copy is written to "copy.kvb.txt.kvb" by
        // the same extension rule.
        seam.answer(dir.filePath(QStringLiteral("copy.kvb.txt")));
        QCOMPARE(saveFileWithDialog(nullptr, source), DesktopFileSaveResult::saved);
        QCOMPARE(seam.requests()[0].suggestedName, suggested);
        QCOMPARE(readAll(dir.filePath(QStringLiteral("copy.kvb.txt.kvb"))), QByteArray("{\"backup\": 1}"));
        // The source keeps its contents, so the save copies the file rather than moving it.
        QCOMPARE(readAll(source), QByteArray("{\"backup\": 1}"));
    }

    void copyOfAMissingSourceFails()
    {
        QTemporaryDir dir;
        FileDialogSeam seam;
        seam.answer(dir.filePath(QStringLiteral("copy.kvb")));
        // Reading a source that does not exist throws KelvaraError after the dialog has been
        // answered. No destination file is created.
        QVERIFY_THROWS_EXCEPTION(KelvaraError,
                                 saveFileWithDialog(nullptr, dir.filePath(QStringLiteral("none.kvb"))));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("copy.kvb"))));
    }

    void pickAsksForAnyFile()
    {
        FileDialogSeam seam;
        // Answers are queued and used in order, so the first pick returns the path as given,
        // relative and unchecked, and the second pick sees the cancel.
        seam.answer(QStringLiteral("outside/x.kvb")).cancel();
        QCOMPARE(pickBackupFilePath(nullptr), QStringLiteral("outside/x.kvb"));
        QCOMPARE(pickBackupFilePath(nullptr), std::nullopt);
        QCOMPARE(seam.requests()[0].kind, FileDialogKind::open);
        // An empty filter means the open dialog offers files of any type.
        QVERIFY(seam.requests()[0].filter.isEmpty());
    }
};

QTEST_MAIN(TestFileExport)
#include "tst_fileexport.moc"
