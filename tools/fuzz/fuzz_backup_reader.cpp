// libFuzzer target for the backup reader: any bytes go through decoding, the header and every entry
// check. A refusal is the expected outcome for junk; any other exception, a crash, a leak or a hang
// is a finding.
#include "core/backup/KelvaraRestoreService.h"
#include "core/util/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const kelvara::KelvaraRestoreFileInfo info =
            kelvara::KelvaraRestoreService::inspectBytes(bytes, QStringLiteral("fuzz.kvb"));
        // An accepted file must describe what it holds.
        if (info.projectCount < 1 || info.projectNames.size() != info.projectCount)
            std::abort();
    } catch (const kelvara::RefusedFileError& refusal) {
        if (refusal.message().isEmpty())
            std::abort();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "unexpected exception: %s\n", error.what());
        std::abort();
    }
    return 0;
}
