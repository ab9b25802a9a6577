/*
 * Builds a dialog as a frameless, translucent, modal window that exactly covers the window behind
 * it. The dialog paints a dimming barrier and holds one centred DialogPanel. coverWindow matches
 * the dialog to that window, placePanel sizes and centres the panel, and the event filter repeats
 * both when the window moves or resizes or when the panel's layout asks for space. run shows the
 * dialog, returns the answer that finish stored, and deletes the dialog.
 */
#include "app/widgets/OverlayDialog.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/SoftShadow.h"
#include "app/widgets/TextBlock.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

namespace kelvara {

using KelvaraTheme::argb;

DialogPanel::DialogPanel(qreal radius, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
{
    setObjectName(QStringLiteral("dialogPanel"));
    // Draws two shadow layers under the panel's rounded shape: a wide, low one and a tight one
    // near the edge.
    setGraphicsEffect(new ShadowEffect(
        radius, {{argb(0x290F1E37), QPointF(0, 18), 40}, {argb(0x140F1E37), QPointF(0, 2), 8}}, this));
}

void DialogPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset keeps the 1-pixel border on pixel centres and inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    painter.fillPath(shape, Qt::white);
    painter.setPen(QPen(KitStyle::panelBorder(), 1));
    painter.drawPath(shape);
}

OverlayDialog::OverlayDialog(QWidget* context, qreal barrierOpacity, qreal panelRadius)
    : QDialog(context ? context->window() : QApplication::activeWindow(),
              Qt::Dialog | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , m_window(parentWidget())
    , m_panel(new DialogPanel(panelRadius, this))
    , m_barrierOpacity(barrierOpacity)
{
    setObjectName(QStringLiteral("kelvaraDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    // With a window behind, only that window is blocked; without one, the whole application is.
    setWindowModality(m_window ? Qt::WindowModal : Qt::ApplicationModal);
    setLayoutDirection(m_window ? m_window->layoutDirection() : QApplication::layoutDirection());
    setLocale(m_window ? m_window->locale() : QLocale());
    setSizeGripEnabled(false);
    // Watches the window to follow its moves and resizes, and watches the panel to re-place it
    // when its layout changes.
    if (m_window)
        m_window->installEventFilter(this);
    m_panel->installEventFilter(this);
}

QColor OverlayDialog::barrierColor() const
{
    QColor color = argb(0xFF0F1E37);
    // The alpha is the opacity scaled to 255. For example, 0.5 gives qRound(127.5) = 128 and 0.45
    // gives 115. With no window the barrier is fully transparent.
    color.setAlpha(m_window ? qRound(m_barrierOpacity * 255) : 0);
    return color;
}

void OverlayDialog::setPanelMaximumSize(const QSize& size)
{
    m_maximum = size;
    placePanel();
}

void OverlayDialog::setPanelFixedHeight(int height)
{
    m_fixedHeight = height;
    placePanel();
}

void OverlayDialog::finish(const QVariant& answer)
{
    // Stored before accept(), so run() finds the answer as soon as exec() returns.
    m_answer = answer;
    accept();
}

std::optional<QVariant> OverlayDialog::run(OverlayDialog* dialog)
{
    // The guard notices when the dialog is deleted during exec(), for example together with its
    // parent window, so it is not touched afterwards.
    QPointer<OverlayDialog> guard(dialog);
    dialog->coverWindow();
    dialog->exec();
    if (!guard)
        return std::nullopt;
    // An accepted dialog that never called finish still gives nullopt, because m_answer is empty.
    std::optional<QVariant> answer = guard->result() == QDialog::Accepted ? guard->m_answer : std::nullopt;
    delete guard.data();
    return answer;
}

void OverlayDialog::coverWindow()
{
    if (m_window) {
        // The dialog is a top-level window, so its geometry is in screen coordinates; the window's
        // origin is mapped to global coordinates.
        setGeometry(QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size()));
        return;
    }
    // No window behind: just the panel with its margin, in the middle of the screen.
    QLayout* layout = m_panel->layout();
    // For example, with the default maximum the width is 460 and the dialog is 460 + 2 * 24 = 508
    // wide.
    const int width = qMin(m_maximum.width(), 460);
    const int height = layout ? (layout->hasHeightForWidth() ? layout->totalHeightForWidth(width)
                                                             : layout->totalSizeHint().height())
                              : 200;
    const QSize size(width + 2 * kOuterMargin, (m_fixedHeight ? m_fixedHeight : height) + 2 * kOuterMargin);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A fixed 1280 by 800 area stands in when there is no primary screen.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void OverlayDialog::placePanel()
{
    // The panel keeps kOuterMargin on every side.
    const int available = width() - 2 * kOuterMargin;
    const int panelWidth = qMax(0, qMin(m_maximum.width(), available));
    int panelHeight = m_fixedHeight;
    if (panelHeight <= 0) {
        QLayout* layout = m_panel->layout();
        panelHeight = layout ? (layout->hasHeightForWidth() ? layout->totalHeightForWidth(panelWidth)
                                                            : layout->totalSizeHint().height())
                             : m_panel->sizeHint().height();
    }
    // The height is also capped by the maximum and by the space inside the margins. For example,
    // on a 1000 by 700 dialog with maximum 640 by 660 and a layout wanting 800, the panel is 640
    // by min(800, 660, 652) = 652, placed at x 180, y 24.
    panelHeight = qMax(0, std::min({panelHeight, m_maximum.height(), height() - 2 * kOuterMargin}));
    m_panel->setGeometry(
        QRect((width() - panelWidth) / 2, (height() - panelHeight) / 2, panelWidth, panelHeight));
}

void OverlayDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Source mode writes the translucent barrier colour as it is, instead of blending it over
    // whatever the window buffer still holds.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), barrierColor());
}

void OverlayDialog::mousePressEvent(QMouseEvent* event)
{
    // A press outside the panel's rectangle lands on the barrier, and that closes the dialog with
    // no answer.
    if (!m_panel->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void OverlayDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placePanel();
}

void OverlayDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placePanel();
}

bool OverlayDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Moves and resizes are followed only while the dialog is visible. run covers the window once
    // before exec().
    if (watched == m_window && (event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
        isVisible())
        coverWindow();
    else if (watched == m_panel && event->type() == QEvent::LayoutRequest)
        placePanel();
    return QDialog::eventFilter(watched, event);
}

QWidget* dialogHeader(const QString& icon, const QColor& iconColor, const QColor& tileColor,
                      const QString& title, const QString& subtitle, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);

    auto* tile = new QWidget(header);
    tile->setObjectName(QStringLiteral("headerTile"));
    tile->setFixedSize(46, 46);
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setStyleSheet(
        QStringLiteral("#headerTile { background: %1; border-radius: 14px; }").arg(KitStyle::css(tileColor)));
    auto* tileLayout = new QHBoxLayout(tile);
    tileLayout->setContentsMargins(0, 0, 0, 0);
    tileLayout->addWidget(AppIconWidget::symbol(icon, 22, iconColor, tile), 0, Qt::AlignCenter);
    row->addWidget(tile, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    auto* titleText = new TextBlock(title, KitStyle::font(16, QFont::ExtraBold), KitStyle::ink(), header);
    titleText->setObjectName(QStringLiteral("dialogTitle"));
    // The stretches above and below centre the text column vertically against the 46-unit tile
    // when the text is shorter than the tile.
    column->addStretch(1);
    column->addWidget(titleText);
    if (!subtitle.isEmpty()) {
        auto* subtitleText = new TextBlock(subtitle, KitStyle::font(12), KitStyle::grey(), header);
        subtitleText->setObjectName(QStringLiteral("dialogSubtitle"));
        subtitleText->setLineHeight(1.5);
        column->addWidget(subtitleText);
    }
    column->addStretch(1);
    row->addLayout(column, 1);
    return header;
}

} // namespace kelvara
