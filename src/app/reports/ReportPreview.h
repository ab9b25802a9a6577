#pragma once

#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QSet>

namespace kelvara {

// The pages of a laid-out report one under the other, at the width of the view. Only pages in view
// are asked for (pageWanted); until a page arrives its place shows a blank sheet, so scrolling a
// report of hundreds of pages never waits. Keeps a handful of rendered pages.
class ReportPreview : public QScrollArea {
    Q_OBJECT
public:
    explicit ReportPreview(QWidget* parent = nullptr);

    // A new document of `pageCount` pages; forgets every page shown before.
    void setPageCount(int pageCount);
    int pageCount() const { return m_pageCount; }
    // The width in pixels the pages are drawn at; pages arriving at another width are dropped.
    int pageWidth() const;
    void setPage(int page, const QImage& image);
    int renderedPages() const { return int(m_pages.size()); }

Q_SIGNALS:
    void pageWanted(int page, int width, qreal pixelRatio);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintPages(QPainter& painter, const QRect& exposed);
    void requestVisible();
    void relayout();
    int pageHeight() const;

    QWidget* m_canvas;
    int m_pageCount = 0;
    int m_width = 0;
    QHash<int, QImage> m_pages;
    QSet<int> m_requested;
};

} // namespace kelvara
