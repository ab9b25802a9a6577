// The application root and its gate: which view shows when, the cross-fade, closing the ended
// session's screens and dialogs, and input that counts as activity without being taken away from
// the controls.

#include "GuiTestSupport.h"
#include "TestController.h"
#include "app/shell/AuthGate.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/shell/Navigator.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace kelvara;
using namespace GuiTest;

namespace {

// Views that count how often each kind was built.
struct CountingViews {
    int signedIn = 0;
    int login = 0;

    AuthGate::Views views()
    {
        return {[this](AuthController*, QWidget* parent) { return make(signedIn, parent); },
                [this](AuthController*, QWidget* parent) { return make(login, parent); }};
    }

private:
    static QWidget* make(int& counter, QWidget* parent)
    {
        ++counter;
        return new QWidget(parent);
    }
};

// A full-page screen with two fields and a button, as a later screen would have.
class FormScreen : public QWidget {
public:
    FormScreen()
    {
        auto* layout = new QVBoxLayout(this);
        first = new QLineEdit(this);
        second = new QLineEdit(this);
        button = new QPushButton(QStringLiteral("ذخیره"), this);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(button);
    }
    QLineEdit* first;
    QLineEdit* second;
    QPushButton* button;
};

} // namespace

class TestGate : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsTheLoginViewWhileRestoringAndKeepsIt();
    void followsTheSessionAndCrossFades();
    void endingTheSessionClosesScreensAndDialogs();
    void inputCountsAsActivityAndStillReachesControls();
    void inputInsideADialogCountsToo();
    void tabTraversalIsUntouched();
    void everythingIsRightToLeft();
};

void TestGate::showsTheLoginViewWhileRestoringAndKeepsIt()
{
    TestController controller;
    CountingViews counts;
    AuthGate gate(&controller, counts.views());
    gate.resize(800, 600);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    QVERIFY(controller.isRestoring());
    QCOMPARE(gate.currentKey(), QStringLiteral("login"));
    QVERIFY(!gate.isAnimating());
    QWidget* first = gate.currentView();

    // No stored session after all: the same view stays, with whatever was typed into it.
    controller.finishRestore(false);
    QCOMPARE(gate.currentView(), first);
    QVERIFY(!gate.isAnimating());
    QCOMPARE(counts.login, 1);
    QCOMPARE(counts.signedIn, 0);
}

void TestGate::followsTheSessionAndCrossFades()
{
    TestController controller;
    CountingViews counts;
    AuthGate gate(&controller, counts.views());
    gate.resize(800, 600);
    gate.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gate));
    QVERIFY(!gate.isAnimating()); // the first view appears without a transition

    controller.finishRestore(true);
    QCOMPARE(gate.currentKey(), QStringLiteral("signed-in"));
    QVERIFY(gate.isAnimating());
    QVERIFY(gate.currentView()->y() > 0); // it slides up into place
    QTRY_VERIFY_WITH_TIMEOUT(!gate.isAnimating(), 2000);
    QCOMPARE(gate.currentView()->geometry(), gate.rect());
    QVERIFY(gate.currentView()->graphicsEffect() == nullptr);

    controller.signOut();
    QCOMPARE(gate.currentKey(), QStringLiteral("login"));
    QTRY_VERIFY_WITH_TIMEOUT(!gate.isAnimating(), 2000);
    QCOMPARE(counts.login, 2);
    QCOMPARE(counts.signedIn, 1);
    // Only the current view is alive.
    QCOMPARE(gate.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);

    // A notification that changes nothing rebuilds nothing.
    Q_EMIT controller.changed();
    QCOMPARE(counts.login, 2);
}

void TestGate::endingTheSessionClosesScreensAndDialogs()
{
    TestController controller;
    controller.signIn();
    KelvaraDesktopApp root(&controller);
    root.resize(900, 600);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    QPointer<QWidget> screen = new FormScreen;
    root.navigator()->push(screen);
    QPointer<QDialog> dialog = new QDialog(&root);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->show();
    QCOMPARE(root.navigator()->depth(), 2);

    controller.signOut(); // idle time-out or sign-out in settings
    QTRY_COMPARE(root.navigator()->depth(), 1);
    QTRY_VERIFY(screen.isNull());
    QVERIFY(!dialog->isVisible());
    QCOMPARE(root.gate()->currentKey(), QStringLiteral("login"));
    QCOMPARE(root.navigator()->top(), root.gate());
    delete dialog;
}

void TestGate::inputCountsAsActivityAndStillReachesControls()
{
    TestController controller;
    controller.signIn();
    KelvaraDesktopApp root(&controller);
    root.resize(900, 600);
    auto* screen = new FormScreen;
    root.navigator()->push(screen);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    QSignalSpy clicked(screen->button, &QPushButton::clicked);
    int before = controller.activity;
    QTest::mouseClick(screen->button, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QVERIFY(controller.activity > before);

    screen->first->setFocus();
    before = controller.activity;
    typeText(screen->first, QStringLiteral("ستون ۱"));
    QCOMPARE(screen->first->text(), QStringLiteral("ستون ۱"));
    QVERIFY(controller.activity > before);

    before = controller.activity;
    QTest::mouseMove(screen->second);
    QVERIFY(controller.activity > before);

    before = controller.activity;
    const QPointF at = screen->second->rect().center();
    QWheelEvent wheel(at, screen->second->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(screen->second, &wheel);
    QVERIFY(controller.activity > before);
}

void TestGate::inputInsideADialogCountsToo()
{
    TestController controller;
    controller.signIn();
    KelvaraDesktopApp root(&controller);
    root.resize(900, 600);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));

    QDialog dialog(&root);
    auto* field = new QLineEdit(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(field);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    field->setFocus();

    const int before = controller.activity;
    QTest::keyClicks(field, QStringLiteral("12"));
    QCOMPARE(field->text(), QStringLiteral("12"));
    QVERIFY(controller.activity > before);
}

void TestGate::tabTraversalIsUntouched()
{
    TestController controller;
    controller.signIn();
    KelvaraDesktopApp root(&controller);
    auto* screen = new FormScreen;
    root.navigator()->push(screen);
    root.show();
    QVERIFY(QTest::qWaitForWindowExposed(&root));
    QApplication::setActiveWindow(&root);

    screen->first->setFocus();
    QTRY_VERIFY(screen->first->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(screen->second->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(screen->button->hasFocus());
    // Nothing of the root itself ever holds the focus.
    QCOMPARE(root.focusPolicy(), Qt::NoFocus);
    QCOMPARE(root.navigator()->focusPolicy(), Qt::NoFocus);
}

void TestGate::everythingIsRightToLeft()
{
    TestController controller;
    KelvaraDesktopApp root(&controller);
    auto* screen = new FormScreen;
    root.navigator()->push(screen);
    QCOMPARE(root.layoutDirection(), Qt::RightToLeft);
    QCOMPARE(screen->first->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(root.gate()->layoutDirection(), Qt::RightToLeft);
}

QTEST_MAIN(TestGate)
#include "tst_gate.moc"
