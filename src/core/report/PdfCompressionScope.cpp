#include "core/report/PdfCompressionScope.h"

#if defined(__ELF__) && __has_include(<zlib.h>)
#define KELVARA_PDF_FAST_DEFLATE 1
#include <zlib.h>
#endif

#if defined(KELVARA_PDF_FAST_DEFLATE) && defined(__GLIBC__) && (defined(__x86_64__) || defined(__aarch64__))
#define KELVARA_PDF_REDIRECT_WRITER 1
#include <cstdint>
#include <cstring>
#include <link.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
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

#ifdef KELVARA_PDF_REDIRECT_WRITER
// The desktop program loads this code in a library of its own, after Qt's libraries have bound their
// deflateInit() to zlib's: the definition below never sees the PDF writer's calls there (its pages in
// the GUI library, its fonts through qCompress() in the core one). Each library reaches zlib through
// its table of imported addresses; that one entry is pointed at deflateInitAtScopeLevel instead, which
// does just what zlib's does on a thread without a scope.
int redirectWriterDeflateInit(dl_phdr_info* info, size_t, void*)
{
    if (!info->dlpi_name ||
        (!std::strstr(info->dlpi_name, "libQt6Gui.so") && !std::strstr(info->dlpi_name, "libQt6Core.so")))
        return 0;
    const ElfW(Addr) base = info->dlpi_addr;
    const ElfW(Dyn)* dynamic = nullptr;
    ElfW(Addr) relroFrom = 0;
    ElfW(Addr) relroTo = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(base + header.p_vaddr);
        else if (header.p_type == PT_GNU_RELRO) {
            relroFrom = base + header.p_vaddr;
            relroTo = relroFrom + header.p_memsz;
        }
    }
    if (!dynamic)
        return 0;
    // The loader has moved most of these to their run-time addresses already; not every loader does.
    const auto address = [base](ElfW(Addr) value) { return value < base ? value + base : value; };
    const ElfW(Sym)* symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela) * tables[2] = {nullptr, nullptr};
    size_t sizes[2] = {0, 0};
    bool rela = true;
    for (const ElfW(Dyn)* entry = dynamic; entry->d_tag != DT_NULL; ++entry) {
        switch (entry->d_tag) {
        case DT_SYMTAB:
            symbols = reinterpret_cast<const ElfW(Sym)*>(address(entry->d_un.d_ptr));
            break;
        case DT_STRTAB:
            names = reinterpret_cast<const char*>(address(entry->d_un.d_ptr));
            break;
        case DT_JMPREL:
            tables[0] = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
            break;
        case DT_PLTRELSZ:
            sizes[0] = entry->d_un.d_val;
            break;
        case DT_PLTREL:
            rela = entry->d_un.d_val == DT_RELA;
            break;
        case DT_RELA:
            tables[1] = reinterpret_cast<const ElfW(Rela)*>(address(entry->d_un.d_ptr));
            break;
        case DT_RELASZ:
            sizes[1] = entry->d_un.d_val;
            break;
        default:
            break;
        }
    }
    if (!symbols || !names || !rela)
        return 0;
#if defined(__x86_64__)
    const uint32_t jumpSlot = R_X86_64_JUMP_SLOT, globalData = R_X86_64_GLOB_DAT;
#else
    const uint32_t jumpSlot = R_AARCH64_JUMP_SLOT, globalData = R_AARCH64_GLOB_DAT;
#endif
    const auto ours = reinterpret_cast<void*>(&deflateInitAtScopeLevel);
    const long pageSize = sysconf(_SC_PAGESIZE);
    for (int t = 0; t < 2; ++t) {
        for (size_t i = 0; tables[t] && i < sizes[t] / sizeof(ElfW(Rela)); ++i) {
            const ElfW(Rela)& relocation = tables[t][i];
            const auto type = ELF64_R_TYPE(relocation.r_info);
            if ((type != jumpSlot && type != globalData) ||
                std::strcmp(names + symbols[ELF64_R_SYM(relocation.r_info)].st_name, "deflateInit_") != 0)
                continue;
            const ElfW(Addr) slotAt = base + relocation.r_offset;
            void** slot = reinterpret_cast<void**>(slotAt);
            if (*slot == ours)
                continue;
            // After loading, the entries of a library bound at once are read-only.
            const bool readOnly = slotAt >= relroFrom && slotAt < relroTo;
            const auto page = reinterpret_cast<void*>(slotAt & ~ElfW(Addr)(pageSize - 1));
            if (readOnly && mprotect(page, size_t(pageSize), PROT_READ | PROT_WRITE) != 0)
                continue;
            __atomic_store_n(slot, ours, __ATOMIC_RELEASE);
            if (readOnly)
                mprotect(page, size_t(pageSize), PROT_READ);
        }
    }
    return 0;
}
#endif

} // namespace

PdfCompressionScope::PdfCompressionScope(Level level)
    : m_outer(t_level < 0)
{
#ifdef KELVARA_PDF_REDIRECT_WRITER
    static std::once_flag redirected;
    std::call_once(redirected, [] { dl_iterate_phdr(&redirectWriterDeflateInit, nullptr); });
#endif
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
// definition here, in the program, is the one it calls where this code is linked into the executable.
extern "C" int deflateInit_(z_streamp stream, int level, const char* version, int streamSize)
{
    return kelvara::deflateInitAtScopeLevel(stream, level, version, streamSize);
}
#endif
