#include "core/report/RebarReportDocument.h"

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

// A text shaped once, as glyph runs relative to the top-left corner of its box.
struct ShapedText {
    QList<QGlyphRun> runs;
    double width = 0;  // the box's width (the natural width for texts laid out without one)
    double height = 0; // all lines
    double ascent = 0; // of the first line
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
        QString key;
        key.reserve(text.size() + 24);
        key += text;
        key += QChar(0);
        key += QString::number(size) + QLatin1Char('|') + faceKey(face) + QLatin1Char('|') +
               QString::number(width) + QLatin1Char('|') + QString::number(int(align)) +
               QLatin1Char(wrap ? 'w' : 'n') + QLatin1Char(direction == Qt::RightToLeft ? 'r' : 'l');
        const auto found = m_cache.find(key);
        if (found != m_cache.end())
            return found->second;

        if (isPlainFigure(text) && (width <= 0 || !wrap)) {
            // Figures need no shaping: their glyphs come straight from the character map, which is
            // many times faster than a text layout, and a report holds tens of thousands of them.
            ShapedText shaped = figure(text, size, face, width, align);
            return m_cache.emplace(std::move(key), std::move(shaped)).first->second;
        }
        QTextLayout layout(pdfSafeText(text), font(size, face), &m_device);
        QTextOption option;
        option.setTextDirection(direction);
        // Without a width the line starts at 0 whatever the direction, so the box is the text's own.
        option.setAlignment((width > 0 ? align : Qt::AlignLeft) | Qt::AlignAbsolute);
        option.setWrapMode(width > 0 && wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                             : QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        ShapedText shaped;
        double y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width > 0 ? width : 1e6);
            line.setPosition(QPointF(0, y));
            if (y == 0)
                shaped.ascent = line.ascent();
            y += line.height();
            shaped.width = std::max(shaped.width, line.naturalTextWidth());
        }
        layout.endLayout();
        if (width > 0)
            shaped.width = width;
        shaped.height = y;
        shaped.runs = layout.glyphRuns();
        return m_cache.emplace(std::move(key), std::move(shaped)).first->second;
    }

    double lineHeight(double size, Face face) const
    {
        const QFontMetricsF metrics(font(size, face), &m_device);
        return metrics.ascent() + metrics.descent();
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
        shaped.runs = {run};
        shaped.width = width > 0 ? width : natural;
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
    std::unordered_map<QString, ShapedText> m_cache;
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
        const QTransform toBase = painter.transform() * m_base;
        Entry* entry = nullptr;
        const QRawFont font = run.rawFont();
        for (Entry& candidate : m_entries) {
            if (candidate.color == color && candidate.font == font) {
                entry = &candidate;
                break;
            }
        }
        if (!entry) {
            m_entries.append({font, color, {}, {}});
            entry = &m_entries.last();
        }
        entry->glyphs += run.glyphIndexes();
        for (const QPointF& position : run.positions())
            entry->positions.append(toBase.map(topLeft + position));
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
    }

private:
    struct Entry {
        QRawFont font;
        QColor color;
        QList<quint32> glyphs;
        QList<QPointF> positions;
    };
    QTransform m_base;
    QList<Entry> m_entries;
};

thread_local TextBatch* t_batch = nullptr;

void drawText(QPainter& painter, const ShapedText& text, QPointF topLeft, const QColor& color)
{
    if (t_batch) {
        for (const QGlyphRun& run : text.runs)
            t_batch->add(painter, run, topLeft, color);
        return;
    }
    painter.setPen(color);
    for (const QGlyphRun& run : text.runs)
        painter.drawGlyphRun(topLeft, run);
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
enum class ItemKind { notice, scheduleHeader, scheduleRow, gap, heading, sizeHeader, sizeRow, totals };

struct Item {
    ItemKind kind;
    int index = 0; // the row of its table
    double height = 0;
};

struct Placed {
    ItemKind kind;
    int index;
    double y;
};

} // namespace

struct RebarReportDocument::Impl {
    RebarReportData data;
    TextShaper shaper;

    double columnX[kColumnCount + 1] = {}; // right edges from the right, x in page coordinates
    double firstBodyTop = 0;
    double laterBodyTop = 0;
    double bodyBottom = 0;
    double footerTop = 0;
    double scheduleHeaderHeight = 0;
    double sizeHeaderHeight = 0;
    double sizeRowHeight = 0;
    double totalsLabelHeight = 0;
    double noticeHeight = 0;
    QList<double> rowHeights;
    std::vector<const ShapedText*> cellTexts; // row by row, kColumnCount each; the shape column is empty
    QList<ShapeCell> shapeCells;
    std::unique_ptr<DrawingPlacer> drawings;
    QList<double> sizeColumnX; // from the right, like columnX
    QList<QList<Placed>> pages;

    // Header block parts, page 1.
    double nameY = 0, subtitleY = 0, ruleY = 0, contractY = 0, contractRowHeight[2] = {}, scopeY = 0,
           scopeHeight = 0;

    double columnLeft(int column) const { return columnX[column + 1]; }
    double columnWidth(int column) const { return columnX[column] - columnX[column + 1]; }

    void layout();
    void layoutHeader();
    void layoutShapes();
    void paginate(const QList<Item>& items);

    void paintFirstHeader(QPainter& painter);
    void paintCompactHeader(QPainter& painter);
    void paintFooter(QPainter& painter, int page);
    void paintScheduleHeader(QPainter& painter, double y);
    void paintScheduleRow(QPainter& painter, int index, double y);
    void paintShape(QPainter& painter, int index, const QRectF& box);
    void paintSizeHeader(QPainter& painter, double y);
    void paintSizeRow(QPainter& painter, int index, double y);
    void paintTotals(QPainter& painter, double y);
    void paintNotice(QPainter& painter, double y, double height);
    void paintHeading(QPainter& painter, double y);

    QStringList rowTexts(const RebarReportRow& row) const;
    QStringList sizeTexts(const RebarReportSizeTotal& total) const;
    static QStringList sizeTitles();
    QString noticeText() const { return QStringLiteral("برای این محدوده هیچ ردیف میلگردی ثبت نشده است."); }
    QString headingText() const
    {
        return QStringLiteral("جمع‌بندی نهایی به تفکیک سایز میلگرد");
    }
};

QStringList RebarReportDocument::Impl::rowTexts(const RebarReportRow& row) const
{
    return {
        QString::number(row.rowNumber),
        valueOrDash(row.usage),
        QString(),
        formatReportNumber(row.diameter, 0),
        QString::number(row.quantity),
        formatReportNumber(row.length, 3, false),
        formatReportNumber(row.totalLength, 2, false),
        formatReportNumber(row.unitWeight, 3),
        formatReportNumber(row.totalWeight, 2),
        row.nodePath,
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
            formatReportNumber(total.totalWeight, 2), formatReportNumber(total.totalLength / 12, 2),
            formatReportNumber(total.totalWeight / 1000, 3)};
}

void RebarReportDocument::Impl::layoutHeader()
{
    const KelvaraProject& project = data.project;
    double y = kMarginY;
    nameY = y;
    y += shaper.shape(project.name, 18, QFont::Bold, kContentWidth, Qt::AlignHCenter).height + 3;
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
        for (int c = 0; c < 3; ++c)
            height = std::max(
                height,
                shaper.shape(valueOrDash(values[r][c]), 8.7, QFont::Normal, cellWidth - 10, Qt::AlignRight)
                    .height);
        contractRowHeight[r] = 5 + labelBox + 2 + height + 5;
        y += contractRowHeight[r];
    }
    y += 7;
    scopeY = y;
    const ShapedText& scopeTitle = shaper.shape(QStringLiteral("محدوده گزارش"), 9, QFont::Bold);
    const double scopeWidth = kContentWidth - 16 - scopeTitle.width - 12;
    scopeHeight =
        std::max(scopeTitle.height,
                 shaper.shape(data.scopeLabel, 9, QFont::Normal, scopeWidth, Qt::AlignLeft).height) +
        10;
    y += scopeHeight + 9;
    firstBodyTop = y;

    const double band =
        std::max(shaper.lineHeight(9.5, QFont::Bold), shaper.lineHeight(8.6, QFont::Normal)) + 10;
    laterBodyTop = kMarginY + band + 5 + 0.8 + 5;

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
    drawings = std::make_unique<DrawingPlacer>(std::move(distinct), box);
}

void RebarReportDocument::Impl::layout()
{
    double total = 0;
    for (const Column& column : kColumns)
        total += column.weight;
    double x = kPageWidth - kMarginX;
    columnX[0] = x;
    for (int c = 0; c < kColumnCount; ++c) {
        x -= kContentWidth * kColumns[c].weight / total;
        columnX[c + 1] = x;
    }
    columnX[kColumnCount] = kMarginX;

    layoutHeader();

    QList<Item> items;
    if (data.rows.isEmpty()) {
        const double text =
            shaper.shape(noticeText(), 12, QFont::Normal, kContentWidth - 30, Qt::AlignHCenter).height;
        noticeHeight = 30 + 15 + text + 15;
        items.append({ItemKind::notice, 0, noticeHeight});
    } else {
        double headerHeight = 0;
        for (int c = 0; c < kColumnCount; ++c) {
            QString title = QString::fromUtf8(kColumns[c].title);
            if (*kColumns[c].unit)
                title += QChar(QChar::LineSeparator) + QString::fromUtf8(kColumns[c].unit);
            headerHeight = std::max(headerHeight, shaper
                                                      .shape(title, kHeaderSize, QFont::Bold,
                                                             columnWidth(c) - 2 * kCellPadX, Qt::AlignHCenter)
                                                      .height);
        }
        scheduleHeaderHeight = headerHeight + 2 * kCellPadY;

        layoutShapes();
        rowHeights.resize(data.rows.size());
        cellTexts.assign(size_t(data.rows.size()) * kColumnCount, nullptr);
        for (qsizetype i = 0; i < data.rows.size(); ++i) {
            const QStringList texts = rowTexts(data.rows[i]);
            double height = kShapeBoxHeight;
            for (int c = 0; c < kColumnCount; ++c) {
                if (c == kShapeColumn)
                    continue;
                const double width = columnWidth(c) - 2 * kCellPadX;
                const ShapedText& text =
                    kColumns[c].rightAligned
                        ? shaper.shape(texts[c], kDataSize, cellFace(c), width, Qt::AlignRight)
                        : shaper.shape(texts[c], kDataSize, cellFace(c), width, Qt::AlignHCenter, false);
                cellTexts[i * kColumnCount + c] = &text;
                height = std::max(height, text.height);
            }
            rowHeights[i] = height + 2 * kCellPadY;
            items.append({ItemKind::scheduleRow, int(i), rowHeights[i]});
        }

        // Summary: columns as wide as their content, stretched together to the full width.
        QList<double> widths;
        const QStringList titles = sizeTitles();
        for (int c = 0; c < titles.size(); ++c)
            widths << shaper.shape(titles[c], kSummarySize, QFont::Bold).width;
        for (const RebarReportSizeTotal& total : std::as_const(data.sizeTotals)) {
            const QStringList texts = sizeTexts(total);
            for (int c = 0; c < texts.size(); ++c)
                widths[c] = std::max(widths[c], shaper.shape(texts[c], kSummarySize, figures()).width);
        }
        double natural = 0;
        for (double& width : widths)
            natural += (width += 10);
        sizeColumnX.clear();
        double right = kPageWidth - kMarginX;
        sizeColumnX << right;
        for (double width : std::as_const(widths))
            sizeColumnX << (right -= width * kContentWidth / natural);
        sizeColumnX.last() = kMarginX;
        sizeHeaderHeight = shaper.lineHeight(kSummarySize, QFont::Bold) + 9;
        sizeRowHeight = shaper.lineHeight(kSummarySize, figures()) + 9;
        totalsLabelHeight = shaper.lineHeight(kSummarySize, QFont::Bold) + 8;
        const double totalsHeight = totalsLabelHeight + shaper.lineHeight(9.2, figures(QFont::Bold)) + 12;

        items.append({ItemKind::gap, 0, 10});
        items.append({ItemKind::heading, 0, shaper.shape(headingText(), 10.5, QFont::Bold).height + 6});
        for (qsizetype i = 0; i < data.sizeTotals.size(); ++i)
            items.append({ItemKind::sizeRow, int(i), sizeRowHeight});
        items.append({ItemKind::gap, 0, 8});
        items.append({ItemKind::totals, 0, totalsHeight});
    }
    paginate(items);
}

void RebarReportDocument::Impl::paginate(const QList<Item>& items)
{
    pages.clear();
    pages.append(QList<Placed>());
    double top = firstBodyTop;
    double y = top;
    ItemKind openTable = ItemKind::gap; // the table whose header this page already shows (gap: none)
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        if (item.kind == ItemKind::gap && y == top)
            continue; // no gap at the top of a page
        const bool tableRow = item.kind == ItemKind::scheduleRow || item.kind == ItemKind::sizeRow;
        const ItemKind headerKind =
            item.kind == ItemKind::scheduleRow ? ItemKind::scheduleHeader : ItemKind::sizeHeader;
        const double headerHeight =
            item.kind == ItemKind::scheduleRow ? scheduleHeaderHeight : sizeHeaderHeight;
        double needed = item.height;
        if (tableRow && openTable != headerKind)
            needed += headerHeight;
        if (item.kind == ItemKind::heading && i + 1 < items.size())
            needed += sizeHeaderHeight + items[i + 1].height; // the heading stays with its table
        if (y + needed > bodyBottom && y > top) {
            pages.append(QList<Placed>());
            top = laterBodyTop;
            y = top;
            openTable = ItemKind::gap;
            if (item.kind == ItemKind::gap)
                continue;
        }
        if (tableRow && openTable != headerKind) {
            pages.last().append({headerKind, 0, y});
            y += headerHeight;
            openTable = headerKind;
        }
        pages.last().append({item.kind, item.index, y});
        y += item.height;
        if (!tableRow)
            openTable = ItemKind::gap;
    }
}

void RebarReportDocument::Impl::paintFirstHeader(QPainter& painter)
{
    const KelvaraProject& project = data.project;
    drawText(painter, shaper.shape(project.name, 18, QFont::Bold, kContentWidth, Qt::AlignHCenter),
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
    const QString values[2][3] = {
        {project.employer, project.consultant, project.contractor},
        {project.residentSupervisor, project.contractNumber, project.contractDate},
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
            drawText(
                painter,
                shaper.shape(valueOrDash(values[r][c]), 8.7, QFont::Normal, cellWidth - 10, Qt::AlignRight),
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
    drawText(painter, shaper.shape(data.scopeLabel, 9, QFont::Normal, scopeWidth, Qt::AlignLeft),
             {scope.left() + 8, scopeY + 5}, Qt::black);
}

void RebarReportDocument::Impl::paintCompactHeader(QPainter& painter)
{
    const double band = laterBodyTop - kMarginY - 10.8;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLightBlue);
    painter.drawRoundedRect(QRectF(kMarginX, kMarginY, kContentWidth, band), 4, 4);
    const ShapedText& rest =
        shaper.shape(QStringLiteral("ادامه گزارش لیستوفر میلگرد مصرفی پروژه"), 8.6, QFont::Normal);
    const double nameWidth = kContentWidth - 14 - rest.width - 16;
    const ShapedText& name =
        shaper.shape(shaper.elided(data.project.name, 9.5, QFont::Bold, nameWidth), 9.5, QFont::Bold);
    const double middle = kMarginY + band / 2;
    drawText(painter, name, {kPageWidth - kMarginX - 7 - name.width, middle - name.height / 2}, kBlue);
    drawText(painter, rest, {kMarginX + 7, middle - rest.height / 2}, Qt::black);
    painter.fillRect(QRectF(kMarginX, kMarginY + band + 5, kContentWidth, 0.8), kSlate);
}

void RebarReportDocument::Impl::paintFooter(QPainter& painter, int page)
{
    const KelvaraProject& project = data.project;
    painter.fillRect(QRectF(kMarginX, footerTop, kContentWidth, 0.8), kSlate);
    const double y = footerTop + 0.8 + 4;
    const QString parts[4] = {
        QStringLiteral("پیمانکار: ") + valueOrDash(project.contractor),
        QStringLiteral("ناظر: ") + valueOrDash(project.residentSupervisor),
        QStringLiteral("مشاور: ") + valueOrDash(project.consultant),
        QStringLiteral("کارفرما: ") + valueOrDash(project.employer),
    };
    // Four equal quarters from the right; the outer texts sit on the edges, the inner ones centred.
    const double quarter = kContentWidth / 4;
    const Qt::Alignment aligns[4] = {Qt::AlignRight, Qt::AlignHCenter, Qt::AlignHCenter, Qt::AlignLeft};
    for (int i = 0; i < 4; ++i) {
        const double x = kPageWidth - kMarginX - (i + 1) * quarter;
        const QString text = shaper.elided(parts[i], 7.6, QFont::Normal, quarter - 6);
        drawText(painter, shaper.shape(text, 7.6, QFont::Normal, quarter, aligns[i], false), {x, y},
                 Qt::black);
    }
    const double numberY = y + shaper.lineHeight(7.6, QFont::Normal) + 3;
    const QString number = QStringLiteral("صفحه %1 از %2").arg(page + 1).arg(pages.size());
    drawText(painter, shaper.shape(number, 8, QFont::Normal, kContentWidth, Qt::AlignHCenter, false),
             {kMarginX, numberY}, kBlue);
}

void RebarReportDocument::Impl::paintScheduleHeader(QPainter& painter, double y)
{
    const QRectF row(kMarginX, y, kContentWidth, scheduleHeaderHeight);
    painter.fillRect(row, kLightBlue);
    for (int c = 0; c < kColumnCount; ++c) {
        QString title = QString::fromUtf8(kColumns[c].title);
        if (*kColumns[c].unit)
            title += QChar(QChar::LineSeparator) + QString::fromUtf8(kColumns[c].unit);
        const double width = columnWidth(c) - 2 * kCellPadX;
        const ShapedText& text = shaper.shape(title, kHeaderSize, QFont::Bold, width, Qt::AlignHCenter);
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
    const RebarShapePaintStyle style = cellStyle(QString());
    const QPointF origin = box.topLeft() + QPointF(kShapeBoxPad, kShapeBoxPad);
    painter.save();
    painter.setClipRect(box);
    painter.translate(origin);
    painter.setPen(QPen(style.strokeColor, style.strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(drawing.outline);
    for (const ShapeLabel& label : drawing.labels) {
        const ShapedText& text = shaper.shape(label.text, kShapeLabelSize, QFont::DemiBold, 0, Qt::AlignLeft,
                                              false, Qt::LeftToRight);
        drawText(painter, text, label.origin - QPointF(0, text.ascent), kLabelInk);
    }
    painter.restore();
}

void RebarReportDocument::Impl::paintScheduleRow(QPainter& painter, int index, double y)
{
    const double height = rowHeights[index];
    if (index % 2 == 1)
        painter.fillRect(QRectF(kMarginX, y, kContentWidth, height), kZebra);
    for (int c = 0; c < kColumnCount; ++c) {
        const double left = columnLeft(c) + kCellPadX;
        if (c == kShapeColumn) {
            paintShape(painter, index,
                       QRectF(left, y + kCellPadY, columnWidth(c) - 2 * kCellPadX, height - 2 * kCellPadY));
            continue;
        }
        const ShapedText& text = *cellTexts[size_t(index) * kColumnCount + c];
        drawText(painter, text, {left, y + (height - text.height) / 2}, Qt::black);
    }
}

void RebarReportDocument::Impl::paintSizeHeader(QPainter& painter, double y)
{
    painter.fillRect(QRectF(kMarginX, y, kContentWidth, sizeHeaderHeight), kLightBlue);
    const QStringList titles = sizeTitles();
    for (int c = 0; c < titles.size(); ++c) {
        const double width = sizeColumnX[c] - sizeColumnX[c + 1];
        drawText(painter, shaper.shape(titles[c], kSummarySize, QFont::Bold, width, Qt::AlignHCenter, false),
                 {sizeColumnX[c + 1], y + 4.5}, kBlue);
    }
}

void RebarReportDocument::Impl::paintSizeRow(QPainter& painter, int index, double y)
{
    if (index % 2 == 1)
        painter.fillRect(QRectF(kMarginX, y, kContentWidth, sizeRowHeight), kZebra);
    const QStringList texts = sizeTexts(data.sizeTotals[index]);
    for (int c = 0; c < texts.size(); ++c) {
        const double width = sizeColumnX[c] - sizeColumnX[c + 1];
        drawText(painter, shaper.shape(texts[c], kSummarySize, figures(), width, Qt::AlignHCenter, false),
                 {sizeColumnX[c + 1], y + 4.5}, Qt::black);
    }
}

void RebarReportDocument::Impl::paintTotals(QPainter& painter, double y)
{
    const double half = kContentWidth / 2;
    const double valueHeight = shaper.lineHeight(9.2, figures(QFont::Bold)) + 12;
    const QString labels[2] = {QStringLiteral("تناژ کل"), QStringLiteral("شاخه کل")};
    const QString values[2] = {formatReportNumber(data.totalWeight / 1000, 3) + QStringLiteral(" تن"),
                               formatReportNumber(data.totalLength / 12, 2)};
    for (int i = 0; i < 2; ++i) {
        const double x = kPageWidth - kMarginX - (i + 1) * half;
        painter.fillRect(QRectF(x, y, half, totalsLabelHeight), kLightBlue);
        drawText(painter,
                 shaper.shape(labels[i], kSummarySize, QFont::Bold, half - 10, Qt::AlignHCenter, false),
                 {x + 5, y + 4}, kBlue);
        drawText(painter,
                 shaper.shape(values[i], 9.2, figures(QFont::Bold), half - 10, Qt::AlignHCenter, false),
                 {x + 5, y + totalsLabelHeight + 6}, kBlue);
    }
    painter.setPen(QPen(kSlate, 0.65));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(kMarginX, y, kContentWidth, totalsLabelHeight + valueHeight));
    painter.drawLine(QPointF(kMarginX + half, y),
                     QPointF(kMarginX + half, y + totalsLabelHeight + valueHeight));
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

void RebarReportDocument::Impl::paintHeading(QPainter& painter, double y)
{
    drawText(painter, shaper.shape(headingText(), 10.5, QFont::Bold, kContentWidth, Qt::AlignRight),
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
    if (index == 0)
        d->paintFirstHeader(painter);
    else
        d->paintCompactHeader(painter);

    // Table grids are drawn after the cells, over their backgrounds.
    const QList<Placed>& placed = d->pages[index];
    struct Span {
        double top = -1;
        double bottom = -1;
        bool schedule = true;
    };
    QList<Span> grids;
    QList<double> lines;
    for (const Placed& item : placed) {
        switch (item.kind) {
        case ItemKind::notice:
            d->paintNotice(painter, item.y, d->noticeHeight);
            break;
        case ItemKind::scheduleHeader:
            d->paintScheduleHeader(painter, item.y);
            grids.append({item.y, item.y + d->scheduleHeaderHeight, true});
            break;
        case ItemKind::scheduleRow:
            d->paintScheduleRow(painter, item.index, item.y);
            lines << item.y;
            grids.last().bottom = item.y + d->rowHeights[item.index];
            break;
        case ItemKind::sizeHeader:
            d->paintSizeHeader(painter, item.y);
            grids.append({item.y, item.y + d->sizeHeaderHeight, false});
            break;
        case ItemKind::sizeRow:
            d->paintSizeRow(painter, item.index, item.y);
            lines << item.y;
            grids.last().bottom = item.y + d->sizeRowHeight;
            break;
        case ItemKind::heading:
            d->paintHeading(painter, item.y);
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
    for (const Span& grid : std::as_const(grids)) {
        painter.drawRect(QRectF(kMarginX, grid.top, kContentWidth, grid.bottom - grid.top));
        const qsizetype columns = grid.schedule ? kColumnCount : d->sizeColumnX.size() - 1;
        for (qsizetype c = 1; c < columns; ++c) {
            const double x = grid.schedule ? d->columnX[c] : d->sizeColumnX[c];
            painter.drawLine(QPointF(x, grid.top), QPointF(x, grid.bottom));
        }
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
    for (const RebarReportSizeTotal& total : d->data.sizeTotals)
        table << d->sizeTexts(total);
    return table;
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
