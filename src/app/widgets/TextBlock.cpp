/*
 * Paints plain text as wrapped lines with QTextLayout, rebuilding the line list from the current
 * text, font, width and limits on every call to layoutLines rather than caching it. Size hints,
 * heightForWidth, isElided, lines and paintEvent all go through that one layout, so measuring and
 * drawing agree. Setters that can change the size call changed(), which asks for new geometry and
 * repaints, while colour and alignment only repaint. Each laid-out line is then drawn on its own
 * as a single unwrapped QTextLayout at a fixed line advance.
 */
#include "app/widgets/TextBlock.h"

#include "app/widgets/CardAccessibility.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

namespace kelvara {

// The colour is read from the palette only here, and changeEvent does not react to later palette
// changes.
TextBlock::TextBlock(const QString& text, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_color(palette().color(QPalette::WindowText))
{
    // Height-for-width lets layouts ask heightForWidth, so a narrower block grows taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    KitAccessibility::install();
}

// setFont after delegating raises a FontChange, so changeEvent recomputes the geometry.
TextBlock::TextBlock(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
    : TextBlock(text, parent)
{
    setFont(font);
    m_color = color;
}

void TextBlock::setText(const QString& text)
{
    // Unchanged text skips the relayout.
    if (text == m_text)
        return;
    m_text = text;
    changed();
}

void TextBlock::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void TextBlock::setMaxLines(int lines)
{
    // Negative counts clamp to 0, which means no limit.
    m_maxLines = qMax(0, lines);
    changed();
}

void TextBlock::setLineHeight(qreal factor)
{
    m_lineHeight = factor;
    changed();
}

void TextBlock::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TextBlock::changed()
{
    updateGeometry();
    update();
}

void TextBlock::changeEvent(QEvent* event)
{
    // Both change where lines break and so the height.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        changed();
    QWidget::changeEvent(event);
}

qreal TextBlock::lineAdvance() const
{
    const QFontMetricsF metrics(font());
    // A factor of 0 or below falls back to the font's own spacing.
    if (m_lineHeight <= 0)
        return metrics.height();
    // Example: a 12 pt font with no pixel size is 12 × 96 / 72 = 16 px, and factor 1.5 gives 24
    // px, unless ascent plus descent is larger, so lines never overlap.
    const qreal size = font().pixelSize() > 0 ? font().pixelSize() : font().pointSizeF() * 96.0 / 72.0;
    return qMax(size * m_lineHeight, metrics.ascent() + metrics.descent());
}

QList<TextBlock::Line> TextBlock::layoutLines(qreal width, bool* elided) const
{
    QList<Line> result;
    if (elided)
        *elided = false;
    // No text or no width gives no lines, though heightForWidth still counts one.
    if (m_text.isEmpty() || width <= 0)
        return result;

    QTextOption option;
    option.setTextDirection(layoutDirection());
    // Words with no break point are split anywhere instead of overflowing the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const QFontMetricsF metrics(font());

    // Paragraphs are laid out one after the other; explicit line breaks start a new one.
    const QStringList paragraphs = m_text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        QTextLayout layout(paragraph, font());
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            any = true;
            line.setLineWidth(width);
            // With m_maxLines 3, the first two lines are kept as broken, and the line found when
            // two are stored takes all the remaining text of its paragraph.
            if (m_maxLines > 0 && result.size() == m_maxLines - 1) {
                // The last allowed line takes the rest of the text, cut at the end if it is longer.
                const QString rest = paragraph.mid(line.textStart());
                const bool more = p + 1 < paragraphs.size();
                QString shown = metrics.elidedText(rest, Qt::ElideRight, width);
                // If later paragraphs are dropped but this rest fits, an ellipsis is added to mark
                // the cut, and elidedText shortens it again when rest plus ellipsis no longer
                // fits.
                if (more && shown == rest)
                    shown = metrics.elidedText(rest + QChar(0x2026), Qt::ElideRight, width);
                // Cut means either shortened here or later paragraphs not shown.
                if (elided)
                    *elided = shown != rest || more;
                result.append({shown});
                layout.endLayout();
                return result;
            }
            // The space a line broke at stays behind: drawn alone, it would push a right-to-left
            // line past its edge.
            QString text = paragraph.mid(line.textStart(), line.textLength());
            while (!text.isEmpty() && text.back().isSpace())
                text.chop(1);
            result.append({text});
        }
        layout.endLayout();
        // A paragraph that produced no line still takes one blank line.
        if (!any)
            result.append({QString()});
    }
    return result;
}

QStringList TextBlock::lines(int width) const
{
    QStringList texts;
    for (const Line& line : layoutLines(width))
        texts.append(line.text);
    return texts;
}

bool TextBlock::isElided() const
{
    bool elided = false;
    layoutLines(width(), &elided);
    return elided;
}

int TextBlock::heightForWidth(int width) const
{
    // At least one line, so an empty block keeps one line of height; 3 lines of 22.5 px give
    // ceil(67.5) = 68.
    const int count = qMax<qsizetype>(1, layoutLines(width).size());
    return int(std::ceil(count * lineAdvance()));
}

QSize TextBlock::sizeHint() const
{
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& paragraph : m_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(paragraph));
    // The unwrapped width of the widest paragraph, plus one pixel, and the height at that width.
    const int w = int(std::ceil(widest)) + 1;
    return {w, heightForWidth(w)};
}

QSize TextBlock::minimumSizeHint() const
{
    // Single-line blocks may shrink to an ellipsis; wrapping ones to a short word.
    const QFontMetricsF metrics(font());
    // Three wide letters wide and one line tall, so layouts can squeeze the block far below its
    // text width.
    const int w = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("WWW"))));
    return {w, int(std::ceil(lineAdvance()))};
}

void TextBlock::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color);
    painter.setFont(font());
    const QFontMetricsF metrics(font());
    const qreal advance = lineAdvance();
    const QList<Line> laid = layoutLines(width());
    const qreal total = laid.size() * advance;
    qreal y = 0;
    // Top alignment leaves y at 0, and centring gives a negative y when the lines are taller than
    // the widget.
    const Qt::Alignment vertical = m_alignment & Qt::AlignVertical_Mask;
    if (vertical & Qt::AlignVCenter)
        y = (height() - total) / 2;
    else if (vertical & Qt::AlignBottom)
        y = height() - total;
    // Leading or trailing becomes a physical left or right for the current direction, and
    // AlignAbsolute keeps the layout from mirroring it a second time.
    const Qt::Alignment horizontal =
        QStyle::visualAlignment(layoutDirection(), m_alignment & Qt::AlignHorizontal_Mask);
    // The extra line height is shared above and below the glyphs.
    const qreal inset = (advance - (metrics.ascent() + metrics.descent())) / 2;
    QTextOption option;
    option.setTextDirection(layoutDirection());
    option.setWrapMode(QTextOption::NoWrap);
    option.setAlignment(horizontal | Qt::AlignAbsolute);
    for (const Line& line : laid) {
        QTextLayout layout(line.text, font());
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        if (textLine.isValid()) {
            // The line spans the full widget width so the horizontal alignment places the text
            // within it.
            textLine.setLineWidth(width());
            textLine.setPosition(QPointF(0, 0));
        }
        layout.endLayout();
        if (textLine.isValid())
            layout.draw(&painter, QPointF(0, y + inset + metrics.ascent() - textLine.ascent()));
        y += advance;
    }
}

} // namespace kelvara
