/*
 * Registers the bundled font files with Qt's font database and builds fonts from the two families
 * they provide. `load` runs first and reports each file that failed, so start-up can stop before
 * any text is drawn. `text` and `faNum` share one helper that sets pixel size, weight and no
 * hinting.
 */
#include "app/theme/KelvaraFonts.h"

#include <QDir>
#include <QFontDatabase>

namespace kelvara::KelvaraFonts {

QStringList load(const QString& fontsDir)
{
    static const char* const files[] = {"Vazirmatn-Regular.ttf", "Vazirmatn-Bold.ttf",
                                        "Vazirmatn-FD-Regular.ttf", "Vazirmatn-FD-Bold.ttf"};
    QStringList missing;
    const QDir dir(fontsDir);
    for (const char* file : files) {
        // addApplicationFont returns a negative id for a file it could not read or register.
        if (QFontDatabase::addApplicationFont(dir.filePath(QLatin1String(file))) < 0)
            missing.append(QLatin1String(file));
    }
    return missing;
}

QString textFamily()
{
    return QStringLiteral("Vazirmatn");
}

QString faNumFamily()
{
    return QStringLiteral("Vazirmatn FD");
}

namespace {
QFont make(const QString& family, int pixelSize, bool bold)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}
} // namespace

QFont text(int pixelSize, bool bold)
{
    return make(textFamily(), pixelSize, bold);
}

QFont faNum(int pixelSize, bool bold)
{
    return make(faNumFamily(), pixelSize, bold);
}

} // namespace kelvara::KelvaraFonts
