/*
 * Helpers shared by the backup screens. A worker-thread runner sends throttled progress and a
 * final error string back to the thread of the owning object, and the library listing is built on
 * it. Jalali dates and file names are formatted for right-to-left text. The builders make styled
 * cards, labels, icon buttons, progress bars and a bottom action bar, and they return new widgets
 * that belong to the parent the caller gives or to the layout they are added to. Saving a copy and
 * composing a failure notice both report back through feedback messages.
 */
#include "app/backup/BackupScreenKit.h"

#include "app/projects/ProjectListCommon.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DesktopFileExport.h"
#include "app/widgets/DesktopPanel.h"
#include "app/widgets/KitStyle.h"
#include "app/widgets/Notices.h"
#include "core/format/FaFormat.h"
#include "core/format/JalaliDate.h"
#include "core/util/Errors.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kelvara::BackupScreens {

void runInBackground(QObject* context, std::function<void(const BackupProgress&)> work,
                     std::function<void(qint64, qint64)> onProgress,
                     std::function<void(const QString&)> onDone)
{
    // The guard becomes null once `context` is destroyed, so the queued callbacks check it before
    // calling into a screen that is gone.
    QPointer<QObject> guard(context);
    // Progress arrives far more often than a bar can show it; one pending update at a time is enough.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    // `work` calls this on the worker thread. While one update is queued, later reports are
    // dropped instead of piling up, and the bar shows the next report that arrives after the
    // queued one has run.
    BackupProgress progress = [guard, onProgress, pending](qint64 done, qint64 total) {
        if (!onProgress || pending->exchange(true))
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, onProgress, pending, done, total] {
                // The flag is cleared before the call so that the worker's next report can be
                // queued again.
                pending->store(false);
                if (guard)
                    onProgress(done, total);
            },
            Qt::QueuedConnection);
    };
    // The worker catches everything `work` throws and turns it into a message, so no exception
    // leaves the thread.
    QThread* thread = QThread::create([guard, work = std::move(work), progress, onDone = std::move(onDone)] {
        QString error;
        try {
            work(progress);
        } catch (const std::exception& e) {
            // Callers treat an empty string as success, so an exception with a blank message is
            // turned into a single space to still read as a failure.
            error = errorMessage(e).trimmed();
            if (error.isEmpty())
                error = QStringLiteral(" ");
        } catch (...) {
            error = QStringLiteral(" ");
        }
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, onDone, error] {
                if (guard)
                    onDone(error);
            },
            Qt::QueuedConnection);
    });
    // The thread deletes itself once its function has returned, and nothing else keeps a pointer
    // to it.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void fetchLibrary(QObject* context, KelvaraProjectImportService service,
                  std::function<void(std::optional<std::vector<KelvaraBackupFile>>)> onDone)
{
    // Both lambdas share this vector: the worker fills it, and `onDone`, queued after the worker
    // returns, moves it out on the thread of the context.
    auto files = std::make_shared<std::vector<KelvaraBackupFile>>();
    runInBackground(
        context,
        [service = std::move(service), files](const BackupProgress&) mutable {
            *files = service.listBackupFiles();
        },
        {},
        [files, onDone = std::move(onDone)](const QString& error) {
            // Any error, even a single space, gives nullopt rather than a partial list.
            if (error.isEmpty())
                onDone(std::move(*files));
            else
                onDone(std::nullopt);
        });
}

QString jalaliDate(const std::optional<QDateTime>& time, bool persianDigits)
{
    if (!time || !time->isValid())
        return QStringLiteral("تاریخ نامشخص");
    // The time is converted to local time first, so a moment late in the UTC day can fall on the
    // next local date.
    return JalaliDate::fromDate(time->toLocalTime().date()).toString(persianDigits);
}

QString jalaliDateTime(const std::optional<QDateTime>& time, bool persianDigits)
{
    if (!time || !time->isValid())
        return QStringLiteral("تاریخ نامشخص");
    // Only hours and minutes are shown, and with persianDigits the digits of the clock are
    // converted as well as those of the date.
    const QString clock = time->toLocalTime().toString(QStringLiteral("HH:mm"));
    return jalaliDate(time, persianDigits) + QStringLiteral("  ") +
           (persianDigits ? fa::toFaDigits(clock) : clock);
}

QString isolatedFileName(const QString& name)
{
    // Digits that follow Persian letters count as Persian numbers in a right-to-left line, so
    // «برج_20240305_150709.kvb» would show its time before its date and its extension in between. A
    // left-to-right mark before each digit run and before the extension keeps every part of the name
    // where it is stored.
    const QChar lrm(0x200E);
    QString shown;
    shown.reserve(name.size() + 8);
    // This is -1 when there is no dot, and then no mark is placed for an extension.
    const qsizetype extension = name.lastIndexOf(QLatin1Char('.'));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // Only ASCII digits open a run, and only when the character before them is not a digit of
        // any kind. For «x_12_34.kvb» marks go before «1», «3» and «.», which turns 11 characters
        // into 14.
        const bool digitRunStarts =
            c.isDigit() && c.unicode() < 0x80 && (i == 0 || !name.at(i - 1).isDigit());
        if (digitRunStarts || i == extension)
            shown += lrm;
        shown += c;
    }
    return shown;
}

void styleCard(QWidget* card, bool selected)
{
    // A plain QWidget paints a style-sheet background only when this attribute is set.
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names the card's objectName, so its child widgets do not take on the border. A
    // selected card gets a light blue fill and a 2px blue border; any other card is white with a
    // 1px panel border.
    card->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: 16px; }")
            .arg(card->objectName(), selected ? QStringLiteral("#EAF2FB") : QStringLiteral("white"))
            .arg(selected ? 2 : 1)
            .arg(selected ? KitStyle::css(KitStyle::blue()) : KitStyle::css(KitStyle::panelBorder())));
}

QLabel* textLabel(const QString& text, qreal px, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Names taken from files may contain «<» or «&», and plain text shows them as they are typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    label->setFont(KitStyle::font(px, QFont::Weight(weight)));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

QToolButton* iconButton(const QString& icon, const QString& tip, const QColor& color, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setIcon(AppIcon::icon(icon, 20, color, false));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(42, 42);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 13px; }"
                                         "QToolButton:hover { background: #DCE9F8; }"
                                         "QToolButton:disabled { background: #F1F5F9; }")
                              .arg(KitStyle::css(KitStyle::tileBlue())));
    return button;
}

QProgressBar* progressBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    // A 0..0 range makes QProgressBar show its busy animation until setProgress learns a total.
    bar->setRange(0, 0);
    bar->setAccessibleName(QStringLiteral("پیشرفت"));
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: #E2E8F0; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %1; border-radius: 3px; }")
            .arg(KitStyle::css(KitStyle::blue())));
    // The bar stays hidden until the caller starts an operation.
    bar->hide();
    return bar;
}

void setProgress(QProgressBar* bar, qint64 done, qint64 total)
{
    // When no total is known, the bar goes back to the busy animation.
    if (total <= 0) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, 1000);
    // Counting in thousandths keeps the value inside an int whatever the byte counts are: done=512
    // and total=2048 give 250. The clamp holds a done larger than total at 1000.
    bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
}

QWidget* centredPanel(QWidget* content, int maxWidth)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(40, 40, 40, 40);
    auto* panel = new DesktopPanel(content, 26);
    panel->setMaximumWidth(maxWidth);
    // The panel is aligned to the top and followed by a stretch, so it sits near the top with
    // empty space below it.
    column->addWidget(panel, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    return holder;
}

QScrollArea* listScrollArea()
{
    auto* scroll = new QScrollArea;
    // The list widget follows the width of the viewport, and horizontal scrolling stays off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ProjectScreens::styleScrollArea(scroll);
    return scroll;
}

QToolButton* newRefreshButton()
{
    // The button is built without a named icon and gets the refresh drawing next. The tooltip then
    // gains the shortcut, while the accessible name keeps the plain tip.
    QToolButton* refresh = iconButton(QString(), QStringLiteral("به‌روزرسانی"), KitStyle::navy());
    refresh->setIcon(ProjectScreens::refreshIcon(20, KitStyle::navy()));
    refresh->setToolTip(QStringLiteral("به‌روزرسانی (F5)"));
    refresh->setShortcut(QKeySequence(Qt::Key_F5));
    return refresh;
}

QWidget* actionBar(const QString& objectName, QPushButton* action, QProgressBar** progress)
{
    auto* bar = new QWidget;
    bar->setObjectName(objectName);
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(
        QStringLiteral("#%1 { background: white; border-top: 1px solid #E2E8F0; }").arg(objectName));
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(24, 12, 24, 14);
    barLayout->setSpacing(8);
    *progress = progressBar(bar);
    // The bar handed back through `progress` is the one the caller later drives with setProgress.
    barLayout->addWidget(*progress);
    // The action is reparented into the bar, so it is deleted together with the bar.
    action->setParent(bar);
    action->setMinimumHeight(46);
    barLayout->addWidget(action);
    return bar;
}

bool saveCopyWithFeedback(QWidget* screen, const QString& path, const QString& failure)
{
    // The save dialog may outlive the screen, and the guard tells whether `screen` still exists
    // afterwards.
    QPointer<QWidget> self(screen);
    try {
        const DesktopFileSaveResult result = saveFileWithDialog(screen, path);
        // The screen was closed while the dialog was open, so nothing may be shown on it.
        if (!self)
            return false;
        // Any result other than saved is reported as a cancel that left the file in the program.
        if (result == DesktopFileSaveResult::saved)
            KelvaraFeedback::show(
                screen,
                QStringLiteral(
                    "فایل پشتیبان در مسیر انتخاب‌شده ذخیره شد."),
                KelvaraFeedbackType::success);
        else
            KelvaraFeedback::show(screen, QStringLiteral("ذخیره لغو شد. فایل همچنان در برنامه باقی است."),
                                  KelvaraFeedbackType::info);
    } catch (const std::exception& error) {
        if (!self)
            return false;
        KelvaraFeedback::show(screen, failureNotice(failure, errorMessage(error)),
                              KelvaraFeedbackType::error);
    }
    // The function also returns true after a cancel or a failure; only a screen that has gone away
    // gives false.
    return true;
}

QString failureNotice(const QString& failure, const QString& cause)
{
    const QString why = cause.trimmed();
    // With no cause, `failure` is returned unchanged, including its request to try again.
    if (why.isEmpty())
        return failure;
    QString what = failure;
    const QString again = QStringLiteral(" لطفاً دوباره تلاش کنید.");
    // The closing request is dropped only when it matches `again` exactly, leading space included.
    // For example, «X» followed by `again`, with the cause «disk full», becomes «X» with «disk
    // full» on the next line.
    if (what.endsWith(again))
        what.chop(again.size());
    return what + QLatin1Char('\n') + why;
}

} // namespace kelvara::BackupScreens
