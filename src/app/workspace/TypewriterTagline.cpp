/*
 * Draws the brand name and optional tagline in a pill between two fading lines and types the text
 * out. m_typing reveals one more character every kTypeEveryMs until the whole text shows, and
 * m_restart calls restart every kRestartEveryMs to reset the count and type again. Both timers are
 * first started on the first show. paintEvent draws the first kNameLength characters in the bold
 * name font and the rest in a lighter one, right to left, with a cursor while typing.
 */
#include "app/workspace/TypewriterTagline.h"

#include "app/workspace/WorkspaceParts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

constexpr int kLineWidth = 110;
constexpr int kPadX = 22;
constexpr int kPadY = 10;

QFont nameFont()
{
    return WorkspaceStyle::font(17, true);
}
QFont restFont()
{
    return WorkspaceStyle::font(13);
}

} // namespace

TypewriterTagline::TypewriterTagline(const QString& tagline, QWidget* parent)
    : QWidget(parent)
    , m_text(QStringLiteral("دورنیکا") + (tagline.isEmpty() ? QString() : QStringLiteral(" | ") + tagline))
{
    setObjectName(QStringLiteral("typewriterTagline"));
    setAccessibleName(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_typing.setInterval(kTypeEveryMs);
    connect(&m_typing, &QTimer::timeout, this, &TypewriterTagline::tick);
    m_restart.setInterval(kRestartEveryMs);
    connect(&m_restart, &QTimer::timeout, this, &TypewriterTagline::restart);
}

void TypewriterTagline::restart()
{
    m_visible = 0;
    m_typing.start();
    update();
}

void TypewriterTagline::tick()
{
    // While the widget is hidden typing stops at the current count, and the next restart begins
    // again from zero.
    if (!isVisible()) {
        m_typing.stop();
        return;
    }
    // The count is clamped to the text length, and typing stops once it is reached.
    m_visible = qMin<int>(m_visible + 1, int(m_text.size()));
    if (m_visible >= m_text.size())
        m_typing.stop();
    update();
}

void TypewriterTagline::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // m_started ensures the timers are started only once. A later show does not restart typing; it
    // waits for m_restart.
    if (!m_started) {
        m_started = true;
        restart();
        m_restart.start();
    }
}

QSize TypewriterTagline::pillSize() const
{
    // Measured on the whole text, so the pill keeps its final size while typing.
    const qreal name = QFontMetricsF(nameFont()).horizontalAdvance(m_text.left(kNameLength));
    const qreal rest =
        QFontMetricsF(restFont()).horizontalAdvance(m_text.mid(kNameLength) + QStringLiteral("▍"));
    // The height comes from the name font alone, since that is the larger of the two fonts.
    const int height = QFontMetrics(nameFont()).height() + 2 * kPadY;
    // For example, a name width of 80 and a rest width of 200 give 280 + 2 * 22 = 324.
    return QSize(int(name + rest) + 2 * kPadX, height);
}

QSize TypewriterTagline::sizeHint() const
{
    const QSize pill = pillSize();
    // Leaves room for a 110 px line plus a 16 px gap on each side of the pill, and 8 px of extra
    // height.
    return QSize(pill.width() + 2 * (kLineWidth + 16), pill.height() + 8);
}

void TypewriterTagline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSize size = pillSize();
    const QRectF pill((width() - size.width()) / 2.0, (height() - size.height()) / 2.0, size.width(),
                      size.height());

    // The lines fade out away from the pill.
    const qreal y = pill.center().y() - 0.75;
    // The gradient runs from a partly opaque colour at `from`, next to the pill, to fully
    // transparent at `to`. qMin makes the rect start at the left end whichever way the line runs.
    const auto line = [&](qreal from, qreal to) {
        QLinearGradient gradient(from, 0, to, 0);
        gradient.setColorAt(0, argb(0x990D47A1));
        gradient.setColorAt(1, argb(0x000D47A1));
        painter.fillRect(QRectF(qMin(from, to), y, kLineWidth, 1.5), gradient);
    };
    line(pill.left() - 12, pill.left() - 12 - kLineWidth);
    line(pill.right() + 12, pill.right() + 12 + kLineWidth);

    QPainterPath shape;
    shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(argb(0xFFE2E8F0), 1));
    painter.drawPath(shape);

    // Right to left from the pill's right edge: the name part, then the rest, then the cursor.
    const QString shown = m_text.left(m_visible);
    // While at most kNameLength characters are visible, all of them use the name style. With
    // m_visible 10, for example, first holds 7 characters and rest holds 3.
    const bool allFirstStyle = m_visible <= kNameLength;
    const QString first = allFirstStyle ? shown : shown.left(kNameLength);
    const QString rest = allFirstStyle ? QString() : shown.mid(kNameLength);
    // x moves leftward: each piece is drawn ending at x, and then x moves left by that piece's
    // width, so the pieces line up right to left.
    qreal x = pill.right() - kPadX;
    painter.setLayoutDirection(Qt::RightToLeft);
    const auto draw = [&](const QString& text, const QFont& font, const QColor& color) {
        if (text.isEmpty())
            return;
        painter.setFont(font);
        painter.setPen(color);
        const qreal w = QFontMetricsF(font).horizontalAdvance(text);
        painter.drawText(QRectF(x - w, pill.top(), w + 1, pill.height()),
                         int(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter), text);
        x -= w;
    };
    draw(first, nameFont(), argb(0xFF0D47A1));
    draw(rest, restFont(), argb(0xFF7B8797));
    // The cursor is drawn only while characters remain to be typed.
    if (m_visible < m_text.size())
        draw(QStringLiteral("▍"), restFont(), argb(0xFF14B8A6));
}

} // namespace kelvara
