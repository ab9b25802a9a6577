/*
 * Draws the tree screen's own stroke icons. A few SVG path bodies are wrapped in a 24-unit viewBox
 * with the requested stroke colour and rendered with QSvgRenderer, and any name without a body is
 * passed on to AppSymbol::paint. pixmap and icon both go through paint: pixmap fills a transparent
 * square at a given device pixel ratio, and icon packs 1x and 2x copies into one QIcon.
 */
#include "app/projects/ProjectTreeIcons.h"

#include "app/widgets/AppIcon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace kelvara::ProjectTreeIcons {

namespace {

// Returns only the inner SVG elements; an empty result means the name is not one of these marks.
QString elements(const QString& name)
{
    if (name == QLatin1String("check"))
        return QStringLiteral(R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)");
    if (name == QLatin1String("refresh"))
        return QStringLiteral(R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3M19.5 4.5v4.5H15"/>)");
    if (name == QLatin1String("warning"))
        return QStringLiteral(
            R"(<path d="M10.3 4.6a2 2 0 0 1 3.4 0l7 12.2a2 2 0 0 1-1.7 3H5a2 2 0 0 1-1.7-3z"/>)"
            R"(<path d="M12 9.5v4.2M12 16.8h.01"/>)");
    if (name == QLatin1String("segment"))
        return QStringLiteral(R"(<path d="M4 7h16M4 12h16M4 17h10"/>)");
    return {};
}

} // namespace

void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color)
{
    const QString body = elements(name);
    if (body.isEmpty()) {
        AppSymbol::paint(painter, target, name, color);
        return;
    }
    // Checked after the fallback, so an empty target still reaches AppSymbol::paint for other
    // names.
    if (target.isEmpty())
        return;
    const QString svg = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" )"
                                       R"(fill="none" stroke="%1" stroke-width="1.7" stroke-linecap="round" )"
                                       R"(stroke-linejoin="round">%2</svg>)")
                            .arg(color.name(QColor::HexRgb), body);
    QSvgRenderer renderer(svg.toUtf8());
    // save and restore keep the antialiasing hint from staying on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    painter.restore();
}

QPixmap pixmap(const QString& name, int size, const QColor& color, qreal dpr)
{
    // The buffer holds size times dpr device pixels, and with the ratio set the painting stays in
    // logical units. For example, size 20 at dpr 2 gives a 40 by 40 image drawn into a 20 by 20
    // rectangle.
    QPixmap picture(QSize(size, size) * dpr);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paint(painter, QRectF(0, 0, size, size), name, color);
    return picture;
}

QIcon icon(const QString& name, int size, const QColor& color)
{
    QIcon result;
    result.addPixmap(pixmap(name, size, color, 1.0));
    result.addPixmap(pixmap(name, size, color, 2.0));
    return result;
}

} // namespace kelvara::ProjectTreeIcons
