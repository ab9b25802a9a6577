#include "core/report/PdfCompressionScope.h"

#if defined(__ELF__) && __has_include(<zlib.h>)
#define KELVARA_PDF_FAST_DEFLATE 1
#include <zlib.h>
#endif

namespace kelvara {

namespace {

thread_local int t_level = -1; // none set

#ifdef KELVARA_PDF_FAST_DEFLATE
// What zlib's deflateInit() does (deflateInit2() with zlib's defaults), at this thread's level.
int deflateInitAtScopeLevel(z_streamp stream, int level, const char* version, int streamSize)
{
    return deflateInit2_(stream, PdfCompressionScope::level(level), Z_DEFLATED, MAX_WBITS,
                         MAX_MEM_LEVEL >= 8 ? 8 : MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY, version, streamSize);
}
#endif

} // namespace

PdfCompressionScope::PdfCompressionScope(Level level)
    : m_outer(t_level < 0)
{
    // 0 is zlib's "store only", 1 its fastest level. An inner scope keeps the outer one's level.
    if (m_outer)
        t_level = level == stored ? 0 : 1;
}

PdfCompressionScope::~PdfCompressionScope()
{
    if (m_outer)
        t_level = -1;
}

int PdfCompressionScope::level(int requested)
{
    return t_level >= 0 && requested != 0 ? t_level : requested;
}

} // namespace kelvara

#ifdef KELVARA_PDF_FAST_DEFLATE
// The PDF writer offers no compression setting. It sets up its compressors with deflateInit(), so a
// definition here, in the program, is the one it calls where this code is linked into the executable
// (the command-line tool). The desktop program loads this code with its application library, after
// the writer's library has bound its calls: there the host's own definition (src/host) asks
// PdfCompressionScope::level through the library instead.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    return kelvara::deflateInitAtScopeLevel(stream, level, version, streamSize);
}
#endif
