#include "core/report/RebarReportDocument.h"

#include "core/cutting/CuttingPlan.h"
#include "core/rebar/RebarShapeCatalog.h"
#include "core/rebar/RebarShapeLayout.h"
#include "core/rebar/RebarShapePainter.h"
#include "core/rebar/ShapeData.h"
#include "core/report/RebarReportPdfFonts.h"
#include "core/report/ReportNumber.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kelvara {

namespace {

// Page geometry in points.
constexpr double kPageWidth = 595.28;
constexpr double kPageHeight = 841.89;
constexpr double kMarginX = 24;
constexpr double kMarginY = 20;
constexpr double kContentWidth = kPageWidth - 2 * kMarginX;

const QColor kBlue(0x0D, 0x47, 0xA1);
const QColor kLightBlue(0xE5, 0xF2, 0xFF);
const QColor kSlate(0x6D, 0x7B, 0x88);
const QColor kPale(0xF4, 0xF8, 0xFC);
const QColor kZebra(0xF8, 0xFB, 0xFE);
const QColor kShapeStroke(0x15, 0x65, 0xC0);
const QColor kLabelInk(0x1A, 0x1A, 0x1A);

// The schedule's columns from the right edge to the left.
struct Column {
    const char* title;
    const char* unit; // second header line; empty for none
    double weight;
    bool rightAligned;
};
constexpr Column kColumns[] = {
    {"ردیف", "", 0.45, false},
    {"محل مصرف", "", 1.6, true},
    {"شکل میلگرد", "(ابعاد: cm)", 2.0, false},
    {"قطر", "(mm)", 0.62, false},
    {"تعداد", "", 0.62, false},
    {"طول واحد", "(m)", 0.82, false},
    {"طول کل", "(m)", 0.88, false},
    {"وزن واحد", "(kg/m)", 0.86, false},
    {"وزن کل", "(kg)", 0.9, false},
    {"زیرشاخه", "", 1.45, true},
};
constexpr int kColumnCount = int(std::size(kColumns));
constexpr int kShapeColumn = 2;
constexpr int kUsageColumn = 1;
constexpr int kPathColumn = 9;
constexpr double kCellPadX = 2.8;
constexpr double kCellPadY = 3.2;
constexpr double kShapeBoxHeight = 56;
constexpr double kShapeBoxPad = 2;
constexpr double kShapeLabelSize = 6.2; // "A=25" beside its leg

constexpr double kHeaderSize = 7.8;
constexpr double kDataSize = 7.7;
constexpr double kSummarySize = 8.2;

// The stand-in drawn for a zero-width non-joiner (see RebarReportPdfFonts).
QString pdfSafeText(const QString& text)
{
    if (!text.contains(QChar(0x200C)))
        return text;
    QString safe = text;
    safe.replace(QChar(0x200C), RebarReportPdfFonts::nonJoinerStandIn());
    return safe;
}

QString valueOrDash(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("\u2014") : trimmed;
}

// Which of the report's fonts a text is set in. Words (names, titles, codes, dates, the footer) keep
// the Latin digits they were typed with, so a mark reads «B1» and not «B۱»; the figures of the tables
// print with Persian digit shapes.
enum class TextKind { words, figures };

struct Face {
    Face(QFont::Weight weight, TextKind kind = TextKind::words)
        : weight(weight)
        , kind(kind)
    {
    }
    QFont::Weight weight;
    TextKind kind;
};

Face figures(QFont::Weight weight = QFont::Normal)
{
    return {weight, TextKind::figures};
}

// The schedule's cells hold figures but for the usage and the node path, which are words.
Face cellFace(int column)
{
    return column == kUsageColumn || column == kPathColumn ? Face(QFont::Normal) : figures();
}

// One line of a shaped text; its glyph positions are relative to the text's top-left corner.
struct ShapedLine {
    double top = 0;
    double height = 0;
    QList<QGlyphRun> runs;
};

// A text shaped once, line by line, so that a tall cell can be printed in slices on several pages.
struct ShapedText {
    QList<ShapedLine> lines;
    double width = 0;  // the box's width (the natural width for texts laid out without one)
    double height = 0; // all lines
    double ascent = 0; // of the first line
};

// Texts longer than this are laid out in pieces of this size, each starting where a line of the
// previous piece started: the wrapping is the same as in one piece, and the time grows with the
// text's length instead of faster.
constexpr qsizetype kLayoutPiece = 512;

// A shaped text's text and settings; the settings are compared first, the text only when they match.
struct ShapeKey {
    QString text;
    quint64 settings = 0;
    bool operator==(const ShapeKey& other) const { return settings == other.settings && text == other.text; }
};

struct ShapeKeyHash {
    size_t operator()(const ShapeKey& key) const noexcept
    {
        return size_t(qHash(key.text, size_t(key.settings * 0x9E3779B97F4A7C15ull)));
    }
};

// Shapes texts with the report family at sizes in points and keeps every result, so a figure that
// appears on a thousand rows is shaped once.
class TextShaper {
public:
    TextShaper()
        : m_device(8, 8, QImage::Format_ARGB32_Premultiplied)
    {
        // 72 dots per inch: a font of N points is N units high, the units the pages are laid out in.
        m_device.setDotsPerMeterX(2835);
        m_device.setDotsPerMeterY(2835);
        m_family = RebarReportPdfFonts::family();
        m_figureFamily = RebarReportPdfFonts::figureFamily();
    }

    QFont font(double size, Face face) const
    {
        QFont font(face.kind == TextKind::figures ? m_figureFamily : m_family);
        font.setPointSizeF(size);
        font.setWeight(face.weight);
        font.setHintingPreference(QFont::PreferNoHinting);
        return QFont(font, &m_device);
    }

    const QImage& device() const { return m_device; }

    // `width` 0: one line at its natural width. Otherwise wrapped (or, with `wrap` off, kept on one
    // line) inside `width`, aligned as asked.
    const ShapedText& shape(const QString& text, double size, Face face, double width = 0,
                            Qt::Alignment align = Qt::AlignRight, bool wrap = true,
                            Qt::LayoutDirection direction = Qt::RightToLeft)
    {
        // The settings packed in one number: a lookup hashes the text once and formats nothing.
        const ShapeKey key{text, quint64(align & 0x3f) | quint64(face.kind == TextKind::figures) << 6 |
                                     quint64(wrap) << 7 | quint64(direction == Qt::RightToLeft) << 8 |
                                     quint64(face.weight) << 9 | quint64(qRound64(width * 1000)) << 20 |
                                     quint64(qRound64(size * 100)) << 44};
        const auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;

        if (isPlainFigure(text)) {
            // Figures need no shaping: their glyphs come straight from the character map, which is
            // many times faster than a text layout, and a report holds tens of thousands of them. A
            // figure wider than its cell is wrapped like any text.
            ShapedText shaped = figure(text, size, face, width, align);
            if (width <= 0 || !wrap || shaped.width <= width + 0.01)
                return m_cache.emplace(key, std::move(shaped)).first->second;
        }
        const QString safe = pdfSafeText(text);
        const QFont resolved = font(size, face);
        const bool wrapping = width > 0 && wrap;
        QTextOption option;
        option.setTextDirection(direction);
        // Without a width the line starts at 0 whatever the direction, so the box is the text's own.
        option.setAlignment((width > 0 ? align : Qt::AlignLeft) | Qt::AlignAbsolute);
        option.setWrapMode(wrapping ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        ShapedText shaped;
        double y = 0;
        qsizetype start = 0;
        do {
            qsizetype end =
                wrapping && safe.size() - start > kLayoutPiece ? start + kLayoutPiece : safe.size();
            if (end < safe.size() && safe.at(end).isLowSurrogate())
                --end;
            const bool last = end == safe.size();
            QTextLayout layout(safe.mid(start, end - start), resolved, &m_device);
            layout.setTextOption(option);
            layout.setCacheEnabled(true);
            QList<QTextLine> lines;
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width > 0 ? width : 1e6);
                lines.append(line);
            }
            layout.endLayout();
            // The piece's last line may end where the piece was cut rather than where the text
            // wraps: the next piece starts with it again.
            qsizetype kept = lines.size();
            if (!last && kept > 1)
                --kept;
            for (qsizetype i = 0; i < kept; ++i) {
                QTextLine& line = lines[i];
                line.setPosition(QPointF(0, y));
                if (shaped.lines.isEmpty())
                    shaped.ascent = line.ascent();
                shaped.lines.append({y, line.height(), line.glyphRuns()});
                y += line.height();
                shaped.width = std::max(shaped.width, line.naturalTextWidth());
            }
            start = last ? end : start + (kept < lines.size() ? lines[kept].textStart() : end - start);
        } while (start < safe.size());
        if (width > 0)
            shaped.width = width;
        shaped.height = y;
        return m_cache.emplace(key, std::move(shaped)).first->second;
    }

    // The text as it fits in at most `maxLines` lines of `width`: cut in its last line with «…» when
    // it runs longer.
    QString fitLines(const QString& text, double size, Face face, double width, int maxLines) const
    {
        // A line holds far fewer characters than this; the rest would be cut anyway.
        const qsizetype bound = qsizetype(maxLines) * 400;
        const QString head = text.left(bound);
        QTextLayout layout(pdfSafeText(head), font(size, face), &m_device);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        int count = 0;
        qsizetype lastStart = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && count <= maxLines;
             line = layout.createLine()) {
            line.setLineWidth(width);
            if (count < maxLines)
                lastStart = line.textStart();
            ++count;
        }
        layout.endLayout();
        if (count <= maxLines && head.size() == text.size())
            return text;
        const QString ellipsis(QChar(0x2026));
        QString rest = head.mid(lastStart).trimmed() + ellipsis;
        const QFontMetricsF metrics(font(size, face), &m_device);
        while (rest.size() > 1 && metrics.horizontalAdvance(pdfSafeText(rest)) > width) {
            // Drop whole characters from the end, several at a time while far too long.
            const qsizetype drop = std::max<qsizetype>(1, (rest.size() - 1) / 8);
            rest = rest.left(std::max<qsizetype>(0, rest.size() - 1 - drop)).trimmed() + ellipsis;
        }
        return head.left(lastStart) + rest;
    }

    double lineHeight(double size, Face face) const
    {
        const QFontMetricsF metrics(font(size, face), &m_device);
        return metrics.ascent() + metrics.descent();
    }

    double spaceWidth(double size, Face face) const
    {
        return QFontMetricsF(font(size, face), &m_device).horizontalAdvance(QLatin1Char(' '));
    }

    QString elided(const QString& text, double size, Face face, double width) const
    {
        return QFontMetricsF(font(size, face), &m_device)
            .elidedText(pdfSafeText(text), Qt::ElideRight, width);
    }

private:
    static bool isPlainFigure(const QString& text)
    {
        return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return (c >= u'0' && c <= u'9') || c == u'.' || c == u',' || c == u'-';
        });
    }

    static QString faceKey(Face face)
    {
        return QString::number(int(face.weight)) + QLatin1Char(face.kind == TextKind::figures ? 'f' : 'w');
    }

    ShapedText figure(const QString& text, double size, Face textFace, double width, Qt::Alignment align)
    {
        const QString fontKey = QString::number(size) + QLatin1Char('|') + faceKey(textFace);
        auto raw = m_rawFonts.find(fontKey);
        if (raw == m_rawFonts.end()) {
            const QFont resolved = font(size, textFace);
            const QFontMetricsF metrics(resolved, &m_device);
            raw = m_rawFonts
                      .emplace(fontKey, RawFont{QRawFont::fromFont(resolved), metrics.ascent(),
                                                metrics.ascent() + metrics.descent()})
                      .first;
        }
        const RawFont& face = raw->second;
        const QList<quint32> glyphs = face.font.glyphIndexesForString(text);
        const QList<QPointF> advances = face.font.advancesForGlyphIndexes(glyphs);
        double natural = 0;
        for (const QPointF& advance : advances)
            natural += advance.x();
        double x = 0;
        if (width > 0 && (align & Qt::AlignHCenter))
            x = (width - natural) / 2;
        else if (width > 0 && (align & Qt::AlignRight))
            x = width - natural;
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        for (const QPointF& advance : advances) {
            positions.append(QPointF(x, face.ascent));
            x += advance.x();
        }
        QGlyphRun run;
        run.setRawFont(face.font);
        run.setGlyphIndexes(glyphs);
        run.setPositions(positions);
        ShapedText shaped;
        shaped.lines = {{0, face.height, {run}}};
        shaped.width = width > 0 && natural <= width ? width : natural;
        shaped.height = face.height;
        shaped.ascent = face.ascent;
        return shaped;
    }

    struct RawFont {
        QRawFont font;
        double ascent = 0;
        double height = 0;
    };

    QImage m_device;
    QString m_family;
    QString m_figureFamily;
    std::unordered_map<QString, RawFont> m_rawFonts;
    // Node-based, so a shaped text stays where it is while others are added: rows keep pointers.
    std::unordered_map<ShapeKey, ShapedText, ShapeKeyHash> m_cache;
};

// The texts of one page, gathered per font and colour and drawn as one glyph run each: the PDF then
// holds one text object per font and colour instead of one per cell, which is most of its size.
class TextBatch {
public:
    explicit TextBatch(QPainter& painter)
        : m_base(painter.transform().inverted())
    {
    }

    void add(const QPainter& painter, const QGlyphRun& run, QPointF topLeft, const QColor& color)
    {
        // Most texts are drawn without a transform of their own, or only moved: then each glyph's
        // place is one addition.
        const QTransform& current = painter.transform();
        if (!m_known || current != m_lastTransform) {
            m_lastTransform = current;
            m_toBase = current * m_base;
            m_known = true;
        }
        const QRawFont font = run.rawFont();
        Entry* entry = m_last && m_last->color == color && m_last->font == font ? m_last : nullptr;
        for (auto it = m_entries.begin(); !entry && it != m_entries.end(); ++it) {
            if (it->color == color && it->font == font)
                entry = &*it;
        }
        if (!entry) {
            m_entries.push_back({font, color, {}, {}});
            entry = &m_entries.back();
        }
        m_last = entry;
        entry->glyphs += run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const qsizetype start = entry->positions.size();
        entry->positions.resize(start + positions.size());
        QPointF* out = entry->positions.data() + start;
        if (m_toBase.type() <= QTransform::TxTranslate) {
            const QPointF offset = m_toBase.map(topLeft);
            for (const QPointF& position : positions)
                *out++ = offset + position;
        } else {
            for (const QPointF& position : positions)
                *out++ = m_toBase.map(topLeft + position);
        }
    }

    void flush(QPainter& painter)
    {
        for (const Entry& entry : std::as_const(m_entries)) {
            QGlyphRun run;
            run.setRawFont(entry.font);
            run.setGlyphIndexes(entry.glyphs);
            run.setPositions(entry.positions);
            painter.setPen(entry.color);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        m_entries.clear();
        m_last = nullptr;
    }

private:
    struct Entry {
        QRawFont font;
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QTransform m_base;
    QTransform m_lastTransform;
    QTransform m_toBase;
    bool m_known = false;
    // Few entries a page; a QList would move them as it grows, so pointers go stale: std::deque.
    std::deque<Entry> m_entries;
    Entry* m_last = nullptr;
};

thread_local TextBatch* t_batch = nullptr;

// Where the texts of a page landed, in page coordinates, while a page is painted for the reader of
// its layout (RebarReportDocument::textBoxes).
struct TextBox {
    QRectF rect;
    bool footer = false;
};
thread_local QList<TextBox>* t_boxes = nullptr;
thread_local bool t_inFooter = false;
thread_local QTransform t_pageBase;

// Draws the text with its top-left corner at `topLeft`, but only the lines that lie wholly between
// `from` and `to` (measured from the text's top): one slice of a tall cell.
void drawText(QPainter& painter, const ShapedText& text, QPointF topLeft, const QColor& color,
              double from = -1e300, double to = 1e300)
{
    const bool whole = from <= 0 && to >= text.height;
    for (const ShapedLine& line : text.lines) {
        if (!whole && (line.top < from - 0.01 || line.top + line.height > to + 0.01))
            continue;
        for (const QGlyphRun& run : line.runs) {
            if (t_boxes && !run.glyphIndexes().isEmpty()) {
                const QTransform toPage = painter.transform() * t_pageBase;
                t_boxes->append({toPage.mapRect(run.boundingRect().translated(topLeft)), t_inFooter});
            }
            if (t_batch) {
                t_batch->add(painter, run, topLeft, color);
            } else {
                painter.setPen(color);
                painter.drawGlyphRun(topLeft, run);
            }
        }
    }
}

// One label of a shape drawing: where its text's baseline starts, in shape box coordinates.
struct ShapeLabel {
    QString text; // "A=25", as one text
    QPointF origin;
};

struct ShapeDrawing {
    QPainterPath outline; // shape box coordinates
    QList<ShapeLabel> labels;
};

// What a row's shape cell shows: a drawing, or a placeholder text.
struct ShapeCell {
    int drawing = -1; // index into the document's drawings
    QString placeholder;
};

// The shape and its letter values (centimetres) of stored shape data; a placeholder when nothing is
// drawn.
struct DecodedShape {
    const RebarShapeDefinition* definition = nullptr;
    RebarShapeValues valuesCm;
    QString placeholder;
};

DecodedShape decodeShape(const QString& shapeData)
{
    DecodedShape decoded;
    decoded.placeholder = QStringLiteral("\u2014");
    const QByteArray text = shapeData.trimmed().toUtf8();
    if (text.isEmpty())
        return decoded;
    const nlohmann::json object = nlohmann::json::parse(text.constData(), nullptr, false);
    if (!object.is_object())
        return decoded;
    QString shapeId;
    if (const auto shape = object.find("shape"); shape != object.end()) {
        if (shape->is_string())
            shapeId = QString::fromStdString(shape->get<std::string>()).trimmed();
        else if (!shape->is_null())
            shapeId = QString::fromStdString(shape->dump()).trimmed();
    }
    if (shapeId.isEmpty())
        return decoded;
    const RebarShapeType type = rebarShapeTypeFromStorageId(shapeId);
    if (type == RebarShapeType::otherRebar) {
        decoded.placeholder = QStringLiteral("سایر");
        return decoded;
    }
    const RebarShapeDefinition& definition = RebarShapeCatalog::forType(type);
    if (definition.segments.empty())
        return decoded;
    decoded.definition = &definition;
    decoded.placeholder.clear();
    const auto dimensions = object.find("dimensions");
    if (dimensions == object.end() || !dimensions->is_object())
        return decoded;
    for (const QString& letter : definition.letters()) {
        const auto value = dimensions->find(letter.toLower().toStdString());
        if (value == dimensions->end())
            continue;
        double millimetres = 0;
        if (value->is_number())
            millimetres = value->get<double>();
        else if (value->is_string())
            millimetres = ShapeData::readNumber(QString::fromStdString(value->get<std::string>()));
        if (std::isfinite(millimetres) && millimetres > 0)
            decoded.valuesCm.insert(letter, millimetres / 10);
    }
    return decoded;
}

// The shared painter's style scaled to a shape cell: the drawing of the editor, with labels sized for
// print.
RebarShapePaintStyle cellStyle(const QString& family)
{
    RebarShapePaintStyle style;
    style.fontFamily = family;
    style.padding = {std::nullopt, 15.0, 9.0};
    style.strokeWidth = 1.3;
    style.labelDistance = 5.5;
    style.valueOffset = 6;
    style.letterSize = 6.6;
    style.valueSize = 5.6;
    style.strokeColor = kShapeStroke;
    style.letterColor = kBlue;
    style.valueColor = kLabelInk;
    return style;
}

QSizeF shapeBoxSize(double columnWidth)
{
    return {columnWidth - 2 * kCellPadX - 2 * kShapeBoxPad, kShapeBoxHeight - 2 * kShapeBoxPad};
}

// Places the labels of every distinct drawing on threads of its own while the pages are laid out and
// written: the placement search is the costly part of a shape, each drawing's is independent of the
// others, and row heights never depend on it. Drawings are taken in order of first use, so the
// writer rarely waits; when it does, it places drawings itself instead of idling.
class DrawingPlacer {
public:
    DrawingPlacer(QList<DecodedShape> shapes, QSizeF box)
        : m_shapes(std::move(shapes))
        , m_box(box)
        , m_style(cellStyle(RebarReportPdfFonts::family()))
        , m_drawings(size_t(m_shapes.size()))
        , m_ready(new std::atomic<bool>[size_t(m_shapes.size())])
    {
        for (qsizetype i = 0; i < m_shapes.size(); ++i)
            m_ready[size_t(i)].store(false, std::memory_order_relaxed);
        // Few drawings are placed on demand; many get every core but the writer's.
        const int helpers =
            m_shapes.size() < 32 ? 0 : int(std::max(1u, std::thread::hardware_concurrency()) - 1);
        for (int t = 0; t < helpers; ++t)
            m_threads.emplace_back([this] {
                Context context(m_style);
                while (!m_stop.load(std::memory_order_relaxed) && placeNext(context)) {
                }
            });
    }

    ~DrawingPlacer()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }

    const ShapeDrawing& get(int index)
    {
        if (!m_ready[size_t(index)].load(std::memory_order_acquire)) {
            if (!m_own)
                m_own = std::make_unique<Context>(m_style);
            while (!m_ready[size_t(index)].load(std::memory_order_acquire)) {
                if (!placeNext(*m_own))
                    std::this_thread::yield(); // the last ones are being placed elsewhere
            }
        }
        return m_drawings[size_t(index)];
    }

private:
    // A painter and metrics per thread: fonts are never shared between threads.
    struct Context {
        explicit Context(const RebarShapePaintStyle& style)
            : device(8, 8, QImage::Format_ARGB32_Premultiplied)
        {
            device.setDotsPerMeterX(2835);
            device.setDotsPerMeterY(2835);
            painter.begin(&device);
            labelFont =
                RebarShapePainter::deviceFont(painter, style.fontFamily, kShapeLabelSize, QFont::DemiBold);
        }
        QImage device;
        QPainter painter;
        QFont labelFont;
    };

    bool placeNext(Context& context)
    {
        const qsizetype index = m_next.fetch_add(1);
        if (index >= m_shapes.size())
            return false;
        const DecodedShape& shape = m_shapes[index];
        const RebarShapeArrangement arranged = RebarShapePainter::arrangeLabels(
            *shape.definition, shape.valuesCm, m_box, context.labelFont, {m_style.strokeWidth, 1.2});
        ShapeDrawing& drawing = m_drawings[size_t(index)];
        drawing.outline = RebarShapePainter::outline(arranged.layout, *shape.definition);
        for (const RebarShapeArrangedLabel& label : arranged.labels)
            drawing.labels.append({label.text, label.origin});
        m_ready[size_t(index)].store(true, std::memory_order_release);
        return true;
    }

    const QList<DecodedShape> m_shapes;
    const QSizeF m_box;
    const RebarShapePaintStyle m_style;
    std::vector<ShapeDrawing> m_drawings;
    std::unique_ptr<std::atomic<bool>[]> m_ready;
    std::atomic<qsizetype> m_next{0};
    std::atomic<bool> m_stop{false};
    std::unique_ptr<Context> m_own;
    std::vector<std::thread> m_threads;
};

// What flows down the body of the pages.
enum class ItemKind { notice, scheduleRow, tableRow, header, gap, heading, totals };

// Tables of the body: the schedule, then the plain tables (the summary by diameter, then the parts of
// the branch subtotals) by their index.
constexpr int kScheduleTable = -1;
constexpr int kNoTable = -2;
constexpr int kSizeTable = 0;

struct Item {
    ItemKind kind;
    int table = kNoTable;
    int index = 0; // the row of its table; for a heading, which heading
    double height = 0;
};

// An item on a page; a schedule row taller than a page shows the part from `from` down, `height` high.
struct Placed {
    ItemKind kind;
    int table;
    int index;
    double y;
    double from;
    double height;
};

// A table of text cells, centred: the summary by diameter and the parts of the branch subtotals.
struct Grid {
    QList<double> x; // column edges from the right, page coordinates
    QList<const ShapedText*> header;
    double headerHeight = 0;
    QList<QList<const ShapedText*>> cells;
    QList<double> rowHeights;
};

constexpr double kGridPadX = 5;
constexpr double kGridPadY = 4.5;

// At most this many characters of one cell are laid out (some ten pages of the usage column); the
// rest is named in the cell, not printed. A longer text is no longer read from paper.
constexpr qsizetype kCellTextCap = 10000;
// Diameter columns per part of the branch subtotals, so that every figure fits its column.
constexpr int kBranchDiameters = 8;
// Pieces too long for the stock named under a diameter's patterns; the rest are counted.
constexpr qsizetype kTooLongListed = 20;

// The text as a cell prints it: at most kCellTextCap characters, cut at a word, with a note saying how
// much is left out.
QString capCellText(const QString& text)
{
    if (text.size() <= kCellTextCap)
        return text;
    qsizetype cut = kCellTextCap;
    for (qsizetype i = kCellTextCap; i > kCellTextCap - 200; --i) {
        if (text.at(i).isSpace()) {
            cut = i;
            break;
        }
    }
    if (text.at(cut).isLowSurrogate())
        --cut;
    return text.left(cut).trimmed() +
           QStringLiteral(" … [%1 نویسهٔ دیگر چاپ نشد]").arg(formatReportNumber(double(text.size() - cut), 0));
}

} // namespace

struct RebarReportDocument::Impl {
    RebarReportData data;
    TextShaper shaper;

    QList<double> columnX; // the schedule's column edges from the right, page coordinates
    double firstBodyTop = 0;
    double laterBodyTop = 0;
    double bodyBottom = 0;
    double footerTop = 0;
    double scheduleHeaderHeight = 0;
    double totalsLabelHeight = 0;
    double totalsHeight = 0;
    double noticeHeight = 0;
    QList<double> rowHeights;
    QList<bool> rowSplit;                     // half a page or taller: printed in slices, cells at the top
    std::vector<const ShapedText*> cellTexts; // row by row, kColumnCount each; the shape column is empty
    QList<ShapeCell> shapeCells;
    std::unique_ptr<DrawingPlacer> drawings;
    QList<Grid> grids;         // kSizeTable, the branch subtotal parts, the cutting plan's
    int cuttingFirstGrid = -1; // the cutting plan's first grid, when printed
    // Headings after the first two (the cutting plan's): a title, or none, and notes in small type
    // under it, kept together as one item so that a page never ends between them.
    QList<std::pair<QString, QStringList>> moreHeadings;
    QList<QList<QStringList>> gridTexts; // each grid's titles, then its rows, as printed
    QList<QList<Placed>> pages;

    // Header block parts, page 1, as fitted to their height limits.
    QString nameText, scopeText, contractTexts[2][3], compactName, footerTexts[4];
    // What every page repeats, shaped once: painting a page then only looks nothing up.
    const ShapedText* compactNameText = nullptr;
    const ShapedText* compactRestText = nullptr;
    const ShapedText* footerShaped[4] = {};
    const ShapedText* scheduleTitles[kColumnCount] = {};
    double footerLineHeight = 0;
    // «صفحه N از M» is put together from its words and figures, which are shaped once each.
    const ShapedText* pageWord = nullptr;
    const ShapedText* ofWord = nullptr;
    double pageSpace = 0;
    // Each drawing's label texts, shaped the first time the drawing is painted.
    struct LabelTexts {
        bool ready = false;
        bool fits = false; // lines and labels inside the box
        std::vector<const ShapedText*> texts;
    };
    std::vector<LabelTexts> labelTexts;
    double nameY = 0, subtitleY = 0, ruleY = 0, contractY = 0, contractRowHeight[2] = {}, scopeY = 0,
           scopeHeight = 0;

    double columnLeft(int column) const { return columnX[column + 1]; }
    double columnWidth(int column) const { return columnX[column] - columnX[column + 1]; }
    double headerHeightOf(int table) const
    {
        if (table == kScheduleTable)
            return scheduleHeaderHeight;
        // Not a table: a heading over an empty summary is followed by a gap.
        return table >= 0 && table < grids.size() ? grids[table].headerHeight : 0;
    }
    const ShapedText& cellText(qsizetype row, int column) const
    {
        return *cellTexts[size_t(row) * kColumnCount + size_t(column)];
    }
    double cellTextTop(qsizetype row, int column) const
    {
        return rowSplit[row] ? kCellPadY : (rowHeights[row] - cellText(row, column).height) / 2;
    }

    void layout();
    void layoutHeader();
    void layoutShapes();
    void layoutSchedule(QList<Item>& items);
    // Every cell holds a figure but those of `wordsColumn` (-1: none).
    Grid layoutGrid(const QList<double>& x, const QStringList& titles, const QList<QStringList>& rows,
                    int wordsColumn = -1);
    void layoutSummary(QList<Item>& items);
    void layoutCuttingPlan(QList<Item>& items);
    void addHeading(QList<Item>& items, const QString& title, const QStringList& notes = {});
    double cutRow(qsizetype row, double limit) const;
    void paginate(const QList<Item>& items, qsizetype keepWithSummary, double summaryHeight);

    void paintFirstHeader(QPainter& painter);
    void paintCompactHeader(QPainter& painter);
    void paintFooter(QPainter& painter, int page);
    void paintScheduleHeader(QPainter& painter, double y);
    void paintScheduleRow(QPainter& painter, const Placed& placed);
    void paintShape(QPainter& painter, int index, const QRectF& box);
    void paintGridHeader(QPainter& painter, const Grid& grid, double y);
    void paintGridRow(QPainter& painter, const Grid& grid, int row, double y);
    void paintTotals(QPainter& painter, double y);
    void paintNotice(QPainter& painter, double y, double height);
    void paintHeading(QPainter& painter, int which, double y);

    QStringList rowTexts(const RebarReportRow& row) const;
    QStringList sizeTexts(const RebarReportSizeTotal& total) const;
    static QStringList sizeTitles();
    // The summary's whole bars: the cutting plan's when printed, else total length ÷ 12.
    QString wholeBarsTitle() const;
    QString wholeBars(std::optional<int> diameter) const;
    QList<QStringList> branchTable(int part) const; // titles, then one list per branch
    int branchParts() const;
    QStringList totalsTexts() const;
    QString noticeText() const { return QStringLiteral("برای این محدوده هیچ ردیف میلگردی ثبت نشده است."); }
    static QString headingText(int which)
    {
        return which == 0
                   ? QStringLiteral("جمع‌بندی نهایی به تفکیک سایز میلگرد")
                   : QStringLiteral("جمع وزن هر بخش اصلی به تفکیک قطر میلگرد (kg)");
    }
};

QStringList RebarReportDocument::Impl::rowTexts(const RebarReportRow& row) const
{
    return {
        QString::number(row.rowNumber),
        capCellText(valueOrDash(row.usage)),
        QString(),
        formatReportNumber(row.diameter, 0),
        QString::number(row.quantity),
        formatReportNumber(row.length, 3, false),
        formatReportNumber(row.totalLength, 2, false),
        formatReportNumber(row.unitWeight, 3),
        formatReportNumber(row.totalWeight, 2),
        capCellText(row.nodePath),
    };
}

QStringList RebarReportDocument::Impl::sizeTitles()
{
    return {QStringLiteral("سایز (mm)"), QStringLiteral("طول کل (m)"), QStringLiteral("وزن کل (kg)"),
            QStringLiteral("شاخه ۱۲ متری"), QStringLiteral("وزن (تن)")};
}

QStringList RebarReportDocument::Impl::sizeTexts(const RebarReportSizeTotal& total) const
{
    return {QString::number(total.diameter), formatReportNumber(total.totalLength, 2, false),
            formatReportNumber(total.totalWeight, 2), wholeBars(total.diameter),
            formatReportNumber(total.totalWeight / 1000, 3)};
}

QStringList RebarReportDocument::Impl::totalsTexts() const
{
    return {QStringLiteral("جمع کل"),
            QStringLiteral("%1 کیلوگرم (%2 تن)")
                .arg(formatReportNumber(data.totalWeight, 2), formatReportNumber(data.totalWeight / 1000, 3)),
            QStringLiteral("شاخه کل"), wholeBars(std::nullopt)};
}

// The subtotals of the branches are worth printing when there are at least two; one branch would only
// repeat the summary by diameter.
int RebarReportDocument::Impl::branchParts() const
{
    if (data.branchTotals.size() < 2 || data.sizeTotals.isEmpty())
        return 0;
    return int((data.sizeTotals.size() + kBranchDiameters - 1) / kBranchDiameters);
}

QList<QStringList> RebarReportDocument::Impl::branchTable(int part) const
{
    const qsizetype first = qsizetype(part) * kBranchDiameters;
    const qsizetype last = std::min(data.sizeTotals.size(), first + kBranchDiameters);
    const bool withTotal = last == data.sizeTotals.size();
    QStringList titles{QStringLiteral("بخش")};
    for (qsizetype d = first; d < last; ++d)
        titles << QStringLiteral("قطر %1").arg(data.sizeTotals[d].diameter);
    if (withTotal)
        titles << QStringLiteral("جمع");
    QList<QStringList> table{titles};
    for (const RebarReportBranchTotal& branch : data.branchTotals) {
        QStringList row{capCellText(valueOrDash(branch.label))};
        for (qsizetype d = first; d < last; ++d) {
            const auto found = std::find_if(branch.sizeTotals.cbegin(), branch.sizeTotals.cend(),
                                            [&](const RebarReportSizeTotal& total) {
                                                return total.diameter == data.sizeTotals[d].diameter;
                                            });
            row << (found == branch.sizeTotals.cend() ? QStringLiteral("\u2014")
                                                      : formatReportNumber(found->totalWeight, 2));
        }
        if (withTotal)
            row << formatReportNumber(branch.totalWeight, 2);
        table << row;
    }
    return table;
}

void RebarReportDocument::Impl::layoutHeader()
{
    const KelvaraProject& project = data.project;
    // The title block never takes more than a third of the page: each text has a number of lines and
    // is cut with «…» beyond them. The name prints whole nowhere, but the title block is no place to
    // read ten thousand characters.
    double y = kMarginY;
    nameY = y;
    nameText = shaper.fitLines(project.name, 18, QFont::Bold, kContentWidth, 3);
    y += shaper.shape(nameText, 18, QFont::Bold, kContentWidth, Qt::AlignHCenter).height + 3;
    subtitleY = y;
    y += shaper
             .shape(QStringLiteral("گزارش لیستوفر میلگرد مصرفی پروژه"), 11, QFont::Normal, kContentWidth,
                    Qt::AlignHCenter)
             .height +
         8;
    ruleY = y;
    y += 1.2 + 8;
    contractY = y;
    const QString values[2][3] = {
        {project.employer, project.consultant, project.contractor},
        {project.residentSupervisor, project.contractNumber, project.contractDate},
    };
    const double cellWidth = kContentWidth / 3;
    const double labelBox = shaper.lineHeight(8.2, QFont::Bold) + 4;
    for (int r = 0; r < 2; ++r) {
        double height = 0;
        for (int c = 0; c < 3; ++c) {
            contractTexts[r][c] =
                shaper.fitLines(valueOrDash(values[r][c]), 8.7, QFont::Normal, cellWidth - 10, 3);
            height = std::max(
                height,
                shaper.shape(contractTexts[r][c], 8.7, QFont::Normal, cellWidth - 10, Qt::AlignRight).height);
        }
        contractRowHeight[r] = 5 + labelBox + 2 + height + 5;
        y += contractRowHeight[r];
    }
    y += 7;
    scopeY = y;
    const ShapedText& scopeTitle = shaper.shape(QStringLiteral("محدوده گزارش"), 9, QFont::Bold);
    const double scopeWidth = kContentWidth - 16 - scopeTitle.width - 12;
    scopeText = shaper.fitLines(data.scopeLabel, 9, QFont::Normal, scopeWidth, 2);
    scopeHeight = std::max(scopeTitle.height,
                           shaper.shape(scopeText, 9, QFont::Normal, scopeWidth, Qt::AlignLeft).height) +
                  10;
    y += scopeHeight + 9;
    firstBodyTop = y;

    const double band =
        std::max(shaper.lineHeight(9.5, QFont::Bold), shaper.lineHeight(8.6, QFont::Normal)) + 10;
    laterBodyTop = kMarginY + band + 5 + 0.8 + 5;
    const double restWidth =
        shaper.shape(QStringLiteral("ادامه گزارش لیستوفر میلگرد مصرفی پروژه"), 8.6, QFont::Normal).width;
    compactName =
        shaper.elided(project.name.left(1000), 9.5, QFont::Bold, kContentWidth - 14 - restWidth - 16);

    const QString parts[4] = {
        QStringLiteral("پیمانکار: ") + valueOrDash(project.contractor.left(1000)),
        QStringLiteral("ناظر: ") + valueOrDash(project.residentSupervisor.left(1000)),
        QStringLiteral("مشاور: ") + valueOrDash(project.consultant.left(1000)),
        QStringLiteral("کارفرما: ") + valueOrDash(project.employer.left(1000)),
    };
    for (int i = 0; i < 4; ++i)
        footerTexts[i] = shaper.elided(parts[i], 7.6, QFont::Normal, kContentWidth / 4 - 6);
    const Qt::Alignment aligns[4] = {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft};
    for (int i = 0; i < 4; ++i)
        footerShaped[i] =
            &shaper.shape(footerTexts[i], 7.6, QFont::Normal, kContentWidth / 4, aligns[i], false);
    footerLineHeight = shaper.lineHeight(7.6, QFont::Normal);
    compactRestText =
        &shaper.shape(QStringLiteral("ادامه گزارش لیستوفر میلگرد مصرفی پروژه"), 8.6, QFont::Normal);
    compactNameText = &shaper.shape(compactName, 9.5, QFont::Bold);
    pageWord = &shaper.shape(QStringLiteral("صفحه"), 8, QFont::Normal);
    ofWord = &shaper.shape(QStringLiteral("از"), 8, QFont::Normal);
    pageSpace = shaper.spaceWidth(8, QFont::Normal);
    const double footer =
        0.8 + 4 + shaper.lineHeight(7.6, QFont::Normal) + 3 + shaper.lineHeight(8, QFont::Normal);
    footerTop = kPageHeight - kMarginY - footer;
    bodyBottom = footerTop - 6;
}

void RebarReportDocument::Impl::layoutShapes()
{
    const QSizeF box = shapeBoxSize(columnWidth(kShapeColumn));
    // Rows that share shape data share its drawing: decode each text once, place each drawing once.
    QHash<QString, int> byText;
    QHash<QString, int> byDrawing;
    QList<DecodedShape> distinct;
    shapeCells.resize(data.rows.size());
    QList<ShapeCell> cellOfText;
    for (qsizetype i = 0; i < data.rows.size(); ++i) {
        const QString& text = data.rows[i].shapeData;
        const auto known = byText.constFind(text);
        if (known != byText.cend()) {
            shapeCells[i] = cellOfText[*known];
            continue;
        }
        DecodedShape decoded = decodeShape(text);
        ShapeCell cell;
        if (decoded.definition) {
            QString key = decoded.definition->id;
            for (auto it = decoded.valuesCm.cbegin(); it != decoded.valuesCm.cend(); ++it)
                key += QLatin1Char('|') + it.key() + QLatin1Char('=') + QString::number(it.value(), 'g', 17);
            auto drawing = byDrawing.constFind(key);
            if (drawing == byDrawing.cend()) {
                drawing = byDrawing.insert(key, int(distinct.size()));
                distinct.append(std::move(decoded));
            }
            cell.drawing = *drawing;
        } else {
            cell.placeholder = decoded.placeholder;
        }
        byText.insert(text, int(cellOfText.size()));
        cellOfText.append(cell);
        shapeCells[i] = cell;
    }
    labelTexts.resize(size_t(distinct.size()));
    drawings = std::make_unique<DrawingPlacer>(std::move(distinct), box);
}

void RebarReportDocument::Impl::layout()
{
    double total = 0;
    for (const Column& column : kColumns)
        total += column.weight;
    double x = kPageWidth - kMarginX;
    columnX = {x};
    for (int c = 0; c < kColumnCount; ++c) {
        x -= kContentWidth * kColumns[c].weight / total;
        columnX << x;
    }
    columnX.last() = kMarginX;

    layoutHeader();

    QList<Item> items;
    if (data.rows.isEmpty()) {
        const double text =
            shaper.shape(noticeText(), 12, QFont::Normal, kContentWidth - 30, Qt::AlignHCenter).height;
        noticeHeight = 30 + 15 + text + 15;
        items.append({ItemKind::notice, kNoTable, 0, noticeHeight});
        paginate(items, -1, 0);
        return;
    }
    layoutSchedule(items);
    const qsizetype lastRow = items.size() - 1;
    layoutSummary(items);
    if (data.cuttingPlan)
        layoutCuttingPlan(items);
    // The summary by diameter and the grand totals: what is kept with the end of the schedule.
    double summary = 0;
    for (qsizetype i = lastRow + 1; i < items.size(); ++i) {
        summary += items[i].height;
        if (items[i].kind == ItemKind::heading && items[i].index == 0)
            summary += grids[kSizeTable].headerHeight;
        if (items[i].kind == ItemKind::totals)
            break;
    }
    paginate(items, lastRow, summary);
}

void RebarReportDocument::Impl::layoutSchedule(QList<Item>& items)
{
    double headerHeight = 0;
    for (int c = 0; c < kColumnCount; ++c) {
        QString title = QString::fromUtf8(kColumns[c].title);
        if (*kColumns[c].unit)
            title += QChar(QChar::LineSeparator) + QString::fromUtf8(kColumns[c].unit);
        scheduleTitles[c] =
            &shaper.shape(title, kHeaderSize, QFont::Bold, columnWidth(c) - 2 * kCellPadX, Qt::AlignHCenter);
        headerHeight = std::max(headerHeight, scheduleTitles[c]->height);
    }
    scheduleHeaderHeight = headerHeight + 2 * kCellPadY;
    const double pageRoom = bodyBottom - laterBodyTop - scheduleHeaderHeight;

    layoutShapes();
    rowHeights.resize(data.rows.size());
    rowSplit.resize(data.rows.size());
    cellTexts.assign(size_t(data.rows.size()) * kColumnCount, nullptr);
    for (qsizetype i = 0; i < data.rows.size(); ++i) {
        const QStringList texts = rowTexts(data.rows[i]);
        double height = kShapeBoxHeight;
        for (int c = 0; c < kColumnCount; ++c) {
            if (c == kShapeColumn)
                continue;
            // Every cell wraps inside its column, figures too when one is wider than its column.
            const ShapedText& text =
                shaper.shape(texts[c], kDataSize, cellFace(c), columnWidth(c) - 2 * kCellPadX,
                             kColumns[c].rightAligned ? Qt::AlignRight : Qt::AlignHCenter);
            cellTexts[size_t(i) * kColumnCount + c] = &text;
            height = std::max(height, text.height);
        }
        rowHeights[i] = height + 2 * kCellPadY;
        // Half a page or more: printed in slices where the page ends rather than leaving the rest
        // of a page empty.
        rowSplit[i] = rowHeights[i] > pageRoom / 2;
        items.append({ItemKind::scheduleRow, kScheduleTable, int(i), rowHeights[i]});
    }
}

Grid RebarReportDocument::Impl::layoutGrid(const QList<double>& x, const QStringList& titles,
                                           const QList<QStringList>& rows, int wordsColumn)
{
    Grid grid;
    grid.x = x;
    const auto textWidth = [&](qsizetype c) { return x[c] - x[c + 1] - 2 * kGridPadX; };
    double header = 0;
    for (qsizetype c = 0; c < titles.size(); ++c) {
        grid.header << &shaper.shape(titles[c], kSummarySize, QFont::Bold, textWidth(c), Qt::AlignHCenter);
        header = std::max(header, grid.header.last()->height);
    }
    grid.headerHeight = header + 2 * kGridPadY;
    for (const QStringList& row : rows) {
        QList<const ShapedText*> cells;
        double height = 0;
        for (qsizetype c = 0; c < row.size(); ++c) {
            const Face face = c == wordsColumn ? Face(QFont::Normal) : figures();
            cells << &shaper.shape(row[c], kSummarySize, face, textWidth(c), Qt::AlignHCenter);
            height = std::max(height, cells.last()->height);
        }
        grid.cells << cells;
        grid.rowHeights << height + 2 * kGridPadY;
    }
    return grid;
}

void RebarReportDocument::Impl::layoutSummary(QList<Item>& items)
{
    // Summary by diameter: columns as wide as their content (within reason), stretched together to
    // the full width.
    QList<double> widths;
    QStringList titles = sizeTitles();
    titles[3] = wholeBarsTitle();
    QList<QStringList> rows;
    for (const QString& title : titles)
        widths << shaper.shape(title, kSummarySize, QFont::Bold).width;
    for (const RebarReportSizeTotal& total : std::as_const(data.sizeTotals)) {
        rows << sizeTexts(total);
        for (qsizetype c = 0; c < rows.last().size(); ++c)
            widths[c] = std::max(widths[c], shaper.shape(rows.last()[c], kSummarySize, figures()).width);
    }
    double natural = 0;
    for (double& width : widths)
        natural += (width = std::min(width, kContentWidth / 3) + 2 * kGridPadX);
    QList<double> x{kPageWidth - kMarginX};
    for (double width : std::as_const(widths))
        x << x.last() - width * kContentWidth / natural;
    x.last() = kMarginX;
    grids = {layoutGrid(x, titles, rows)};
    gridTexts = {QList<QStringList>{titles} + rows};

    items.append({ItemKind::gap, kNoTable, 0, 10});
    items.append({ItemKind::heading, kNoTable, 0,
                  shaper.shape(headingText(0), 10.5, QFont::Bold, kContentWidth, Qt::AlignRight).height + 6});
    for (qsizetype i = 0; i < rows.size(); ++i)
        items.append({ItemKind::tableRow, kSizeTable, int(i), grids[kSizeTable].rowHeights[i]});

    // Grand totals: two cells, each a label box above its value.
    const QStringList totals = totalsTexts();
    totalsLabelHeight = shaper.lineHeight(kSummarySize, QFont::Bold) + 8;
    double value = 0;
    for (int i : {1, 3})
        value = std::max(
            value,
            shaper.shape(totals[i], 9.2, figures(QFont::Bold), kContentWidth / 2 - 10, Qt::AlignHCenter)
                .height);
    totalsHeight = totalsLabelHeight + value + 12;
    items.append({ItemKind::gap, kNoTable, 0, 8});
    items.append({ItemKind::totals, kNoTable, 0, totalsHeight});

    // Subtotals per top-level branch: the branch, its weight under each diameter, its total.
    const int parts = branchParts();
    if (parts == 0)
        return;
    items.append({ItemKind::gap, kNoTable, 0, 12});
    items.append({ItemKind::heading, kNoTable, 1,
                  shaper.shape(headingText(1), 10.5, QFont::Bold, kContentWidth, Qt::AlignRight).height + 6});
    for (int part = 0; part < parts; ++part) {
        const QList<QStringList> table = branchTable(part);
        const qsizetype figures = table.front().size() - 1;
        const double unit = kContentWidth / (1.8 + double(figures));
        QList<double> columns{kPageWidth - kMarginX, kPageWidth - kMarginX - 1.8 * unit};
        for (qsizetype c = 0; c < figures; ++c)
            columns << columns.last() - unit;
        columns.last() = kMarginX;
        // A branch's name gets four lines at most; its whole path heads its rows in the schedule.
        QList<QStringList> rows = table.mid(1);
        for (QStringList& row : rows)
            row[0] = shaper.fitLines(row[0], kSummarySize, QFont::Normal, 1.8 * unit - 2 * kGridPadX, 4);
        gridTexts << (QList<QStringList>{table.front()} + rows);
        grids << layoutGrid(columns, table.front(), rows, 0);
        const int grid = int(grids.size() - 1);
        if (part > 0)
            items.append({ItemKind::gap, kNoTable, 0, 8});
        for (qsizetype i = 0; i < grids.last().rowHeights.size(); ++i)
            items.append({ItemKind::tableRow, grid, int(i), grids.last().rowHeights[i]});
    }
}

// The highest point at or above `limit` (from the row's top) that cuts through no line of text.
double RebarReportDocument::Impl::cutRow(qsizetype row, double limit) const
{
    double cut = limit;
    for (int c = 0; c < kColumnCount; ++c) {
        if (c == kShapeColumn)
            continue;
        const double top = cellTextTop(row, c);
        for (const ShapedLine& line : cellText(row, c).lines) {
            const double a = top + line.top;
            if (a >= cut)
                break;
            if (a + line.height > cut)
                cut = a;
        }
    }
    return cut;
}

void RebarReportDocument::Impl::paginate(const QList<Item>& items, qsizetype keepWithSummary,
                                         double summaryHeight)
{
    pages = {QList<Placed>()};
    double top = firstBodyTop;
    double y = top;
    int openTable = kNoTable; // the table whose header row this page already shows
    const auto newPage = [&] {
        pages.append(QList<Placed>());
        top = laterBodyTop;
        y = top;
        openTable = kNoTable;
    };
    const auto placeHeader = [&](int table) {
        pages.last().append({ItemKind::header, table, 0, y, 0, headerHeightOf(table)});
        y += headerHeightOf(table);
        openTable = table;
    };
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.kind == ItemKind::gap && y == top)
            continue; // no gap at the top of a page
        const bool tableRow = item.kind == ItemKind::scheduleRow || item.kind == ItemKind::tableRow;
        if (item.kind == ItemKind::scheduleRow && rowSplit[item.index]) {
            // A tall row: printed in slices, each ending between two lines of text. The first slice
            // holds at least the shape drawing.
            double from = 0;
            while (from < item.height - 0.01) {
                const double header = openTable == kScheduleTable ? 0 : scheduleHeaderHeight;
                const double least = from == 0 ? kShapeBoxHeight + 2 * kCellPadY : 24;
                if (bodyBottom - y - header < least && y > top) {
                    newPage();
                    continue;
                }
                if (openTable != kScheduleTable)
                    placeHeader(kScheduleTable);
                const double room = bodyBottom - y;
                double cut = from + room >= item.height ? item.height : cutRow(item.index, from + room);
                if (cut <= from + 1)
                    cut = std::min(item.height, from + room);
                pages.last().append({ItemKind::scheduleRow, kScheduleTable, item.index, y, from, cut - from});
                y += cut - from;
                from = cut;
                if (from < item.height - 0.01)
                    newPage();
            }
            continue;
        }
        double needed = item.height;
        if (tableRow && openTable != item.table)
            needed += headerHeightOf(item.table);
        if (item.kind == ItemKind::heading && i + 1 < items.size())
            needed += headerHeightOf(items[i + 1].table) + items[i + 1].height; // stays with its table
        // The last row takes the summary along when both fit on a page: the totals never open a
        // page of their own.
        if (i == keepWithSummary &&
            scheduleHeaderHeight + item.height + summaryHeight <= bodyBottom - laterBodyTop)
            needed += summaryHeight;
        if (y + needed > bodyBottom && y > top) {
            newPage();
            if (item.kind == ItemKind::gap)
                continue;
        }
        if (tableRow && openTable != item.table)
            placeHeader(item.table);
        pages.last().append({item.kind, item.table, item.index, y, 0, item.height});
        y += item.height;
        if (!tableRow)
            openTable = kNoTable;
    }
}

void RebarReportDocument::Impl::paintFirstHeader(QPainter& painter)
{
    drawText(painter, shaper.shape(nameText, 18, QFont::Bold, kContentWidth, Qt::AlignHCenter),
             {kMarginX, nameY}, kBlue);
    drawText(painter,
             shaper.shape(QStringLiteral("گزارش لیستوفر میلگرد مصرفی پروژه"), 11, QFont::Normal,
                          kContentWidth, Qt::AlignHCenter),
             {kMarginX, subtitleY}, Qt::black);
    painter.fillRect(QRectF(kMarginX, ruleY, kContentWidth, 1.2), kBlue);

    // Contract table: two rows of three cells, from the right.
    const QString labels[2][3] = {
        {QStringLiteral("کارفرما"), QStringLiteral("مشاور"), QStringLiteral("پیمانکار")},
        {QStringLiteral("ناظر مقیم"), QStringLiteral("شماره قرارداد"), QStringLiteral("تاریخ قرارداد")},
    };
    const double cellWidth = kContentWidth / 3;
    const double labelBox = shaper.lineHeight(8.2, QFont::Bold) + 4;
    double y = contractY;
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            const double x = kPageWidth - kMarginX - (c + 1) * cellWidth;
            painter.fillRect(QRectF(x + 5, y + 5, cellWidth - 10, labelBox), kLightBlue);
            drawText(painter, shaper.shape(labels[r][c], 8.2, QFont::Bold, cellWidth - 18, Qt::AlignRight),
                     {x + 9, y + 7}, kBlue);
            drawText(painter,
                     shaper.shape(contractTexts[r][c], 8.7, QFont::Normal, cellWidth - 10, Qt::AlignRight),
                     {x + 5, y + 5 + labelBox + 2}, Qt::black);
        }
        y += contractRowHeight[r];
    }
    painter.setPen(QPen(kSlate, 0.65));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(kMarginX, contractY, kContentWidth, y - contractY));
    painter.drawLine(QPointF(kMarginX, contractY + contractRowHeight[0]),
                     QPointF(kMarginX + kContentWidth, contractY + contractRowHeight[0]));
    for (int c = 1; c < 3; ++c)
        painter.drawLine(QPointF(kMarginX + c * cellWidth, contractY), QPointF(kMarginX + c * cellWidth, y));

    // Scope box.
    const QRectF scope(kMarginX, scopeY, kContentWidth, scopeHeight);
    painter.setPen(QPen(kSlate, 0.65));
    painter.setBrush(kPale);
    painter.drawRoundedRect(scope, 4, 4);
    const ShapedText& title = shaper.shape(QStringLiteral("محدوده گزارش"), 9, QFont::Bold);
    drawText(painter, title, {scope.right() - 8 - title.width, scopeY + 5}, kBlue);
    const double scopeWidth = kContentWidth - 16 - title.width - 12;
    drawText(painter, shaper.shape(scopeText, 9, QFont::Normal, scopeWidth, Qt::AlignLeft),
             {scope.left() + 8, scopeY + 5}, Qt::black);
}

void RebarReportDocument::Impl::paintCompactHeader(QPainter& painter)
{
    const double band = laterBodyTop - kMarginY - 10.8;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLightBlue);
    painter.drawRoundedRect(QRectF(kMarginX, kMarginY, kContentWidth, band), 4, 4);
    const ShapedText& rest = *compactRestText;
    const ShapedText& name = *compactNameText;
    const double middle = kMarginY + band / 2;
    drawText(painter, name, {kPageWidth - kMarginX - 7 - name.width, middle - name.height / 2}, kBlue);
    drawText(painter, rest, {kMarginX + 7, middle - rest.height / 2}, Qt::black);
    painter.fillRect(QRectF(kMarginX, kMarginY + band + 5, kContentWidth, 0.8), kSlate);
}

void RebarReportDocument::Impl::paintFooter(QPainter& painter, int page)
{
    t_inFooter = true;
    painter.fillRect(QRectF(kMarginX, footerTop, kContentWidth, 0.8), kSlate);
    const double y = footerTop + 0.8 + 4;
    // Four equal quarters from the right; the outer texts sit on the edges, the inner ones centred.
    const double quarter = kContentWidth / 4;
    for (int i = 0; i < 4; ++i) {
        const double x = kPageWidth - kMarginX - (i + 1) * quarter;
        drawText(painter, *footerShaped[i], {x, y}, Qt::black);
    }
    // «صفحه N از M», centred, read from the right: the word, the page, «از», the count.
    const double numberY = y + footerLineHeight + 3;
    const ShapedText& number = shaper.shape(QString::number(page + 1), 8, QFont::Normal);
    const ShapedText& count = shaper.shape(QString::number(pages.size()), 8, QFont::Normal);
    const double width = pageWord->width + number.width + ofWord->width + count.width + 3 * pageSpace;
    double x = kMarginX + (kContentWidth + width) / 2;
    for (const ShapedText* part : {pageWord, &number, ofWord, &count}) {
        x -= part->width;
        drawText(painter, *part, {x, numberY}, kBlue);
        x -= pageSpace;
    }
    t_inFooter = false;
}

void RebarReportDocument::Impl::paintScheduleHeader(QPainter& painter, double y)
{
    const QRectF row(kMarginX, y, kContentWidth, scheduleHeaderHeight);
    painter.fillRect(row, kLightBlue);
    for (int c = 0; c < kColumnCount; ++c) {
        const ShapedText& text = *scheduleTitles[c];
        drawText(painter, text, {columnLeft(c) + kCellPadX, y + (scheduleHeaderHeight - text.height) / 2},
                 kBlue);
    }
}

void RebarReportDocument::Impl::paintShape(QPainter& painter, int index, const QRectF& box)
{
    const ShapeCell& cell = shapeCells[index];
    painter.fillRect(box, kPale);
    if (cell.drawing < 0) {
        const ShapedText& text =
            shaper.shape(cell.placeholder, 9, QFont::Bold, box.width(), Qt::AlignHCenter, false);
        drawText(painter, text, {box.left(), box.center().y() - text.height / 2}, kSlate);
        return;
    }
    const ShapeDrawing& drawing = drawings->get(cell.drawing);
    static const RebarShapePaintStyle style = cellStyle(QString());
    const QPointF origin = box.topLeft() + QPointF(kShapeBoxPad, kShapeBoxPad);
    LabelTexts& texts = labelTexts[size_t(cell.drawing)];
    if (!texts.ready) {
        texts.ready = true;
        // A drawing whose lines and labels all lie inside its box needs no clip: most do, and each
        // clip costs the file a path and a saved state.
        // Every box is at least this high.
        const QRectF inside(-kShapeBoxPad, -kShapeBoxPad, box.width(), kShapeBoxHeight);
        const double halfStroke = style.strokeWidth / 2;
        texts.fits = inside.contains(
            drawing.outline.controlPointRect().adjusted(-halfStroke, -halfStroke, halfStroke, halfStroke));
        for (const ShapeLabel& label : drawing.labels) {
            const ShapedText& text = shaper.shape(label.text, kShapeLabelSize, QFont::DemiBold, 0,
                                                  Qt::AlignLeft, false, Qt::LeftToRight);
            texts.texts.push_back(&text);
            texts.fits =
                texts.fits && inside.contains(QRectF(label.origin.x(), label.origin.y() - text.ascent,
                                                     text.width, text.height));
        }
    }
    painter.save();
    if (!texts.fits)
        painter.setClipRect(box);
    painter.translate(origin);
    painter.setPen(QPen(style.strokeColor, style.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawing.outline);
    for (qsizetype i = 0; i < drawing.labels.size(); ++i) {
        const ShapedText& text = *texts.texts[size_t(i)];
        drawText(painter, text, drawing.labels[i].origin - QPointF(0, text.ascent), kLabelInk);
    }
    painter.restore();
}

void RebarReportDocument::Impl::paintScheduleRow(QPainter& painter, const Placed& placed)
{
    const int index = placed.index;
    const double height = rowHeights[index];
    // Where the row's top would be on this page: above it when this is a later slice of the row.
    const double rowTop = placed.y - placed.from;
    if (index % 2 == 1)
        painter.fillRect(QRectF(kMarginX, placed.y, kContentWidth, placed.height), kZebra);
    for (int c = 0; c < kColumnCount; ++c) {
        const double left = columnLeft(c) + kCellPadX;
        if (c == kShapeColumn) {
            const double width = columnWidth(c) - 2 * kCellPadX;
            if (!rowSplit[index])
                paintShape(painter, index, QRectF(left, placed.y + kCellPadY, width, height - 2 * kCellPadY));
            else if (placed.from == 0)
                paintShape(painter, index, QRectF(left, placed.y + kCellPadY, width, kShapeBoxHeight));
            continue;
        }
        const double top = cellTextTop(index, c);
        if (c == 0 && placed.from > 0) {
            // A later slice of a tall row repeats the row's number, so a page never starts with
            // text of no known row.
            drawText(painter, cellText(index, c), {left, placed.y + kCellPadY}, Qt::black);
            continue;
        }
        drawText(painter, cellText(index, c), {left, rowTop + top}, Qt::black, placed.from - top,
                 placed.from + placed.height - top);
    }
}

void RebarReportDocument::Impl::paintGridHeader(QPainter& painter, const Grid& grid, double y)
{
    painter.fillRect(QRectF(kMarginX, y, kContentWidth, grid.headerHeight), kLightBlue);
    for (qsizetype c = 0; c < grid.header.size(); ++c) {
        const ShapedText& text = *grid.header[c];
        drawText(painter, text, {grid.x[c + 1] + kGridPadX, y + (grid.headerHeight - text.height) / 2},
                 kBlue);
    }
}

void RebarReportDocument::Impl::paintGridRow(QPainter& painter, const Grid& grid, int row, double y)
{
    const double height = grid.rowHeights[row];
    if (row % 2 == 1)
        painter.fillRect(QRectF(kMarginX, y, kContentWidth, height), kZebra);
    const QList<const ShapedText*>& cells = grid.cells[row];
    for (qsizetype c = 0; c < cells.size(); ++c)
        drawText(painter, *cells[c], {grid.x[c + 1] + kGridPadX, y + (height - cells[c]->height) / 2},
                 Qt::black);
}

void RebarReportDocument::Impl::paintTotals(QPainter& painter, double y)
{
    const double half = kContentWidth / 2;
    const QStringList texts = totalsTexts();
    for (int i = 0; i < 2; ++i) {
        const double x = kPageWidth - kMarginX - (i + 1) * half;
        painter.fillRect(QRectF(x, y, half, totalsLabelHeight), kLightBlue);
        drawText(painter,
                 shaper.shape(texts[2 * i], kSummarySize, QFont::Bold, half - 10, Qt::AlignHCenter, false),
                 {x + 5, y + 4}, kBlue);
        drawText(painter,
                 shaper.shape(texts[2 * i + 1], 9.2, figures(QFont::Bold), half - 10, Qt::AlignHCenter),
                 {x + 5, y + totalsLabelHeight + 6}, kBlue);
    }
    painter.setPen(QPen(kSlate, 0.65));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(kMarginX, y, kContentWidth, totalsHeight));
    painter.drawLine(QPointF(kMarginX + half, y), QPointF(kMarginX + half, y + totalsHeight));
}

void RebarReportDocument::Impl::paintNotice(QPainter& painter, double y, double height)
{
    const QRectF box(kMarginX, y + 30, kContentWidth, height - 30);
    painter.setPen(QPen(kSlate, 0.65));
    painter.setBrush(kPale);
    painter.drawRoundedRect(box, 5, 5);
    drawText(painter, shaper.shape(noticeText(), 12, QFont::Normal, kContentWidth - 30, Qt::AlignHCenter),
             {kMarginX + 15, y + 30 + 15}, kBlue);
}

QString RebarReportDocument::Impl::wholeBarsTitle() const
{
    return !data.cuttingPlan || data.cuttingPlan->options.stockLengthsCm == std::vector<int>{1200}
               ? QStringLiteral("شاخه ۱۲ متری")
               : QStringLiteral("شاخه خریداری");
}

QString RebarReportDocument::Impl::wholeBars(std::optional<int> diameter) const
{
    if (!data.cuttingPlan) {
        double length = data.totalLength;
        for (const RebarReportSizeTotal& total : data.sizeTotals)
            length = diameter && total.diameter == *diameter ? total.totalLength : length;
        return formatReportNumber(length / 12, 2);
    }
    qint64 bars = 0;
    for (const CutDiameterPlan& plan : data.cuttingPlan->diameters)
        bars += !diameter || plan.diameter == *diameter ? plan.bars : 0;
    return formatReportNumber(double(bars), 0);
}

void RebarReportDocument::Impl::addHeading(QList<Item>& items, const QString& title, const QStringList& notes)
{
    moreHeadings.append({title, notes});
    double height = title.isEmpty()
                        ? 0
                        : shaper.shape(title, 10.5, QFont::Bold, kContentWidth, Qt::AlignRight).height + 6;
    for (const QString& note : notes)
        height += shaper.shape(note, kSummarySize, QFont::Normal, kContentWidth, Qt::AlignRight).height + 4;
    items.append({ItemKind::heading, kNoTable, int(moreHeadings.size() + 1), height});
}

// After the summary: the settings the plan was made with, a table of the bars to buy per diameter
// with the lower bound and the waste, then each diameter's patterns (how many bars, the stock, the
// pieces and their rows, the offcut) and the pieces that need a lap splice.
void RebarReportDocument::Impl::layoutCuttingPlan(QList<Item>& items)
{
    const CuttingPlan& plan = *data.cuttingPlan;
    const auto metres = [](qint64 millimetres) {
        return formatReportNumber(double(millimetres) / 1000.0, 3);
    };
    QStringList stocks;
    for (int stock : plan.options.stockLengthsCm)
        stocks << metres(qint64(stock) * 10);
    const bool severalStocks = stocks.size() > 1;
    const auto columnsOf = [](const QList<double>& weights) {
        double total = 0;
        for (double weight : weights)
            total += weight;
        QList<double> x{kPageWidth - kMarginX};
        for (double weight : weights)
            x << x.last() - kContentWidth * weight / total;
        x.last() = kMarginX;
        return x;
    };
    const auto addGrid = [&](const QList<double>& x, const QList<QStringList>& table) {
        gridTexts << table;
        grids << layoutGrid(x, table.front(), table.mid(1));
        const int grid = int(grids.size() - 1);
        for (qsizetype i = 0; i < grids.last().rowHeights.size(); ++i)
            items.append({ItemKind::tableRow, grid, int(i), grids.last().rowHeights[i]});
    };

    // Under the grand totals, a note that the summary's whole bars are the plan's.
    QList<Item> note{{ItemKind::gap, kNoTable, 0, 4}};
    addHeading(note, QString(),
               {QStringLiteral("شاخه‌های جمع‌بندی بالا از برنامه برش پایان گزارش‌اند، نه طول کل ÷ "
                               "۱۲؛ "
                               "قطعه‌های بلندتر از شاخه در آن نیستند.")});
    const auto totals = std::find_if(items.cbegin(), items.cend(),
                                     [](const Item& item) { return item.kind == ItemKind::totals; });
    const qsizetype at = totals == items.cend() ? items.size() : totals - items.cbegin() + 1;
    items.insert(at, note[1]);
    items.insert(at, note[0]);

    items.append({ItemKind::gap, kNoTable, 0, 14});
    QStringList notes{QStringLiteral("شاخه %1 متری، پهنای برش اره %2 میلی‌متر، پرت قابل استفاده از %3 متر. "
                                     "کران پایین: "
                                     "کمترین شمار شاخه که هیچ برنامه‌ای از آن کمتر "
                                     "نمی‌خرد.")
                          .arg(stocks.join(QStringLiteral(" و ")), QString::number(plan.options.kerfMm),
                               metres(qint64(plan.options.reusableOffcutCm) * 10))};
    if (plan.diameters.empty())
        notes << QStringLiteral("در این محدوده میلگردی برای برش نیست.");
    addHeading(items, QStringLiteral("برنامه برش شاخه‌ها"), notes);
    cuttingFirstGrid = int(grids.size());
    if (plan.diameters.empty())
        return;
    QList<QStringList> table{{QStringLiteral("سایز (mm)"), QStringLiteral("شاخه خریداری")}};
    QList<double> weights{1, 1.2};
    if (severalStocks) {
        for (const QString& stock : std::as_const(stocks)) {
            table.front() << QStringLiteral("شاخه %1 متری").arg(stock);
            weights << 1;
        }
    }
    table.front() << QStringLiteral("کران پایین") << QStringLiteral("پرت (kg)") << QStringLiteral("پرت (٪)");
    weights << 1 << 1 << 1;
    for (const CutDiameterPlan& d : plan.diameters) {
        QStringList row{QString::number(d.diameter), formatReportNumber(double(d.bars), 0)};
        if (severalStocks) {
            for (int stock : plan.options.stockLengthsCm) {
                qint64 count = 0;
                for (const CutStockCount& bought : d.stockBars)
                    count += bought.stockCm == stock ? bought.count : 0;
                row << formatReportNumber(double(count), 0);
            }
        }
        row << formatReportNumber(double(d.lowerBound), 0) << formatReportNumber(d.wasteKg, 2)
            << formatReportNumber(d.wastePercent, 2);
        table << row;
    }
    addGrid(columnsOf(weights), table);

    const QList<double> patternColumns = columnsOf({0.9, 0.9, 3.2, 2.2, 1.1});
    for (const CutDiameterPlan& d : plan.diameters) {
        items.append({ItemKind::gap, kNoTable, 0, 10});
        // The pieces that need a lap splice, the first few by name: a page holds the list.
        QStringList tooLong;
        for (const CuttingPiece& piece : d.tooLong) {
            if (tooLong.size() == kTooLongListed) {
                tooLong << QStringLiteral("و %1 ردیف دیگر").arg(d.tooLong.size() - kTooLongListed);
                break;
            }
            tooLong << QStringLiteral("ردیف %1، %2 متر × %3")
                           .arg(QString::number(piece.rowNumber), metres(qint64(piece.lengthCm) * 10),
                                QString::number(piece.count));
        }
        addHeading(items, QStringLiteral("الگوهای برش قطر %1").arg(d.diameter),
                   tooLong.isEmpty() ? QStringList()
                                     : QStringList{QStringLiteral("بلندتر از شاخه، نیاز به وصله پوششی: ") +
                                                   tooLong.join(QStringLiteral("؛ "))});
        if (d.patterns.empty())
            continue;
        QList<QStringList> patterns{{QStringLiteral("تعداد شاخه"), QStringLiteral("شاخه (m)"),
                                     QStringLiteral("قطعه‌ها (m)"), QStringLiteral("ردیف‌ها"),
                                     QStringLiteral("باقی‌مانده (m)")}};
        for (const CutPattern& pattern : d.patterns) {
            const CutPatternTexts texts =
                patternTexts(pattern, metres, [](qint64 row) { return QString::number(row); });
            patterns << QStringList{formatReportNumber(double(pattern.count), 0),
                                    metres(qint64(pattern.stockCm) * 10), texts.pieces, texts.rows,
                                    metres(pattern.offcutMm)};
        }
        addGrid(patternColumns, patterns);
    }
}

void RebarReportDocument::Impl::paintHeading(QPainter& painter, int which, double y)
{
    if (which >= 2) {
        const auto& [title, notes] = moreHeadings[which - 2];
        if (!title.isEmpty()) {
            const ShapedText& text = shaper.shape(title, 10.5, QFont::Bold, kContentWidth, Qt::AlignRight);
            drawText(painter, text, {kMarginX, y}, kBlue);
            y += text.height + 6;
        }
        for (const QString& note : notes) {
            const ShapedText& text =
                shaper.shape(note, kSummarySize, QFont::Normal, kContentWidth, Qt::AlignRight);
            drawText(painter, text, {kMarginX, y}, kSlate);
            y += text.height + 4;
        }
        return;
    }
    drawText(painter, shaper.shape(headingText(which), 10.5, QFont::Bold, kContentWidth, Qt::AlignRight),
             {kMarginX, y}, kBlue);
}

RebarReportDocument::RebarReportDocument(const RebarReportData& data)
    : d(std::make_unique<Impl>())
{
    d->data = data;
    d->layout();
}

RebarReportDocument::~RebarReportDocument() = default;

int RebarReportDocument::pageCount() const
{
    return int(d->pages.size());
}

QSizeF RebarReportDocument::pageSize()
{
    return {kPageWidth, kPageHeight};
}

void RebarReportDocument::paintPage(QPainter& painter, int index) const
{
    if (index < 0 || index >= pageCount())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRectF(0, 0, kPageWidth, kPageHeight), Qt::white);
    TextBatch batch(painter);
    t_batch = &batch;
    t_pageBase = painter.transform().inverted();
    if (index == 0)
        d->paintFirstHeader(painter);
    else
        d->paintCompactHeader(painter);

    // Table grids are drawn after the cells, over their backgrounds.
    const QList<Placed>& placed = d->pages[index];
    struct Span {
        double top = -1;
        double bottom = -1;
        int table = kNoTable;
    };
    QList<Span> spans;
    QList<double> lines;
    for (const Placed& item : placed) {
        switch (item.kind) {
        case ItemKind::notice:
            d->paintNotice(painter, item.y, d->noticeHeight);
            break;
        case ItemKind::header:
            if (item.table == kScheduleTable)
                d->paintScheduleHeader(painter, item.y);
            else
                d->paintGridHeader(painter, d->grids[item.table], item.y);
            spans.append({item.y, item.y + item.height, item.table});
            break;
        case ItemKind::scheduleRow:
            d->paintScheduleRow(painter, item);
            lines << item.y;
            spans.last().bottom = item.y + item.height;
            break;
        case ItemKind::tableRow:
            d->paintGridRow(painter, d->grids[item.table], item.index, item.y);
            lines << item.y;
            spans.last().bottom = item.y + item.height;
            break;
        case ItemKind::heading:
            d->paintHeading(painter, item.index, item.y);
            break;
        case ItemKind::totals:
            d->paintTotals(painter, item.y);
            break;
        case ItemKind::gap:
            break;
        }
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kSlate, 0.55));
    for (const Span& span : std::as_const(spans)) {
        painter.drawRect(QRectF(kMarginX, span.top, kContentWidth, span.bottom - span.top));
        const QList<double>& x = span.table == kScheduleTable ? d->columnX : d->grids[span.table].x;
        for (qsizetype c = 1; c + 1 < x.size(); ++c)
            painter.drawLine(QPointF(x[c], span.top), QPointF(x[c], span.bottom));
    }
    for (double y : std::as_const(lines))
        painter.drawLine(QPointF(kMarginX, y), QPointF(kMarginX + kContentWidth, y));

    d->paintFooter(painter, index);
    t_batch = nullptr;
    batch.flush(painter);
    painter.restore();
}

QList<QStringList> RebarReportDocument::scheduleTexts() const
{
    QStringList header;
    for (const Column& column : kColumns) {
        header << (*column.unit
                       ? QString::fromUtf8(column.title) + QLatin1Char(' ') + QString::fromUtf8(column.unit)
                       : QString::fromUtf8(column.title));
    }
    QList<QStringList> table{header};
    for (const RebarReportRow& row : d->data.rows)
        table << d->rowTexts(row);
    return table;
}

QList<QStringList> RebarReportDocument::summaryTexts() const
{
    QList<QStringList> table{Impl::sizeTitles()};
    table.front()[3] = d->wholeBarsTitle();
    for (const RebarReportSizeTotal& total : d->data.sizeTotals)
        table << d->sizeTexts(total);
    return table;
}

QStringList RebarReportDocument::totalsTexts() const
{
    return d->data.rows.isEmpty() ? QStringList() : d->totalsTexts();
}

QList<QList<QStringList>> RebarReportDocument::branchTexts() const
{
    return d->cuttingFirstGrid < 0 ? d->gridTexts.mid(1) : d->gridTexts.mid(1, d->cuttingFirstGrid - 1);
}

QList<QList<QStringList>> RebarReportDocument::cuttingPlanTexts() const
{
    return d->cuttingFirstGrid < 0 ? QList<QList<QStringList>>() : d->gridTexts.mid(d->cuttingFirstGrid);
}

QList<RebarReportDocument::Placement> RebarReportDocument::placements() const
{
    QList<Placement> list;
    for (int page = 0; page < pageCount(); ++page) {
        for (const Placed& item : std::as_const(d->pages[page])) {
            Placement placement;
            placement.page = page;
            placement.index = item.index;
            placement.rect = QRectF(kMarginX, item.y, kContentWidth, item.height);
            switch (item.kind) {
            case ItemKind::notice:
                placement.kind = Placement::Notice;
                placement.rect.setHeight(d->noticeHeight);
                break;
            case ItemKind::header:
                placement.kind =
                    item.table == kScheduleTable ? Placement::ScheduleHeader : Placement::TableHeader;
                placement.index = item.table;
                break;
            case ItemKind::scheduleRow:
                placement.kind = Placement::ScheduleRow;
                break;
            case ItemKind::tableRow:
                placement.kind = item.table == kSizeTable ? Placement::SummaryRow : Placement::BranchRow;
                break;
            case ItemKind::heading:
                placement.kind = Placement::Heading;
                break;
            case ItemKind::totals:
                placement.kind = Placement::Totals;
                break;
            case ItemKind::gap:
                continue;
            }
            list << placement;
        }
    }
    return list;
}

QRectF RebarReportDocument::printArea() const
{
    return QRectF(kMarginX, kMarginY, kContentWidth, d->footerTop - kMarginY);
}

QList<QRectF> RebarReportDocument::textBoxes(int page, bool footer) const
{
    QImage image(int(std::ceil(kPageWidth)), int(std::ceil(kPageHeight)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    QList<TextBox> boxes;
    {
        QPainter painter(&image);
        t_boxes = &boxes;
        paintPage(painter, page);
        t_boxes = nullptr;
    }
    QList<QRectF> rects;
    for (const TextBox& box : std::as_const(boxes)) {
        if (box.footer == footer)
            rects << box.rect;
    }
    return rects;
}

bool RebarReportDocument::paintAll(QPagedPaintDevice& device, const std::function<bool(int)>& progress) const
{
    QPainter painter(&device);
    if (!painter.isActive())
        return false;
    const double scale = device.logicalDpiX() / 72.0;
    for (int page = 0; page < pageCount(); ++page) {
        if (page > 0)
            device.newPage();
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, page);
        painter.restore();
        if (progress && !progress(page + 1))
            break;
    }
    return painter.end();
}

} // namespace kelvara
