/*
 * Builds the cutting plan screen. On first show it reads the rebar report for the project or node,
 * and the production settings, on the window's thread. It then hands a CuttingInput to
 * CuttingSolver on a QThread. The worker posts its progress and its result back through queued
 * calls that carry a generation number, so anything left over from an earlier start is dropped. A
 * QStackedWidget switches between the working, message and plan views, and the plan view is
 * refilled with one card per diameter. Each card's patterns are drawn to scale by PatternsView.
 * stopWorker must run before each new start and in the destructor, because the worker holds
 * `this`.
 */
#include "app/cutting/KelvaraCuttingPlanScreen.h"

#include "app/projects/ProjectListCommon.h"
#include "app/widgets/BusyIndicator.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/KitStyle.h"
#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/db/KelvaraDatabase.h"
#include "core/format/FaFormat.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/RebarRepository.h"
#include "core/report/RebarReportService.h"
#include "core/util/Errors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QThread>
#include <QVBoxLayout>

namespace kelvara {

using namespace ProjectScreens;

namespace {

const QColor kCutBlue(0x0D, 0x47, 0xA1);

// Formats with a fixed number of decimals, converts to Persian digits and swaps the dot for
// U+066B. For example, 12.345 with one decimal becomes 12.3 in Persian digits.
QString faDecimal(double value, int decimals)
{
    return fa::toFaDigits(QString::number(value, 'f', decimals)).replace(QLatin1Char('.'), QChar(0x066B));
}

// Metres without trailing zeros: 4.5, 12, 0.491.
QString faMetres(qint64 millimetres)
{
    // Formatting with 'g' at 12 significant digits drops trailing zeros while staying out of
    // exponent notation for any bar length: 4500 mm gives 4.5 and 12000 mm gives 12.
    return fa::toFaDigits(QString::number(double(millimetres) / 1000.0, 'g', 12))
        .replace(QLatin1Char('.'), QChar(0x066B));
}

// Builds one spoken line per pattern: the count, the stock length (stockCm × 10 turns centimetres
// into the millimetres faMetres expects), the pieces and rows from patternTexts, and the offcut.
QString patternText(const CutPattern& pattern)
{
    const CutPatternTexts texts =
        patternTexts(pattern, faMetres, [](qint64 row) { return fa::toFaDigits(row); });
    return QStringLiteral(
               "%1 شاخه %2 متری: %3 متر، ردیف‌های %4، باقی‌مانده %5 متر")
        .arg(fa::toFaDigits(pattern.count), faMetres(qint64(pattern.stockCm) * 10),
             texts.pieces, texts.rows, faMetres(pattern.offcutMm));
}

// The patterns of one diameter, one line each: the count, then the bar drawn to scale from the right,
// each piece in its row's colour with the row number on it, the offcut grey.
class PatternsView : public QWidget {
public:
    PatternsView(const CutDiameterPlan& plan, int longestStockCm, QWidget* parent)
        : QWidget(parent)
        , m_plan(plan)
        , m_longestCm(longestStockCm)
    {
        setLayoutDirection(Qt::RightToLeft);
        // The widget gets one kRow band per pattern plus a 4 px top margin, so three patterns need
        // 3 × 34 + 4 = 106 px.
        setMinimumHeight(int(m_plan.patterns.size()) * kRow + 4);
        setAccessibleName(QStringLiteral("الگوهای برش قطر %1").arg(fa::toFaDigits(m_plan.diameter)));
        QStringList lines;
        for (const CutPattern& pattern : m_plan.patterns)
            lines << patternText(pattern);
        // The accessible description holds the same lines as the drawing, so a screen reader gets
        // each pattern as text.
        setAccessibleDescription(lines.join(QLatin1Char('\n')));
    }

    // Prefers 600 px of width; the height always follows the number of patterns.
    QSize sizeHint() const override { return {600, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A piece takes palette[rowNumber % 8], so a row keeps one colour in every pattern, and
        // rows eight apart share a colour.
        static const QColor palette[] = {{0x42, 0x85, 0xF4}, {0x34, 0xA8, 0x53}, {0xF4, 0xB4, 0x00},
                                         {0xAB, 0x47, 0xBC}, {0x00, 0xAC, 0xC1}, {0xFF, 0x70, 0x43},
                                         {0x9E, 0x9D, 0x24}, {0x5C, 0x6B, 0xC0}};
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(KitStyle::font(12));
        const int countWidth = 64;
        // The bar area is whatever width the right-hand count column leaves, minus 12 px, and is
        // never less than 100 px.
        const double barWidth = std::max(100, width() - countWidth - 12);
        for (size_t i = 0; i < m_plan.patterns.size(); ++i) {
            const CutPattern& pattern = m_plan.patterns[i];
            const int top = int(i) * kRow + 4;
            painter.setPen(KitStyle::ink());
            painter.drawText(QRect(width() - countWidth, top, countWidth - 6, kRow - 8),
                             Qt::AlignVCenter | Qt::AlignRight | Qt::AlignAbsolute,
                             fa::toFaDigits(pattern.count) + QStringLiteral(" ×"));
            // Gives pixels per millimetre so that the longest stock fills barWidth. With barWidth
            // 500 and a longest stock of 1200 cm, a 600 cm stock is drawn 250 px wide.
            const double scale = barWidth / (m_longestCm * 10.0);
            // Bars are laid from the right edge leftwards to follow right-to-left reading, 4 px
            // clear of the count column.
            double right = width() - countWidth - 4;
            // The grey stock rectangle is right-aligned; pieces are painted over it, and whatever
            // stays uncovered on its left is the offcut.
            const QRectF stock(right - pattern.stockCm * 10.0 * scale, top, pattern.stockCm * 10.0 * scale,
                               kRow - 8);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xEC, 0xEF, 0xF1));
            painter.drawRect(stock);
            // Each piece is drawn at the current right edge, and that edge then moves left by the
            // piece's width.
            for (const CutPieceRef& piece : pattern.pieces) {
                const double w = piece.lengthCm * 10.0 * scale;
                const QRectF rect(right - w, top, w, kRow - 8);
                painter.setPen(QPen(Qt::white, 1));
                painter.setBrush(palette[piece.rowNumber % 8]);
                painter.drawRect(rect);
                const QString label = fa::toFaDigits(piece.rowNumber);
                // The row number is drawn only when it fits inside the piece with 4 px to spare;
                // narrow pieces stay unlabelled.
                if (painter.fontMetrics().horizontalAdvance(label) + 4 < w) {
                    painter.setPen(Qt::white);
                    painter.drawText(rect, Qt::AlignCenter, label);
                }
                right -= w; // end to end: the kerf is too thin to draw
            }
            if (pattern.offcutMm > 0) {
                // The offcut area runs from the stock's left edge to the left edge of the last
                // piece; its length label is likewise drawn only if it fits.
                const QRectF rest(stock.left(), top, right - stock.left(), kRow - 8);
                const QString text = faMetres(pattern.offcutMm) + QStringLiteral(" متر");
                if (painter.fontMetrics().horizontalAdvance(text) + 4 < rest.width()) {
                    painter.setPen(QColor(0x60, 0x6B, 0x78));
                    painter.drawText(rest, Qt::AlignCenter, text);
                }
            }
        }
    }

private:
    // Each pattern band is 34 px high, and its bar is 8 px shorter, which leaves a gap between
    // rows.
    static constexpr int kRow = 34;
    CutDiameterPlan m_plan;
    int m_longestCm;
};

} // namespace

// Delegates to the other constructor with the program's shared database instance.
KelvaraCuttingPlanScreen::KelvaraCuttingPlanScreen(const KelvaraProject& project,
                                                   std::optional<qint64> nodeId, QWidget* parent)
    : KelvaraCuttingPlanScreen(project, nodeId, KelvaraDatabase::instance(), parent)
{
}

// m_database is a reference, so the database passed in must outlive the screen. Construction only
// builds the widgets; the work begins on the first show or on a call to start.
KelvaraCuttingPlanScreen::KelvaraCuttingPlanScreen(const KelvaraProject& project,
                                                   std::optional<qint64> nodeId, KelvaraDatabase& database,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_database(database)
    , m_project(project)
    , m_nodeId(nodeId)
{
    build();
}

KelvaraCuttingPlanScreen::~KelvaraCuttingPlanScreen()
{
    // Joins any running worker before the members go, because the worker's lambdas use `this`.
    stopWorker();
}

// Puts three views in a stack inside a DesktopPageFrame: working (busy indicator, progress,
// cancel), message (text plus recalculate) and plan (scrolled sections).
void KelvaraCuttingPlanScreen::build()
{
    setObjectName(QStringLiteral("cuttingPlanScreen"));
    setLayoutDirection(Qt::RightToLeft);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_views = new QStackedWidget;

    m_workingView = new QWidget;
    auto* working = new QVBoxLayout(m_workingView);
    working->addStretch(1);
    auto* busy = new BusyIndicator(m_workingView);
    busy->setAccessibleName(QStringLiteral("در حال محاسبه"));
    working->addWidget(busy, 0, Qt::AlignCenter);
    m_progress = plainLabel(QStringLiteral("در حال محاسبه برنامه برش…"), KitStyle::font(14),
                            QColor(0x5B, 0x6B, 0x80), m_workingView);
    m_progress->setAlignment(Qt::AlignCenter);
    working->addWidget(m_progress);
    m_cancel =
        KitStyle::button(QStringLiteral("لغو"), KitStyle::ButtonKind::outlined, kCutBlue, m_workingView);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setAccessibleName(QStringLiteral("لغو"));
    m_cancel->setToolTip(QStringLiteral("لغو محاسبه (Esc)"));
    connect(m_cancel, &QAbstractButton::clicked, this, &KelvaraCuttingPlanScreen::cancel);
    working->addWidget(m_cancel, 0, Qt::AlignCenter);
    working->addStretch(1);

    m_messageView = new QWidget;
    auto* messageLayout = new QVBoxLayout(m_messageView);
    messageLayout->addStretch(1);
    m_messageText = plainLabel(QString(), KitStyle::font(15), KitStyle::ink(), m_messageView);
    m_messageText->setAlignment(Qt::AlignCenter);
    m_messageText->setWordWrap(true);
    messageLayout->addWidget(m_messageText);
    m_again = KitStyle::button(QStringLiteral("محاسبه دوباره"), KitStyle::ButtonKind::filled, kCutBlue,
                               m_messageView);
    m_again->setObjectName(QStringLiteral("againButton"));
    m_again->setAccessibleName(QStringLiteral("محاسبه دوباره"));
    // The recalculate button calls start, which begins a new run with a new generation.
    connect(m_again, &QAbstractButton::clicked, this, &KelvaraCuttingPlanScreen::start);
    messageLayout->addWidget(m_again, 0, Qt::AlignCenter);
    messageLayout->addStretch(1);

    // The plan view is a scroll area whose content layout, m_sections, is emptied and refilled by
    // showPlan.
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_planView = scroll;
    auto* content = new QWidget;
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(24, 16, 24, 24);
    m_sections->setSpacing(16);
    scroll->setWidget(content);

    for (QWidget* view : {m_workingView, m_messageView, m_planView}) {
        view->setLayoutDirection(Qt::RightToLeft);
        m_views->addWidget(view);
    }
    // The frame's back action goes through goBack, so leaving also cancels any work.
    m_frame = new DesktopPageFrame(
        QStringLiteral("پروژه‌ها / ") + m_project.name, QStringLiteral("برنامه برش"), QString(),
        m_views, {}, [this] { goBack(); }, this);
    outer->addWidget(m_frame);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // WidgetWithChildrenShortcut makes Escape act only while focus is inside this screen.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &KelvaraCuttingPlanScreen::goBack);
}

// Starts only on the first show. The start is queued so the show finishes before start reads the
// database on this thread. If start already ran (generation above zero), the queued call does
// nothing.
void KelvaraCuttingPlanScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_generation == 0)
                    start();
            },
            Qt::QueuedConnection);
    }
}

// The store is read again at each start; with none set, start falls back to the program's
// preference store.
void KelvaraCuttingPlanScreen::setPreferences(std::shared_ptr<PreferenceStore> preferences)
{
    m_preferences = std::move(preferences);
}

QString KelvaraCuttingPlanScreen::message() const
{
    return m_messageText->text();
}

// Picks out the widgets named cuttingDiameter, which skips the summary label, the settings label
// and the stretch item (a stretch has no widget).
QList<QWidget*> KelvaraCuttingPlanScreen::diameterSections() const
{
    QList<QWidget*> sections;
    for (int i = 0; i < m_sections->count(); ++i) {
        QWidget* widget = m_sections->itemAt(i)->widget();
        if (widget && widget->objectName() == QLatin1String("cuttingDiameter"))
            sections << widget;
    }
    return sections;
}

// Sets the stop flag and blocks until the thread returns. The solver sees the flag through its
// progress callback's return value. Calls the old worker already queued are later dropped by the
// generation check.
void KelvaraCuttingPlanScreen::stopWorker()
{
    if (!m_thread)
        return;
    m_stop->store(true);
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// Sets m_started so that a later first show does not start again. It then joins the previous
// worker and bumps the generation, so every result of the old run counts as stale.
void KelvaraCuttingPlanScreen::start()
{
    m_started = true;
    stopWorker();
    const int generation = ++m_generation;
    m_state = State::working;
    m_cancelRequested = false;
    m_progress->setText(QStringLiteral("در حال محاسبه برنامه برش…"));
    m_views->setCurrentWidget(m_workingView);
    m_cancel->setEnabled(true);
    m_cancel->setFocus();

    CuttingInput input;
    // The report and the settings are read here on the window's thread. Any exception ends in the
    // failed message, and no thread is made.
    try {
        LayerRepository layers(m_database);
        RebarRepository rebars(m_database);
        const RebarReportData data = RebarReportService(layers, rebars).buildReport(m_project, m_nodeId);
        m_scopeLabel = data.scopeLabel;
        m_frame->setSubtitle(m_scopeLabel);
        const std::shared_ptr<PreferenceStore> store =
            m_preferences ? m_preferences : QSettingsPreferenceStore::program();
        const ProductionSettings settings = ProductionSettings::load(*store);
        // Keeps the kerf exactly as set, so showPlan can tell whether the plan rounded it.
        m_settingsKerfMm = settings.kerfMm;
        input = CuttingInput::fromReport(data, settings.cuttingOptions());
    } catch (const std::exception& error) {
        showMessage(State::failed, QStringLiteral("برنامه برش ساخته نشد: ") + errorMessage(error));
        return;
    }
    // Each run gets a fresh flag. cancel sets it, and the worker holds its own shared copy, so the
    // atomic lives as long as the thread needs it.
    m_stop = std::make_shared<std::atomic<bool>>(false);
    // The thread ends before the screen goes (stopWorker), so `this` outlives every call it queues.
    m_thread = QThread::create([this, input, stop = m_stop, generation] {
        bool cancelled = false;
        CuttingPlan plan;
        QString failure;
        try {
            plan = CuttingSolver::solve(
                input,
                [this, stop, generation](int done, int total) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, done, total, generation] {
                            // A progress call from a replaced run, or one that arrives after the
                            // result, is ignored.
                            if (generation == m_generation && m_state == State::working)
                                m_progress->setText(QStringLiteral("در حال محاسبه برنامه برش… قطر %1 از %2")
                                                        .arg(fa::toFaDigits(done), fa::toFaDigits(total)));
                        },
                        Qt::QueuedConnection);
                    return !stop->load();
                },
                &cancelled);
        } catch (const std::exception& error) {
            failure = errorMessage(error);
        }
        QMetaObject::invokeMethod(
            this,
            [this, plan, cancelled, failure, generation] {
                // A result from an older run, or one that arrives when the screen is no longer
                // working, is thrown away.
                if (generation != m_generation || m_state != State::working)
                    return;
                // A failure wins over a cancellation, and a cancellation wins over showing the
                // plan.
                if (!failure.isEmpty())
                    showMessage(State::failed, QStringLiteral("برنامه برش ساخته نشد: ") + failure);
                else if (cancelled || m_cancelRequested)
                    showMessage(State::cancelled, QStringLiteral("محاسبه برنامه برش لغو شد."));
                else
                    showPlan(plan);
            },
            Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("cuttingWorker"));
    m_thread->start();
}

// Does not wait for the thread. The worker's queued result arrives later and shows the cancelled
// message. The button is disabled so the request is made only once.
void KelvaraCuttingPlanScreen::cancel()
{
    if (m_state != State::working)
        return;
    // Said cancelled even when the last diameter finishes meanwhile: the user asked to stop.
    m_cancelRequested = true;
    if (m_stop)
        m_stop->store(true);
    m_cancel->setEnabled(false);
    m_progress->setText(QStringLiteral("در حال لغو…"));
}

void KelvaraCuttingPlanScreen::goBack()
{
    // cancel raises the stop flag first, so the worker ends soon. The destructor still joins the
    // thread.
    cancel();
    closeFullPage(this);
}

// Used for both the cancelled and the failed state. Focus moves to recalculate so Enter retries.
// finished is emitted as it is for a shown plan.
void KelvaraCuttingPlanScreen::showMessage(State state, const QString& text)
{
    m_state = state;
    m_messageText->setText(text);
    m_views->setCurrentWidget(m_messageView);
    m_again->setFocus();
    Q_EMIT finished();
}

void KelvaraCuttingPlanScreen::showPlan(const CuttingPlan& plan)
{
    // The stored plan also feeds diameterSection, which takes its scale from m_plan.
    m_plan = plan;
    m_state = State::shown;
    // Removes every old item, including the trailing stretch, and deletes both the widget and the
    // layout item.
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget* content = m_sections->parentWidget();
    qint64 bars = 0;
    // Totals the bars to buy across all diameters, so 12 bars of one diameter and 30 of another
    // give 42.
    for (const CutDiameterPlan& d : plan.diameters)
        bars += d.bars;
    QStringList stocks;
    for (int length : plan.options.stockLengthsCm)
        stocks << faMetres(qint64(length) * 10);
    // A plan with no diameters gets a no-rebar message instead of a zero total.
    QLabel* summary = plainLabel(
        plan.diameters.empty()
            ? QStringLiteral("در این محدوده میلگردی برای برش نیست.")
            : QStringLiteral("جمع شاخه‌های خریداری: %1").arg(fa::formatCount(bars)),
        KitStyle::font(15, QFont::DemiBold), KitStyle::ink(), content);
    summary->setObjectName(QStringLiteral("cuttingSummary"));
    summary->setWordWrap(true);
    m_sections->addWidget(summary);
    // The settings the plan was made with, so a plan is never read against other ones.
    // A kerf set in parts of a millimetre is planned a whole millimetre up; the label says so.
    QString kerf = fa::toFaDigits(plan.options.kerfMm) + QStringLiteral(" میلی‌متر");
    // When the settings hold 2.5 mm and the plan used 3, the label adds the set value. Passing 2.5
    // × 1000 through faMetres, which divides by 1000, prints 2.5 without trailing zeros.
    if (std::abs(m_settingsKerfMm - plan.options.kerfMm) > 1e-9)
        kerf += QStringLiteral(" (%1 در تنظیمات، گرد به بالا)")
                    .arg(faMetres(std::llround(m_settingsKerfMm * 1000)));
    QLabel* settings = plainLabel(
        QStringLiteral("با تنظیمات تولید: شاخه %1 متری، پهنای برش اره %2، پرت قابل استفاده از %3 متر")
            .arg(stocks.join(QStringLiteral(" و ")), kerf,
                 faMetres(qint64(plan.options.reusableOffcutCm) * 10)),
        KitStyle::font(13), QColor(0x5B, 0x6B, 0x80), content);
    settings->setObjectName(QStringLiteral("cuttingSettings"));
    settings->setWordWrap(true);
    m_sections->addWidget(settings);
    // One card per diameter follows the two labels; the final stretch keeps the cards at the top
    // of the scroll area.
    for (const CutDiameterPlan& d : plan.diameters)
        m_sections->addWidget(diameterSection(d, content));
    m_sections->addStretch(1);
    m_views->setCurrentWidget(m_planView);
    Q_EMIT finished();
}

// The card uses WA_StyledBackground so the stylesheet's white rounded background paints on a plain
// QWidget. Each header figure gets an object name so it can be found by name.
QWidget* KelvaraCuttingPlanScreen::diameterSection(const CutDiameterPlan& d, QWidget* parent) const
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("cuttingDiameter"));
    section->setAttribute(Qt::WA_StyledBackground);
    section->setStyleSheet(QStringLiteral("#cuttingDiameter { background: white; border-radius: 12px; }"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(16, 12, 16, 12);
    // Lists the stock bars by length, for example 3 × 6 m + 2 × 12 m, shown in parentheses after
    // the total. With no stock bars nothing is added.
    QStringList perStock;
    for (const CutStockCount& stock : d.stockBars)
        perStock << QStringLiteral("%1 × %2 متر")
                        .arg(fa::toFaDigits(stock.count), faMetres(qint64(stock.stockCm) * 10));
    auto* head = new QHBoxLayout;
    head->setSpacing(28);
    // Captures head and section by reference; it is called only while this method runs.
    const auto figure = [&](const QString& name, const QString& text) {
        QLabel* label = plainLabel(text, KitStyle::font(14, QFont::DemiBold), KitStyle::ink(), section);
        label->setObjectName(name);
        head->addWidget(label);
        return label;
    };
    figure(QStringLiteral("diameter"), QStringLiteral("قطر %1").arg(fa::toFaDigits(d.diameter)));
    figure(QStringLiteral("bars"),
           QStringLiteral("شاخه خریداری: %1%2")
               .arg(fa::toFaDigits(d.bars),
                    perStock.isEmpty() ? QString()
                                       : QStringLiteral(" (%1)").arg(perStock.join(QStringLiteral(" + ")))));
    figure(QStringLiteral("lowerBound"), QStringLiteral("کران پایین: %1").arg(fa::toFaDigits(d.lowerBound)));
    figure(
        QStringLiteral("waste"),
        QStringLiteral("پرت: %1٪ (%2 کیلوگرم)").arg(faDecimal(d.wastePercent, 1), faDecimal(d.wasteKg, 2)));
    head->addStretch(1);
    column->addLayout(head);
    if (d.reusableMm > 0) {
        column->addWidget(plainLabel(
            QStringLiteral("پرت‌های قابل استفاده: %1 متر").arg(faMetres(d.reusableMm)),
            KitStyle::font(13), QColor(0x5B, 0x6B, 0x80), section));
    }
    // Each piece longer than any stock gets its own red line asking for a lap splice, since it
    // cannot come out of a bar.
    for (const CuttingPiece& piece : d.tooLong) {
        QLabel* label =
            plainLabel(QStringLiteral("بلندتر از شاخه، نیاز به وصله پوششی: ردیف %1 (%2 متر × %3)")
                           .arg(fa::toFaDigits(piece.rowNumber), faMetres(qint64(piece.lengthCm) * 10),
                                fa::toFaDigits(piece.count)),
                       KitStyle::font(13), QColor(0xC6, 0x28, 0x28), section);
        label->setObjectName(QStringLiteral("tooLong"));
        column->addWidget(label);
    }
    if (!d.patterns.empty())
        column->addWidget(new PatternsView(d, m_plan.options.stockLengthsCm.back(), section));
    return section;
}

} // namespace kelvara
