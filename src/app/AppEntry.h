#pragma once

// The one interface between the host program and the application library. The host loads the
// library at run time and calls its start function once, after it has created the application
// object and its window; everything the user sees is built by the library.

class QWidget;

extern "C" {

struct KelvaraHostStart {
    int structSize;        // sizeof(KelvaraHostStart), so the two sides can tell if they disagree
    const char* assetsDir; // UTF-8 path of the asset folder (fonts, images)
    int argc;              // the command line, passed on and not used
    char** argv;
    QWidget* window; // the host's window; the library fills it with the application root
};

// Returns 0 when the program is ready to run its event loop; otherwise the library has already told
// the user what went wrong and the host exits with the returned code.
typedef int (*KelvaraAppStartFunction)(const KelvaraHostStart* start);

// The zlib level a compressor set up now on the calling thread gets when it asks for `requested`: the
// report code chooses it for the PDF writer's pages. The writer's library reaches zlib before this
// library is loaded, so the host's own entry to zlib asks here (Linux).
typedef int (*KelvaraDeflateLevelFunction)(int requested);
}

#define KELVARA_APP_START_SYMBOL "kelvara_app_start"
#define KELVARA_APP_DEFLATE_LEVEL_SYMBOL "kelvara_app_deflate_level"
