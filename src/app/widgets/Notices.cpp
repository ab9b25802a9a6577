/*
 * Shows floating notices at the bottom of a window. A NoticeHost is a QObject child of the window,
 * found again by its object name, and holds at most one notice widget. show first dismisses the
 * old notice, parents the new widget to the window, places it, and starts a single-shot timer
 * unless the notice is persistent. dismiss hides the notice and deletes it later. The host filters
 * the window's events to re-place the notice on resize and to raise it above children added later.
 * The free functions build rounded NoticeCard widgets, dark or coloured by feedback type, and hand
 * them to the host with a card click wired to dismiss.
 */
#include "app/widgets/Notices.h"

#include "app/widgets/KitStyle.h"
#include "app/widgets/SoftShadow.h"
#include "app/widgets/TextBlock.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSvgRenderer>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// The object name that marks a window's host. The constructor sets it and find searches for it, so
// both must use the same name.
const char* const kHostName = "kelvaraNoticeHost";

// A rounded notice body that reports clicks as dismissal.
class NoticeCard : public QWidget {
public:
    // The message is kept as a dynamic property so that NoticeHost::currentMessage can read it
    // back from any card.
    NoticeCard(const QString& message, const QColor& fill, const QColor& border, qreal radius,
               int minimumHeight)
        : m_fill(fill)
        , m_border(border)
        , m_radius(radius)
    {
        setProperty("message", message);
        setMinimumHeight(minimumHeight);
        setCursor(Qt::ArrowCursor);
    }

    // Called on a click released inside the card. It is empty unless the builder sets it.
    std::function<void()> onDismiss;

    bool hasHeightForWidth() const override { return true; }
    // Needs the card to have a layout already; every builder here installs one before the card
    // reaches the host. NoticeHost::place uses this height, never less than the minimum height,
    // for the width it gives the card.
    int heightForWidth(int width) const override
    {
        return qMax(minimumHeight(), layout()->totalHeightForWidth(width));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1-pixel border on pixel centres, so the antialiased edge
        // stays crisp and inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
        painter.fillPath(shape, m_fill);
        // The dark cards pass a transparent border, so only the feedback cards get an outline.
        if (m_border.alpha() > 0) {
            painter.setPen(QPen(m_border, 1));
            painter.drawPath(shape);
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Checks the release position, so a press that is dragged off the card and released
        // outside does not dismiss it.
        if (rect().contains(event->position().toPoint()) && onDismiss)
            onDismiss();
    }
    // Accepting the press keeps it from propagating to the window underneath the notice.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QColor m_fill;
    QColor m_border;
    qreal m_radius;
};

// Returns the white glyph for a feedback type. For a value outside the four cases, body stays
// empty and the icon shows only the tile.
QString feedbackIconSvg(KelvaraFeedbackType type)
{
    // White line marks on the 24 grid, in the style of the program's icons.
    QString body;
    switch (type) {
    case KelvaraFeedbackType::success:
        body = QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="m8 12.3 2.7 2.7L16 9.6"/>)");
        break;
    case KelvaraFeedbackType::info:
        body = QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5M12 7.6h.01"/>)");
        break;
    case KelvaraFeedbackType::warning:
        body = QStringLiteral(
            R"(<path d="M10.3 4.6a2 2 0 0 1 3.4 0l7 12.2a2 2 0 0 1-1.7 3H5a2 2 0 0 1-1.7-3z"/>)"
            R"(<path d="M12 9.5v4.2M12 16.8h.01"/>)");
        break;
    case KelvaraFeedbackType::error:
        body = QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5M12 16.4h.01"/>)");
        break;
    }
    return QStringLiteral(
               R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
               R"(stroke="#ffffff" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">%1</svg>)")
        .arg(body);
}

// A 38 by 38 rounded tile, filled with translucent white, with the type's glyph centred inside it.
class FeedbackIcon : public QWidget {
public:
    FeedbackIcon(KelvaraFeedbackType type, QWidget* parent)
        : QWidget(parent)
        , m_renderer(feedbackIconSvg(type).toUtf8())
    {
        setObjectName(QStringLiteral("feedbackIcon"));
        setFixedSize(38, 38);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(tile, argb(0x29FFFFFF));
        const qreal size = 21;
        // The glyph is 21 units square and centred. In the 38-unit tile that is an offset of (38 -
        // 21) / 2 = 8.5 on each axis.
        m_renderer.render(&painter, QRectF((width() - size) / 2, (height() - size) / 2, size, size));
    }

private:
    // Parsed once in the constructor and reused on every paint.
    QSvgRenderer m_renderer;
};

} // namespace

// The host's parent is the window, so the host is destroyed with the window and find can reach it
// as a direct child. The single-shot timer ends a timed notice through dismiss.
NoticeHost::NoticeHost(QWidget* window)
    : QObject(window)
    , m_window(window)
{
    setObjectName(QLatin1String(kHostName));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NoticeHost::dismiss);
    window->installEventFilter(this);
}

// Always searches from the context's top-level window, and only among its direct children, so
// nested widgets of one window share one host.
NoticeHost* NoticeHost::find(const QWidget* context)
{
    if (!context)
        return nullptr;
    return context->window()->findChild<NoticeHost*>(QLatin1String(kHostName), Qt::FindDirectChildrenOnly);
}

// The constructor is private, so this is the only place a host is created. It happens at most once
// per window, as long as find keeps finding the earlier one.
NoticeHost* NoticeHost::of(QWidget* context)
{
    if (!context)
        return nullptr;
    if (NoticeHost* host = find(context))
        return host;
    return new NoticeHost(context->window());
}

// Widgets without a "message" property give an empty string.
QString NoticeHost::currentMessage() const
{
    return m_current ? m_current->property("message").toString() : QString();
}

void NoticeHost::show(QWidget* notice, int durationMs, bool persistent, int sideMargin, int bottomMargin)
{
    // Removes any previous notice and stops its timer first, so exactly one notice remains.
    dismiss();
    if (!m_window) {
        // The host owns the notice it is given, so the notice is deleted here when there is no
        // window left to show it in.
        delete notice;
        return;
    }
    m_current = notice;
    m_persistent = persistent;
    m_duration = durationMs;
    m_side = sideMargin;
    m_bottom = bottomMargin;
    notice->setParent(m_window);
    notice->setLayoutDirection(m_window->layoutDirection());
    // Geometry is set before the first show, so the notice never appears at a default position.
    place();
    notice->show();
    notice->raise();
    // A persistent notice still records its duration for currentDurationMs, but no timer ends it.
    if (!persistent)
        m_timer.start(durationMs);
    Q_EMIT currentChanged();
}

void NoticeHost::dismiss()
{
    m_timer.stop();
    if (!m_current)
        return;
    QWidget* old = m_current;
    // Cleared before hiding, so currentChanged listeners and currentMessage already see no notice.
    m_current = nullptr;
    old->hide();
    // Deletion is deferred because dismiss runs from the notice's own click handler or from a
    // button inside it, and that handler must finish before the widget goes.
    old->deleteLater();
    Q_EMIT currentChanged();
}

void NoticeHost::place()
{
    if (!m_current || !m_window)
        return;
    // The notice spans the window minus the side margin on each side. For example, a window 800
    // wide with side 22 gives width 756, at x = 22.
    const int width = qMax(0, m_window->width() - 2 * m_side);
    const int height =
        m_current->hasHeightForWidth() ? m_current->heightForWidth(width) : m_current->sizeHint().height();
    // The bottom edge sits m_bottom above the window's bottom. For example, with window height
    // 600, bottom 22 and notice height 48, y = 530.
    m_current->setGeometry(m_side, m_window->height() - m_bottom - height, width, height);
}

bool NoticeHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::ChildAdded && m_current)
            QTimer::singleShot(0, m_current, [notice = m_current] { notice->raise(); });
    }
    return QObject::eventFilter(watched, event);
}

namespace {

// The dark card of the toasts and the timed notices; clicking it dismisses it. `row` receives the
// card's layout, with the message already in it.
NoticeCard* darkCard(NoticeHost* host, const QString& message, int maxLines, QHBoxLayout** row)
{
    // The dark card has a transparent border, corner radius 11 and minimum height 48. Its shadow
    // uses the same radius.
    auto* card = new NoticeCard(message, argb(0xFF182437), QColor(Qt::transparent), 11, 48);
    card->setObjectName(QStringLiteral("workspaceToast"));
    card->setGraphicsEffect(new ShadowEffect(11, {{argb(0x38000000), QPointF(0, 4), 14}}, card));
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(18, 10, 18, 10);
    layout->setSpacing(12);
    auto* text = new TextBlock(message, KitStyle::font(12.5), Qt::white, card);
    text->setObjectName(QStringLiteral("noticeMessage"));
    text->setLineHeight(1.5);
    text->setMaxLines(maxLines);
    // The text ignores the mouse so that clicks on it reach the card and dismiss the notice.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(text, 1, Qt::AlignVCenter);
    // The host and the card are destroyed separately, so the click handler checks that the host
    // still exists before dismissing.
    QPointer<NoticeHost> guard(host);
    card->onDismiss = [guard] {
        if (guard)
            guard->dismiss();
    };
    *row = layout;
    return card;
}

} // namespace

// Without an action label this is a 2.8-second notice. With one, the toast is persistent and its
// 9-second value is only recorded.
void showWorkspaceToast(QWidget* context, const QString& message, const QString& actionLabel,
                        std::function<void()> onAction)
{
    NoticeHost* host = NoticeHost::of(context);
    if (!host)
        return;
    QHBoxLayout* row = nullptr;
    NoticeCard* card = darkCard(host, message, 0, &row);

    const bool withAction = !actionLabel.isEmpty();
    if (withAction) {
        QPushButton* action =
            KitStyle::button(actionLabel, KitStyle::ButtonKind::text, argb(0xFF7FD3FF), card);
        action->setObjectName(QStringLiteral("noticeAction"));
        action->setMinimumHeight(34);
        QPointer<NoticeHost> guard(host);
        // The slot is owned by the card, so it stops when the card is deleted. onAction is
        // captured by value.
        QObject::connect(action, &QPushButton::clicked, card, [guard, onAction] {
            // Copied first: closing the notice deletes the button that holds this slot.
            const std::function<void()> run = onAction;
            if (guard)
                guard->dismiss();
            if (run)
                run();
        });
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
    // Margins are 22 on the sides and 22 at the bottom.
    host->show(card, withAction ? kToastWithActionMs : kToastMs, withAction, 22, 22);
}

void showTimedNotice(QWidget* context, const QString& message, int durationMs)
{
    NoticeHost* host = NoticeHost::of(context);
    if (!host)
        return;
    QHBoxLayout* row = nullptr;
    // Same card and margins as the toast, with the text cut at four lines and the timer always
    // running.
    host->show(darkCard(host, message, 4, &row), durationMs, false, 22, 22);
}

namespace KelvaraFeedback {

// Maps each feedback type to its fill colour. The return after the switch covers values outside
// the four cases.
QColor color(KelvaraFeedbackType type)
{
    switch (type) {
    case KelvaraFeedbackType::success:
        return argb(0xFF178B61);
    case KelvaraFeedbackType::info:
        return argb(0xFF1769AA);
    case KelvaraFeedbackType::warning:
        return argb(0xFFB66A09);
    case KelvaraFeedbackType::error:
        return argb(0xFFC74452);
    }
    return argb(0xFF1769AA);
}

void show(QWidget* context, const QString& message, KelvaraFeedbackType type)
{
    NoticeHost* host = NoticeHost::of(context);
    if (!host)
        return;
    const QColor fill = color(type);
    // The feedback card has a faint translucent white border, corner radius 17 and minimum height
    // 60.
    auto* card = new NoticeCard(message, fill, argb(0x2EFFFFFF), 17, 60);
    card->setObjectName(QStringLiteral("feedbackNotice"));
    // The type is stored as an int property so that it can be read back from the card.
    card->setProperty("feedbackType", int(type));
    QColor glow = fill;
    // The outer shadow is a glow in the card's own colour at 30% opacity, under a small dark
    // shadow.
    glow.setAlphaF(0.30);
    card->setGraphicsEffect(
        new ShadowEffect(17, {{glow, QPointF(0, 8), 22}, {argb(0x1F000000), QPointF(0, 3), 8}}, card));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 11, 16, 11);
    row->setSpacing(12);
    auto* icon = new FeedbackIcon(type, card);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    auto* text = new TextBlock(message, KitStyle::font(12.5, QFont::Medium), Qt::white, card);
    text->setObjectName(QStringLiteral("noticeMessage"));
    text->setLineHeight(1.55);
    text->setMaxLines(4);
    // AlignAbsolute pins the text to the right edge whatever the layout direction.
    text->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text, 1, Qt::AlignVCenter);
    QPointer<NoticeHost> guard(host);
    card->onDismiss = [guard] {
        if (guard)
            guard->dismiss();
    };
    // Uses narrower margins than the dark notices: 14 on the sides and 16 at the bottom.
    host->show(card, kDurationMs, false, 14, 16);
}

} // namespace KelvaraFeedback

} // namespace kelvara
