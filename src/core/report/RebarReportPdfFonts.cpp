/*
 * Keeps one process-wide font state behind a mutex: setSearchDirs records folders, ensureLoaded
 * registers the word and figure font files with the Qt font database once, and the getters read
 * back which families were found. Each getter falls back from its own family to the other one and
 * then to Helvetica, so callers always get a family name. Before ensureLoaded runs, both families
 * are empty, so the getters return Helvetica.
 */
#include "core/report/RebarReportPdfFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMutex>

namespace kelvara {

namespace {

// Shared by every static method; each one reads or writes it only while holding `mutex`.
struct FontState {
    QMutex mutex;
    QStringList dirs;
    // Set by the first ensureLoaded call whether or not any file loads.
    bool loaded = false;
    QString family;       // words; empty when not found
    QString figureFamily; // figures; empty when not found
};

FontState& state()
{
    // A function-local static is built on first use, and C++11 makes that construction
    // thread-safe.
    static FontState fonts;
    return fonts;
}

// Loads the regular and bold files of `family` from the first folder that has both; false when none
// has.
bool loadFamily(const QStringList& dirs, const char* family, const char* const (&files)[2])
{
    for (const QString& dir : dirs) {
        bool all = true;
        for (const char* file : files) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(file));
            // A missing file is skipped without calling addApplicationFont, which returns -1 on
            // failure.
            const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
            // A file that loads but declares another family name counts as missing.
            if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(QLatin1String(family)))
                all = false;
        }
        // Both files are tried even after one fails. A rejected folder's file that did load stays
        // registered with the font database.
        if (all)
            return true;
    }
    return false;
}

const char* const kWordFiles[] = {"VazirmatnPDF-Regular.ttf", "VazirmatnPDF-Bold.ttf"};
const char* const kFigureFiles[] = {"VazirmatnPDF-FD-Regular.ttf", "VazirmatnPDF-FD-Bold.ttf"};

} // namespace

void RebarReportPdfFonts::setSearchDirs(const QStringList& dirs)
{
    QMutexLocker lock(&state().mutex);
    // Has effect only before the first ensureLoaded, which copies the folders once.
    state().dirs = dirs;
}

void RebarReportPdfFonts::ensureLoaded()
{
    FontState& fonts = state();
    QMutexLocker lock(&fonts.mutex);
    if (fonts.loaded)
        return;
    // Set before the search so that a failed load is never retried.
    fonts.loaded = true;
    // The lock is held for the whole load, so a concurrent caller waits until the families are
    // known.
    QStringList dirs = fonts.dirs;
    // An empty list, set or default, means the two folders beside the executable.
    if (dirs.isEmpty()) {
        const QString exe = QCoreApplication::applicationDirPath();
        dirs << exe + QStringLiteral("/data/assets/fonts")
             << exe + QStringLiteral("/../bin/data/assets/fonts");
    }
    if (loadFamily(dirs, kFamily, kWordFiles))
        fonts.family = QString::fromLatin1(kFamily);
    if (loadFamily(dirs, kFigureFamily, kFigureFiles))
        fonts.figureFamily = QString::fromLatin1(kFigureFamily);
}

bool RebarReportPdfFonts::isLoaded()
{
    QMutexLocker lock(&state().mutex);
    return state().loaded;
}

bool RebarReportPdfFonts::hasReportFamily()
{
    QMutexLocker lock(&state().mutex);
    // True when either family was found. Either one alone is enough for family() and
    // figureFamily() to avoid Helvetica.
    return !state().family.isEmpty() || !state().figureFamily.isEmpty();
}

QString RebarReportPdfFonts::family()
{
    QMutexLocker lock(&state().mutex);
    const FontState& fonts = state();
    if (!fonts.family.isEmpty())
        return fonts.family;
    // The words family falls back to the figures family, and to Helvetica when neither loaded.
    return fonts.figureFamily.isEmpty() ? QStringLiteral("Helvetica") : fonts.figureFamily;
}

QString RebarReportPdfFonts::figureFamily()
{
    QMutexLocker lock(&state().mutex);
    const FontState& fonts = state();
    if (!fonts.figureFamily.isEmpty())
        return fonts.figureFamily;
    // Mirrors family(): the figures family falls back to the words family, then to Helvetica.
    return fonts.family.isEmpty() ? QStringLiteral("Helvetica") : fonts.family;
}

QChar RebarReportPdfFonts::nonJoinerStandIn()
{
    // No lock is taken here because hasReportFamily takes the non-recursive mutex itself.
    return hasReportFamily() ? QChar(0x2E2F) : QChar(u' ');
}

} // namespace kelvara
