/*
 * Builds small line-drawn icons. svg wraps SVG elements drawn on a 24 by 24 view box into an
 * unfilled document stroked in one colour. icon looks up a name in a fixed table of element
 * strings, renders that document into a transparent pixmap at double size and wraps it in a QIcon.
 */
#include "app/widgets/LineIcon.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kelvara::LineIcon {

// Only the colour's #rrggbb name is used, so any alpha in `color` is dropped. The shapes go in
// unescaped and must already be valid SVG elements.
QString svg(const QString& shapes, const QColor& color)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' "
                          "stroke='%1' stroke-width='1.7' stroke-linecap='round' "
                          "stroke-linejoin='round'>%2</svg>")
        .arg(color.name(), shapes);
}

QIcon icon(const QString& name, const QColor& color, int size)
{
    // Built once, on the first call. A name missing from the table gets an empty string from
    // value(), so the document has no shapes and the icon stays fully transparent.
    static const QHash<QString, QString> shapes = {
        {QStringLiteral("person"),
         QStringLiteral(
             "<circle cx='12' cy='8' r='3.8'/><path d='M4.5 20c.8-3.6 3.8-5.6 7.5-5.6s6.7 2 7.5 5.6'/>")},
        {QStringLiteral("key"),
         QStringLiteral("<circle cx='7.5' cy='15.5' r='3.8'/><path d='M10.2 12.8 19 4M15.6 7.4l2.4 2.4"
                        "M13.3 9.7l1.9 1.9'/><path d='M14 20h6M18 18l2 2-2 2'/>")},
        {QStringLiteral("info"),
         QStringLiteral("<circle cx='12' cy='12' r='9'/><path d='M12 11v6M12 7.6h.01'/>")},
        {QStringLiteral("save"),
         QStringLiteral("<path d='M5 4h11l3 3v13H5z'/><path d='M8 4v5h7V4M8 20v-6h8v6'/>")},
        {QStringLiteral("open"),
         QStringLiteral("<path d='M14 4h6v6M20 4l-9 9'/><path d='M18 14v4a2 2 0 0 1-2 2H6a2 2 0 0 1-2-2V8"
                        "a2 2 0 0 1 2-2h4'/>")},
        {QStringLiteral("bend"),
         QStringLiteral("<path d='M6 3v11a5 5 0 0 0 5 5h9'/><circle cx='11' cy='14' r='2'/>")},
        {QStringLiteral("restore"),
         QStringLiteral("<path d='M4.5 12a7.5 7.5 0 1 0 2.2-5.3'/><path d='M4.5 3.5v4h4'/>")},
        {QStringLiteral("eye"),
         QStringLiteral("<path d='M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z'/>"
                        "<circle cx='12' cy='12' r='3'/>")},
        {QStringLiteral("eye-off"),
         QStringLiteral("<path d='M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z'/>"
                        "<circle cx='12' cy='12' r='3'/><path d='M4 4l16 16'/>")},
    };
    QSvgRenderer renderer(svg(shapes.value(name), color).toUtf8());
    // Drawn at twice the size and marked with device pixel ratio 2. For example, size 18 gives a
    // 36 by 36 pixmap that lays out as 18 by 18 and stays sharp on 2x screens.
    QPixmap pixmap(size * 2, size * 2);
    // Cleared first, because a new QPixmap's content is undefined and the SVG leaves every
    // unstroked pixel as it was.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    // Without a target rectangle, render() scales the 24 by 24 view box to the whole pixmap.
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

} // namespace kelvara::LineIcon
