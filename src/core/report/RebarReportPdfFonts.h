#pragma once

#include <QString>
#include <QStringList>

namespace kelvara {

// The fonts the report is written with, loaded once per run: the PDF variants of the program's family,
// whose every glyph reads back as its character when text is copied out of the PDF. Words (names,
// titles, codes, dates, the footer) are set in the family with Latin digit shapes, so «B1» and a
// contract number print as typed; the figures of the tables in the one with Persian digit shapes.
// Without the files the other family or the default font stands in; a report never fails for want of
// a font.
class RebarReportPdfFonts {
public:
    // Folders searched for the font files, in order. The default is the program's asset folder beside
    // the executable (data/assets/fonts) and the one of the build tree's bin/ folder.
    static void setSearchDirs(const QStringList& dirs);
    // Loads the fonts the first time; later calls do nothing (a failed load is not retried). Call on
    // the application's main thread before any report is laid out.
    static void ensureLoaded();
    static bool isLoaded();
    // Whether a PDF family was found (rather than the default font).
    static bool hasReportFamily();

    // The family of words, regular and bold (Latin digit shapes); the figures family without it.
    static QString family();
    // The family of the tables' figures (Persian digit shapes); the words family without it.
    static QString figureFamily();

    // The character drawn in place of a zero-width non-joiner: both families map it to a narrow empty
    // glyph that reads back as U+200C. Without them, a space.
    static QChar nonJoinerStandIn();

    static constexpr const char* kFamily = "Vazirmatn PDF";
    static constexpr const char* kFigureFamily = "Vazirmatn PDF FD";
};

} // namespace kelvara
