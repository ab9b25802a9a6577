#pragma once

#include "core/report/RebarReportData.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace kelvara {

// A rebar schedule laid out on A4 portrait pages: the title block and contract table on page 1, a
// compact header on the others, the schedule table with its header row repeated on every page, one
// drawn bar shape per row, the summary by diameter with the grand totals in kilograms and tonnes, the
// weight of each top-level branch by diameter, and the footer with the
// parties and «صفحه N از M». Every text stays inside its cell or block: cells wrap, a row of half a page
// or more is printed in slices over the pages it needs, the title block's texts are cut to a few
// lines. Laying out measures every text and places every shape's labels once; painting a page then
// only draws. One thread at a time may use a document.
class RebarReportDocument {
public:
    // Lays the whole report out. The report fonts must be loaded (RebarReportPdfFonts).
    explicit RebarReportDocument(const RebarReportData& data);
    ~RebarReportDocument();
    RebarReportDocument(const RebarReportDocument&) = delete;
    RebarReportDocument& operator=(const RebarReportDocument&) = delete;

    int pageCount() const;
    // A4 portrait in points.
    static QSizeF pageSize();

    // The texts of the schedule's cells and of the summary by diameter as the pages print them: the
    // header row first (a title and its unit joined by a space), then one list for each row, from the
    // rightmost column on; the shape column is empty. A text longer than a cell's limit (10,000
    // characters) ends with a note of how much of it is left out.
    QList<QStringList> scheduleTexts() const;
    QList<QStringList> summaryTexts() const;
    // The grand totals: label, value, label, value from the right; empty without rows.
    QStringList totalsTexts() const;
    // The subtotals per top-level branch, one table per part (at most eight diameters each): the
    // titles, then one list per branch from the rightmost column on. None for fewer than two branches.
    QList<QList<QStringList>> branchTexts() const;
    // With the report's cutting plan, its tables as printed: the bars to buy per diameter, then each
    // diameter's patterns (titles first). None without a plan.
    QList<QList<QStringList>> cuttingPlanTexts() const;

    // Where the body's parts landed, page by page, in points; a schedule row taller than a page
    // appears once for each page it runs over.
    struct Placement {
        enum Kind {
            Notice,
            ScheduleHeader,
            ScheduleRow,
            Heading,
            TableHeader,
            SummaryRow,
            Totals,
            BranchRow
        };
        Kind kind = Notice;
        int index = 0; // the row of its table (a heading: 0 summary, 1 branches; a header: its table)
        int page = 0;
        QRectF rect;
    };
    QList<Placement> placements() const;
    // The part of every page that everything but the footer stays in: inside the margins, above the
    // footer's rule.
    QRectF printArea() const;
    // The boxes of the glyphs drawn on page `index`, in points: the footer's, or everything else's.
    QList<QRectF> textBoxes(int index, bool footer = false) const;

    // Paints page `index` (from 0) with the page's top-left corner at the painter's origin, one
    // painter unit being one point.
    void paintPage(QPainter& painter, int index) const;

    // Paints every page on the device (A4, no margins), each scaled from points to the device's
    // resolution. `progress(pagesDone)` after each page; returning false stops early. False when the
    // device could not be painted on or failed to finish its output.
    bool paintAll(QPagedPaintDevice& device, const std::function<bool(int)>& progress = {}) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kelvara
