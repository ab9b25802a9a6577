/*
 * Lets the user pick a report scope from the project's layer tree, preview the report, and then
 * save it as PDF, print it or export it to xlsx, CSV or BVBS. Report data is read on the main
 * thread, and copies are handed to a ReportRenderWorker living on its own QThread. Layouts, page
 * images, PDF bytes, print results and exports come back as signals. Each kind of job carries a
 * number: m_generation for the preview, and separate request counters for save, print and export.
 * Answers whose number is no longer current are dropped. A stacked widget moves from a loading
 * view to the scope list and then to the preview, and goBack walks that path back.
 */
#include "app/reports/KelvaraReportScreen.h"

#include "app/cutting/KelvaraCuttingPlanScreen.h"
#include "app/projects/ProjectListCommon.h"
#include "app/reports/ReportPreview.h"
#include "app/reports/ReportRenderWorker.h"
#include "app/reports/ShowInFolder.h"
#include "app/shell/AppAssets.h"
#include "app/theme/KelvaraFonts.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopDialogs.h"
#include "app/widgets/DesktopFileExport.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "app/widgets/PrintDialogSeam.h"
#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/db/KelvaraDatabase.h"
#include "core/format/FaFormat.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/RebarReportPdfBuilder.h"
#include "core/report/RebarReportPdfFonts.h"
#include "core/report/RebarReportService.h"
#include "core/util/Errors.h"
#include "core/util/FileWrite.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThread>
#include <QVBoxLayout>

namespace kelvara {

using namespace ProjectScreens;

namespace {

// Item data role that carries each scope option's depth in the tree; the delegate reads it to
// indent the tile.
constexpr int kDepthRole = Qt::UserRole + 1;
const QColor kReportBlue(0x0D, 0x47, 0xA1);

// One scope tile: a radio mark, the label indented by depth from the right, a light background when
// selected.
class ScopeTileDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every tile is 48 pixels high and as wide as the view offers.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return QSize(option.rect.width(), 48);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setLayoutDirection(Qt::RightToLeft);
        const bool selected = option.state & QStyle::State_Selected;
        const QRect rect = option.rect.adjusted(4, 2, -4, -2);
        if (selected)
            painter->fillRect(rect, QColor(0xEA, 0xF2, 0xFB));
        else if (option.state & QStyle::State_MouseOver)
            painter->fillRect(rect, QColor(0xF5, 0xF8, 0xFC));
        // A dotted outline marks keyboard focus, so moving through the list with the arrow keys
        // stays visible.
        if (option.state & QStyle::State_HasFocus) {
            painter->setPen(QPen(kReportBlue, 1.2, Qt::DotLine));
            painter->drawRect(rect.adjusted(1, 1, -1, -1));
        }
        const int depth = index.data(kDepthRole).toInt();
        // The indent starts at 14 pixels and grows by 16 per level: depth 0 gives 14 and depth 2
        // gives 46. With a right edge at 400, a depth-2 mark therefore spans x 336 to 354.
        const int lead = 14 + 16 * depth;
        // Right to left: the mark at the leading (right) side, then the label.
        const QRectF mark(rect.right() - lead - 18, rect.center().y() - 9, 18, 18);
        const QColor markColor = selected ? kReportBlue : QColor(0x78, 0x87, 0x9A);
        painter->setPen(QPen(markColor, 2));
        painter->setBrush(Qt::NoBrush);
        // The outlined ring is drawn for every tile; a selected tile adds a filled dot 4 pixels
        // inside the ring.
        painter->drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (selected) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(markColor);
            painter->drawEllipse(mark.adjusted(5, 5, -5, -5));
        }
        // Nodes carry an icon: a folder for a top-level section, a sheet for anything deeper.
        int textRight = int(mark.left()) - 10;
        if (depth > 0) {
            // The icon takes 18 pixels, and the text area then ends 8 pixels before it; depth 0
            // tiles have no icon, so their text starts right after the mark.
            const QRect icon(textRight - 18, rect.center().y() - 9, 18, 18);
            AppIcon::icon(depth == 1 ? QStringLiteral("folder") : QStringLiteral("file"), 18, markColor)
                .paint(painter, icon);
            textRight = icon.left() - 8;
        }
        QFont font = KitStyle::font(15, selected ? QFont::Bold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(selected ? QColor(0x0B, 0x2A, 0x5B) : QColor(0x4A, 0x5A, 0x6E));
        // The label gets the space between 12 pixels from the left edge and the mark or icon.
        // ElideLeft drops characters from its start, so the end of a long label stays readable.
        const QRect text(rect.left() + 12, rect.top(), textRight - rect.left() - 12, rect.height());
        const QString label = painter->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                                Qt::ElideLeft, text.width());
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute, label);
        painter->restore();
    }
};

// Kit buttons lay their labels out left to right; these mix Persian with Latin letters and digits, so
// they are embedded right to left.
QString rightToLeft(const QString& text)
{
    // U+202B opens the right-to-left embedding and U+202C closes it, so nothing placed after the
    // label is pulled into the right-to-left run.
    return QChar(0x202B) + text + QChar(0x202C);
}

QPushButton* wideButton(const QString& text, const QString& name, QWidget* parent)
{
    // The filled, report-blue, 46-pixel-high button used for both the generate and the save-PDF
    // actions; callers set its text later.
    auto* button = KitStyle::button(text, KitStyle::ButtonKind::filled, kReportBlue, parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    button->setMinimumHeight(46);
    button->setLayoutDirection(Qt::RightToLeft);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// What each of the other files is called on screen and in the save dialog.
struct ExportKind {
    // Text shown on the export button.
    const char16_t* button;
    const char16_t* fileKind; // «فایل اکسل ذخیره شد»
    // Extension without a dot, used for the default file name and passed to the save dialog.
    const char* extension;
    const char16_t* filter;
    const char16_t* tooltip;
    // Object name given to the export button, which is also what looks it up in tests or style
    // sheets.
    const char* objectName;
};

// Indexes the table by the format's integer value, so its rows must follow the order of
// ReportExportFormat's values, and format must be one of the three formats that have a row here.
const ExportKind& kindOf(ReportExportFormat format)
{
    static const ExportKind kinds[] = {
        {u"خروجی اکسل", u"اکسل", "xlsx", u"کاربرگ اکسل (*.xlsx)",
         u"لیستوفر و خلاصهٔ آن در یک کاربرگ اکسل (.xlsx)", "exportXlsxButton"},
        {u"خروجی CSV", u"CSV", "csv", u"CSV (*.csv)",
         u"ردیف‌های لیستوفر به‌صورت CSV برای هر برنامهٔ "
         u"صفحه‌گسترده",
         "exportCsvButton"},
        {u"خروجی BVBS", u"BVBS", "abs", u"BVBS (*.abs)",
         u"فایل BVBS برای دستگاه‌های خم میلگرد (رده فولاد و قطر غلتک خم "
         u"از "
         u"تنظیمات)",
         "exportBvbsButton"},
    };
    return kinds[int(format)];
}

} // namespace

// Uses the shared database instance; the other constructor accepts any database, and every
// repository on this screen is built from it.
KelvaraReportScreen::KelvaraReportScreen(const KelvaraProject& project, QWidget* parent)
    : KelvaraReportScreen(project, KelvaraDatabase::instance(), parent)
{
}

KelvaraReportScreen::KelvaraReportScreen(const KelvaraProject& project, KelvaraDatabase& database,
                                         QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_project(project)
{
    // Registers RebarReportData with Qt's meta-type system so it can be queued between this thread
    // and the worker's.
    qRegisterMetaType<RebarReportData>();
    // Fonts are loaded here, on the main thread, before the worker lays anything out; from the asset
    // folder the host handed over, when it did.
    if (!RebarReportPdfFonts::isLoaded() && !AppAssets::dir().isEmpty())
        RebarReportPdfFonts::setSearchDirs({AppAssets::path(QStringLiteral("fonts"))});
    RebarReportPdfFonts::ensureLoaded();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("reportWorker"));
    // The worker is created without a parent so it can be moved to the thread. It is deleted by
    // deleteLater once the thread finishes.
    m_worker = new ReportRenderWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
    build();
}

KelvaraReportScreen::~KelvaraReportScreen()
{
    // Interruption is requested first, so worker code that checks for it can stop a long job. quit
    // then ends the thread's event loop, and wait blocks until the thread has stopped, before the
    // QThread, a child of this screen, is destroyed with it.
    m_thread->requestInterruption();
    m_thread->quit();
    m_thread->wait();
}

void KelvaraReportScreen::build()
{
    setObjectName(QStringLiteral("reportScreen"));
    setLayoutDirection(Qt::RightToLeft);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    m_views = new QStackedWidget;
    m_loadingView = new QWidget;
    auto* loadingLayout = new QVBoxLayout(m_loadingView);
    loadingLayout->addStretch(1);
    auto* busy = new BusyIndicator(m_loadingView);
    busy->setAccessibleName(QStringLiteral("در حال بارگذاری"));
    loadingLayout->addWidget(busy, 0, Qt::AlignCenter);
    loadingLayout->addStretch(1);
    m_scopeView = buildScopeView();
    m_previewView = buildPreviewView();
    // The views are built before they join the screen; they read right to left all the same.
    for (QWidget* view : {m_loadingView, m_scopeView, m_previewView})
        view->setLayoutDirection(Qt::RightToLeft);
    m_views->addWidget(m_loadingView);
    m_views->addWidget(m_scopeView);
    m_views->addWidget(m_previewView);

    // The frame's back action and the Escape shortcut both go through goBack, so they behave the
    // same way on either view.
    m_frame = new DesktopPageFrame(
        QStringLiteral("پروژه‌ها / ") + m_project.name, QStringLiteral("خروجی PDF لیستوفر"),
        QString(), m_views, {}, [this] { goBack(); }, this);
    outer->addWidget(m_frame);

    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WidgetWithChildrenShortcut makes Escape, Save and Print respond only while focus is inside
    // this screen.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &KelvaraReportScreen::goBack);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        // Save and Print do nothing on the scope view, because no report is on screen yet.
        if (m_previewShown)
            savePdf();
    });
    auto* printKey = new QShortcut(QKeySequence::Print, this);
    printKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(printKey, &QShortcut::activated, this, [this] {
        if (m_previewShown)
            printReport();
    });

    connect(m_worker, &ReportRenderWorker::laidOut, this, [this](int pages, int generation) {
        // A generation other than the current one belongs to a preview that was already replaced
        // or abandoned, so its result must not touch the widgets.
        if (generation != m_generation)
            return;
        m_previewPages = pages;
        m_previewBusy->hide();
        m_preview->show();
        // The preview learns the page count here and then requests page images itself through
        // pageWanted.
        m_preview->setPageCount(pages);
        Q_EMIT previewReady(pages);
    });
    connect(m_worker, &ReportRenderWorker::failed, this, [this](const QString& message, int generation) {
        if (generation != m_generation)
            return;
        m_previewBusy->hide();
        m_previewMessage->setText(QStringLiteral("پیش‌نمایش ساخته نشد: ") + message);
        m_previewMessage->show();
    });
    connect(m_worker, &ReportRenderWorker::pageRendered, this,
            [this](int page, const QImage& image, int generation) {
                if (generation == m_generation)
                    m_preview->setPage(page, image);
            });
    // The generation is read when a page is requested, not when it is drawn. A page requested for
    // an old preview therefore comes back tagged with the old number and is dropped.
    connect(m_preview, &ReportPreview::pageWanted, this, [this](int page, int width, qreal ratio) {
        const int generation = m_generation;
        // The lambda captures the worker pointer rather than this, and is posted to the worker's
        // thread, so renderPage runs there.
        QMetaObject::invokeMethod(m_worker, [worker = m_worker, page, width, ratio, generation] {
            worker->renderPage(page, width, ratio, generation);
        });
    });
    // Progress only rewrites the save button's label; refreshTexts restores the normal label when
    // the job ends.
    connect(m_worker, &ReportRenderWorker::pdfProgress, this, [this](int done, int total, int request) {
        if (request == m_saveRequest)
            m_save->setText(
                rightToLeft(QStringLiteral("در حال ساخت PDF… صفحه %1 از %2").arg(done).arg(total)));
    });
    connect(m_worker, &ReportRenderWorker::pdfBuilt, this, [this](const QByteArray& bytes, int request) {
        if (request == m_saveRequest)
            finishSave(bytes);
    });
    connect(m_worker, &ReportRenderWorker::pdfFailed, this, [this](const QString& message, int request) {
        if (request != m_saveRequest)
            return;
        // Restores the normal save label and re-enables the button that savePdf disabled.
        refreshTexts();
        m_save->setEnabled(true);
        KelvaraFeedback::show(this, QStringLiteral("ساخت فایل PDF انجام نشد: ") + message,
                              KelvaraFeedbackType::error);
        Q_EMIT saveFinished(QString());
    });
    connect(m_worker, &ReportRenderWorker::printProgress, this, [this](int done, int total, int request) {
        // Only progress for the current print, while it is still running, is shown. The percentage
        // is computed in 64 bits with the total floored at 1: 3 of 8 pages gives 37, and a total
        // of 0 gives 0.
        if (request == m_printRequest && m_printing)
            m_print->setText(rightToLeft(QStringLiteral("در حال چاپ… ") +
                                         fa::toFaDigits(qint64(done) * 100 / std::max(total, 1)) +
                                         QStringLiteral("٪")));
    });
    connect(m_worker, &ReportRenderWorker::printed, this, [this](int request) {
        if (request == m_printRequest)
            finishPrint(QString());
    });
    connect(m_worker, &ReportRenderWorker::printFailed, this, [this](const QString& message, int request) {
        // An empty failure message becomes a single space, because finishPrint treats an empty
        // string as success.
        if (request == m_printRequest)
            finishPrint(message.isEmpty() ? QStringLiteral(" ") : message);
    });
    connect(m_worker, &ReportRenderWorker::exportBuilt, this,
            [this](const QByteArray& bytes, const QStringList& leftOut, int request) {
                if (request == m_exportRequest)
                    finishExport(bytes, leftOut);
            });
    connect(m_worker, &ReportRenderWorker::exportFailed, this, [this](const QString& message, int request) {
        if (request == m_exportRequest)
            failExport(message);
    });
    // The loading view stays up until the queued loadNodes call from showEvent fills the scope
    // list.
    m_views->setCurrentWidget(m_loadingView);
}

QWidget* KelvaraReportScreen::buildScopeView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(14);

    auto* card = new QWidget(view);
    card->setObjectName(QStringLiteral("reportProjectCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#reportProjectCard { border-radius: 16px; background: qlineargradient("
                       "x1:1, y1:0, x2:0, y2:1, stop:0 #0D47A1, stop:1 #1976D2); }"));
    auto* cardRow = new QVBoxLayout(card);
    cardRow->setContentsMargins(22, 16, 22, 16);
    cardRow->setSpacing(4);
    QLabel* caption = plainLabel(QStringLiteral("خروجی PDF لیستوفر"), KitStyle::font(13, QFont::DemiBold),
                                 QColor(255, 255, 255, 200), card);
    cardRow->addWidget(caption);
    QLabel* name = plainLabel(m_project.name, KitStyle::font(20, QFont::Bold), Qt::white, card);
    name->setObjectName(QStringLiteral("reportProjectName"));
    name->setWordWrap(true);
    // Limits the project name to two lines of its font plus 4 pixels, so a very long name cannot
    // push the rest of the view down.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 4);
    cardRow->addWidget(name);
    column->addWidget(card);

    column->addWidget(plainLabel(QStringLiteral("محدوده گزارش را انتخاب کنید"),
                                 KitStyle::font(17, QFont::Bold), KitStyle::ink(), view));
    QLabel* hint = plainLabel(QStringLiteral("گزارش شامل اطلاعات میلگرد همان محدوده و تمام "
                                             "زیرشاخه‌های "
                                             "زیرین آن خواهد بود."),
                              KitStyle::font(13), QColor(0x5B, 0x6B, 0x80), view);
    hint->setWordWrap(true);
    column->addWidget(hint);

    m_scopeList = new QListWidget(view);
    m_scopeList->setObjectName(QStringLiteral("scopeList"));
    m_scopeList->setAccessibleName(QStringLiteral("محدوده گزارش"));
    m_scopeList->setItemDelegate(new ScopeTileDelegate(m_scopeList));
    m_scopeList->setMouseTracking(true);
    m_scopeList->setStyleSheet(
        QStringLiteral("QListWidget { background: white; border: 1px solid #E1E8F0; border-radius: 14px; "
                       "padding: 6px; }"));
    // currentRowChanged reports -1 when the list empties, and that value must not reach
    // selectScope. refreshScopeList blocks this signal while it rebuilds the list.
    connect(m_scopeList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            selectScope(row);
    });
    // Activating a tile builds the report at once, just as the generate button does.
    connect(m_scopeList, &QListWidget::itemActivated, this, [this] { generateReport(); });
    column->addWidget(m_scopeList, 1);

    auto* cuttingCheck = new QCheckBox(QStringLiteral("برنامه برش در گزارش"), view);
    cuttingCheck->setObjectName(QStringLiteral("cuttingPlanCheck"));
    cuttingCheck->setAccessibleName(cuttingCheck->text());
    cuttingCheck->setToolTip(QStringLiteral("شاخه‌های خریداری و الگوهای برش هر قطر، با تنظیمات "
                                            "تولید، "
                                            "پس از جمع‌بندی گزارش"));
    cuttingCheck->setFont(KitStyle::font(13));
    // The checkbox is read each time work is sent to the worker, in sendCuttingPlan, so toggling
    // it affects the next preview, save, print or export.
    m_cuttingCheck = cuttingCheck;
    column->addWidget(cuttingCheck, 0, Qt::AlignLeft); // the start of the line: right to left, the right

    // The label stays empty here; refreshTexts fills it once the scope is known.
    m_generate = wideButton(QString(), QStringLiteral("generateButton"), view);
    m_generate->setToolTip(QStringLiteral("ساخت گزارش (Enter)"));
    connect(m_generate, &QAbstractButton::clicked, this, &KelvaraReportScreen::generateReport);
    column->addWidget(m_generate);
    // The cutting plan of the same scope.
    auto* cutting =
        KitStyle::button(QStringLiteral("برنامه برش"), KitStyle::ButtonKind::text, kReportBlue, view);
    cutting->setObjectName(QStringLiteral("cuttingPlanButton"));
    cutting->setAccessibleName(cutting->text());
    connect(cutting, &QAbstractButton::clicked, this, [this] {
        // Opens the cutting plan as a full page with the same project, selected node id, database
        // and preferences.
        auto* screen = new KelvaraCuttingPlanScreen(m_project, m_selectedNodeId, m_database);
        screen->setPreferences(m_preferences);
        openFullPage(this, screen);
    });
    column->addWidget(cutting, 0, Qt::AlignCenter);
    return view;
}

QWidget* KelvaraReportScreen::buildPreviewView()
{
    auto* view = new QWidget;
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(24, 14, 24, 16);
    column->setSpacing(10);

    auto* band = new QWidget(view);
    band->setObjectName(QStringLiteral("reportScopeBand"));
    band->setAttribute(Qt::WA_StyledBackground);
    band->setStyleSheet(QStringLiteral("#reportScopeBand { background: #E5F2FF; border-radius: 12px; }"));
    auto* bandRow = new QHBoxLayout(band);
    bandRow->setContentsMargins(16, 8, 10, 8);
    bandRow->addWidget(AppIconWidget::symbol(QStringLiteral("pdf"), 18, kReportBlue, band), 0,
                       Qt::AlignVCenter);
    m_scopeBand = plainLabel(QString(), KitStyle::font(14, QFont::DemiBold), KitStyle::ink(), band);
    m_scopeBand->setObjectName(QStringLiteral("reportScopeLabel"));
    bandRow->addWidget(m_scopeBand, 1);
    m_changeScope =
        KitStyle::button(QStringLiteral("تغییر محدوده"), KitStyle::ButtonKind::text, kReportBlue, band);
    m_changeScope->setObjectName(QStringLiteral("changeScopeButton"));
    m_changeScope->setAccessibleName(QStringLiteral("تغییر محدوده"));
    m_changeScope->setToolTip(QStringLiteral("تغییر محدوده (Esc)"));
    connect(m_changeScope, &QAbstractButton::clicked, this, &KelvaraReportScreen::backToScopeSelection);
    bandRow->addWidget(m_changeScope);
    m_print = KitStyle::button(QStringLiteral("چاپ"), KitStyle::ButtonKind::outlined, kReportBlue, band);
    m_print->setObjectName(QStringLiteral("printButton"));
    m_print->setAccessibleName(QStringLiteral("چاپ"));
    m_print->setToolTip(QStringLiteral("چاپ (Ctrl+P)"));
    // As wide as its longest text, so the band does not shift while a print-out is under way.
    m_print->setText(rightToLeft(QStringLiteral("در حال چاپ… ۱۰۰٪")));
    m_print->setMinimumWidth(m_print->sizeHint().width());
    m_print->setText(QStringLiteral("چاپ"));
    connect(m_print, &QAbstractButton::clicked, this, &KelvaraReportScreen::printReport);
    bandRow->addWidget(m_print);
    column->addWidget(band);

    auto* stage = new QWidget(view);
    auto* stageLayout = new QVBoxLayout(stage);
    stageLayout->setContentsMargins(0, 0, 0, 0);
    // The stage stacks a busy indicator, an error message and the preview; the code shows one of
    // them at a time.
    m_previewBusy = new QWidget(stage);
    auto* busyLayout = new QVBoxLayout(m_previewBusy);
    busyLayout->addStretch(1);
    auto* busy = new BusyIndicator(m_previewBusy);
    busyLayout->addWidget(busy, 0, Qt::AlignCenter);
    QLabel* busyText = plainLabel(QStringLiteral("در حال ساخت پیش‌نمایش…"),
                                  KitStyle::font(14), QColor(0x5B, 0x6B, 0x80), m_previewBusy);
    busyText->setAlignment(Qt::AlignCenter);
    busyLayout->addWidget(busyText);
    busyLayout->addStretch(1);
    stageLayout->addWidget(m_previewBusy, 1);
    m_previewMessage = plainLabel(QString(), KitStyle::font(14), QColor(0xC6, 0x28, 0x28), stage);
    m_previewMessage->setWordWrap(true);
    m_previewMessage->setAlignment(Qt::AlignCenter);
    m_previewMessage->hide();
    stageLayout->addWidget(m_previewMessage, 1);
    m_preview = new ReportPreview(stage);
    m_preview->hide();
    stageLayout->addWidget(m_preview, 1);
    column->addWidget(stage, 1);

    // The label is filled and later restored by refreshTexts.
    m_save = wideButton(QString(), QStringLiteral("saveButton"), view);
    m_save->setToolTip(QStringLiteral("ذخیره PDF (Ctrl+S)"));
    connect(m_save, &QAbstractButton::clicked, this, &KelvaraReportScreen::savePdf);
    // The other files sit beside the PDF, in reading order after it.
    auto* saves = new QHBoxLayout;
    saves->setSpacing(10);
    saves->addWidget(m_save, 1);
    for (ReportExportFormat format :
         {ReportExportFormat::xlsx, ReportExportFormat::csv, ReportExportFormat::bvbs}) {
        const ExportKind& kind = kindOf(format);
        const QString label = QString::fromUtf16(kind.button);
        QPushButton* button = KitStyle::button(label, KitStyle::ButtonKind::outlined, kReportBlue, view);
        button->setObjectName(QLatin1String(kind.objectName));
        button->setAccessibleName(label);
        button->setToolTip(QString::fromUtf16(kind.tooltip));
        button->setMinimumHeight(46);
        button->setCursor(Qt::PointingHandCursor);
        // As wide as its busy text, so the row does not shift while a file is being made.
        button->setText(rightToLeft(QStringLiteral("در حال ساخت…")));
        button->setMinimumWidth(std::max(button->sizeHint().width(), 130));
        button->setText(rightToLeft(label));
        connect(button, &QAbstractButton::clicked, this, [this, format] { exportReport(format); });
        saves->addWidget(button);
        // Buttons are stored by the format's integer value, the same index kindOf uses, so
        // failExport and finishExport can find the button of the running export.
        m_export[int(format)] = button;
    }
    column->addLayout(saves);
    return view;
}

// The node list is loaded once, on the first show. The call is queued so the loading view can
// paint before the database is read.
void KelvaraReportScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_loadStarted) {
        m_loadStarted = true;
        QMetaObject::invokeMethod(this, &KelvaraReportScreen::loadNodes, Qt::QueuedConnection);
    }
}

void KelvaraReportScreen::loadNodes()
{
    m_loading = true;
    QString failure;
    try {
        // A project without an id cannot have layers; this case takes the same error path as a
        // failed read.
        if (!m_project.id)
            throw InvalidArgumentError(QStringLiteral("شناسه پروژه نامعتبر است."));
        m_options =
            RebarReportService::buildScopeOptions(LayerRepository(m_database).getAllByProject(*m_project.id));
    } catch (const std::exception& error) {
        failure = errorMessage(error);
        // On failure, the options are built from an empty layer list, so the scope view still
        // opens and the notice appears after it.
        m_options = RebarReportService::buildScopeOptions({});
    }
    // m_loading is cleared before refreshTexts, so the generate button is enabled as soon as the
    // list appears.
    m_loading = false;
    refreshScopeList();
    refreshTexts();
    m_views->setCurrentWidget(m_scopeView);
    // Focus goes to the list, so the arrow keys and activation work immediately.
    m_scopeList->setFocus();
    if (!failure.isEmpty())
        showNotice(this, QStringLiteral("ساختار پروژه خوانده نشد: ") + failure);
}

void KelvaraReportScreen::refreshScopeList()
{
    // Signals are blocked while the list is rebuilt, so clear and setCurrentRow do not call
    // selectScope, which would reset the preview state and switch views.
    const QSignalBlocker blocker(m_scopeList);
    m_scopeList->clear();
    // The row of the current scope is selected again; if no option matches, the first row is
    // selected.
    int current = 0;
    for (int i = 0; i < m_options.size(); ++i) {
        const RebarReportScopeOption& option = m_options[i];
        auto* item = new QListWidgetItem(option.label, m_scopeList);
        item->setData(kDepthRole, option.depth);
        // The full label is also the tooltip, because the delegate may elide it.
        item->setToolTip(option.label);
        const bool selected = m_wholeProject ? option.isWholeProject
                                             : (!option.isWholeProject && option.nodeId == m_selectedNodeId);
        if (selected)
            current = i;
    }
    m_scopeList->setCurrentRow(current);
}

void KelvaraReportScreen::refreshTexts()
{
    const QString scope = selectedScopeName();
    const QString generate = QStringLiteral("ساخت گزارش PDF — ") + scope;
    // The visible label is elided from its start at 640 pixels, which keeps the scope name at its
    // end; the accessible name keeps the full text.
    m_generate->setText(
        rightToLeft(QFontMetrics(m_generate->font()).elidedText(generate, Qt::ElideLeft, 640)));
    m_generate->setAccessibleName(generate);
    m_generate->setEnabled(!m_loading);
    m_scopeBand->setText(QStringLiteral("محدوده گزارش: ") + scope);
    // Resetting the save label here is also how it is restored after a PDF job's progress texts.
    m_save->setText(rightToLeft(QStringLiteral("خروجی لیستوفر: انتخاب مسیر و ذخیره PDF")));
    m_save->setAccessibleName(QStringLiteral("خروجی لیستوفر: انتخاب مسیر و ذخیره PDF"));
}

// Returns the whole-project label, or the label of the option whose node id matches; if no option
// matches, it returns a fixed fallback text.
QString KelvaraReportScreen::selectedScopeName() const
{
    if (m_wholeProject)
        return RebarReportService::wholeProjectLabel();
    for (const RebarReportScopeOption& option : m_options) {
        if (!option.isWholeProject && option.nodeId == m_selectedNodeId)
            return option.label;
    }
    return QStringLiteral("نامشخص");
}

QString KelvaraReportScreen::pdfFileName(const QString& projectName)
{
    QString name = projectName;
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        name.replace(c, QLatin1Char('_'));
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("پروژه");
    return name + QStringLiteral("_لیستوفر_میلگرد.pdf");
}

QString KelvaraReportScreen::exportFileName(const QString& projectName, const QString& extension)
{
    QString name = pdfFileName(projectName);
    // chop(3) removes only "pdf" and keeps the dot, so an extension passed without its dot, such
    // as "xlsx", turns A_B_….pdf into A_B_….xlsx.
    name.chop(3);
    return name + extension;
}

void KelvaraReportScreen::setPreferences(std::shared_ptr<PreferenceStore> preferences)
{
    m_preferences = std::move(preferences);
}

QString KelvaraReportScreen::pdfFileName() const
{
    return pdfFileName(m_project.name);
}

int KelvaraReportScreen::previewPageCount() const
{
    return m_previewPages;
}

void KelvaraReportScreen::selectScope(int optionIndex)
{
    if (optionIndex < 0 || optionIndex >= m_options.size())
        return;
    const RebarReportScopeOption& option = m_options[optionIndex];
    m_selectedNodeId = option.nodeId;
    m_wholeProject = option.isWholeProject;
    // Any valid scope choice clears m_previewShown, so the Save and Print shortcuts stay idle
    // until the report is generated again.
    m_previewShown = false;
    // The row is set only when it differs, and with signals blocked, so a call that came from
    // currentRowChanged does not re-enter itself.
    if (m_scopeList->currentRow() != optionIndex) {
        const QSignalBlocker blocker(m_scopeList);
        m_scopeList->setCurrentRow(optionIndex);
    }
    refreshTexts();
    // While nodes are loading, the loading view stays current; after that, a scope change returns
    // to the scope view.
    if (!m_loading)
        m_views->setCurrentWidget(m_scopeView);
}

// Reads the report for the selected node, or for the whole project by passing no node. On any
// std::exception it writes the message to error and returns nothing, so error must point to a
// string.
std::optional<RebarReportData> KelvaraReportScreen::readReport(QString* error)
{
    try {
        LayerRepository layers(m_database);
        RebarRepository rebars(m_database);
        return RebarReportService(layers, rebars)
            .buildReport(m_project, m_wholeProject ? std::nullopt : m_selectedNodeId);
    } catch (const std::exception& failure) {
        *error = errorMessage(failure);
        return std::nullopt;
    }
}

void KelvaraReportScreen::generateReport()
{
    if (m_loading)
        return;
    m_previewShown = true;
    refreshTexts();
    m_views->setCurrentWidget(m_previewView);
    m_preview->hide();
    m_previewMessage->hide();
    m_previewBusy->show();
    m_previewPages = 0;
    // The generation is bumped before the read that might fail, so answers from an earlier preview
    // are dropped even when this read fails.
    ++m_generation;
    QString error;
    const std::optional<RebarReportData> data = readReport(&error);
    if (!data) {
        m_previewBusy->hide();
        m_previewMessage->setText(QStringLiteral("پیش‌نمایش ساخته نشد: ") + error);
        m_previewMessage->show();
        return;
    }
    // The cutting plan is posted before the layout call. Both go to the same worker thread and run
    // in posting order, so layOut sees the current checkbox choice.
    sendCuttingPlan();
    const int generation = m_generation;
    // The report data is copied into the lambda, so the worker works on its own copy while the
    // screen is free to read again.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, data = *data, generation] { worker->layOut(data, generation); });
    m_save->setFocus();
}

void KelvaraReportScreen::backToScopeSelection()
{
    m_previewShown = false;
    ++m_generation; // late pages of the old preview are dropped
    // The list is rebuilt so the current scope is selected again when the scope view returns.
    refreshScopeList();
    refreshTexts();
    m_views->setCurrentWidget(m_scopeView);
    m_scopeList->setFocus();
}

void KelvaraReportScreen::savePdf()
{
    QString error;
    const std::optional<RebarReportData> data = readReport(&error);
    if (!data) {
        KelvaraFeedback::show(this, QStringLiteral("ساخت فایل PDF انجام نشد: ") + error,
                              KelvaraFeedbackType::error);
        Q_EMIT saveFinished(QString());
        return;
    }
    // Each save gets a new request number, and the disabled button keeps a second click from
    // starting another save; only the newest request's answers are used.
    const int request = ++m_saveRequest;
    m_save->setEnabled(false);
    m_save->setText(rightToLeft(QStringLiteral("در حال ساخت PDF…")));
    sendCuttingPlan();
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, data = *data, request] { worker->buildPdf(data, request); });
}

void KelvaraReportScreen::finishSave(const QByteArray& bytes)
{
    refreshTexts();
    m_save->setEnabled(true);
    // self tells whether the screen still exists once the save dialog returns. If it is gone, or
    // hidden, nothing more is shown or emitted.
    QPointer<KelvaraReportScreen> self(this);
    std::optional<QString> path;
    try {
        path = savePdfBytesWithDialog(this, bytes, pdfFileName());
    } catch (const std::exception& error) {
        if (self)
            KelvaraFeedback::show(this, QStringLiteral("ساخت فایل PDF انجام نشد: ") + errorMessage(error),
                                  KelvaraFeedbackType::error);
        if (self)
            Q_EMIT saveFinished(QString());
        return;
    }
    if (!self || isHidden())
        return;
    // No path is treated as a cancelled dialog: a 4-second notice is shown, and saveFinished
    // carries an empty path, as it does for a failure.
    if (!path) {
        showTimedNotice(this, QStringLiteral("ذخیره لغو شد؛ فایلی ذخیره نشد."), 4000);
        Q_EMIT saveFinished(QString());
        return;
    }
    const QString saved = *path;
    showWorkspaceToast(this, QStringLiteral("فایل PDF در این مسیر ذخیره شد:\n") + isolatedPath(saved),
                       QStringLiteral("نمایش در پوشه"), [saved] { showFileInFolder(saved); });
    // saveFinished carries the saved path on success, and an empty string when the save failed or
    // was cancelled.
    Q_EMIT saveFinished(saved);
}

// Posts the production settings' cutting options to the worker: always as the second argument, and
// as the first only when the checkbox is ticked. Preferences come from the store set by
// setPreferences, or from the program's settings store when none was set.
void KelvaraReportScreen::sendCuttingPlan()
{
    const std::shared_ptr<PreferenceStore> store =
        m_preferences ? m_preferences : QSettingsPreferenceStore::program();
    const CuttingOptions options = ProductionSettings::load(*store).cuttingOptions();
    std::optional<CuttingOptions> inReport;
    if (m_cuttingCheck->isChecked())
        inReport = options;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, inReport, options] { worker->setCuttingPlan(inReport, options); });
}

void KelvaraReportScreen::exportReport(ReportExportFormat format)
{
    // Only one export runs at a time, whatever its format; a click on any export button while one
    // is running is ignored.
    if (m_exporting)
        return;
    const ExportKind& kind = kindOf(format);
    const QString fileKind = QString::fromUtf16(kind.fileKind);
    QString error;
    const std::optional<RebarReportData> data = readReport(&error);
    if (!data) {
        KelvaraFeedback::show(this, QStringLiteral("ساخت فایل %1 انجام نشد: ").arg(fileKind) + error,
                              KelvaraFeedbackType::error);
        Q_EMIT exportFinished(QString());
        return;
    }
    // BVBS options are read from the production settings only for a BVBS export; the other formats
    // pass a default BvbsOptions.
    BvbsOptions bvbs;
    if (format == ReportExportFormat::bvbs) {
        const std::shared_ptr<PreferenceStore> store =
            m_preferences ? m_preferences : QSettingsPreferenceStore::program();
        bvbs = ProductionSettings::load(*store).bvbsOptions();
    }
    const int request = ++m_exportRequest;
    // m_exporting holds the running format. failExport and finishExport read it to find the button
    // and names, then reset it so the next export can start.
    m_exporting = format;
    QAbstractButton* button = m_export[int(format)];
    button->setEnabled(false);
    button->setText(rightToLeft(QStringLiteral("در حال ساخت…")));
    sendCuttingPlan();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, data = *data, format, bvbs, request] {
        worker->buildExport(data, format, bvbs, request);
    });
}

void KelvaraReportScreen::failExport(const QString& message)
{
    // Reached only for the current export request. exportReport sets that request and m_exporting
    // together, so the optional holds a value here.
    const ReportExportFormat format = *m_exporting;
    m_exporting.reset();
    QAbstractButton* button = m_export[int(format)];
    button->setEnabled(true);
    button->setText(rightToLeft(QString::fromUtf16(kindOf(format).button)));
    KelvaraFeedback::show(
        this,
        QStringLiteral("ساخت فایل %1 انجام نشد: ").arg(QString::fromUtf16(kindOf(format).fileKind)) + message,
        KelvaraFeedbackType::error);
    Q_EMIT exportFinished(QString());
}

void KelvaraReportScreen::finishExport(const QByteArray& bytes, const QStringList& leftOut)
{
    // The button and its label are restored before any dialog, so they are ready again even if
    // saving fails or is cancelled.
    const ReportExportFormat format = *m_exporting;
    m_exporting.reset();
    const ExportKind& kind = kindOf(format);
    const QString fileKind = QString::fromUtf16(kind.fileKind);
    QAbstractButton* button = m_export[int(format)];
    button->setEnabled(true);
    button->setText(rightToLeft(QString::fromUtf16(kind.button)));
    QPointer<KelvaraReportScreen> self(this);

    // leftOut decides the message for an empty BVBS result. An empty list means the scope had no
    // rows to write; otherwise every row was left out, and the list gives the reasons.
    if (format == ReportExportFormat::bvbs && bytes.isEmpty()) {
        // Nothing a machine could read: no file, and the reason for every row.
        if (leftOut.isEmpty())
            KelvaraFeedback::show(this,
                                  QStringLiteral("این محدوده ردیفی برای فایل BVBS ندارد؛ فایلی ذخیره نشد."),
                                  KelvaraFeedbackType::warning);
        else
            showDesktopMessageDialog(
                this, QStringLiteral("فایل BVBS ساخته نشد"),
                QStringLiteral(
                    "هیچ ردیفی از این محدوده را نمی‌توان در فایل BVBS "
                    "نوشت:"),
                leftOut);
        if (self)
            Q_EMIT exportFinished(QString());
        return;
    }

    std::optional<QString> path;
    try {
        // The default name is the PDF name with the format's extension in place of pdf.
        path = saveBytesWithDialog(this, bytes, exportFileName(m_project.name, QLatin1String(kind.extension)),
                                   QLatin1String(kind.extension), QString::fromUtf16(kind.filter));
    } catch (const std::exception& error) {
        if (!self)
            return;
        KelvaraFeedback::show(this,
                              QStringLiteral("ساخت فایل %1 انجام نشد: ").arg(fileKind) + errorMessage(error),
                              KelvaraFeedbackType::error);
        Q_EMIT exportFinished(QString());
        return;
    }
    if (!self || isHidden())
        return;
    if (!path) {
        showTimedNotice(this, QStringLiteral("ذخیره لغو شد؛ فایلی ذخیره نشد."), 4000);
        Q_EMIT exportFinished(QString());
        return;
    }
    const QString saved = *path;
    showWorkspaceToast(this,
                       QStringLiteral("فایل %1 در این مسیر ذخیره شد:\n").arg(fileKind) + isolatedPath(saved),
                       QStringLiteral("نمایش در پوشه"), [saved] { showFileInFolder(saved); });
    // Rows left out of a saved file are listed after the toast. The screen may be gone once that
    // dialog closes, so self is checked before emitting.
    if (!leftOut.isEmpty()) {
        showDesktopMessageDialog(this, QStringLiteral("ردیف‌های بیرون از فایل BVBS"),
                                 QStringLiteral("فایل ذخیره شد، اما %1 ردیف در آن نیامد؛ دستگاه خم "
                                                "این‌ها "
                                                "را دریافت نمی‌کند و باید "
                                                "جداگانه آماده شوند:")
                                     .arg(fa::toFaDigits(qint64(leftOut.size()))),
                                 leftOut);
        if (!self)
            return;
    }
    Q_EMIT exportFinished(saved);
}

void KelvaraReportScreen::printReport()
{
    if (m_printing)
        return;
    QString error;
    const std::optional<RebarReportData> data = readReport(&error);
    if (!data) {
        KelvaraFeedback::show(this, QStringLiteral("چاپ انجام نشد: ") + error, KelvaraFeedbackType::error);
        Q_EMIT printFinished(false);
        return;
    }
    // The printer is shared because the worker keeps using it on its own thread after this
    // function returns.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setDocName(pdfFileName());
    printer->setFullPage(true);
    QPointer<KelvaraReportScreen> self(this);
    // A cancelled printer dialog, or a screen destroyed while the dialog was open, ends here
    // without a signal.
    if (!askForPrinter(*printer, this) || !self)
        return;
    // Pages are drawn on the worker thread, so the window keeps answering through a long print-out.
    const int request = ++m_printRequest;
    m_printing = true;
    m_print->setEnabled(false);
    m_print->setText(rightToLeft(QStringLiteral("در حال چاپ…")));
    sendCuttingPlan();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, printer, data = *data, request] {
        worker->print(printer, data, request);
    });
}

// Printing state and the button are restored first. An empty error means success; any other text,
// including the single space used for an empty failure message, is reported as a failure.
void KelvaraReportScreen::finishPrint(const QString& error)
{
    m_printing = false;
    m_print->setEnabled(true);
    m_print->setText(QStringLiteral("چاپ"));
    if (!error.isEmpty()) {
        KelvaraFeedback::show(this, QStringLiteral("چاپ انجام نشد: ") + error, KelvaraFeedbackType::error);
        Q_EMIT printFinished(false);
        return;
    }
    showTimedNotice(this, QStringLiteral("گزارش برای چاپ فرستاده شد."), 4000);
    Q_EMIT printFinished(true);
}

// Escape and the frame's back action first leave the preview for the scope list, and close the
// page only from the scope list.
void KelvaraReportScreen::goBack()
{
    if (m_previewShown) {
        backToScopeSelection();
        return;
    }
    closeFullPage(this);
}

} // namespace kelvara
