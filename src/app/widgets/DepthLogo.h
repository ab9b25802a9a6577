#pragma once

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QVariantAnimation;

namespace kelvara {

// The program's logo as a raised tile: a light gradient square with shadows, the logo picture with
// its own soft shadow (or the monogram when the picture cannot be read), a glossy highlight, a
// slight grow on hover and, when animated, a shine that sweeps across now and then.
//
// The widget is `size` by `size` for layouts; the shadows and the hover growth are painted around
// it, over whatever lies next to it.
class DepthLogo : public QWidget {
    Q_OBJECT
public:
    explicit DepthLogo(int size, bool animated = true, QWidget* parent = nullptr);
    ~DepthLogo() override;

    int logoSize() const { return m_size; }
    bool isAnimated() const { return m_animated; }

    // The program's logo picture in the assets.
    static QString defaultPictureFile();
    // Starts reading the default picture on another thread, so the first logo finds it read.
    static void prefetchDefaultPicture();
    // Loads the picture; an empty, missing or unreadable file leaves the monogram.
    void setPictureFile(const QString& file);
    bool usesMonogram() const { return m_picture.isNull(); }

    // 1.0 at rest, 1.06 while the pointer is over the logo (animated in between).
    qreal hoverScale() const { return m_scale; }
    // Starts a sweep of the shine unless one is under way (only for an animated logo).
    void shine();
    bool isShining() const;
    // Whether the first-shine or the repeat timer is waiting.
    bool shineTimersActive() const;

    static constexpr int kFirstShineMs = 2000;
    static constexpr int kShineEveryMs = 8000;
    static constexpr int kShineMs = 1400;
    static constexpr int kHoverMs = 160;
    static constexpr qreal kHoverScale = 1.06;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    friend class DepthLogoEffect;
    void paintLogo(QPainter& painter);
    void preparePicture(qreal dpr);
    void hoverTo(qreal scale);

    int m_size;
    bool m_animated;
    QImage m_picture;
    // The picture and its blurred shadow at the current device pixel ratio.
    QImage m_scaled;
    QImage m_shadow;
    qreal m_preparedDpr = 0;

    qreal m_scale = 1.0;
    qreal m_shineOffset = 0; // in logo sizes, -0.6 to 1.1 during a sweep
    bool m_firstShineDone = false;
    QTimer m_firstShine;
    QTimer m_repeatShine;
    QVariantAnimation* m_hover;
    QVariantAnimation* m_sweep;
};

// The logo as every page frame shows it: the same tile, without the shine.
class DesktopBrandLogo : public DepthLogo {
    Q_OBJECT
public:
    explicit DesktopBrandLogo(int size = 46, QWidget* parent = nullptr);
};

} // namespace kelvara
