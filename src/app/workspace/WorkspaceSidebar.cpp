/*
 * Paints the sidebar's navigation buttons and builds the sidebar column. WorkspaceSidebar stacks
 * the logo and names, two group headings and the navigation items in a scroll area over a painted
 * vertical gradient. Each item's click runs a command taken from Commands; an item given an empty
 * command is made active: it takes no focus, gets no click connection and is drawn highlighted
 * with a bar. WorkspaceNavItem paints itself from its hover, focus and active state, mirroring
 * icon, bar and text for right-to-left layouts.
 */
#include "app/workspace/WorkspaceSidebar.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/DepthLogo.h"
#include "app/workspace/WorkspaceParts.h"

#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvara {

using KelvaraTheme::argb;

namespace {

// Colour of unlit item icons and text, and of the line under the product name.
const QColor kLightBlue = argb(0xFFB3CDEB);

QLabel* groupHeading(const QString& text)
{
    QLabel* heading = WorkspaceStyle::label(text, 11.5, argb(0xFF8FB0D8), true);
    heading->setContentsMargins(14, 14, 14, 4);
    return heading;
}

} // namespace

WorkspaceNavItem::WorkspaceNavItem(const QString& label, const QString& icon, bool active, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_active(active)
{
    setText(label);
    setAccessibleName(label);
    setFont(WorkspaceStyle::font(13.5, true));
    // The active item takes no focus, so Tab skips it.
    setFocusPolicy(active ? Qt::NoFocus : Qt::StrongFocus);
    if (!active)
        setCursor(Qt::PointingHandCursor);
    // Stretches across the column's width; the height stays at the 44 px of sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize WorkspaceNavItem::sizeHint() const
{
    return QSize(200, 44);
}

void WorkspaceNavItem::enterEvent(QEnterEvent* event)
{
    // Hover is tracked by hand because paintEvent reads m_hovered, and update() repaints with the
    // new state.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WorkspaceNavItem::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void WorkspaceNavItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool lit = m_active || m_hovered || hasFocus();
    // The lit box is inset 8 px from the sides and 2 px from top and bottom.
    const QRectF box = QRectF(rect()).adjusted(8, 2, -8, -2);
    if (lit) {
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        // A focused item that is not active gets a stronger white (alpha 40) than hover or the
        // active item (alpha 26).
        painter.fillPath(path, QColor(255, 255, 255, hasFocus() && !m_active ? 40 : 26));
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (m_active) {
        // The teal bar along the first edge.
        const qreal x = rtl ? box.right() - 3 : box.left();
        QPainterPath bar;
        // The bar is 3 px wide and inset 9 px at top and bottom: a 44 px item gives a 40 px box
        // and a 22 px bar.
        bar.addRoundedRect(QRectF(x, box.top() + 9, 3, box.height() - 18), 1.5, 1.5);
        painter.fillPath(bar, argb(0xFF1DE9B6));
    }
    const QColor color = lit ? QColor(Qt::white) : kLightBlue;
    const int iconSize = 20;
    // The icon sits 14 px in from the leading edge: the right edge in right-to-left, the left edge
    // otherwise.
    const qreal iconX = rtl ? box.right() - 14 - iconSize : box.left() + 14;
    AppIcon::paint(painter, QRectF(iconX, box.center().y() - iconSize / 2.0, iconSize, iconSize), m_icon,
                   color);
    painter.setPen(color);
    painter.setFont(font());
    // The text fills the space between the icon, with a 12 px gap, and the far edge of the box,
    // kept 8 px inside it.
    const QRectF textBox =
        rtl ? QRectF(box.left() + 8, box.top(), iconX - 12 - box.left() - 8, box.height())
            : QRectF(iconX + iconSize + 12, box.top(), box.right() - iconX - iconSize - 20, box.height());
    painter.drawText(
        textBox, int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter), text());
}

WorkspaceSidebar::WorkspaceSidebar(Commands commands, QWidget* parent)
    : QWidget(parent)
    , m_commands(std::move(commands))
{
    setObjectName(QStringLiteral("workspaceSidebar"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Scrolls so every item stays reachable when the window is shorter than the column.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Transparent so the gradient painted by the sidebar shows through the scroll area and its
    // content.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    outer->addWidget(scroll);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(10, 26, 10, 20);
    column->setSpacing(2);

    auto* brand = new QHBoxLayout;
    brand->setContentsMargins(12, 0, 12, 12);
    brand->setSpacing(12);
    brand->addWidget(new DepthLogo(54, true), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(WorkspaceStyle::label(QStringLiteral("کلوارا"), 20, Qt::white, true));
    QLabel* line = WorkspaceStyle::label(
        QStringLiteral("مدیریت حرفه‌ای پروژه‌های سازه"), 11.5, kLightBlue);
    line->setWordWrap(true);
    names->addWidget(line);
    brand->addLayout(names, 1);
    column->addLayout(brand);

    const auto add = [&](const QString& label, const QString& icon, const std::function<void()>& command) {
        // An empty command makes the item active; besides the desk item, any Commands member left
        // empty is also drawn as the current page.
        auto* item = new WorkspaceNavItem(label, icon, !command);
        if (command)
            connect(item, &QAbstractButton::clicked, this, [command] { command(); });
        column->addWidget(item);
    };
    column->addWidget(groupHeading(QStringLiteral("محیط کاری")));
    add(QStringLiteral("میز کار"), QStringLiteral("grid"), {});
    add(QStringLiteral("پروژه‌ها"), QStringLiteral("folder"), m_commands.projects);
    add(QStringLiteral("ورود اطلاعات لیستوفر"), QStringLiteral("bar"), m_commands.rebarEntry);
    add(QStringLiteral("گزارش‌ها"), QStringLiteral("file"), m_commands.reports);
    column->addWidget(groupHeading(QStringLiteral("ابزارها")));
    add(QStringLiteral("ورود و خروج فایل"), QStringLiteral("upload"), m_commands.backupFiles);
    add(QStringLiteral("پشتیبان‌گیری و بازیابی"), QStringLiteral("copy"),
        m_commands.backup);
    add(QStringLiteral("راهنما"), QStringLiteral("help"), m_commands.help);
    add(QStringLiteral("خروج از حساب"), QStringLiteral("logout"), m_commands.signOut);
    // Keeps the items packed at the top when the column is taller than its content.
    column->addStretch(1);
    scroll->setWidget(content);
}

QList<WorkspaceNavItem*> WorkspaceSidebar::items() const
{
    // findChildren searches recursively, so it reaches items inside the scroll area's content
    // widget.
    return findChildren<WorkspaceNavItem*>();
}

WorkspaceNavItem* WorkspaceSidebar::item(const QString& label) const
{
    // Returns the first item whose text equals the label exactly.
    for (WorkspaceNavItem* item : items()) {
        if (item->text() == label)
            return item;
    }
    return nullptr;
}

void WorkspaceSidebar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, argb(0xFF0D47A1));
    gradient.setColorAt(1, argb(0xFF072B63));
    painter.fillRect(rect(), gradient);
}

} // namespace kelvara
