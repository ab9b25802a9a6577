#pragma once

#include <QByteArray>
#include <memory>

class QIODevice;

namespace kelvara {

// Compresses the streams of a PDF that were written uncompressed (zlib's stored blocks, see
// PdfCompressionScope::stored) at zlib's fastest level, many streams at once on every core. The PDF
// writer compresses each page as it finishes it, on the painting thread: for a long report that is a
// quarter of the time.
//
// Made with the buffer a PDF is written into, it compresses each stored stream on other cores as soon
// as the writer has written it whole, while the later pages are still painted; finish() then gives
// what pack() gives for the whole file, byte for byte.
class PdfStreamPacker {
public:
    explicit PdfStreamPacker(QByteArray* pdf);
    ~PdfStreamPacker();
    PdfStreamPacker(const PdfStreamPacker&) = delete;
    PdfStreamPacker& operator=(const PdfStreamPacker&) = delete;

    // The device, open for writing, that the PDF writer writes the buffer through.
    QIODevice* device();
    // pack() of the buffer once the writer is done with it, the streams compressed meanwhile used. The
    // buffer is used up: the packed file is written over it where it fits.
    QByteArray finish();
    // After finish(): how many streams were compressed while the file was being written.
    int packedAhead() const;

    // `pdf` with each /FlateDecode stream whose length is an object of its own and whose data are
    // stored blocks compressed, those lengths and the cross-reference table updated. A stream in
    // another form stays as it is; a file laid out in a way this does not know (no plain
    // cross-reference table, an object not where the table says) is returned as it was.
    static QByteArray pack(const QByteArray& pdf);

    struct Ahead;

private:
    class Device;
    std::unique_ptr<Device> m_device;
};

} // namespace kelvara
