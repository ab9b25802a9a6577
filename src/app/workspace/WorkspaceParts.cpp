/*
 * Supplies the dashboard's colours, fonts and plain-text labels, and three small widgets built on
 * them: a rounded status tag, a card head with a bottom rule, and a label that cuts its text to
 * fit. ElidedLabel keeps the whole text in m_full and recomputes what it shows when it is built,
 * when setFullText is called and on every resize, so the shown text always matches the current
 * width.
 */
#include "app/workspace/WorkspaceParts.h"

#include "app/widgets/KitStyle.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace WorkspaceStyle {

QColor ink()
{
    return argb(0xFF182437);
}
QColor grey()
{
    return argb(0xFF64748B);
}
QColor teal()
{
    return argb(0xFF00897B);
}
QColor blue()
{
    return argb(0xFF1565C0);
}
QColor rule()
{
    return argb(0xFFE8EEF5);
}

QFont font(qreal px, bool bold)
{
    // Figures on the dashboard read in Persian digit forms.
    QFont f = KelvaraFonts::faNum(qMax(1, int(px)), bold);
    // A fractional size is set again in points at 96 pixels per inch: 11.5 px becomes 11.5 × 72 /
    // 96 = 8.625 pt, while faNum got only the truncated 11 (never less than 1). A whole size keeps
    // faNum's own font.
    if (px != std::floor(px))
        f.setPointSizeF(px * 72.0 / 96.0);
    return f;
}

QLabel* label(const QString& text, qreal px, const QColor& color, bool bold, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font(px, bold));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

QLabel* elidedLabel(const QString& text, qreal px, const QColor& color, bool bold)
{
    auto* l = new ElidedLabel(text);
    l->setFont(font(px, bold));
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, color);
    l->setPalette(palette);
    return l;
}

} // namespace WorkspaceStyle

StatusTag::StatusTag(const QString& text, const QColor& background, const QColor& foreground, qreal fontPx,
                     QWidget* parent)
    : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setFont(WorkspaceStyle::font(fontPx, true));
    setAlignment(Qt::AlignCenter);
    // Colours enter the style sheet through KitStyle::css; the radius and padding give the pill
    // shape.
    setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; padding: 3px 10px; }")
            .arg(KitStyle::css(background), KitStyle::css(foreground)));
    // Fixed in both directions, so a tag keeps its text's size instead of stretching along a row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

PanelHead::PanelHead(const QString& title, const QString& subtitle, QWidget* trailing, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // The 14 px bottom margin keeps the texts clear of the rule that paintEvent draws on the last
    // pixel row.
    row->setContentsMargins(0, 0, 0, 14);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* heading = WorkspaceStyle::label(title, 16, WorkspaceStyle::ink(), true);
    heading->setObjectName(QStringLiteral("panelTitle"));
    texts->addWidget(heading);
    texts->addWidget(WorkspaceStyle::label(subtitle, 12, WorkspaceStyle::grey()));
    row->addLayout(texts, 1);
    // Without a trailing widget, the texts fill the row through their stretch of 1.
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void PanelHead::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), WorkspaceStyle::rule());
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent)
    : QLabel(parent)
    , m_full(text)
{
    setTextFormat(Qt::PlainText);
    // The Ignored width lets layouts shrink the label below its text width; elide then cuts the
    // text to what remains.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Keeps the height Qt computes but claims only 20 px of width, so the label can be squeezed
    // almost to nothing.
    return QSize(20, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // qMax guards against a negative width before the first layout.
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()));
    // Calling setText only on a change spares a text reset and repaint on resizes that keep the
    // same cut.
    if (shown != text())
        setText(shown);
    // The tool tip holds the whole text only while it is cut; otherwise it is cleared.
    setToolTip(shown == m_full ? QString() : m_full);
    setAccessibleName(m_full);
}

} // namespace kelvara
