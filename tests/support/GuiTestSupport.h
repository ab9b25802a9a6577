#pragma once

// Helpers for the widget tests: typing Persian text, answering the next dialog, and the built
// program's assets.

#include "app/shell/AppAssets.h"
#include "app/theme/KelvaraFonts.h"
#include "app/widgets/OverlayDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QTest>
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

} // namespace GuiTest
