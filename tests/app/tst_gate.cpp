// The application root and its gate: which view shows when, the cross-fade, the sign-in field that
// takes keys before the stored session is known, closing the ended session's screens and dialogs,
// and input that counts as activity without being taken away from the controls.

#include "GuiTestSupport.h"
#include "TestController.h"
#include "app/auth/LoginScreen.h"
#include "app/shell/AuthGate.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/shell/Navigator.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/Guarded.h"
#include "core/auth/QtHttpTransport.h"
#include "core/util/IsoTime.h"

#include <QApplication>
#include <QDialog>
#include <QGraphicsOpacityEffect>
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

// The platform's secret store as it is on a session bus with no secret service behind it: reads
// wait until the test answers them, or forever.
class HeldSecureStore final : public QObject, public SecureStore {
public:
    void read(const QString&, QObject* context, ReadDone done) override
    {
        m_reads.append(guarded(context, std::move(done)));
    }
    void write(const QString&, const QString&, QObject* context, Done done) override
    {
        QMetaObject::invokeMethod(context, guarded(context, std::move(done)), Qt::QueuedConnection);
    }
    void remove(const QString&, QObject* context, Done done) override
    {
        QMetaObject::invokeMethod(context, guarded(context, std::move(done)), Qt::QueuedConnection);
    }
    qsizetype pendingReads() const { return m_reads.size(); }
    void answerReads(const std::optional<QString>& value)
    {
        for (const ReadDone& read : std::exchange(m_reads, {}))
            read(value);
    }

private:
    QList<ReadDone> m_reads;
};

// The program's root with the real session controller and sign-in screen; the signed-in view is a
// stand-in. With `storedSession` the preferences hold a user who was active a minute ago, so the
// restore signs them in once the store answers.
struct SignInWindow {
    explicit SignInWindow(bool storedSession)
    {
        if (storedSession) {
            prefs->set(AuthService::kUsersKey, QStringLiteral(R"([{"username":"sara","name":"سارا"}])"));
            prefs->set(AuthService::kCurrentUserKey, QStringLiteral("sara"));
            prefs->set(AuthService::kLastActivityKey,
                       IsoTime::format(QDateTime::currentDateTimeUtc().addSecs(-60)));
        }
        AuthGate::Views views{
            [](AuthController*, QWidget* parent) { return new QWidget(parent); },
            [](AuthController* c, QWidget* parent) -> QWidget* {
                return new LoginScreen(static_cast<DornikaAuthController*>(c), parent);
            },
        };
        root = std::make_unique<KelvaraDesktopApp>(&controller, new AuthGate(&controller, views));
        root->resize(1280, 720);
        root->show();
        controller.restoreSession();
    }
    LoginScreen* loginScreen() const { return qobject_cast<LoginScreen*>(root->gate()->currentView()); }

    std::shared_ptr<MemoryPreferenceStore> prefs = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<HeldSecureStore> store = std::make_shared<HeldSecureStore>();
    AuthService service{prefs, store, std::make_shared<QtHttpTransport>(), QString()};
    DornikaAuthController controller{&service};
    std::unique_ptr<KelvaraDesktopApp> root;
};

// Whether `field` takes keys and is fully legible: focused, enabled, editable, and neither faded
// nor covered by anything the gate draws above it.
bool isUsable(QLineEdit* field, AuthGate* gate)
{
    if (!field || QApplication::focusWidget() != field || !field->isEnabled() || field->isReadOnly() ||
        !field->isVisible() || gate->isAnimating())
        return false;
    for (QWidget* w = field; w; w = w->parentWidget()) {
        if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
            fade && fade->opacity() < 1)
            return false;
    }
    return gate->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size() == 1;
}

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
    void initTestCase() { loadAppAssets(); }
    void showsTheLoginViewWhileRestoringAndKeepsIt();
    void signInFieldTakesKeysWhileTheStoreIsSilent();
    void lateStoreAnswerKeepsWhatWasTyped_data();
    void lateStoreAnswerKeepsWhatWasTyped();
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

void TestGate::signInFieldTakesKeysWhileTheStoreIsSilent()
{
    SignInWindow window(true);
    QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
    QApplication::setActiveWindow(window.root.get());

    // The store was asked and has not answered; the sign-in field is already there to type into.
    QCOMPARE(window.store->pendingReads(), 1);
    QVERIFY(window.controller.isRestoring());
    LoginScreen* screen = window.loginScreen();
    QVERIFY(screen);
    QTRY_VERIFY(isUsable(screen->loginEdit(), window.root->gate()));
    typeText(QApplication::focusWidget(), QStringLiteral("sara"));
    QCOMPARE(screen->loginEdit()->text(), QStringLiteral("sara"));
}

void TestGate::lateStoreAnswerKeepsWhatWasTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("storedSession");
    QTest::addColumn<QString>("view");
    QTest::newRow("nothing typed, no session") << QString() << false << QStringLiteral("login");
    QTest::newRow("nothing typed, a session") << QString() << true << QStringLiteral("signed-in");
    QTest::newRow("typed, no session") << QStringLiteral("reza") << false << QStringLiteral("login");
    QTest::newRow("typed, a session") << QStringLiteral("reza") << true << QStringLiteral("login");
}

void TestGate::lateStoreAnswerKeepsWhatWasTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, storedSession);
    QFETCH(QString, view);
    SignInWindow window(storedSession);
    QVERIFY(QTest::qWaitForWindowExposed(window.root.get()));
    QApplication::setActiveWindow(window.root.get());
    QPointer<LoginScreen> screen = window.loginScreen();
    QVERIFY(screen);
    QTRY_COMPARE(QApplication::focusWidget(), screen->loginEdit());
    typeText(screen->loginEdit(), typed);

    window.store->answerReads(std::nullopt); // no token: an offline session, if the user was active
    QTRY_VERIFY(!window.controller.isRestoring());
    QTRY_COMPARE(window.root->gate()->currentKey(), view);
    QTest::qWait(50);
    QCOMPARE(window.root->gate()->currentKey(), view);
    QCOMPARE(window.controller.isSignedIn(), view == QLatin1String("signed-in"));
    if (view == QLatin1String("login")) {
        // The very screen the user typed into, with their text and the keyboard.
        QCOMPARE(window.root->gate()->currentView(), screen.data());
        QCOMPARE(screen->loginEdit()->text(), typed);
        QCOMPARE(QApplication::focusWidget(), screen->loginEdit());
        QVERIFY(!window.root->gate()->isAnimating());
    }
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
