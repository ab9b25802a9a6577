#pragma once

// Helpers for the widget tests: typing Persian text, answering the next dialog, and the built
// program's assets.

#include "app/shell/AppAssets.h"
#include "app/theme/KelvaraFonts.h"
#include "app/widgets/OverlayDialog.h"

#include <QApplication>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QStringList>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <functional>

namespace GuiTest {

// Persian text as key events, a press and a release for each character: QTest::keyClicks only
// speaks Latin-1.
inline void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

// Runs `script` on the next dialog as soon as it is the active modal widget. A dialog that is still
// open two seconds after the script is closed, so a broken script fails instead of hanging.
inline void whenDialogShows(std::function<void(kelvara::OverlayDialog*)> script)
{
    auto* poll = new QTimer(qApp);
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, script] {
        auto* dialog = qobject_cast<kelvara::OverlayDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        QTest::qWait(30); // let the dialog lay itself out and take the focus
        script(dialog);
        QTimer::singleShot(2000, dialog, [dialog] {
            dialog->reject();
            QFAIL("the dialog was left open");
        });
    });
    poll->start();
}

// Points the program at the assets of the build and loads its fonts; returns the fonts that could
// not be loaded (empty when all are in place).
inline QStringList loadAppAssets()
{
    kelvara::AppAssets::setDir(QStringLiteral(KELVARA_BIN_DIR "/data/assets"));
    return kelvara::KelvaraFonts::load(kelvara::AppAssets::path(QStringLiteral("fonts")));
}

// Whether `path` shows in `message` left to right and in one piece when the notice lays the message
// out, right to left in `font`: the glyph of each of its characters lies right of the one before,
// Persian letters apart (a Persian name reads right to left inside the path). Invisible direction
// marks in the message are passed over. «/home/sara/report.pdf» passes; the same path shown as
// «home/sara/report.pdf/», or «…/برج_140709_20240305.kvb» for «…/برج_20240305_140709.kvb», does not.
inline bool readsLeftToRight(const QString& message, const QString& path, const QFont& font)
{
    const auto isMark = [](QChar c) {
        return c.unicode() == 0x200E || c.unicode() == 0x200F ||
               (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    };
    for (const QString& paragraph : message.split(QLatin1Char('\n'))) {
        QString visible;
        QList<int> indexOf;
        for (int i = 0; i < paragraph.size(); ++i) {
            if (!isMark(paragraph.at(i))) {
                visible += paragraph.at(i);
                indexOf.append(i);
            }
        }
        const qsizetype at = visible.indexOf(path);
        if (at < 0)
            continue;
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setTextDirection(Qt::RightToLeft);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        qreal previous = -1;
        for (qsizetype i = at; i < at + path.size(); ++i) {
            const QChar::Direction direction = visible.at(i).direction();
            if (direction == QChar::DirR || direction == QChar::DirAL)
                continue;
            const QList<QGlyphRun> runs = line.glyphRuns(indexOf[i], 1);
            if (runs.isEmpty() || runs.front().positions().isEmpty())
                return false;
            const qreal x = runs.front().positions().front().x();
            if (x <= previous)
                return false;
            previous = x;
        }
        return true;
    }
    return false;
}

} // namespace GuiTest
