#pragma once

#include <QFont>
#include <QString>

namespace kelvara {

// The program's font families. One family with Persian letters serves all text; its sibling with
// Persian digit forms is used where figures must read in Persian without converting them.
namespace KelvaraFonts {

// Loads the bundled font files from `fontsDir`. Returns the names of the files that could not be
// loaded (empty when all are in place).
QStringList load(const QString& fontsDir);

QString textFamily();  // body text, labels, inputs
QString faNumFamily(); // the same letters with Persian digit glyphs

// A font of the text family at a pixel size.
QFont text(int pixelSize, bool bold = false);
QFont faNum(int pixelSize, bool bold = false);

} // namespace KelvaraFonts
} // namespace kelvara
