/*
 * Checks that PdfStreamPacker recompresses a PDF whose streams QPdfWriter left stored, and moves
 * the cross-reference table so each object is still found at its new offset. A small reader
 * follows the table from "startxref", reads each stream's length from its indirect /Length object,
 * and inflates the data with zlib, so contents before and after can be compared object by object.
 * Files the packer cannot handle must come back byte for byte. The device form packs while the
 * writer writes and must give the same bytes as a one-shot pack.
 */
#include "core/report/PdfCompressionScope.h"
#include "core/report/PdfStreamPacker.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTest>
#include <map>
#include <zlib.h>

using namespace kelvara;

namespace {

// A few pages of text and lines, written into `device` with the streams at the level the scope gives.
void writePdf(PdfCompressionScope::Level level, int pages, QIODevice* device)
{
    // Locals are destroyed in reverse order, so the scope outlives the writer and every stream the
    // writer emits gets its level.
    const PdfCompressionScope scope(level);
    QPdfWriter writer(device);
    // At 72 dpi coordinates are points; 60 rows 12 apart reach y = 728 on each page.
    writer.setResolution(72);
    QPainter painter(&writer);
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        for (int i = 0; i < 60; ++i) {
            painter.drawText(QPointF(20, 20 + 12 * i), QStringLiteral("row %1 on page %2").arg(i).arg(page));
            painter.drawLine(QPointF(10, 22 + 12 * i), QPointF(500, 22 + 12 * i));
        }
    }
    // Ending the painter finishes the file into the device before the caller reads it.
    painter.end();
}

QByteArray writePdf(PdfCompressionScope::Level level, int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writePdf(level, pages, &buffer);
    return bytes;
}

// Every object the cross-reference table names, by number: where the table says it starts must be
// "N 0 obj".
std::map<int, qsizetype> objects(const QByteArray& pdf)
{
    std::map<int, qsizetype> found;
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    // 9 is the length of "startxref"; the next line holds the table's offset. For example,
    // "startxref\n12345\n%%EOF" gives 12345.
    const qsizetype xref = pdf.mid(startxref + 9).trimmed().split('\n').front().toLongLong();
    // The table is taken as the bytes from its offset up to "startxref".
    const QList<QByteArray> lines = pdf.mid(xref, startxref - xref).split('\n');
    int number = 0;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A subsection header "first count" has two fields and sets the next object number.
        // Entries "offset generation n|f" have three; only in-use "n" entries are kept, but free
        // ones still advance the number. For example, "0 3" then an "f" line and two "n" lines
        // record objects 1 and 2.
        if (fields.size() == 2) {
            number = fields[0].toInt();
        } else if (fields.size() == 3) {
            if (fields[2] == "n")
                found[number] = fields[0].toLongLong();
            ++number;
        }
    }
    return found;
}

// The inflated contents of every /FlateDecode stream, by object, read through the table; and whether
// any of them is still stored uncompressed.
struct Streams {
    std::map<int, QByteArray> contents;
    int stored = 0;
    bool readable = true;
};

Streams streams(const QByteArray& pdf)
{
    Streams result;
    for (const auto& [number, offset] : objects(pdf)) {
        // An object must begin exactly where the table says; otherwise the file counts as
        // unreadable.
        if (!pdf.mid(offset).startsWith(QByteArray(QByteArray::number(number) + " 0 obj"))) {
            result.readable = false;
            continue;
        }
        const qsizetype end = pdf.indexOf("endobj", offset);
        const QByteArray object = pdf.mid(offset, end - offset);
        const qsizetype data = object.indexOf("stream\n");
        if (data < 0 || !object.contains("/FlateDecode"))
            continue;
        // Only an indirect "/Length N 0 R" is accepted; a direct length marks the file unreadable.
        const QRegularExpressionMatch length =
            QRegularExpression(QStringLiteral("/Length (\\d+) 0 R")).match(QString::fromLatin1(object));
        if (!length.hasMatch()) {
            result.readable = false;
            continue;
        }
        const int holder = length.captured(1).toInt();
        const qsizetype at = objects(pdf)[holder];
        // Captures the first integer after the holder's "N 0 obj" header, which is the stream's
        // byte count.
        static const QRegularExpression value(QStringLiteral("^\\s*\\d+ 0 obj\\s+(\\d+)"));
        const qsizetype bytes = value.match(QString::fromLatin1(pdf.mid(at, pdf.indexOf("endobj", at) - at)))
                                    .captured(1)
                                    .toLongLong();
        // The data starts 7 bytes after the start of "stream\n".
        const QByteArray packed = object.mid(data + 7, bytes);
        // The bytes right after the stated length must reach "endstream", so the length object
        // agrees with the stream.
        if (pdf.mid(offset + data + 7 + bytes).trimmed().startsWith("endstream") == false)
            result.readable = false;
        // Bytes 0 and 1 are the zlib header. In byte 2, bits 1 and 2 hold the first deflate
        // block's type, and 00 means a stored block. For example, 0x01 (last block, type 00) is
        // counted as stored.
        if (packed.size() > 2 && (uchar(packed[2]) & 0x06) == 0)
            ++result.stored;
        // A 4 MiB output buffer; uncompress fails on anything larger, and that counts as
        // unreadable.
        QByteArray raw(1 << 22, Qt::Uninitialized);
        uLongf size = uLongf(raw.size());
        if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.constData()), uLong(packed.size())) != Z_OK) {
            result.readable = false;
            continue;
        }
        raw.truncate(qsizetype(size));
        result.contents[number] = raw;
    }
    return result;
}

} // namespace

class PdfStreamPackerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void packsStoredStreamsAndMovesTheTable_data();
    void packsStoredStreamsAndMovesTheTable();
    void leavesOtherFilesAsTheyAre();
    void packsWhileTheFileIsWritten_data();
    void packsWhileTheFileIsWritten();
};

void PdfStreamPackerTest::packsStoredStreamsAndMovesTheTable_data()
{
    QTest::addColumn<int>("pages");
    QTest::newRow("one page") << 1;
    QTest::newRow("many pages, on several threads") << 120;
}

void PdfStreamPackerTest::packsStoredStreamsAndMovesTheTable()
{
    QFETCH(int, pages);
    const QByteArray stored = writePdf(PdfCompressionScope::stored, pages);
    const Streams before = streams(stored);
    QVERIFY(before.readable);
    // At least one stored stream per page shows that the scope reached the writer.
    QVERIFY2(before.stored >= pages, "the scope did not make the writer store its streams");

    const QByteArray packed = PdfStreamPacker::pack(stored);
    const Streams after = streams(packed);
    QVERIFY2(after.readable, "an object or a length is not where the file says");
    QCOMPARE(after.stored, 0);
    // Equal maps mean the packer kept every object number and every stream's inflated bytes.
    QVERIFY(after.contents == before.contents);
    QVERIFY(packed.size() * 3 < stored.size());
    // What the writer itself writes at the fastest level, but for the time it was written.
    static const QRegularExpression date(QStringLiteral("/CreationDate \\(D:\\d+Z\\)"));
    // Packing the stored output must give byte for byte what the writer produces at the fastest
    // level, once the creation timestamps are removed from both.
    QCOMPARE(QString::fromLatin1(packed).remove(date),
             QString::fromLatin1(writePdf(PdfCompressionScope::fastest, pages)).remove(date));
}

void PdfStreamPackerTest::leavesOtherFilesAsTheyAre()
{
    const QByteArray compressed = writePdf(PdfCompressionScope::fastest, 3);
    // An already compressed file has no stored streams and comes back unchanged.
    QCOMPARE(PdfStreamPacker::pack(compressed), compressed);
    const QByteArray stored = writePdf(PdfCompressionScope::stored, 3);
    // No table to move objects by.
    QByteArray noTable = stored;
    // A change of case breaks the keyword, so no table is found and the input is returned as is.
    noTable.replace("startxref", "startxrEf");
    QCOMPARE(PdfStreamPacker::pack(noTable), noTable);
    // No plain table where "startxref" points.
    QByteArray otherTable = stored;
    // "startxref" still points at the table, but the table no longer starts with the plain
    // keyword.
    otherTable.replace("\nxref\n", "\nxrEf\n");
    QCOMPARE(PdfStreamPacker::pack(otherTable), otherTable);
    // A stream whose length object disagrees with where "endstream" is stays stored.
    QByteArray wrongLength = stored;
    // One byte inserted before the first /FlateDecode stream's "endstream" makes its length wrong;
    // the packer must leave that stream stored.
    const qsizetype at = wrongLength.indexOf("endstream", wrongLength.indexOf("/FlateDecode"));
    wrongLength.insert(at, "x");
    const QByteArray repaired = PdfStreamPacker::pack(wrongLength);
    QVERIFY(streams(repaired).stored >= 1);
    QCOMPARE(PdfStreamPacker::pack(QByteArray()), QByteArray());
}

void PdfStreamPackerTest::packsWhileTheFileIsWritten_data()
{
    QTest::addColumn<int>("piece");
    QTest::addColumn<bool>("rewritten");
    // Piece 0 lets the writer write straight into the device. A piece of 7 cuts keywords and
    // deflate block headers between writes. The last row seeks back and writes again after the
    // whole file is in.
    QTest::newRow("as the writer writes it") << 0 << false;
    QTest::newRow("in pieces that cut keywords and block headers") << 7 << false;
    QTest::newRow("in pages") << 4096 << false;
    QTest::newRow("a part written again") << 4096 << true;
}

void PdfStreamPackerTest::packsWhileTheFileIsWritten()
{
    QFETCH(int, piece);
    QFETCH(bool, rewritten);
    const int pages = 40;
    const QByteArray stored = writePdf(PdfCompressionScope::stored, pages);
    QByteArray written;
    PdfStreamPacker packer(&written);
    QVERIFY(packer.device()->isWritable());
    if (piece == 0) {
        writePdf(PdfCompressionScope::stored, pages, packer.device());
    } else {
        for (qsizetype at = 0; at < stored.size(); at += piece)
            QCOMPARE(packer.device()->write(stored.mid(at, piece)),
                     qMin<qsizetype>(piece, stored.size() - at));
        // Until finish, the device passes every byte into the caller's buffer unchanged.
        QCOMPARE(written, stored);
    }
    if (rewritten) {
        // What lies in the buffer may no longer be what was compressed.
        QVERIFY(packer.device()->seek(stored.indexOf("/FlateDecode")));
        packer.device()->write("/FlateDecode");
    }
    // A copy of its own: the packer writes over the buffer it was given.
    const QByteArray whole(written.constData(), written.size());
    const QByteArray packed = packer.finish();
    // Sizes are compared first, so a mismatch reports two numbers instead of two whole files.
    QCOMPARE(packed.size(), PdfStreamPacker::pack(whole).size());
    QVERIFY(packed == PdfStreamPacker::pack(whole));
    // Packed over the written file, not beside it: the report's memory holds one of them at a time.
    QVERIFY(written.isEmpty());
    QCOMPARE(streams(packed).stored, 0);
    // After a part is rewritten, nothing packed ahead may be used; otherwise at least one stream
    // per page was packed while the file was still being written.
    if (rewritten)
        QCOMPARE(packer.packedAhead(), 0);
    else
        QVERIFY2(packer.packedAhead() >= pages, qPrintable(QString::number(packer.packedAhead())));

    // Left before the file is whole (a report stopped midway): its threads end with it.
    QByteArray cut;
    {
        // Destroyed without finish: the buffer keeps exactly the raw half that was written.
        PdfStreamPacker stopped(&cut);
        stopped.device()->write(stored.left(stored.size() / 2));
    }
    QCOMPARE(cut, stored.left(stored.size() / 2));
}

QTEST_MAIN(PdfStreamPackerTest)

#include "tst_pdfstreampacker.moc"
