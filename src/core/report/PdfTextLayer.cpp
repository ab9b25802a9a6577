/*
 * Rewrites a PDF's ToUnicode maps so each glyph reads back as typed letters, with no presentation
 * forms or tabs. withTypedText reads the classic cross-reference table through PdfCrossReference.
 * It collects the objects that `/ToUnicode` names before that table and checks that each is an
 * unfiltered stream with a direct `/Length`. rewriteMap parses the map's bfchar and bfrange
 * sections with readMappings, passes every text through typedText and writes the result back as
 * bfchar sections. The edited objects are spliced in last to first, and a new table with shifted
 * offsets, the old trailer and a new startxref is appended. Whenever a step does not read, the
 * file is returned unchanged.
 */
#include "core/report/PdfTextLayer.h"

#include "core/report/PdfTokenReader.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace kelvara {

namespace {


// Reads big-endian UTF-16 and drops an odd trailing byte; for example, bytes 00 41 give "A".
QString fromUtf16Bytes(const QByteArray& bytes)
{
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    return text;
}

// Reads the bytes as one big-endian integer, so 01 2A gives 0x012A = 298. readMappings allows at
// most 4 bytes, which keeps the value within a uint.
uint codeOf(const QByteArray& bytes)
{
    uint code = 0;
    for (char byte : bytes)
        code = (code << 8) | uchar(byte);
    return code;
}

// Gives uppercase hex padded to 2 * `bytes` digits, so code 0x2A with 2 bytes gives "002A". A
// wider value keeps all its digits.
QByteArray hexOf(uint code, int bytes)
{
    return QByteArray::number(code, 16).toUpper().rightJustified(2 * bytes, '0');
}

// Writes each UTF-16 unit as four digits, so a surrogate pair becomes eight digits, the form
// fromUtf16Bytes reads back.
QByteArray hexOf(const QString& text)
{
    QByteArray hex;
    for (QChar c : text)
        hex += hexOf(c.unicode(), 2);
    return hex;
}

// The map's bfchar and bfrange sections as code → text; false when they do not read.
bool readMappings(QByteArrayView cmap, std::map<uint, QString>& codes, int& codeBytes)
{
    // The bfchar sections are read before the bfrange ones, so a range entry overwrites a bfchar
    // entry for the same code.
    for (const char* kind : {"bfchar", "bfrange"}) {
        const QByteArray begin = QByteArray("begin") + kind;
        const QByteArray end = QByteArray("end") + kind;
        // The third character tells "bfrange" from "bfchar".
        const bool range = kind[2] == 'r';
        for (qsizetype at = cmap.indexOf(begin); at >= 0; at = cmap.indexOf(begin, at)) {
            PdfTokenReader reader(cmap, at + begin.size());
            while (!reader.word(end)) {
                const auto low = reader.hex();
                // Codes must be 1 to 4 bytes long. codeBytes keeps the widest code seen, and
                // rewriteMap writes every code at that width.
                if (!low || low->isEmpty() || low->size() > 4)
                    return false;
                codeBytes = std::max(codeBytes, int(low->size()));
                uint high = codeOf(*low);
                if (range) {
                    const auto last = reader.hex();
                    if (!last)
                        return false;
                    high = codeOf(*last);
                    // A range must count upward and cover at most 65536 codes, which bounds the
                    // loops below.
                    if (high < codeOf(*low) || high - codeOf(*low) > 0xFFFF)
                        return false;
                }
                // The array form gives one text per code, in order.
                if (range && reader.word("[")) {
                    for (uint code = codeOf(*low); code <= high; ++code) {
                        const auto text = reader.hex();
                        if (!text)
                            return false;
                        codes[code] = fromUtf16Bytes(*text);
                    }
                    if (!reader.word("]"))
                        return false;
                } else {
                    const auto text = reader.hex();
                    if (!text)
                        return false;
                    QString first = fromUtf16Bytes(*text);
                    // A range of one text: each later code's text is the previous one's, its last
                    // character counted up.
                    for (uint code = codeOf(*low); code <= high; ++code) {
                        // For example, <0041> <0043> <0061> gives 0x41 → "a", 0x42 → "b" and 0x43
                        // → "c".
                        codes[code] = first;
                        if (!first.isEmpty())
                            first.back() = QChar(char16_t(first.back().unicode() + 1));
                    }
                }
                // Reaching the end of the data before the end keyword means the section is cut
                // short.
                if (reader.atEnd())
                    return false;
            }
            // The search for the next section resumes past the one just parsed.
            at = reader.pos();
        }
    }
    return true;
}

// The map with typed text for every code, or nothing when it needs no change or does not read.
std::optional<QByteArray> rewriteMap(QByteArrayView cmap)
{
    std::map<uint, QString> codes;
    int codeBytes = 1;
    // Data without "begincmap" is not treated as a character map.
    if (!cmap.contains(QByteArrayView("begincmap")) || !readMappings(cmap, codes, codeBytes))
        return std::nullopt;
    bool changed = false;
    for (auto& [code, text] : codes) {
        const QString typed = PdfTextLayer::typedText(text);
        if (typed != text) {
            text = typed;
            changed = true;
        }
    }
    // An unchanged map returns nothing, so withTypedText leaves its object untouched.
    if (!changed)
        return std::nullopt;

    // The sections are replaced by bfchar ones; what comes before and after them stays.
    qsizetype first = cmap.size();
    // `first` ends at the earliest section start and `last` just past the latest section end.
    // Everything between them is replaced, including anything lying between sections.
    qsizetype last = 0;
    for (const char* begin : {"beginbfchar", "beginbfrange"}) {
        const qsizetype at = cmap.indexOf(QByteArrayView(begin));
        if (at >= 0)
            first = std::min(first, at);
    }
    for (const char* end : {"endbfchar", "endbfrange"}) {
        const qsizetype at = cmap.lastIndexOf(QByteArrayView(end));
        if (at >= 0)
            last = std::max(last, at + qsizetype(qstrlen(end)));
    }
    // The section's count stands before its keyword.
    while (first > 0 && isPdfWhite(cmap[first - 1]))
        --first;
    // For "12 beginbfchar", this backs `first` up onto the "1" so the old count is dropped as
    // well.
    while (first > 0 && cmap[first - 1] >= '0' && cmap[first - 1] <= '9')
        --first;
    // With no sections found, `last` stays 0 and so is never past `first`.
    if (last <= first)
        return std::nullopt;

    QByteArray out = cmap.first(first).toByteArray();
    auto entry = codes.cbegin();
    while (entry != codes.cend()) {
        QByteArray section;
        int count = 0;
        for (; entry != codes.cend() && count < 100; ++entry, ++count) // at most 100 to a section
            section += '<' + hexOf(entry->first, codeBytes) + "> <" + hexOf(entry->second) + ">\n";
        // The count written equals the number of entries the section holds.
        out += QByteArray::number(count) + " beginbfchar\n" + section + "endbfchar";
        if (entry != codes.cend())
            out += '\n';
    }
    out += cmap.sliced(last);
    return out;
}


} // namespace

QString PdfTextLayer::typedText(const QString& readBack)
{
    QString typed;
    typed.reserve(readBack.size());
    for (const QChar c : readBack) {
        const char16_t u = c.unicode();
        // A tab becomes a space, as the header describes.
        if (u == u'\t') {
            typed += QChar(u' ');
        } else if ((u >= 0xFB00 && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFF)) {
            QString letters = c.decomposition();
            // A character with no decomposition in these blocks is kept as it is.
            if (letters.isEmpty())
                letters = c;
            else if (u >= 0xFB50 && letters.size() > 1)
                std::reverse(letters.begin(), letters.end()); // drawn right to left: see the header
            typed += letters;
        } else {
            typed += c;
        }
    }
    return typed;
}

QByteArray PdfTextLayer::withTypedText(QByteArray pdf)
{
    const QByteArrayView data(pdf);
    // Without a classic cross-reference table, the file is returned as it was.
    const auto crossReference = PdfCrossReference::read(data);
    if (!crossReference)
        return pdf;
    const qsizetype start = crossReference->startxref;
    const std::optional<qint64> xrefAt = crossReference->tableAt;
    const qsizetype trailerAt = crossReference->trailerAt;
    const std::vector<PdfXrefEntry>& entries = crossReference->entries;
    // Maps each object number to its index in `entries`. If a number repeats, its last entry wins.
    std::unordered_map<qint64, size_t> byObject;
    for (size_t i = 0; i < entries.size(); ++i)
        byObject[entries[i].number] = i;

    // The maps the fonts name.
    std::set<qint64> maps;
    const QByteArrayView key("/ToUnicode");
    // Only mentions before the table are followed. Only an indirect reference "n g R" is kept, and
    // the set removes duplicates and orders by number.
    for (qsizetype at = data.indexOf(key); at >= 0 && at < *xrefAt; at = data.indexOf(key, at + 1)) {
        PdfTokenReader reference(data, at + key.size());
        const auto object = reference.number();
        const auto generation = reference.number();
        if (object && generation && reference.word("R"))
            maps.insert(*object);
    }

    struct Edit {
        qsizetype from;
        qsizetype to;
        QByteArray text;
    };
    std::vector<Edit> edits;
    for (const qint64 object : maps) {
        const auto found = byObject.find(object);
        // Free and unlisted objects are skipped.
        if (found == byObject.end() || entries[found->second].type != 'n')
            continue;
        const qint64 offset = entries[found->second].offset;
        if (offset <= 0 || offset >= *xrefAt)
            continue;
        PdfTokenReader reader(data, offset);
        // The object must begin with "n g obj <<" at the offset the table gives.
        if (reader.number() != object || !reader.number() || !reader.word("obj") || !reader.word("<<"))
            continue;
        // This takes the first ">>", so any nested dictionary is rejected just below.
        const qsizetype dictionaryEnd = data.indexOf(QByteArrayView(">>"), reader.pos());
        if (dictionaryEnd < 0)
            continue;
        const QByteArrayView dictionary = data.sliced(reader.pos(), dictionaryEnd - reader.pos());
        // Only a plain map with its length written in place.
        if (dictionary.contains(QByteArrayView("<<")) || dictionary.contains(QByteArrayView("/Filter")))
            continue;
        PdfTokenReader length(dictionary);
        if (!length.word("/Length"))
            continue;
        const auto bytes = length.number();
        // The dictionary may hold only `/Length` and a number. An indirect length such as "5 0 R"
        // leaves tokens behind, so it fails the atEnd check.
        if (!bytes || !length.atEnd())
            continue;
        // Skips the two characters of ">>".
        PdfTokenReader stream(data, dictionaryEnd + 2);
        if (!stream.word("stream"))
            continue;
        stream.skipEndOfLine();
        const qsizetype contentAt = stream.pos();
        if (contentAt + *bytes > *xrefAt)
            continue;
        stream.skip(*bytes);
        // "endstream" must follow exactly `bytes` bytes later, which confirms the length.
        if (!stream.word("endstream") || !stream.word("endobj"))
            continue;
        const auto map = rewriteMap(data.sliced(contentAt, *bytes));
        if (!map)
            continue;
        // The replacement runs from the object's header through "endobj". It writes generation 0
        // and the new length.
        edits.push_back({qsizetype(offset), stream.pos(),
                         QByteArray::number(object) + " 0 obj\n<< /Length " +
                             QByteArray::number(map->size()) + " >>\nstream\n" + *map +
                             "\nendstream\nendobj"});
    }
    if (edits.empty())
        return pdf;
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    // Overlapping edits would corrupt the file, so the file is returned as it was.
    for (size_t i = 1; i < edits.size(); ++i) {
        if (edits[i].from < edits[i - 1].to)
            return pdf;
    }

    qsizetype grows = 0;
    for (const Edit& edit : edits)
        grows += edit.text.size() - (edit.to - edit.from);
    // Each object moves by what the edits before it added.
    const auto moved = [&](qint64 offset) {
        qint64 shift = 0;
        for (const Edit& edit : edits) {
            if (edit.from >= offset)
                break;
            shift += edit.text.size() - (edit.to - edit.from);
        }
        return offset + shift;
    };
    // The new table lands after all the growth, because every edit lies before it.
    const qint64 newXref = *xrefAt + grows;
    QByteArray table = "xref\n";
    table.reserve(qsizetype(entries.size()) * 20 + 256);
    // One subsection per run of numbered objects, as they were.
    std::map<qint64, size_t> ordered(byObject.cbegin(), byObject.cend());
    for (auto run = ordered.cbegin(); run != ordered.cend();) {
        auto next = run;
        qint64 count = 0;
        // Numbers are grouped into consecutive runs, so objects 0 to 5 and 8 give subsections "0
        // 6" and "8 1".
        while (next != ordered.cend() && next->first == run->first + count) {
            ++next;
            ++count;
        }
        table += QByteArray::number(run->first) + ' ' + QByteArray::number(count) + " \n";
        for (auto it = run; it != next; ++it) {
            const PdfXrefEntry& entry = entries[it->second];
            const qint64 offset = entry.type == 'n' ? moved(entry.offset) : entry.offset;
            // Each line has 20 characters plus the terminating zero that snprintf writes. Only the
            // 20 are appended.
            char line[21];
            std::snprintf(line, sizeof line, "%010lld %05d %c \n", static_cast<long long>(offset),
                          entry.generation, entry.type);
            table.append(line, 20);
        }
        run = next;
    }
    // The trailer dictionary is copied unchanged up to "startxref".
    table += data.sliced(trailerAt, start - trailerAt);
    table += "startxref\n" + QByteArray::number(newXref) + "\n%%EOF\n";

    // The maps sit among the fonts at the end of the file: edited in place, only that end moves.
    pdf.truncate(*xrefAt);
    // Working from the last edit backward keeps the offsets of the earlier edits valid.
    for (auto edit = edits.crbegin(); edit != edits.crend(); ++edit)
        pdf.replace(edit->from, edit->to - edit->from, edit->text);
    pdf += table;
    return pdf;
}

} // namespace kelvara
