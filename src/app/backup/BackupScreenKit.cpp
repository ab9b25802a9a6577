#include "app/backup/BackupScreenKit.h"

#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"
#include "core/format/FaFormat.h"
#include "core/format/JalaliDate.h"
#include "core/util/Errors.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QToolButton>
#include <algorithm>
#include <memory>

namespace kelvara::BackupScreens {

void runInBackground(QObject* context, std::function<void(const BackupProgress&)> work,
                     std::function<void(qint64, qint64)> onProgress,
                     std::function<void(const QString&)> onDone)
{
    QPointer<QObject> guard(context);
    // Progress arrives far more often than a bar can show it; one pending update at a time is enough.
    auto pending = std::make_shared<std::atomic<bool>>(false);
    BackupProgress progress = [guard, onProgress, pending](qint64 done, qint64 total) {
        if (!onProgress || pending->exchange(true))
            return;
        QMetaObject::invokeMethod(
            guard.data(),
            [guard, onProgress, pending, done, total] {
                pending->store(false);
                if (guard)
                    onProgress(done, total);
            },
            Qt::QueuedConnection);
    };
    QThread* thread = QThread::create([guard, work = std::move(work), progress, onDone = std::move(onDone)] {
        QString error;
        try {
            work(progress);
        } catch (const std::exception& e) {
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
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

QString jalaliDate(const std::optional<QDateTime>& time, bool persianDigits)
{
    if (!time || !time->isValid())
        return QStringLiteral("تاریخ نامشخص");
    return JalaliDate::fromDate(time->toLocalTime().date()).toString(persianDigits);
}

QString jalaliDateTime(const std::optional<QDateTime>& time, bool persianDigits)
{
    if (!time || !time->isValid())
        return QStringLiteral("تاریخ نامشخص");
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
    const qsizetype extension = name.lastIndexOf(QLatin1Char('.'));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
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
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        QStringLiteral("#%1 { background: %2; border: %3px solid %4; border-radius: 16px; }")
            .arg(card->objectName(), selected ? QStringLiteral("#EAF2FB") : QStringLiteral("white"))
            .arg(selected ? 2 : 1)
            .arg(selected ? KitStyle::css(KitStyle::blue()) : KitStyle::css(KitStyle::panelBorder())));
}

QLabel* textLabel(const QString& text, qreal px, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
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
    bar->setRange(0, 0);
    bar->setAccessibleName(QStringLiteral("پیشرفت"));
    bar->setStyleSheet(
        QStringLiteral("QProgressBar { background: #E2E8F0; border: none; border-radius: 3px; }"
                       "QProgressBar::chunk { background: %1; border-radius: 3px; }")
            .arg(KitStyle::css(KitStyle::blue())));
    bar->hide();
    return bar;
}

void setProgress(QProgressBar* bar, qint64 done, qint64 total)
{
    if (total <= 0) {
        bar->setRange(0, 0);
        return;
    }
    bar->setRange(0, 1000);
    bar->setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
}

} // namespace kelvara::BackupScreens
