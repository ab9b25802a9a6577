/*
 * Holds line icons as SVG fragments drawn on a 24 by 24 grid, in two tables: icons, and
 * dialog-only symbols. For each request a fragment is wrapped in a full SVG document carrying the
 * colour and stroke settings, then drawn with QSvgRenderer, optionally mirrored. AppIcon looks
 * only in the icon table; AppSymbol falls back to the symbol table. `pixmap` renders at device
 * pixel size and keeps the result in QPixmapCache. AppIconWidget draws icons from that cache and
 * renders symbols afresh on each paint.
 */
#include "app/widgets/AppIcon.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace kelvara {

namespace {

// Both pointers refer to string literals with static storage; nothing is copied or freed.
struct IconEntry {
    const char* name;
    const char* elements;
};

// The drawing elements of every icon, on the 24 by 24 grid.
const IconEntry kIcons[] = {
    {"grid",
     R"(<rect x="4" y="4" width="6" height="6" rx="1"/><rect x="14" y="4" width="6" height="6" rx="1"/>)"
     R"(<rect x="4" y="14" width="6" height="6" rx="1"/><rect x="14" y="14" width="6" height="6" rx="1"/>)"},
    {"folder",
     R"(<path d="M3.5 7.5A2.5 2.5 0 0 1 6 5h4l2 2h6.5A2.5 2.5 0 0 1 21 9.5v7A2.5 2.5 0 0 1 18.5 19h-13A2.5 2.5 0 0 1 3 16.5v-9z"/>)"},
    {"plus", R"(<path d="M12 5v14M5 12h14"/>)"},
    {"search", R"(<circle cx="10.8" cy="10.8" r="6.3"/><path d="m16 16 4.5 4.5"/>)"},
    {"bar", R"(<path d="M7 20V9M12 20V4M17 20v-7M5 20h14"/>)"},
    {"file", R"(<path d="M7 3h7l4 4v14H7zM14 3v5h4M10 13h5M10 17h5"/>)"},
    {"download", R"(<path d="M12 4v11M8 11l4 4 4-4M5 20h14"/>)"},
    {"upload", R"(<path d="M12 20V9M8 13l4-4 4 4M5 4h14"/>)"},
    {"copy", R"(<rect x="8" y="8" width="11" height="11" rx="2"/>)"
             R"(<path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/>)"},
    {"settings",
     R"(<path d="m9.2 4.2.7-1.2h4.2l.7 1.2a7.8 7.8 0 0 1 2 1.2l1.4-.2 2.1 3.6-1 1a7.7 7.7 0 0 1 0 2.4l1 1-2.1 3.6-1.4-.2a7.8 7.8 0 0 1-2 1.2l-.7 1.2H9.9l-.7-1.2a7.8 7.8 0 0 1-2-1.2l-1.4.2-2.1-3.6 1-1a7.7 7.7 0 0 1 0-2.4l-1-1L5.8 5l1.4.2a7.8 7.8 0 0 1 2-1.2Z"/>)"
     R"(<circle cx="12" cy="11" r="2.8"/>)"},
    {"help",
     R"(<circle cx="12" cy="12" r="9"/><path d="M9.7 9a2.5 2.5 0 1 1 4 2c-1.1.8-1.7 1.3-1.7 2.6M12 17h.01"/>)"},
    {"clock", R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 7v5l3 2"/>)"},
    {"more",
     R"(<circle cx="5" cy="12" r="1.4"/><circle cx="12" cy="12" r="1.4"/><circle cx="19" cy="12" r="1.4"/>)"},
    {"arrow", R"(<path d="M6 12h11M13 6l6 6-6 6"/>)"},
    {"pdf", R"(<rect x="5" y="4" width="14" height="16" rx="2"/><path d="M8 9h8M8 13h8M8 17h4"/>)"},
    {"trash", R"(<path d="M5 7h14M10 7V5h4v2M7 7l1 12h8l1-12M10.5 11v5M13.5 11v5"/>)"},
    {"edit", R"(<path d="M4 20h4L19 9l-4-4L4 16v4zM13.5 6.5l4 4"/>)"},
    {"logout",
     R"(<path d="M14 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2v-2M10 12h10M17 9l3 3-3 3"/>)"},
};

// Symbols that only dialogs ask for, in the same style.
const IconEntry kSymbols[] = {
    {"tree",
     R"(<rect x="9" y="3" width="6" height="5" rx="1.5"/><rect x="3" y="16" width="6" height="5" rx="1.5"/>)"
     R"(<rect x="15" y="16" width="6" height="5" rx="1.5"/><path d="M12 8v4M6 16v-4h12v4"/>)"},
    {"table",
     R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M3.5 9.5h17M3.5 14.5h17M9.5 9.5v10"/>)"},
};

// A linear search that returns the first match, or null for an unknown name. The array size is
// deduced, so both tables share this one function.
template <std::size_t N> const IconEntry* findIn(const IconEntry (&table)[N], const QString& name)
{
    for (const IconEntry& entry : table) {
        if (name == QLatin1String(entry.name))
            return &entry;
    }
    return nullptr;
}

// Icon table only; symbols are reached through AppSymbol.
const IconEntry* find(const QString& name)
{
    return findIn(kIcons, name);
}

QString hexColor(const QColor& color)
{
    // Alpha is dropped. Each channel is two zero-padded hex digits, so a red value of 5 becomes
    // "05".
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'));
}

QString svgDocument(const IconEntry* entry, const QString& name, const QColor& color)
{
    const QString hex = hexColor(color);
    // "more" is three dots: filled, not stroked.
    const QString paint = name == QLatin1String("more")
                              ? QStringLiteral(R"(fill="%1" stroke="none")").arg(hex)
                              : QStringLiteral(R"(fill="none" stroke="%1")").arg(hex);
    // Paint and stroke attributes sit on the root element, so all fragments inherit them. The
    // stroke width is in grid units and scales with the target. A null entry yields a valid but
    // empty document.
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" %1 )"
                          R"(stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round">%2</svg>)")
        .arg(paint, entry ? QString::fromUtf8(entry->elements) : QString());
}

void render(QPainter& painter, const QRectF& target, const IconEntry* entry, const QString& name,
            const QColor& color, bool flip)
{
    // An unknown name or an empty target paints nothing.
    if (!entry || target.isEmpty())
        return;
    // The document is built and parsed again on every call; the only caching is the pixmap cache
    // in `pixmap`.
    QSvgRenderer renderer(svgDocument(entry, name, color).toUtf8());
    if (!renderer.isValid())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Mirrors about the vertical line through the target's centre, so the icon stays in the same
    // rectangle. For a target spanning x 10 to 34 (centre 22), x 10 maps to 34.
    if (flip) {
        painter.translate(target.center().x(), 0);
        painter.scale(-1, 1);
        painter.translate(-target.center().x(), 0);
    }
    renderer.render(&painter, target);
    painter.restore();
}

} // namespace

namespace AppIcon {

const QStringList& names()
{
    // Built once, on the first call, from the icon table only; symbols are not listed.
    static const QStringList list = [] {
        QStringList all;
        for (const IconEntry& entry : kIcons)
            all.append(QLatin1String(entry.name));
        return all;
    }();
    return list;
}

bool has(const QString& name)
{
    return find(name) != nullptr;
}

QString svgText(const QString& name, const QColor& color)
{
    // An unknown name still returns a well-formed SVG document, with no elements in it.
    return svgDocument(find(name), name, color);
}

void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color, bool flip)
{
    render(painter, target, find(name), name, color, flip);
}

QPixmap pixmap(const QString& name, int size, const QColor& color, bool flip, qreal dpr)
{
    // A zero or negative size gives a null pixmap and creates no cache entry.
    if (size <= 0)
        return {};
    // QColor::rgb() is always opaque, like hexColor, so colours that differ only in alpha share
    // one entry. The ratio is part of the key, so 1x and 2x renderings are stored separately.
    const QString key = QStringLiteral("kelvara-icon:%1:%2:%3:%4:%5")
                            .arg(name, QString::number(color.rgb(), 16))
                            .arg(size)
                            .arg(flip)
                            .arg(dpr);
    QPixmap result;
    // The cache may evict entries at any time; a miss simply renders again.
    if (QPixmapCache::find(key, &result))
        return result;
    // Rounded up, so 17 at ratio 1.25 (21.25) gives a 22-pixel image.
    const int device = qCeil(size * dpr);
    QImage image(device, device, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    {
        // The painter must end, at the close of this block, before the image is converted.
        QPainter painter(&image);
        paint(painter, QRectF(0, 0, device, device), name, color, flip);
    }
    result = QPixmap::fromImage(image);
    // Gives the pixmap a logical size close to `size`, so it is drawn at that size on high-density
    // screens.
    result.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, result);
    return result;
}

QIcon icon(const QString& name, int size, const QColor& color, bool flip)
{
    // Adds both 1x and 2x renderings, so QIcon can pick the one that fits each screen.
    QIcon result;
    result.addPixmap(pixmap(name, size, color, flip, 1.0));
    result.addPixmap(pixmap(name, size, color, flip, 2.0));
    return result;
}

} // namespace AppIcon

namespace AppSymbol {

bool has(const QString& name)
{
    return find(name) || findIn(kSymbols, name);
}

void paint(QPainter& painter, const QRectF& target, const QString& name, const QColor& color, bool flip)
{
    // The icon table is searched first, so a name found in both tables draws the icon.
    const IconEntry* entry = find(name);
    render(painter, target, entry ? entry : findIn(kSymbols, name), name, color, flip);
}

} // namespace AppSymbol

AppIconWidget* AppIconWidget::symbol(const QString& name, int size, const QColor& color, QWidget* parent)
{
    auto* widget = new AppIconWidget(name, size, color, false, parent);
    // Set after construction; the flag makes paintEvent draw through AppSymbol. Symbols start
    // unmirrored.
    widget->m_symbol = true;
    return widget;
}

AppIconWidget::AppIconWidget(const QString& name, int size, const QColor& color, bool flip, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_color(color)
    , m_flip(flip)
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, such as the button that holds the icon.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconWidget::setName(const QString& name)
{
    m_name = name;
    // A new name changes the cache key, so the next paint renders or looks up a matching pixmap.
    update();
}

void AppIconWidget::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void AppIconWidget::setFlip(bool flip)
{
    m_flip = flip;
    update();
}

void AppIconWidget::setIconSize(int size)
{
    setFixedSize(size, size);
    update();
}

void AppIconWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Symbols are rendered straight into the widget's rect on each paint. Icons use the cached
    // pixmap, sized by width() at the widget's current device pixel ratio.
    if (m_symbol)
        AppSymbol::paint(painter, QRectF(rect()), m_name, m_color, m_flip);
    else
        painter.drawPixmap(0, 0, AppIcon::pixmap(m_name, width(), m_color, m_flip, devicePixelRatioF()));
}

} // namespace kelvara
