#include "core/report/RebarReportPdfFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QMutex>

namespace kelvara {

namespace {

struct FontState {
    QMutex mutex;
    QStringList dirs;
    bool loaded = false;
    QString family;
};

FontState& state()
{
    static FontState fonts;
    return fonts;
}

const char* const kFiles[] = {"VazirmatnPDF-FD-Regular.ttf", "VazirmatnPDF-FD-Bold.ttf"};

} // namespace

void RebarReportPdfFonts::setSearchDirs(const QStringList& dirs)
{
    QMutexLocker lock(&state().mutex);
    state().dirs = dirs;
}

void RebarReportPdfFonts::ensureLoaded()
{
    FontState& fonts = state();
    QMutexLocker lock(&fonts.mutex);
    if (fonts.loaded)
        return;
    fonts.loaded = true;
    QStringList dirs = fonts.dirs;
    if (dirs.isEmpty()) {
        const QString exe = QCoreApplication::applicationDirPath();
        dirs << exe + QStringLiteral("/data/assets/fonts")
             << exe + QStringLiteral("/../bin/data/assets/fonts");
    }
    for (const QString& dir : std::as_const(dirs)) {
        bool all = true;
        for (const char* file : kFiles) {
            const QString path = QDir(dir).filePath(QString::fromLatin1(file));
            const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
            if (id < 0 || !QFontDatabase::applicationFontFamilies(id).contains(QLatin1String(kFamily)))
                all = false;
        }
        if (all) {
            fonts.family = QString::fromLatin1(kFamily);
            return;
        }
    }
}

bool RebarReportPdfFonts::isLoaded()
{
    QMutexLocker lock(&state().mutex);
    return state().loaded;
}

bool RebarReportPdfFonts::hasReportFamily()
{
    QMutexLocker lock(&state().mutex);
    return !state().family.isEmpty();
}

QString RebarReportPdfFonts::family()
{
    QMutexLocker lock(&state().mutex);
    return state().family.isEmpty() ? QStringLiteral("Helvetica") : state().family;
}

QChar RebarReportPdfFonts::nonJoinerStandIn()
{
    return hasReportFamily() ? QChar(0x2E2F) : QChar(u' ');
}

} // namespace kelvara
