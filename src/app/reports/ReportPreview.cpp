/*
 * Shows a laid-out report as sheets stacked one under another on a canvas widget inside a scroll
 * area, with page images supplied from outside. Setting the page count, resizing and scrolling all
 * end in requestVisible, which emits pageWanted once for each page in view that is neither held
 * nor already asked for. setPage stores the answer, and m_requested clears as answers come in. The
 * sheet width follows the viewport, and a change of width drops every image. The canvas is painted
 * through an event filter, which draws held images and blank sheets elsewhere.
 */
#include "app/reports/ReportPreview.h"

#include "core/report/RebarReportDocument.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace kelvara {

namespace {

// The margin above the first sheet and between sheets; it is also part of the step from one sheet
// to the next.
constexpr int kGap = 16;
constexpr int kMaxWidth = 900;
// The most page images kept at once; beyond it, setPage evicts images.
constexpr int kKeptPages = 24;

} // namespace

ReportPreview::ReportPreview(QWidget* parent)
    : QScrollArea(parent)
    , m_canvas(new QWidget)
{
    setObjectName(QStringLiteral("reportPreview"));
    setAccessibleName(QStringLiteral("پیش‌نمایش گزارش"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not resizable, because relayout sizes the canvas itself to the height of every sheet.
    setWidgetResizable(false);
    setFocusPolicy(Qt::StrongFocus);
    m_canvas->setObjectName(QStringLiteral("reportPreviewPages"));
    m_canvas->installEventFilter(this);
    setWidget(m_canvas);
    viewport()->setStyleSheet(QStringLiteral("background: #E9EEF4;"));
    m_canvas->setStyleSheet(QStringLiteral("background: #E9EEF4;"));
    // Scrolling asks for the pages that have just come into view.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { requestVisible(); });
}

int ReportPreview::pageWidth() const
{
    return m_width;
}

int ReportPreview::pageHeight() const
{
    const QSizeF page = RebarReportDocument::pageSize();
    // The height follows the page's aspect ratio: at width 600, a page twice as tall as wide gives
    // 1200.
    return int(std::round(m_width * page.height() / page.width()));
}

void ReportPreview::setPageCount(int pageCount)
{
    m_pageCount = pageCount;
    // Both sets are emptied so images and pending requests of the previous document neither show
    // nor block new requests.
    m_pages.clear();
    m_requested.clear();
    relayout();
    verticalScrollBar()->setValue(0);
    requestVisible();
}

void ReportPreview::setPage(int page, const QImage& image)
{
    // Cleared before the checks, so a reply that is then dropped still lets the page be asked for
    // again.
    m_requested.remove(page);
    // Images drawn for an earlier width, whose device-independent width no longer matches, are
    // dropped here.
    if (page < 0 || page >= m_pageCount || qRound(image.deviceIndependentSize().width()) != m_width)
        return;
    m_pages.insert(page, image);
    // Forget the pages farthest from this one.
    while (m_pages.size() > kKeptPages) {
        int farthest = -1;
        for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it) {
            if (farthest < 0 || std::abs(it.key() - page) > std::abs(farthest - page))
                farthest = it.key();
        }
        m_pages.remove(farthest);
    }
    m_canvas->update();
}

void ReportPreview::relayout()
{
    // A 500 px viewport gives 468; a 1200 px one gives the cap of 900; the floor is 120.
    const int width = std::clamp(viewport()->width() - 2 * kGap, 120, kMaxWidth);
    if (width != m_width) {
        m_width = width;
        m_pages.clear();
        m_requested.clear();
    }
    // Three pages 600 high give 16 + 3 × 616 = 1864.
    m_canvas->resize(viewport()->width(), kGap + m_pageCount * (pageHeight() + kGap));
    m_canvas->update();
}

void ReportPreview::requestVisible()
{
    // Before the first relayout the width is still 0, so nothing is asked for.
    if (m_pageCount == 0 || m_width <= 0)
        return;
    const int top = verticalScrollBar()->value();
    const int bottom = top + viewport()->height();
    const int step = pageHeight() + kGap;
    // With a step of 616, top 1000 and a view 700 high: first = 984 / 616 = 1, last = 1700 / 616 +
    // 1 = 3, one sheet beyond the bottom.
    const int first = std::max(0, (top - kGap) / step);
    const int last = std::min(m_pageCount - 1, bottom / step + 1);
    for (int page = first; page <= last; ++page) {
        if (!m_pages.contains(page) && !m_requested.contains(page)) {
            m_requested.insert(page);
            // The pixel ratio lets the page be drawn at the screen's density.
            Q_EMIT pageWanted(page, m_width, devicePixelRatioF());
        }
    }
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    relayout();
    requestVisible();
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_canvas && event->type() == QEvent::Paint) {
        QPainter painter(m_canvas);
        paintPages(painter, static_cast<QPaintEvent*>(event)->rect());
        // Returning true keeps the event from reaching the canvas, so its own painting never
        // covers the sheets.
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void ReportPreview::paintPages(QPainter& painter, const QRect& exposed)
{
    painter.fillRect(exposed, QColor(0xE9, 0xEE, 0xF4));
    const int height = pageHeight();
    const int x = (m_canvas->width() - m_width) / 2;
    for (int page = 0; page < m_pageCount; ++page) {
        const QRect sheet(x, kGap + page * (height + kGap), m_width, height);
        if (!sheet.intersects(exposed))
            continue;
        // A faint shadow 2 px below each sheet.
        painter.fillRect(sheet.translated(0, 2), QColor(0, 0, 0, 30));
        const auto image = m_pages.constFind(page);
        if (image != m_pages.cend())
            painter.drawImage(sheet.topLeft(), *image);
        else
            painter.fillRect(sheet, Qt::white);
    }
}

} // namespace kelvara
