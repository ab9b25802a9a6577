#pragma once

#include <QByteArray>
#include <QString>

namespace kelvara {

// Text copied out of a PDF is read through each font's ToUnicode map. The PDF writer fills that map
// from the font's character map alone, giving each glyph the first character that maps to it; the
// joining forms of Arabic letters and the ligatures (lam-alef, "ffi") are mapped in the font only from
// their presentation-form characters, and the space glyph first from the tab. A Persian word copied
// out of the report therefore came back as presentation forms that match nothing typed, whatever the
// font: one character per glyph cannot give a ligature its two letters. The maps are rewritten after
// the PDF is written instead, so every glyph reads back as what was typed.
class PdfTextLayer {
public:
    // `pdf` with every ToUnicode map giving letters rather than presentation forms, and spaces rather
    // than tabs; the objects after a rewritten map move and the cross-reference table follows them.
    // A file laid out in a way this does not know (a compressed or indirect map, a cross-reference
    // stream) is returned as it was.
    static QByteArray withTypedText(QByteArray pdf);

    // What a glyph mapped to `readBack` stands for: each presentation form as the letters it is a
    // form of, a tab as a space, anything else as it is. The letters of an Arabic ligature (lam-alef)
    // are given from left to right, as the glyph draws them: readers spread a glyph's characters over
    // its width from left to right and then read right-to-left text from the right, which gives them
    // back in the order typed.
    static QString typedText(const QString& readBack);
};

} // namespace kelvara
