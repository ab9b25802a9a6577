#pragma once

#include <QString>

namespace kelvara {

// The folders the program reads and writes. One contract for the program, the command-line tool and
// the tests: KELVARA_DATA_DIR replaces the per-user application-support folder, KELVARA_DOCUMENTS_DIR
// the Documents folder, KELVARA_CONFIG the user's configuration file.
namespace AppPaths {

// The per-user application-support folder (holds the database). Not created here.
QString dataDir();
// The user's Documents folder (holds the backup library).
QString documentsDir();
// The user's own configuration file, which overrides the delivered one.
QString userConfigFile();
// Creates `dir` when missing and checks that a file can be written in it. Returns an empty string
// on success, otherwise a Persian message for the user.
QString ensureWritableDir(const QString& dir);

} // namespace AppPaths
} // namespace kelvara
