#include "app/widgets/SoftShadow.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <array>
#include <cmath>
#include <vector>

namespace kelvara {

namespace {

// One pass of a box blur along rows (`horizontal`) or columns of an 8-bit buffer.
void boxBlur(std::vector<quint8>& data, int width, int height, int radius, bool horizontal)
{
    if (radius <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int stride = horizontal ? 1 : width;
    const int window = 2 * radius + 1;
    std::vector<quint8> line(length);
    for (int l = 0; l < lines; ++l) {
        quint8* start = data.data() + (horizontal ? l * width : l);
        for (int i = 0; i < length; ++i)
            line[i] = start[i * stride];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            start[i * stride] = quint8((sum + window / 2) / window);
            const int out = i - radius;
            const int in = i + radius + 1;
            if (out >= 0)
                sum -= line[out];
            if (in < length)
                sum += line[in];
        }
    }
}

// Three box passes in each direction come close to a Gaussian of deviation `sigma`.
void gaussian(std::vector<quint8>& alpha, int width, int height, qreal sigma)
{
    if (sigma <= 0.3)
        return;
    const int passes = 3;
    const qreal ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const qreal m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                    (-4.0 * lower - 4.0);
    const int useLower = int(std::round(m));
    for (int pass = 0; pass < passes; ++pass) {
        const int size = pass < useLower ? lower : upper;
        const int radius = (size - 1) / 2;
        boxBlur(alpha, width, height, radius, true);
        boxBlur(alpha, width, height, radius, false);
    }
}

QImage tinted(const std::vector<quint8>& alpha, int width, int height, const QColor& color)
{
    // One colour per alpha level, looked up for every pixel.
    std::array<QRgb, 256> shade;
    const qreal opacity = color.alphaF();
    for (int level = 0; level < 256; ++level) {
        const int a = qRound(level * opacity);
        shade[level] = qRgba(color.red() * a / 255, color.green() * a / 255, color.blue() * a / 255, a);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const quint8* levels = alpha.data() + size_t(y) * width;
        for (int x = 0; x < width; ++x)
            row[x] = shade[levels[x]];
    }
    return result;
}

} // namespace

namespace SoftShadow {

qreal sigmaFor(qreal blur)
{
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}

QMarginsF extent(const QList<BoxShadow>& shadows)
{
    QMarginsF margins;
    for (const BoxShadow& s : shadows) {
        const qreal reach = std::ceil(3 * sigmaFor(s.blur));
        margins.setLeft(qMax(margins.left(), reach - s.offset.x()));
        margins.setRight(qMax(margins.right(), reach + s.offset.x()));
        margins.setTop(qMax(margins.top(), reach - s.offset.y()));
        margins.setBottom(qMax(margins.bottom(), reach + s.offset.y()));
    }
    return margins;
}

QImage blurredTint(const QImage& source, qreal sigma, const QColor& color, int pad)
{
    const QImage alphaSource = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int width = alphaSource.width() + 2 * pad;
    const int height = alphaSource.height() + 2 * pad;
    std::vector<quint8> alpha(size_t(width) * height, 0);
    for (int y = 0; y < alphaSource.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(alphaSource.constScanLine(y));
        for (int x = 0; x < alphaSource.width(); ++x)
            alpha[size_t(y + pad) * width + x + pad] = quint8(qAlpha(row[x]));
    }
    gaussian(alpha, width, height, sigma);
    return tinted(alpha, width, height, color);
}

void paintBoxShadow(QPainter& painter, const QRectF& rect, qreal radius, const BoxShadow& shadow)
{
    if (shadow.color.alpha() == 0 || rect.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal sigma = sigmaFor(shadow.blur) * dpr;
    const int pad = int(std::ceil(3 * sigma));
    const QSize shape(qCeil(rect.width() * dpr), qCeil(rect.height() * dpr));
    // Away from the corners a box shadow is the same all along an edge: a shape longer than its two
    // corners and their fade is blurred at that length and its middle stretched, so a panel as long
    // as a tree of thousands of nodes costs no more than a short one.
    const int span = 2 * (qCeil(radius * dpr) + 2 * pad) + 3;
    const QSize blurred(qMin(shape.width(), span), qMin(shape.height(), span));
    const QString key = QStringLiteral("%1x%2:%3:%4:%5")
                            .arg(blurred.width())
                            .arg(blurred.height())
                            .arg(radius * dpr)
                            .arg(sigma)
                            .arg(shadow.color.rgba(), 8, 16, QLatin1Char('0'));

    // A wide blur leaves nothing finer than a few pixels: it is blurred at a quarter or half of the
    // size and scaled back up once, at a fraction of the cost (the large logo's shadow was a tenth of
    // the time to the first frame, the sign-in card's a twentieth; four times that on a 2× screen).
    const int factor = sigma >= 16 ? 4 : sigma >= 8 ? 2 : 1;
    const int smallPad = (pad + factor - 1) / factor;
    // The image's padding reaches this far out of the shape, in device pixels.
    const int reach = smallPad * factor;

    static QCache<QString, QImage> cache(64);
    QImage* image = cache.object(key);
    if (!image) {
        const QSizeF smallShape = QSizeF(blurred) / factor;
        QImage mask(QSize(qCeil(smallShape.width()), qCeil(smallShape.height())),
                    QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(QRectF(QPointF(0, 0), smallShape), radius * dpr / factor,
                                radius * dpr / factor);
            p.fillPath(path, Qt::black);
        }
        QImage tint = blurredTint(mask, sigma / factor, shadow.color, smallPad);
        if (factor > 1)
            tint = tint.scaled(tint.size() * factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        image = new QImage(std::move(tint));
        image->setDevicePixelRatio(dpr);
        cache.insert(key, image);
    }
    const QPointF at = rect.topLeft() + shadow.offset - QPointF(reach, reach) / dpr;
    if (blurred == shape) {
        painter.drawImage(at, *image);
        return;
    }
    // Nine pieces: the corners as they are, the edges and the middle stretched from one line.
    const auto cuts = [](int source, int target) {
        const int first = source / 2;
        return std::array<std::pair<int, int>, 4>{
            {{0, 0}, {first, first}, {first + 1, target - (source - first - 1)}, {source, target}}};
    };
    const auto xs = cuts(image->width(), shape.width() + 2 * reach);
    const auto ys = cuts(image->height(), shape.height() + 2 * reach);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const QRect source(xs[i].first, ys[j].first, xs[i + 1].first - xs[i].first,
                               ys[j + 1].first - ys[j].first);
            const QRectF target(at.x() + xs[i].second / dpr, at.y() + ys[j].second / dpr,
                                (xs[i + 1].second - xs[i].second) / dpr,
                                (ys[j + 1].second - ys[j].second) / dpr);
            if (!source.isEmpty() && !target.isEmpty())
                painter.drawImage(target, *image, source);
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace SoftShadow

ShadowEffect::ShadowEffect(qreal cornerRadius, const QList<BoxShadow>& shadows, QObject* parent)
    : QGraphicsEffect(parent)
    , m_radius(cornerRadius)
    , m_shadows(shadows)
{
}

QRectF ShadowEffect::boundingRectFor(const QRectF& rect) const
{
    return rect.marginsAdded(SoftShadow::extent(m_shadows));
}

void ShadowEffect::draw(QPainter* painter)
{
    const QRectF shape = sourceBoundingRect(Qt::LogicalCoordinates);
    for (const BoxShadow& shadow : m_shadows)
        SoftShadow::paintBoxShadow(*painter, shape, m_radius, shadow);
    drawSource(painter);
}

} // namespace kelvara
