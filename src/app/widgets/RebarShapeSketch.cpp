/*
 * Draws a bar shape inside a white card, with a legend of its letter values flowing in rows
 * beneath it, as a widget whose height depends on its width. setShape turns the millimetre
 * dimensions into centimetre letter values, stores them with the type, and triggers a relayout and
 * repaint only when the drawing would change. legendRects places the legend entries under the
 * card; heightForWidth and paintEvent both use it, so the reserved height and the painted legend
 * share one layout. The "other" type uses a shorter card showing a message, with no shape and no
 * legend.
 */
#include "app/widgets/RebarShapeSketch.h"

#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "core/rebar/RebarShapeLayout.h"
#include "core/rebar/RebarShapePainter.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace kelvara {

namespace {

// Also sets where the legend starts: the first row's top is kCardHeight + kLegendGap.
constexpr int kCardHeight = 190;
constexpr int kOtherCardHeight = 150;
constexpr int kCardPadding = 12;
constexpr int kCardRadius = 14;
constexpr int kLegendGap = 8;
constexpr int kLegendSpacingX = 10;
constexpr int kLegendSpacingY = 4;

QFont legendFont()
{
    QFont font = KelvaraFonts::text(12);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor ink()
{
    return KelvaraTheme::argb(0xDE000000);
}

void paintCard(QPainter& painter, const QRectF& rect)
{
    painter.setPen(QPen(KelvaraTheme::argb(0xFFE8EEF5), 1));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

} // namespace

RebarShapeSketch::RebarShapeSketch(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void RebarShapeSketch::setShape(RebarShapeType type, const QList<QPair<QString, double>>& dimensionsMm)
{
    // Values are converted before the comparison, so a change in the source values that leaves the
    // letter values the same causes no repaint.
    const RebarShapeValues values = RebarShapePainter::letterValuesCm(dimensionsMm);
    // "Other" draws the straight bar's definition if asked, so the kind itself must be compared too.
    const bool changed =
        type != m_type || RebarShapePainter::needsRepaint(RebarShapeCatalog::forType(m_type).id, m_values,
                                                          RebarShapeCatalog::forType(type).id, values);
    if (!changed)
        return;
    m_type = type;
    m_values = values;
    // The legend's row count, and so the widget's height, can change with the shape, so the layout
    // must ask for the height again.
    updateGeometry();
    update();
}

QStringList RebarShapeSketch::legendTexts() const
{
    QStringList texts;
    if (m_type == RebarShapeType::otherRebar)
        return texts;
    for (const QString& letter : RebarShapeCatalog::forType(m_type).letters()) {
        // A letter with no value reads as 0 and shows a dash, the same as a zero or negative
        // value.
        const double value = m_values.value(letter, 0);
        if (value > 0)
            texts << letter + QStringLiteral(" = ") + formatRebarShapeDimension(value) +
                         QStringLiteral(" cm");
        else
            texts << letter + QStringLiteral(" = —");
    }
    return texts;
}

QList<QRectF> RebarShapeSketch::legendRects(int width) const
{
    // Entries flow in rows from the reading side, like words.
    const QStringList texts = legendTexts();
    const QFontMetricsF metrics(legendFont());
    const double lineHeight = metrics.height();
    QList<QRectF> rects;
    double x = 0;
    double y = kCardHeight + kLegendGap;
    for (const QString& text : texts) {
        const double itemWidth = std::ceil(metrics.horizontalAdvance(text));
        // The `x > 0` test keeps an entry wider than the whole widget from first opening an empty
        // row. Example, width 200 and entries 90 wide: the first goes at x=0 and the second at
        // x=100 (100+90=190 fits). The third would reach 200+90=290, so it starts a new row.
        if (x > 0 && x + itemWidth > width) {
            x = 0;
            y += lineHeight + kLegendSpacingY;
        }
        // In right-to-left layouts the flow is mirrored. With width 200, x=0 and an entry 90 wide,
        // the entry's left edge is 110.
        const double left = layoutDirection() == Qt::RightToLeft ? width - x - itemWidth : x;
        rects << QRectF(left, y, itemWidth, lineHeight);
        x += itemWidth + kLegendSpacingX;
    }
    return rects;
}

int RebarShapeSketch::heightForWidth(int width) const
{
    if (m_type == RebarShapeType::otherRebar)
        return kOtherCardHeight;
    const QList<QRectF> rects = legendRects(width);
    // The height reaches the bottom of the last legend row. A shape with no letters gives just the
    // card.
    return rects.isEmpty() ? kCardHeight : int(std::ceil(rects.back().bottom()));
}

QSize RebarShapeSketch::sizeHint() const
{
    return {360, heightForWidth(360)};
}

QSize RebarShapeSketch::minimumSizeHint() const
{
    // The minimum height ignores the legend. Only heightForWidth reserves room for its rows.
    return {160, m_type == RebarShapeType::otherRebar ? kOtherCardHeight : kCardHeight};
}

void RebarShapeSketch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (m_type == RebarShapeType::otherRebar) {
        const QRectF card(0, 0, width(), kOtherCardHeight);
        paintCard(painter, card);
        QFont font = KelvaraFonts::text(13);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(ink());
        painter.drawText(card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         QStringLiteral("برای «سایر» نقشه اختصاصی ثبت نشده است."));
        return;
    }

    const QRectF card(0, 0, width(), kCardHeight);
    paintCard(painter, card);
    RebarShapePaintStyle style;
    style.fontFamily = KelvaraFonts::textFamily();
    // The shape is drawn inside the padding. The legend lies outside the card, below it.
    RebarShapePainter::paint(painter, card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding),
                             RebarShapeCatalog::forType(m_type), m_values, style);

    painter.setFont(legendFont());
    painter.setPen(ink());
    // Each entry reads "A = 25 cm" left to right; only their flow follows the screen.
    painter.setLayoutDirection(Qt::LeftToRight);
    const QStringList texts = legendTexts();
    const QList<QRectF> rects = legendRects(width());
    // The texts and rects come from the same legendTexts list, so their indices match one to one.
    for (qsizetype i = 0; i < texts.size(); ++i)
        painter.drawText(rects[i], Qt::AlignCenter, texts[i]);
}

void RebarShapeSketch::changeEvent(QEvent* event)
{
    // The legend flows from the other side.
    if (event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

} // namespace kelvara
