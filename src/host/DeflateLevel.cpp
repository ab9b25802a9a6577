#include "DeflateLevel.h"

#include "app/AppEntry.h"

#include <QLibrary>
#include <atomic>

#if defined(__ELF__) && __has_include(<zlib.h>)
#define KELVARA_HOST_DEFLATE 1
#include <zlib.h>
#endif

namespace {

std::atomic<KelvaraDeflateLevelFunction> g_level{nullptr};

} // namespace

namespace kelvarahost {

void useDeflateLevelOf(QLibrary& library)
{
    g_level.store(
        reinterpret_cast<KelvaraDeflateLevelFunction>(library.resolve(KELVARA_APP_DEFLATE_LEVEL_SYMBOL)));
}

} // namespace kelvarahost

#ifdef KELVARA_HOST_DEFLATE
// A definition in the executable is the one every library's deflateInit() binds to. It does what
// zlib's own does (deflateInit2() with zlib's defaults), at the level the application library gives.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    if (const KelvaraDeflateLevelFunction levelOf = g_level.load())
        level = levelOf(level);
    return deflateInit2_(stream, level, Z_DEFLATED, MAX_WBITS, MAX_MEM_LEVEL >= 8 ? 8 : MAX_MEM_LEVEL,
                         Z_DEFAULT_STRATEGY, version, streamSize);
}
#endif
