#pragma once

#include <QString>
#include <QStringList>

namespace kelvara {

// The fonts the report is written with, loaded once per run: the PDF variant of the program's family
// with Persian digit forms, whose every glyph reads back as its character when text is copied out of
// the PDF. Without the files the default font stands in; a report never fails for want of a font.
class RebarReportPdfFonts {
public:
    // Folders searched for the font files, in order. The default is the program's asset folder beside
    // the executable (data/assets/fonts) and the one of the build tree's bin/ folder.
    static void setSearchDirs(const QStringList& dirs);
    // Loads the fonts the first time; later calls do nothing (a failed load is not retried). Call on
    // the application's main thread before any report is laid out.
    static void ensureLoaded();
    static bool isLoaded();
    // Whether the PDF family was found (rather than the default font).
    static bool hasReportFamily();

    // The family of regular and bold text and of figures (one family; bold is its bold weight).
    static QString family();

    // The character drawn in place of a zero-width non-joiner: the family maps it to a narrow empty
    // glyph that reads back as U+200C. Without the family, a space.
    static QChar nonJoinerStandIn();

    static constexpr const char* kFamily = "Vazirmatn PDF FD";
};

} // namespace kelvara
