#pragma once

#include <QByteArray>

namespace kelvara {

// Compresses the streams of a PDF that were written uncompressed (zlib's stored blocks, see
// PdfCompressionScope::stored) at zlib's fastest level, many streams at once on every core. The PDF
// writer compresses each page as it finishes it, on the painting thread: for a long report that is a
// quarter of the time.
class PdfStreamPacker {
public:
    // `pdf` with each /FlateDecode stream whose length is an object of its own and whose data are
    // stored blocks compressed, those lengths and the cross-reference table updated. A stream in
    // another form stays as it is; a file laid out in a way this does not know (no plain
    // cross-reference table, an object not where the table says) is returned as it was.
    static QByteArray pack(const QByteArray& pdf);
};

} // namespace kelvara
