/*
 * Shows the program's logo picture scaled into a fixed square, or paints a rounded gradient tile
 * with a single letter when no picture is loaded. The constructor fixes the size and loads the
 * default asset. `setLogoFile` may replace the picture at any time and schedules a repaint.
 * `paintEvent` uses the picture whenever `m_logo` is not null and falls back to the monogram
 * otherwise.
 */
#include "app/widgets/BrandMark.h"

#include "app/shell/AppAssets.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace kelvara {

BrandMark::BrandMark(int size, QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("کلوارا"));
    setLogoFile(defaultLogoFile());
}

QString BrandMark::defaultLogoFile()
{
    return AppAssets::path(QStringLiteral("images/logo.png"));
}

void BrandMark::setLogoFile(const QString& file)
{
    // Clear first, so a failed load leaves a null pixmap (and `usesMonogram()` true) instead of
    // keeping the previous logo.
    m_logo = QPixmap();
    if (!file.isEmpty())
        m_logo.load(file);
    update();
}

void BrandMark::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (!m_logo.isNull()) {
        // Fits the picture while keeping its shape, then centres it. For example, a 200×100
        // picture in a 48×48 widget becomes 48×24, drawn at (0, 12).
        const QSizeF scaled = QSizeF(m_logo.size()).scaled(box.size(), Qt::KeepAspectRatio);
        painter.drawPixmap(QRectF(box.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled),
                           m_logo, m_logo.rect());
        return;
    }
    // Monogram: the first letter of the program's name on a navy tile.
    QPainterPath tile;
    // The one-pixel inset keeps the antialiased edge inside the widget. The corner radius is 26%
    // of the width, about 12.5 px for a 48 px mark.
    tile.addRoundedRect(box.adjusted(1, 1, -1, -1), box.width() * 0.26, box.width() * 0.26);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, KelvaraTheme::argb(0xFF1976D2));
    fill.setColorAt(1, KelvaraTheme::argb(0xFF0D47A1));
    painter.fillPath(tile, fill);
    painter.setPen(Qt::white);
    painter.setFont(KelvaraFonts::text(qRound(box.height() * 0.5), true));
    // Moves the text box up by 4% of the height, so the letter sits slightly above the geometric
    // centre.
    painter.drawText(box.adjusted(0, -box.height() * 0.04, 0, 0), Qt::AlignCenter, QStringLiteral("ک"));
}

} // namespace kelvara
