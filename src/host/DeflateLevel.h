#pragma once

// The PDF writer in Qt's libraries sets up its compressors with zlib's deflateInit() and offers no
// compression level; the report code chooses one per thread in the application library. The library
// is loaded after Qt's libraries have bound their calls to zlib, so the host's executable carries the
// definition they bind to, which asks the library for the level (Linux; elsewhere zlib's own).

class QLibrary;

namespace kelvarahost {

// After `library` (the application library) is loaded: its level function answers the host's
// deflateInit() from now on.
void useDeflateLevelOf(QLibrary& library);

} // namespace kelvarahost
