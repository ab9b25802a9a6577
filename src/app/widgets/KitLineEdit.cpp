/*
 * Hides Qt's own placeholder by making its palette colour transparent, after saving that colour.
 * paintEvent then draws the hint itself in hintRect, which begins kHintGap pixels past the caret.
 * changeEvent repeats the hiding after palette or style changes, because those can bring back a
 * visible colour.
 */
#include "app/widgets/KitLineEdit.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace kelvara {

KitLineEdit::KitLineEdit(QWidget* parent)
    : KitLineEdit(QString(), parent)
{
}

KitLineEdit::KitLineEdit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent)
{
    hideOwnPlaceholder();
}

void KitLineEdit::hideOwnPlaceholder()
{
    // Qt draws the placeholder right where the caret stands; it is drawn here instead.
    QPalette p = palette();
    const QColor shown = p.color(QPalette::PlaceholderText);
    // Only a visible colour is saved, so the transparent one set below never replaces the saved
    // hint colour on later calls.
    if (shown.alpha() > 0)
        m_hintColor = shown;
    // The palette is set only when needed. Setting it raises a PaletteChange, and changeEvent
    // calls back here; the second call finds the colour already transparent, so the calls stop.
    if (shown != Qt::transparent) {
        p.setColor(QPalette::PlaceholderText, Qt::transparent);
        setPalette(p);
    }
}

void KitLineEdit::changeEvent(QEvent* event)
{
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        hideOwnPlaceholder();
}

QRect KitLineEdit::hintRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect line = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    line = line.marginsRemoved(textMargins()).adjusted(2, 1, -2, -1);
    // Where the caret of the empty field stands, and the gap from it.
    const QRect caret = inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const bool caretOnRight = QStyle::visualAlignment(layoutDirection(), alignment()) & Qt::AlignRight;
    // Example with a left-aligned field: if the caret's right edge is 8 and the gap is 5, the hint
    // starts at 13, unless the content area already starts further in.
    if (caretOnRight)
        line.setRight(qMin(line.right(), caret.left() - kHintGap));
    else
        line.setLeft(qMax(line.left(), caret.right() + kHintGap));
    return line;
}

void KitLineEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    // The hint is drawn only for an empty field that has a placeholder.
    if (!text().isEmpty() || placeholderText().isEmpty())
        return;
    QPainter painter(this);
    const QRect area = hintRect();
    // This fallback applies when no visible placeholder colour was ever seen.
    painter.setPen(m_hintColor.isValid() ? m_hintColor : QColor(0x94, 0xA3, 0xB8));
    painter.setFont(font());
    // Resolved to a physical side once, so the painter does not mirror it again.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment()) &
                                    (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter) |
                                Qt::AlignAbsolute | Qt::AlignVCenter;
    // The hint is cut with an ellipsis to fit the space left after the caret gap.
    const QString hint = fontMetrics().elidedText(placeholderText(), Qt::ElideRight, area.width());
    painter.setLayoutDirection(layoutDirection());
    painter.drawText(area, int(align), hint);
}

} // namespace kelvara
