/*
 * Draws a logo tile with depth: layered drop shadows, a vertical gradient, a light border, the
 * picture with its own blurred shadow (or a text fallback), a gloss over the upper half, and a
 * light stripe that can sweep across. A graphics effect enlarges the painted area beyond the
 * fixed-size widget, so shadows and hover growth are not clipped, and calls `paintLogo`. Hover
 * scales the tile through an animation. When animated, the sweep is started by a delayed first
 * timer, then a repeating one, and on mouse entry. The default picture is decoded once on a worker
 * thread and shared by all logos.
 */
#include "app/widgets/DepthLogo.h"

#include "app/shell/AppAssets.h"
#include "app/theme/KelvaraFonts.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/SoftShadow.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>
#include <future>
#include <mutex>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

constexpr qreal kCornerRatio = 0.26;

// Both shadows scale with the tile size. For s = 64, the first has a y offset of 8.96 and a blur
// of 23.04.
QList<BoxShadow> tileShadows(qreal s)
{
    return {{argb(0x4D0D47A1), QPointF(0, 0.14 * s), 0.36 * s},
            {argb(0x24000000), QPointF(0, 0.04 * s), 0.1 * s}};
}

// Builds a single cubic Bézier easing from (0,0) to (1,1). The two uses below match the CSS
// ease-out and ease-in-out curves.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

} // namespace

// Paints the whole logo, shadows included, around the widget's own rectangle.
class DepthLogoEffect : public QGraphicsEffect {
public:
    explicit DepthLogoEffect(DepthLogo* logo)
        : QGraphicsEffect(logo)
        , m_logo(logo)
    {
    }

    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const qreal s = m_logo->logoSize();
        // At the hover scale the tile grows by s·(scale−1)/2 on each side, plus one pixel. The
        // shadows are measured at the hovered size, so the largest state always fits. For example,
        // a scale of 1.1 and s = 64 gives 3.2 + 1.
        const qreal grow = s * (DepthLogo::kHoverScale - 1) / 2 + 1;
        return rect.marginsAdded(SoftShadow::extent(tileShadows(s * DepthLogo::kHoverScale)) +
                                 QMarginsF(grow, grow, grow, grow));
    }

protected:
    // The effect replaces the widget's own painting, so while it is enabled this is the only path
    // that draws the logo.
    void draw(QPainter* painter) override { m_logo->paintLogo(*painter); }

private:
    DepthLogo* m_logo;
};

DepthLogo::DepthLogo(int size, bool animated, QWidget* parent)
    : QWidget(parent)
    , m_size(size)
    , m_animated(animated)
    , m_hover(new QVariantAnimation(this))
    , m_sweep(new QVariantAnimation(this))
{
    setFixedSize(size, size);
    setAccessibleName(QStringLiteral("کلوارا"));
    setGraphicsEffect(new DepthLogoEffect(this));

    m_hover->setDuration(kHoverMs);
    m_hover->setEasingCurve(cubic(0.0, 0.0, 0.58, 1.0));
    connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_scale = value.toReal();
        update();
    });

    m_sweep->setDuration(kShineMs);
    // The sweep runs from −0.6 to 1.1 tile widths, so the stripe enters from left of the tile.
    m_sweep->setStartValue(-0.6);
    m_sweep->setEndValue(1.1);
    m_sweep->setEasingCurve(cubic(0.42, 0.0, 0.58, 1.0));
    connect(m_sweep, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_shineOffset = value.toReal();
        update();
    });
    // The last `valueChanged` arrives while the sweep still runs. This extra repaint removes the
    // stripe, which `paintLogo` draws only while `isShining()` is true.
    connect(m_sweep, &QVariantAnimation::finished, this, qOverload<>(&QWidget::update));

    m_firstShine.setSingleShot(true);
    m_firstShine.setInterval(kFirstShineMs);
    m_repeatShine.setInterval(kShineEveryMs);
    connect(&m_firstShine, &QTimer::timeout, this, [this] {
        // Remembers that the first delay has passed, so later shows go straight to the repeating
        // timer.
        m_firstShineDone = true;
        shine();
        m_repeatShine.start();
    });
    connect(&m_repeatShine, &QTimer::timeout, this, &DepthLogo::shine);

    setPictureFile(defaultPictureFile());
}

DepthLogo::~DepthLogo() = default;

QString DepthLogo::defaultPictureFile()
{
    return AppAssets::path(QStringLiteral("images/logo.png"));
}

namespace {

QImage readPicture(const QString& file)
{
    QImage picture;
    // Read by the suffix's reader alone: without a format the image library loads every format
    // plug-in it has to ask each whether it knows the file, a few milliseconds of the start-up.
    if (!file.isEmpty())
        picture.load(file, QFileInfo(file).suffix().toLatin1().constData());
    return picture;
}

// The default picture, read once for every logo of the program.
struct DefaultPicture {
    std::mutex lock;
    QString file;
    std::shared_future<QImage> picture;
};

DefaultPicture& defaultPicture()
{
    static DefaultPicture picture;
    return picture;
}

std::shared_future<QImage> defaultPictureFuture()
{
    DefaultPicture& shared = defaultPicture();
    const QString file = DepthLogo::defaultPictureFile();
    const std::lock_guard<std::mutex> guard(shared.lock);
    // The read starts on the first request, and again whenever the default path has changed since
    // the last read.
    if (!shared.picture.valid() || shared.file != file) {
        shared.file = file;
        // `std::launch::async` starts the thread at once. `share()` lets every caller wait on the
        // same decoded image.
        shared.picture = std::async(std::launch::async, readPicture, file).share();
    }
    return shared.picture;
}

} // namespace

void DepthLogo::prefetchDefaultPicture()
{
    // Starts the background read early, so the first logo's constructor waits less or not at all.
    defaultPictureFuture();
}

void DepthLogo::setPictureFile(const QString& file)
{
    // The default file waits on the shared read; any other file is decoded here. Resetting
    // `m_preparedDpr` forces `preparePicture` to rescale.
    m_picture = file == defaultPictureFile() ? defaultPictureFuture().get() : readPicture(file);
    m_preparedDpr = 0;
    update();
}

void DepthLogo::shine()
{
    // Never shines when not animated. A sweep already running is not restarted, so hovering
    // mid-sweep does not jump.
    if (!m_animated || m_sweep->state() == QAbstractAnimation::Running)
        return;
    m_sweep->start();
}

bool DepthLogo::isShining() const
{
    return m_sweep->state() == QAbstractAnimation::Running;
}

bool DepthLogo::shineTimersActive() const
{
    return m_firstShine.isActive() || m_repeatShine.isActive();
}

void DepthLogo::hoverTo(qreal scale)
{
    m_hover->stop();
    // Starting from the current scale lets a leave during a grow reverse smoothly instead of
    // snapping.
    m_hover->setStartValue(m_scale);
    m_hover->setEndValue(scale);
    m_hover->start();
}

void DepthLogo::enterEvent(QEnterEvent* event)
{
    hoverTo(kHoverScale);
    shine();
    QWidget::enterEvent(event);
}

void DepthLogo::leaveEvent(QEvent* event)
{
    hoverTo(1.0);
    QWidget::leaveEvent(event);
}

void DepthLogo::showEvent(QShowEvent* event)
{
    if (m_animated) {
        if (m_firstShineDone)
            m_repeatShine.start();
        else
            m_firstShine.start();
    }
    QWidget::showEvent(event);
}

void DepthLogo::hideEvent(QHideEvent* event)
{
    // Off screen nothing shines: the timers and a running sweep stop until the logo is shown again.
    m_firstShine.stop();
    m_repeatShine.stop();
    m_sweep->stop();
    QWidget::hideEvent(event);
}

void DepthLogo::paintEvent(QPaintEvent*)
{
    // Only reached when graphics effects are off; then the logo is drawn inside its own rectangle.
    if (graphicsEffect() && graphicsEffect()->isEnabled())
        return;
    QPainter painter(this);
    paintLogo(painter);
}

void DepthLogo::preparePicture(qreal dpr)
{
    // Rescaling happens only when the device pixel ratio differs from the last one or a new
    // picture reset it to 0.
    if (m_picture.isNull() || qFuzzyCompare(m_preparedDpr, dpr))
        return;
    m_preparedDpr = dpr;
    const qreal s = m_size;
    // The picture fits a box 74% of the tile, with a 13% margin on each side. For s = 64 that is
    // 47.36 px, or 94.72 device pixels at a ratio of 2.
    const QSizeF box(s * (1 - 2 * 0.13), s * (1 - 2 * 0.13));
    const QSize device = (QSizeF(m_picture.size()).scaled(box * dpr, Qt::KeepAspectRatio)).toSize();
    m_scaled = m_picture.scaled(device, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    m_scaled.setDevicePixelRatio(dpr);
    const qreal sigma = 0.022 * s * dpr;
    // The shadow's blur sigma is 2.2% of the size in device pixels, with a padding of ⌈3σ⌉. For s
    // = 64 at a ratio of 2, σ = 2.816 and the padding is 9.
    m_shadow = SoftShadow::blurredTint(m_scaled, sigma, argb(0x610A1F44), int(std::ceil(3 * sigma)));
    m_shadow.setDevicePixelRatio(dpr);
}

void DepthLogo::paintLogo(QPainter& painter)
{
    const qreal s = m_size;
    // Through the effect the painter's device can have a different pixel ratio than the widget, so
    // the device's ratio is preferred.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    preparePicture(dpr);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre(s / 2, s / 2);
    // Scales about the tile centre, so hover growth spreads evenly in all directions.
    painter.translate(centre);
    painter.scale(m_scale, m_scale);
    painter.translate(-centre);

    const QRectF tile(0, 0, s, s);
    const qreal radius = kCornerRatio * s;
    for (const BoxShadow& shadow : tileShadows(s))
        SoftShadow::paintBoxShadow(painter, tile, radius, shadow);

    QPainterPath shape;
    shape.addRoundedRect(tile, radius, radius);
    QLinearGradient fill(tile.topLeft(), tile.bottomLeft());
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, argb(0xFFE3EDF9));
    painter.fillPath(shape, fill);
    const qreal border = 0.025 * s;
    painter.setPen(QPen(argb(0xE6FFFFFF), border));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(tile.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                            radius - border / 2, radius - border / 2);

    // The clip is set after the shadows and border, so it confines only the picture, gloss and
    // stripe to the rounded tile.
    painter.setClipPath(shape, Qt::IntersectClip);
    const QRectF inner = tile.adjusted(0.13 * s, 0.13 * s, -0.13 * s, -0.13 * s);
    if (!m_scaled.isNull()) {
        const QSizeF picture = m_scaled.deviceIndependentSize();
        const QPointF at = inner.center() - QPointF(picture.width(), picture.height()) / 2;
        // The shadow image is wider than the picture by its padding on both sides. Half the
        // difference, converted to logical pixels, aligns the two; the shadow is then moved down
        // by 3.5% of s.
        const qreal pad = (m_shadow.width() - m_scaled.width()) / 2.0 / dpr;
        painter.drawImage(at + QPointF(-pad, 0.035 * s - pad), m_shadow);
        painter.drawImage(at, m_scaled);
    } else {
        QFont font = KelvaraFonts::text(qMax(1, qRound(0.34 * s)), true);
        font.setWeight(QFont::Black);
        painter.setFont(font);
        painter.setPen(argb(0xFF0D47A1));
        painter.drawText(tile, Qt::AlignCenter, QStringLiteral("DN"));
    }

    // Gloss over the upper half.
    const QRectF upper(0, 0, s, s / 2);
    QLinearGradient gloss(upper.topLeft(), upper.bottomLeft());
    gloss.setColorAt(0, argb(0x9EFFFFFF));
    gloss.setColorAt(1, argb(0x00FFFFFF));
    painter.fillRect(upper, gloss);

    if (isShining()) {
        const qreal stripeWidth = 0.28 * s;
        const qreal stripeHeight = 1.6 * s;
        // The stripe's centre sits at offset·s plus half its width, halfway down the tile, tilted
        // by 0.35 radians.
        painter.translate(m_shineOffset * s + stripeWidth / 2, s / 2);
        painter.rotate(qRadiansToDegrees(0.35));
        const QRectF stripe(-stripeWidth / 2, -stripeHeight / 2, stripeWidth, stripeHeight);
        QLinearGradient light(stripe.topLeft(), stripe.topRight());
        light.setColorAt(0, argb(0x00FFFFFF));
        light.setColorAt(0.5, argb(0xB3FFFFFF));
        light.setColorAt(1, argb(0x00FFFFFF));
        painter.fillRect(stripe, light);
    }
    // Restores the transform and clip, so the effect's painter is left as it was received.
    painter.restore();
}

// Passes `false` for animated, so this logo never shines; hover scaling still applies.
DesktopBrandLogo::DesktopBrandLogo(int size, QWidget* parent)
    : DepthLogo(size, false, parent)
{
}

} // namespace kelvara
