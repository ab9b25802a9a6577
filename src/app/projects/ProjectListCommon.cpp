/*
 * Shared helpers for the project screens. They open and close a screen as a full page, either
 * through the window's Navigator or as a window of its own. They also show a timed notice, build a
 * plain-text label, style scroll areas and draw a refresh icon. A screen opened through a
 * navigator closes by a pop; one opened as a window deletes itself on close. Either way, onClosed
 * fires once.
 */
#include "app/projects/ProjectListCommon.h"

#include "app/shell/Navigator.h"
#include "app/widgets/Notices.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>

namespace kelvara::ProjectScreens {

void openFullPage(QWidget* from, QWidget* screen, std::function<void()> onClosed)
{
    // Once, at the first sign that the screen is gone.
    auto done = std::make_shared<bool>(false);
    // The shared flag keeps the callback to one run even when both a pop and the later deletion
    // report the close.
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
                // Pops that uncover some other widget are ignored; uncovering `from`, or a widget
                // that contains it, means the screen above is gone.
                if (!uncovered || (uncovered != from && !uncovered->isAncestorOf(from)))
                    return;
                // Disconnects itself on the first match; the shared pointer lets the lambda reach
                // its own connection handle.
                QObject::disconnect(*connection);
                closed();
            });
        navigator->push(screen);
        return;
    }
    // Without a navigator, closing deletes the screen, which emits destroyed and so runs onClosed.
    screen->setAttribute(Qt::WA_DeleteOnClose);
    screen->resize(from->window()->size());
    screen->show();
}

void closeFullPage(QWidget* screen)
{
    Navigator* navigator = Navigator::of(screen);
    // Pops only when the screen is on top of the stack; otherwise it is closed as a window.
    if (navigator && navigator->top() == screen) {
        navigator->pop();
        return;
    }
    screen->close();
}

void showNotice(QWidget* context, const QString& message, int durationMs)
{
    showTimedNotice(context, message, durationMs);
}

QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Plain text, so names containing markup characters show literally.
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
    // Rendered at 1x and 2x with the matching device pixel ratio, so QIcon can pick the sharp copy
    // on high-density screens.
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
