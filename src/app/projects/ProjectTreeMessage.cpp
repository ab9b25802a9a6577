/*
 * Builds the tree screen's floating message: a white rounded card with a soft shadow, an accent
 * bar on the start edge, the type's icon on a pale tile, and a title over the message text, all
 * coloured by the message type. Every child widget ignores the mouse, so a click anywhere on the
 * card reaches the card itself, and its release calls onDismiss. showTreeMessage finds the
 * NoticeHost of a widget and creates a card whose dismiss callback guards the host with a
 * QPointer. It then hands the card to the host with a side margin that centres it in wide windows.
 */
#include "app/projects/ProjectTreeMessage.h"

#include "app/theme/KelvaraTheme.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/SoftShadow.h"
#include "app/widgets/TextBlock.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Corner radius shared by the painted outline and the shadow effect, so the shadow follows the
// card's shape.
constexpr qreal kRadius = 16;
// Width the card asks for in sizeHint, and the width showTreeMessage centres it at.
constexpr int kMaxWidth = 620;

// Same round-capped 24-unit wrapping as the tree icons, but with stroke width 2. Only the colour's
// RGB is written.
QString iconSvg(TreeMessageType type, const QColor& color)
{
    QString body;
    switch (type) {
    case TreeMessageType::info:
        body = QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5M12 7.6h.01"/>)");
        break;
    case TreeMessageType::warning:
        body = QStringLiteral(
            R"(<path d="M10.3 4.6a2 2 0 0 1 3.4 0l7 12.2a2 2 0 0 1-1.7 3H5a2 2 0 0 1-1.7-3z"/>)"
            R"(<path d="M12 9.5v4.2M12 16.8h.01"/>)");
        break;
    case TreeMessageType::error:
        body = QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M9 9l6 6M15 9l-6 6"/>)");
        break;
    }
    return QStringLiteral(
               R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
               R"(stroke="%1" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">%2</svg>)")
        .arg(color.name(QColor::HexRgb), body);
}

// The icon on its pale tile.
class MessageIcon : public QWidget {
public:
    MessageIcon(TreeMessageType type, QWidget* parent)
        : QWidget(parent)
        , m_accent(TreeMessageCard::accent(type))
        , m_renderer(iconSvg(type, m_accent).toUtf8())
    {
        setObjectName(QStringLiteral("messageIcon"));
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 12, 12);
        QColor pale = m_accent;
        // The tile uses the accent at 12% opacity, and the 22 pixel icon is centred in the 40
        // pixel tile.
        pale.setAlphaF(0.12);
        painter.fillPath(tile, pale);
        const qreal size = 22;
        m_renderer.render(&painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size));
    }

private:
    QColor m_accent;
    QSvgRenderer m_renderer;
};

} // namespace

TreeMessageCard::TreeMessageCard(const QString& message, TreeMessageType type, const QString& title,
                                 QWidget* parent)
    : QWidget(parent)
    , m_message(message)
    , m_title(title.isEmpty() ? defaultTitle(type) : title)
    , m_type(type)
{
    setObjectName(QStringLiteral("treeMessage"));
    // The notice host reads the message from here.
    setProperty("message", message);
    setMinimumHeight(64);
    setCursor(Qt::ArrowCursor);
    QColor glow = accent(type);
    glow.setAlphaF(0.22);
    // Two layered shadows: a wide glow in the accent at 22% opacity 8 pixels down, and a tight
    // dark one 2 pixels down.
    setGraphicsEffect(
        new ShadowEffect(kRadius, {{glow, QPointF(0, 8), 22}, {argb(0x1A000000), QPointF(0, 2), 6}}, this));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 18, 12);
    row->setSpacing(12);
    auto* icon = new MessageIcon(type, this);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* titleText = new TextBlock(m_title, KitStyle::font(13.5, QFont::Bold), accent(type), this);
    titleText->setObjectName(QStringLiteral("messageTitle"));
    auto* body = new TextBlock(message, KitStyle::font(12.5), KitStyle::ink(), this);
    body->setObjectName(QStringLiteral("messageText"));
    body->setLineHeight(1.6);
    // Longer messages stop at four lines, which keeps the card's height bounded.
    body->setMaxLines(4);
    column->addWidget(titleText);
    column->addWidget(body);
    row->addLayout(column, 1);
    // Runs after every child exists; a child added later would still catch the mouse and block the
    // dismiss click.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString TreeMessageCard::defaultTitle(TreeMessageType type)
{
    switch (type) {
    case TreeMessageType::info:
        return QStringLiteral("اطلاع‌رسانی");
    case TreeMessageType::warning:
        return QStringLiteral("توجه");
    case TreeMessageType::error:
        return QStringLiteral("انجام نشد");
    }
    // Reached only for a value outside the enum.
    return {};
}

QColor TreeMessageCard::accent(TreeMessageType type)
{
    switch (type) {
    case TreeMessageType::info:
        return argb(0xFF0D47A1);
    case TreeMessageType::warning:
        return argb(0xFFE67E00);
    case TreeMessageType::error:
        return argb(0xFFC62828);
    }
    // For a value outside the enum the info colour is used.
    return argb(0xFF0D47A1);
}

int TreeMessageCard::heightForWidth(int width) const
{
    // The layout gives the wrapped height for that width, never less than the 64 pixel minimum set
    // in the constructor.
    return qMax(minimumHeight(), layout()->totalHeightForWidth(width));
}

QSize TreeMessageCard::sizeHint() const
{
    // Prefers the full reading width, with whatever height the text needs at that width.
    return QSize(kMaxWidth, heightForWidth(kMaxWidth));
}

void TreeMessageCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-pixel inset puts the 1 pixel border on whole pixels, so it is not clipped at the
    // widget's edges.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(shape, Qt::white);
    QColor border = accent(m_type);
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.drawPath(shape);
    // An accent bar along the start edge.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainterPath bar;
    // The bar is 4 pixels wide, inset 1 pixel from the start edge and 12 from the top and bottom.
    // In right to left it starts at width minus 5, for example x = 395 on a card 400 wide.
    bar.addRoundedRect(QRectF(rtl ? width() - 5 : 1, 12, 4, height() - 24), 2, 2);
    painter.fillPath(bar, accent(m_type));
}

void TreeMessageCard::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the widgets below and makes the matching release come to
    // the card.
    event->accept();
}

void TreeMessageCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Dismisses only when the button is released inside the card, so dragging off it cancels the
    // click.
    if (rect().contains(event->position().toPoint()) && onDismiss)
        onDismiss();
}

void showTreeMessage(QWidget* context, const QString& message, TreeMessageType type, const QString& title)
{
    NoticeHost* host = NoticeHost::of(context);
    // Without a host or a window there is nowhere to show the card, and the message is dropped.
    if (!host || !host->window())
        return;
    auto* card = new TreeMessageCard(message, type, title);
    // The host may be gone by the time the card is clicked; the guard then turns the click into a
    // no-op.
    QPointer<NoticeHost> guard(host);
    card->onDismiss = [guard] {
        if (guard)
            guard->dismiss();
    };
    // A readable width in the middle of a wide window; the full width of a narrow one.
    const int side = qMax(14, (host->window()->width() - kMaxWidth) / 2);
    host->show(card, kTreeMessageMs, false, side, 16);
}

} // namespace kelvara
