/*
 * One clickable project row, a QAbstractButton that paints everything itself apart from a child
 * tool button for its menu. paintEvent works in logical distances from the start and end edges,
 * mirrored for right-to-left, so the folder tile and name sit on the start side and the weight and
 * status tag on the end side. Double-click, Enter or Return emit openRequested; right click, the
 * menu key or the more button emit menuRequested with a global position. Hover, focus and
 * highlight only change the painted background.
 */
#include "app/workspace/ProjectRow.h"

#include "app/widgets/AppIcon.h"
#include "app/workspace/WorkspaceParts.h"
#include "core/format/FaFormat.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace kelvara {

using KelvaraTheme::argb;
using namespace WorkspaceStyle;

namespace {
// Row height and the square size of the more button, which resizeEvent and paintEvent both place
// by.
constexpr int kHeight = 68;
constexpr int kMoreSize = 34;
} // namespace

ProjectRow::ProjectRow(const WorkspaceProject& project, bool last, bool highlighted, QWidget* parent)
    : QAbstractButton(parent)
    , m_project(project)
    , m_last(last)
    , m_highlighted(highlighted)
{
    setObjectName(QStringLiteral("projectRow"));
    setText(project.name);
    setAccessibleName(project.name);
    // The same detail and status text that is painted, given to screen readers.
    setAccessibleDescription(detailText() + QStringLiteral(" · ") + statusText());
    setToolTip(QStringLiteral("انتخاب با کلیک، باز کردن با دوبار کلیک یا Enter، منو با کلیک راست"));
    // StrongFocus takes focus by tab and click, which the focus ring and the key handling need.
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);

    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("projectMore"));
    m_more->setIcon(AppIcon::icon(QStringLiteral("more"), 18, grey()));
    m_more->setToolTip(QStringLiteral("گزینه‌های پروژه (کلید منو)"));
    m_more->setAccessibleName(QStringLiteral("گزینه‌های پروژه ") + project.name);
    m_more->setCursor(Qt::PointingHandCursor);
    m_more->setFixedSize(kMoreSize, kMoreSize);
    m_more->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 10px; background: transparent; }"
                       "QToolButton:hover, QToolButton:focus { background: #E3ECF7; }"));
    connect(m_more, &QToolButton::clicked, this, [this] {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The menu opens 4 px below the button's end-side bottom corner.
        const QPoint corner = rtl ? m_more->rect().bottomLeft() : m_more->rect().bottomRight();
        Q_EMIT menuRequested(m_more->mapToGlobal(corner + QPoint(0, 4)));
    });
}

void ProjectRow::setHighlighted(bool highlighted)
{
    // Equal values skip the repaint.
    if (highlighted == m_highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

QString ProjectRow::statusText() const
{
    // A project with no rows counts as incomplete, and paintEvent colours the tag from the same
    // test.
    return m_project.rowCount < 1 ? QStringLiteral("نیمه‌تمام") : QStringLiteral("فعال");
}

QString ProjectRow::detailText() const
{
    const QString day = fa::dayLabel(m_project.lastTouchedAt);
    // An employer of only spaces counts as none, so the detail is the day alone.
    if (m_project.employer.trimmed().isEmpty())
        return day;
    return QStringLiteral("کارفرما: ") + m_project.employer + QStringLiteral(" · ") + day;
}

QSize ProjectRow::sizeHint() const
{
    return QSize(400, kHeight);
}

void ProjectRow::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Six pixels from the end edge, which is the left side in a right-to-left row, and centred
    // vertically at (68 − 34) / 2 = 17.
    const int x = rtl ? 6 : width() - 6 - kMoreSize;
    m_more->move(x, (height() - kMoreSize) / 2);
}

void ProjectRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // A 3 px gap stays above and below the filled background.
    const QRectF box = QRectF(rect()).adjusted(0, 3, 0, -3);
    if (m_highlighted || m_hovered || hasFocus()) {
        QPainterPath path;
        path.addRoundedRect(box, 12, 12);
        // The highlight colour wins over hover and focus, and focus adds a ring on top.
        painter.fillPath(path, m_highlighted ? argb(0xFFEAF2FB) : argb(0xFFF5F9FD));
        if (hasFocus()) {
            painter.setPen(QPen(blue(), 1.5));
            painter.drawPath(path);
        }
    }
    if (!m_last)
        painter.fillRect(QRectF(0, height() - 1, width(), 1), rule());

    // Logical positions from the start edge, mirrored in a right-to-left row.
    const auto place = [&](qreal start, qreal width, qreal top, qreal h) {
        // Example: at width 400, place(10, 40, …) starts at x 10 left to right and at x 350 right
        // to left.
        return rtl ? QRectF(this->width() - start - width, top, width, h) : QRectF(start, top, width, h);
    };
    // align(true) aligns to the start edge and align(false) to the end edge, both as physical
    // sides.
    const auto align = [rtl](bool start) {
        return int(((rtl == start) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    };

    // Folder tile.
    const QRectF tile = place(10, 40, (height() - 40) / 2.0, 40);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 12, 12);
    painter.fillPath(tilePath, argb(0xFFEAF2FB));
    AppIcon::paint(painter, tile.adjusted(10, 10, -10, -10), QStringLiteral("folder"), blue());

    // From the end side: the more button, the weight, the status tag.
    const QString weight = fa::formatTons(m_project.weightKg) + QStringLiteral(" تن");
    const QFont weightFont = WorkspaceStyle::font(13, true);
    const qreal weightWidth = QFontMetricsF(weightFont).horizontalAdvance(weight) + 4;
    // A 6 px margin, the 34 px button and a 10 px gap add up to 50.
    const qreal endStart = 6 + kMoreSize + 10; // logical distance from the end edge
    // The weight text ends 50 px from the end edge and is aligned to that edge.
    const QRectF weightBox = place(width() - endStart - weightWidth, weightWidth, 0, height());
    painter.setFont(weightFont);
    painter.setPen(ink());
    painter.drawText(weightBox, align(false), weight);

    const bool incomplete = m_project.rowCount < 1;
    const QString status = statusText();
    const QFont tagFont = WorkspaceStyle::font(11.5, true);
    const qreal tagWidth = QFontMetricsF(tagFont).horizontalAdvance(status) + 22;
    // The tag sits 14 px before the weight, 24 px tall and centred vertically.
    const QRectF tag =
        place(width() - endStart - weightWidth - 14 - tagWidth, tagWidth, (height() - 24) / 2.0, 24);
    QPainterPath tagPath;
    tagPath.addRoundedRect(tag, 9, 9);
    painter.fillPath(tagPath, incomplete ? argb(0xFFFFF1E0) : argb(0xFFE3F6EC));
    painter.setFont(tagFont);
    painter.setPen(incomplete ? argb(0xFFB26A00) : argb(0xFF1B7F4B));
    painter.drawText(tag, Qt::AlignCenter, status);

    // Name over the detail line, between the tile and the tag.
    const qreal textStart = 10 + 40 + 14;
    // The space from text start 64 up to a 12 px gap before the tag: at width 400 with weight 60
    // and tag 50 wide, 400 − 50 − 60 − 14 − 50 − 12 − 64 = 150, and never below 20.
    const qreal textWidth =
        qMax<qreal>(20, width() - endStart - weightWidth - 14 - tagWidth - 12 - textStart);
    const QFont nameFont = WorkspaceStyle::font(14, true);
    painter.setFont(nameFont);
    painter.setPen(ink());
    painter.drawText(place(textStart, textWidth, 12, 24), align(true),
                     QFontMetricsF(nameFont).elidedText(m_project.name, Qt::ElideRight, textWidth));
    const QFont detailFont = WorkspaceStyle::font(11.5);
    painter.setFont(detailFont);
    painter.setPen(grey());
    painter.drawText(place(textStart, textWidth, 36, 20), align(true),
                     QFontMetricsF(detailFont).elidedText(detailText(), Qt::ElideRight, textWidth));
}

void ProjectRow::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Calling the base first keeps the normal press handling before the open request.
    QAbstractButton::mouseDoubleClickEvent(event);
    Q_EMIT openRequested();
}

void ProjectRow::contextMenuEvent(QContextMenuEvent* event)
{
    // Mouse menus open at the cursor, keyboard ones at the middle of the row's bottom edge.
    const QPoint at = event->reason() == QContextMenuEvent::Mouse
                          ? event->globalPos()
                          : mapToGlobal(QPoint(width() / 2, height()));
    Q_EMIT menuRequested(at);
}

void ProjectRow::keyPressEvent(QKeyEvent* event)
{
    // Enter and Return stop here and never reach the button's own key handling, while other keys
    // do.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT openRequested();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ProjectRow::enterEvent(QEnterEvent* event)
{
    // The hover flag only drives the painted background.
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ProjectRow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace kelvara
