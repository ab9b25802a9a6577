#pragma once

namespace kelvara {

// While one lives, the PDF writer on this thread compresses its page streams at zlib's fastest level
// instead of its default. A long report's pages hold tens of megabytes of drawing commands; the default
// level spends about a third of the whole report on them for a file about a sixth smaller. What the
// pages show and the text read back from them are the same at any level. Other threads, and this one
// once the scope ends, keep the level they ask for. It holds on Linux in the command-line tool, where
// this code is linked into the executable, and in the desktop program, whose host asks level() through
// the application library; elsewhere the writer keeps zlib's default level.
// With `stored`, the streams are written as zlib's stored blocks instead, to be compressed afterwards
// on every core (PdfStreamPacker): the writer itself compresses one page at a time on one thread.
class PdfCompressionScope {
public:
    enum Level { fastest, stored };
    explicit PdfCompressionScope(Level level = fastest);
    ~PdfCompressionScope();
    PdfCompressionScope(const PdfCompressionScope&) = delete;
    PdfCompressionScope& operator=(const PdfCompressionScope&) = delete;

    // The level a compressor set up now on this thread gets when it asks for `requested`.
    static int level(int requested);

private:
    bool m_outer = false;
};

} // namespace kelvara
