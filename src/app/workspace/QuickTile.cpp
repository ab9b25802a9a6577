/*
 * Paints a quick-action tile as a rounded card with its icon in a small square, a title and a
 * subtitle, and animates a hover lift. Enter and leave events call hoverTo, which animates m_lift
 * from its current value toward 1 or 0 over kHoverMs. Each animated value is stored and triggers a
 * repaint, and paintEvent derives the card's rise and shadow from m_lift.
 */
#include "app/workspace/QuickTile.h"

#include "app/widgets/AppIcon.h"
#include "app/workspace/WorkspaceParts.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kelvara {

using KelvaraTheme::argb;
using namespace WorkspaceStyle;

QuickTile::QuickTile(const QString& icon, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_subtitle(subtitle)
    , m_animation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("quickTile"));
    // The title is stored as the button text, which is what QuickActionsCard::tile compares
    // against.
    setText(title);
    setAccessibleName(title);
    setAccessibleDescription(subtitle);
    setToolTip(subtitle);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(112);
    m_animation->setDuration(kHoverMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_lift = value.toReal();
        update();
    });
}

void QuickTile::hoverTo(qreal lift)
{
    // Stopping the animation and restarting it from the current m_lift means that leaving mid-rise
    // reverses from where the card is, instead of jumping.
    m_animation->stop();
    m_animation->setStartValue(m_lift);
    m_animation->setEndValue(lift);
    m_animation->start();
}

void QuickTile::enterEvent(QEnterEvent* event)
{
    hoverTo(1);
    QAbstractButton::enterEvent(event);
}

void QuickTile::leaveEvent(QEvent* event)
{
    hoverTo(0);
    QAbstractButton::leaveEvent(event);
}

void QuickTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A lift between 0 and 1 moves the card up by up to 2 px. At 0.5, for example, the box top
    // sits at 4 - 1 = 3.
    const qreal rise = 2 * m_lift;
    const QRectF box = QRectF(rect()).adjusted(3, 4 - rise, -3, -6 - rise);
    if (m_lift > 0) {
        // Three halos are drawn, outermost first, each shifted 3 px down with alpha 10 * m_lift,
        // and they stack into a soft shadow. At full lift each one adds alpha 10.
        for (int i = 3; i >= 1; --i) {
            QPainterPath halo;
            halo.addRoundedRect(box.adjusted(-i, -i + 3, i, i + 3), 14 + i, 14 + i);
            painter.fillPath(halo, QColor(13, 71, 161, int(10 * m_lift)));
        }
    }
    QPainterPath shape;
    shape.addRoundedRect(box, 14, 14);
    // Any lift above zero, even early in the animation, switches the fill to white.
    painter.fillPath(shape, m_lift > 0 ? Qt::white : argb(0xFFF8FAFD));
    painter.setPen(QPen(hasFocus() ? blue() : argb(0xFFE2E8F0), hasFocus() ? 1.5 : 1));
    painter.drawPath(shape);

    // A 36 px square centred horizontally, 12 px below the box top. The icon is inset 8 px on each
    // side, so it is drawn at 20 px.
    const QRectF tile(box.center().x() - 18, box.top() + 12, 36, 36);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 11, 11);
    painter.fillPath(tilePath, argb(0xFFE0F5F1));
    AppIcon::paint(painter, tile.adjusted(8, 8, -8, -8), m_icon, teal());

    painter.setPen(ink());
    const QFont titleFont = WorkspaceStyle::font(13, true);
    painter.setFont(titleFont);
    const QRectF titleBox(box.left() + 6, tile.bottom() + 6, box.width() - 12, 22);
    // The title is elided to the box width less 6 px on each side, so a long title never spills
    // past the card.
    painter.drawText(titleBox, Qt::AlignCenter,
                     QFontMetricsF(titleFont).elidedText(text(), Qt::ElideRight, titleBox.width()));
    painter.setPen(grey());
    const QFont subFont = WorkspaceStyle::font(11);
    painter.setFont(subFont);
    const QRectF subBox(box.left() + 6, titleBox.bottom(), box.width() - 12, 18);
    painter.drawText(subBox, Qt::AlignCenter,
                     QFontMetricsF(subFont).elidedText(m_subtitle, Qt::ElideRight, subBox.width()));
}

} // namespace kelvara
