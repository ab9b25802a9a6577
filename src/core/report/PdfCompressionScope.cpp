#include "core/report/PdfCompressionScope.h"

#if defined(__ELF__) && __has_include(<zlib.h>)
#define KELVARA_PDF_FAST_DEFLATE 1
#include <zlib.h>
#endif

namespace kelvara {

namespace {

thread_local bool t_fast = false;

} // namespace

PdfCompressionScope::PdfCompressionScope()
    : m_outer(!t_fast)
{
    t_fast = true;
}

PdfCompressionScope::~PdfCompressionScope()
{
    if (m_outer)
        t_fast = false;
}

int PdfCompressionScope::level(int requested)
{
    // 0 is zlib's "store only", 1 its fastest level.
    return t_fast && requested != 0 ? 1 : requested;
}

} // namespace kelvara

#ifdef KELVARA_PDF_FAST_DEFLATE
// The PDF writer offers no compression setting. It sets up its compressors with deflateInit(), so a
// definition here, in the program, is the one it calls; it does what zlib's own does (deflateInit2()
// with zlib's defaults), with the level above.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    return deflateInit2_(stream, kelvara::PdfCompressionScope::level(level), Z_DEFLATED, MAX_WBITS,
                         MAX_MEM_LEVEL >= 8 ? 8 : MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY, version, streamSize);
}
#endif
