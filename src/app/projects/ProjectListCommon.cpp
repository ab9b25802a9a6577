#include "app/projects/ProjectListCommon.h"

#include "app/shell/Navigator.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/SoftShadow.h"
#include "app/widgets/TextBlock.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <memory>

namespace kelvara::ProjectScreens {

using KelvaraTheme::argb;

namespace {

class NoticeBar : public QWidget {
public:
    NoticeBar(const QString& message, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("projectNotice"));
        // The notice host reads the message from here.
        setProperty("message", message);
        setMinimumHeight(48);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 11, 18, 11);
        auto* text = new TextBlock(message, KitStyle::font(12.5), Qt::white, this);
        text->setObjectName(QStringLiteral("noticeMessage"));
        text->setLineHeight(1.5);
        text->setMaxLines(4);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(text, 1, Qt::AlignVCenter);
        setGraphicsEffect(new ShadowEffect(11, {{argb(0x38000000), QPointF(0, 4), 14}}, this));
    }

    bool hasHeightForWidth() const override { return true; }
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
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        painter.fillPath(shape, argb(0xFF182437));
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A click sends the notice away.
        if (rect().contains(event->position().toPoint())) {
            if (NoticeHost* host = NoticeHost::find(this))
                host->dismiss();
        }
    }
};

} // namespace

void openFullPage(QWidget* from, QWidget* screen, std::function<void()> onClosed)
{
    // Once, at the first sign that the screen is gone.
    auto done = std::make_shared<bool>(false);
    auto closed = [done, onClosed = std::move(onClosed)] {
        if (*done)
            return;
        *done = true;
        if (onClosed)
            onClosed();
    };
    // A screen deleted without a pop, or shown without a navigator.
    QObject::connect(screen, &QObject::destroyed, from, closed);

    if (Navigator* navigator = Navigator::of(from)) {
        // Everything pushed above `from` has to go before `from` shows again, so uncovering it means
        // the screen has closed. Deletion follows later.
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = QObject::connect(
            navigator, &Navigator::popped, from, [from, connection, closed](QWidget* uncovered) {
                if (!uncovered || (uncovered != from && !uncovered->isAncestorOf(from)))
                    return;
                QObject::disconnect(*connection);
                closed();
            });
        navigator->push(screen);
        return;
    }
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->resize(from->window()->size());
    screen->show();
}

void closeFullPage(QWidget* screen)
{
    Navigator* navigator = Navigator::of(screen);
    if (navigator && navigator->top() == screen) {
        navigator->pop();
        return;
    }
    screen->close();
}

void showNotice(QWidget* context, const QString& message, int durationMs)
{
    NoticeHost* host = NoticeHost::of(context);
    if (!host)
        return;
    host->show(new NoticeBar(message), durationMs, false, 22, 22);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

void styleScrollArea(QAbstractScrollArea* area)
{
    area->setFrameShape(QFrame::NoFrame);
    area->viewport()->setAutoFillBackground(false);
    area->setStyleSheet(QStringLiteral(
        "QAbstractScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 12px; margin: 4px 2px; }"
        "QScrollBar::handle:vertical { background: #C9D4E2; border-radius: 4px; min-height: 36px; }"
        "QScrollBar::handle:vertical:hover { background: #A9B8CB; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

QIcon refreshIcon(int size, const QColor& color)
{
    const QString svg =
        QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                       R"(stroke="%1" stroke-width="1.7" stroke-linecap="round" )"
                       R"(stroke-linejoin="round"><path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/>)"
                       R"(<path d="M19.5 4.5v4h-4"/></svg>)")
            .arg(color.name(QColor::HexRgb));
    QSvgRenderer renderer(svg.toUtf8());
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(size * scale, size * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace kelvara::ProjectScreens
