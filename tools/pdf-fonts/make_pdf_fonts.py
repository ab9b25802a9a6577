#!/usr/bin/python3
"""Makes the fonts the PDF report is written with from the program's Vazirmatn fonts: words in the
family with Latin digit shapes (Vazirmatn), the tables' figures in the one with Persian digit shapes
(Vazirmatn FD).

Text copied out of a PDF is read back through each glyph's Unicode mapping, and PDF writers take
that mapping from the font's character map. Two things of the screen fonts therefore get lost on the
way out, and this script changes exactly those:

- The contextual alternates ('calt': the long forms of some letters before others) are glyphs no
  character maps to, so words that use them come back with letters missing. The feature is removed
  and the glyphs only it reached are pruned; the ordinary joining forms stay.
- A zero-width non-joiner is turned into an invisible space by the text shaper and dropped by text
  extraction, which splits the word. The font gets a narrow (1/100 em) empty glyph mapped from U+200C and from
  U+2E2F, which the report draws in place of U+200C: it shapes like any character, breaks the joining
  as the non-joiner does, and reads back as U+200C.

What a font cannot change is left to the report's PDF writing: joining forms and ligatures read back
as the presentation-form characters their glyphs are mapped from, which the report turns back into
the letters in the PDF's ToUnicode maps.

The family is renamed, so the patched fonts never stand in for the screen fonts. Licence: the result
is a Modified Version under the SIL Open Font License 1.1, as the originals (assets/fonts/OFL.txt).

Run with Debian's python3-fonttools:
    tools/pdf-fonts/make_pdf_fonts.py            (reads and writes assets/fonts/)
The output is committed; the build does not run this script.
"""

import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph

STAND_IN = 0x2E2F  # what the report draws instead of U+200C
ZWNJ = 0x200C
NARROW_GLYPH = "zwnj.pdf"
# (source file, family of the copy, its PostScript family, style)
SOURCES = [
    ("Vazirmatn-Regular.ttf", "Vazirmatn PDF", "VazirmatnPDF", "Regular"),
    ("Vazirmatn-Bold.ttf", "Vazirmatn PDF", "VazirmatnPDF", "Bold"),
    ("Vazirmatn-FD-Regular.ttf", "Vazirmatn PDF FD", "VazirmatnPDF-FD", "Regular"),
    ("Vazirmatn-FD-Bold.ttf", "Vazirmatn PDF FD", "VazirmatnPDF-FD", "Bold"),
]


def drop_feature(font, tag):
    """Removes every feature record with `tag` from GSUB, renumbering the language systems."""
    gsub = font["GSUB"].table
    records = gsub.FeatureList.FeatureRecord
    keep = [i for i, record in enumerate(records) if record.FeatureTag != tag]
    renumber = {old: new for new, old in enumerate(keep)}
    gsub.FeatureList.FeatureRecord = [records[i] for i in keep]
    gsub.FeatureList.FeatureCount = len(keep)
    for script in gsub.ScriptList.ScriptRecord:
        systems = [script.Script.DefaultLangSys] + [r.LangSys for r in script.Script.LangSysRecord]
        for system in systems:
            if system is None:
                continue
            system.FeatureIndex = [renumber[i] for i in system.FeatureIndex if i in renumber]
            system.FeatureCount = len(system.FeatureIndex)
            if system.ReqFeatureIndex != 0xFFFF:
                system.ReqFeatureIndex = renumber.get(system.ReqFeatureIndex, 0xFFFF)


def prune(font):
    """Drops the lookups and glyphs nothing reaches any more; keeps every mapped character."""
    options = subset.Options()
    options.unicodes = ["*"]
    options.layout_features = ["*"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.name_legacy = True
    options.glyph_names = True
    options.notdef_glyph = True
    options.notdef_outline = True
    options.recalc_bounds = True
    options.hinting = True
    options.legacy_kern = True
    options.layout_closure = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=font.getBestCmap().keys())
    subsetter.subset(font)


def add_narrow_glyph(font):
    """An empty glyph 1/100 em wide, mapped from U+200C and the stand-in. Never (nearly) zero: PDF writers
    store advances in whole thousandths of an em and text layout positions glyphs in 1/64 units, so a
    narrower glyph ends up on top of its neighbour, which splits the word for text extraction."""
    order = font.getGlyphOrder()
    if NARROW_GLYPH not in order:
        font.setGlyphOrder(order + [NARROW_GLYPH])
    glyph = Glyph()
    glyph.numberOfContours = 0
    font["glyf"].glyphs[NARROW_GLYPH] = glyph
    if NARROW_GLYPH not in font["glyf"].glyphOrder:
        font["glyf"].glyphOrder.append(NARROW_GLYPH)
    width = max(1, round(font["head"].unitsPerEm / 100))
    font["hmtx"][NARROW_GLYPH] = (width, 0)
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[ZWNJ] = NARROW_GLYPH
            table.cmap[STAND_IN] = NARROW_GLYPH
    font["maxp"].numGlyphs = len(font.getGlyphOrder())
    if "post" in font and hasattr(font["post"], "extraNames"):
        font["post"].glyphOrder = font.getGlyphOrder()
    # A base glyph for the shaper, so marks never attach to it.
    gdef = font["GDEF"].table if "GDEF" in font else None
    if gdef is not None and gdef.GlyphClassDef is not None:
        gdef.GlyphClassDef.classDefs[NARROW_GLYPH] = 1


def rename(font, family, postscript_family, style):
    full = f"{family} {style}"
    postscript = f"{postscript_family}-{style}"
    names = font["name"]
    for record in list(names.names):
        if record.nameID in (1, 3, 4, 6, 16, 17):
            names.removeNames(nameID=record.nameID)
    version = names.getDebugName(5) or ""
    for name_id, text in (
        (1, family),
        (2, style),
        (3, f"{postscript};{version}"),
        (4, full),
        (6, postscript),
        (16, family),
        (17, style),
    ):
        names.setName(text, name_id, 3, 1, 0x409)
        names.setName(text, name_id, 1, 0, 0)
    description = (
        "Modified for PDF text extraction: contextual alternates removed, a narrow glyph for the "
        "zero-width non-joiner added, family renamed."
    )
    names.setName(description, 10, 3, 1, 0x409)


def main():
    fonts_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "fonts")
    fonts_dir = os.path.normpath(sys.argv[1] if len(sys.argv) > 1 else fonts_dir)
    for source, family, postscript_family, style in SOURCES:
        font = TTFont(os.path.join(fonts_dir, source))
        drop_feature(font, "calt")
        prune(font)
        add_narrow_glyph(font)
        rename(font, family, postscript_family, style)
        target = os.path.join(fonts_dir, f"{postscript_family}-{style}.ttf")
        font.save(target)
        print(f"wrote {target}")


if __name__ == "__main__":
    main()
