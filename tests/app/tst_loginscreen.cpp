// The login screen driven as a user would: typing, Enter, the busy button, the notes, the links and
// the two layouts. The account service is a scripted server on 127.0.0.1.

#include "GuiTestSupport.h"
#include "ScriptedHttpServer.h"
#include "app/auth/LoginScreen.h"
#include "app/auth/LoginWidgets.h"
#include "app/shell/AuthGate.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/widgets/KitLineEdit.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/QtHttpTransport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGraphicsEffect>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace kelvara;

namespace {

// Sends one KeyPress per character, with key code 0 and the character as its text, straight to the
// widget. It needs no focus or active window and sends no release.
void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

// Every node of a window's accessibility tree, depth first.
QList<QAccessibleInterface*> accessibleNodes(QAccessibleInterface* root)
{
    // The root comes first, then each child's subtree in turn. Null children are skipped.
    QList<QAccessibleInterface*> nodes{root};
    for (int i = 0; i < root->childCount(); ++i) {
        if (QAccessibleInterface* child = root->child(i))
            nodes += accessibleNodes(child);
    }
    return nodes;
}

// Returns the first visible node with this role and name, or nullptr. Invisible duplicates, such
// as widgets from a hidden layout, are passed over.
QAccessibleInterface* findAccessible(QWidget* window, QAccessible::Role role, const QString& name)
{
    for (QAccessibleInterface* node : accessibleNodes(QAccessible::queryAccessibleInterface(window))) {
        if (node->role() == role && node->text(QAccessible::Name) == name && !node->state().invisible)
            return node;
    }
    return nullptr;
}

// The controls a user acts on, which a screen reader must be able to name.
QStringList unnamedControls(QWidget* window)
{
    // Roles that count as controls. Labels and other read-only nodes are left out, since they need
    // no name.
    static const QList<QAccessible::Role> controls = {
        QAccessible::PushButton, QAccessible::CheckBox,  QAccessible::RadioButton, QAccessible::EditableText,
        QAccessible::ComboBox,   QAccessible::List,      QAccessible::ListItem,    QAccessible::Tree,
        QAccessible::TreeItem,   QAccessible::ButtonMenu};
    QStringList unnamed;
    for (QAccessibleInterface* node : accessibleNodes(QAccessible::queryAccessibleInterface(window))) {
        // A visible control whose name is blank after trimming is reported. It is listed by class
        // and object name, or as "item" when it has no object, as with list rows.
        if (controls.contains(node->role()) && !node->state().invisible &&
            node->text(QAccessible::Name).trimmed().isEmpty())
            unnamed << (node->object() ? QString::fromLatin1(node->object()->metaObject()->className()) +
                                             u' ' + node->object()->objectName()
                                       : QStringLiteral("item"));
    }
    return unnamed;
}

} // namespace

// init builds a new server, service, controller and screen for each test, so no sign-in state or
// scripted reply carries over.
class TestLoginScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void enterMovesToPasswordAndSubmits();
    void emptyFieldsGiveARedNote();
    void refusedSignInShowsTheControllerMessage();
    void busyButtonIgnoresASecondSubmit();
    void passwordVisibilityToggles();
    void linksOpenTheSite();
    void narrowWindowsStackThePanelAboveTheCard();
    void shortNarrowWindowKeepsTheLoginFieldInView();
    void cardShadowHasRoomInItsParent();
    void brandPanelPaintsAfterTheCardWithoutMovingIt();
    void hiddenPasswordShowsDotsFromTheRight();
    void hintKeepsClearOfTheCaret();
    void loginFieldHasTheKeyboardOnTheShownWindow();
    void accessibleTreeNamesTheControlsAndSignsIn();

private:
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<AuthService> m_service;
    std::unique_ptr<DornikaAuthController> m_controller;
    std::unique_ptr<LoginScreen> m_screen;
    // The URLs the screen asked to open. Filled by the opener set in initTestCase and cleared at
    // the end of init.
    QList<QUrl> m_opened;
};

void TestLoginScreen::initTestCase()
{
    // Set before any screen exists. The links test expects its URLs under this site.
    qputenv("KELVARA_SITE_URL", "https://site.example");
    GuiTest::loadAppAssets();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // Replaces opening a browser with recording the URL. The lambda keeps this test object, which
    // lives for the whole run.
    LoginScreen::setUrlOpener([this](const QUrl& url) { m_opened.append(url); });
}

void TestLoginScreen::init()
{
    m_server = std::make_unique<ScriptedHttpServer>();
    AuthService::Options options;
    // The lowest hash cost keeps password hashing quick in tests.
    options.hashCost = PasswordHashCost::minimum();
    // In-memory stores and a real HTTP transport aimed at the scripted server, so every request
    // can be read back.
    m_service = std::make_unique<AuthService>(
        std::make_shared<MemoryPreferenceStore>(), std::make_shared<MemorySecureStore>(),
        std::make_shared<QtHttpTransport>(), m_server->baseUrl(), options);
    m_controller = std::make_unique<DornikaAuthController>(m_service.get());
    // The screen works through the controller, which works through the service. cleanup destroys
    // them in the reverse order.
    m_screen = std::make_unique<LoginScreen>(m_controller.get());
    m_screen->resize(1280, 720);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    // Cleared after show, so each test sees only the URLs its own clicks produced.
    m_opened.clear();
}

void TestLoginScreen::cleanup()
{
    // Reverse order of creation: nothing is left pointing at an object already destroyed.
    m_screen.reset();
    m_controller.reset();
    m_service.reset();
    m_server.reset();
}

void TestLoginScreen::enterMovesToPasswordAndSubmits()
{
    m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                    R"({"token":"tok","user":{"username":"reza","name":"رضا"}})");
    // Focus checks need an active window; without one hasFocus stays false.
    QApplication::setActiveWindow(m_screen.get());
    m_screen->loginEdit()->setFocus();
    typeText(m_screen->loginEdit(), QStringLiteral("reza"));
    // Return in the login field moves on to the password rather than submitting.
    QTest::keyClick(m_screen->loginEdit(), Qt::Key_Return);
    QVERIFY(m_screen->passwordEdit()->hasFocus());
    typeText(m_screen->passwordEdit(), QStringLiteral("Rebar#2026"));
    QCOMPARE(m_screen->passwordEdit()->text(), QStringLiteral("Rebar#2026"));
    // Return in the password field submits.
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Return);

    // The request finishes asynchronously, so QTRY waits for the signed-in state. Exactly one
    // request follows, and success leaves no notice.
    QTRY_VERIFY(m_controller->isSignedIn());
    QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
    const QJsonObject body = m_server->requestsTo(QStringLiteral("/api/auth/login")).first().json();
    QCOMPARE(body.value(QStringLiteral("login")).toString(), QStringLiteral("reza"));
    QVERIFY(!m_screen->notice().has_value());
}

void TestLoginScreen::emptyFieldsGiveARedNote()
{
    typeText(m_screen->loginEdit(), QStringLiteral("reza"));
    // The password is still empty, so the submit stops at the screen: a red note, and no request
    // sent.
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Return);
    QCOMPARE(m_screen->notice().value_or(QString()), QStringLiteral("نام کاربری و رمز عبور را وارد کنید."));
    QVERIFY(m_screen->noticeIsError());
    QVERIFY(m_server->requests().isEmpty());
}

void TestLoginScreen::refusedSignInShowsTheControllerMessage()
{
    // A 422 refusal. The screen shows its own fixed message rather than the server's "invalid".
    m_server->reply("POST", QStringLiteral("/api/auth/login"), 422, R"({"message":"invalid"})");
    typeText(m_screen->loginEdit(), QStringLiteral("reza"));
    typeText(m_screen->passwordEdit(), QStringLiteral("wrong"));
    QTest::mouseClick(m_screen->signInButton(), Qt::LeftButton);
    QTRY_VERIFY(m_screen->notice().has_value());
    QCOMPARE(*m_screen->notice(),
             QStringLiteral("نام کاربری یا رمز عبور درست نیست، یا ارتباط با سرور برقرار نشد."));
    QVERIFY(m_screen->noticeIsError());
    QVERIFY(!m_controller->isSignedIn());
}

void TestLoginScreen::busyButtonIgnoresASecondSubmit()
{
    m_server->script("POST", QStringLiteral("/api/auth/login"),
                     {200, R"({"token":"tok","user":{"username":"reza"}})", 400, false});
    typeText(m_screen->loginEdit(), QStringLiteral("reza"));
    typeText(m_screen->passwordEdit(), QStringLiteral("Rebar#2026"));
    QTest::mouseClick(m_screen->signInButton(), Qt::LeftButton);
    // Right after the click the controller is busy. The button drops its label for a progress ring
    // and shows an arrow cursor.
    QVERIFY(m_controller->isBusy());
    QVERIFY(m_screen->signInButton()->text().isEmpty()); // the progress ring replaces the label
    QCOMPARE(m_screen->signInButton()->cursor().shape(), Qt::ArrowCursor);

    // A second click and Return while busy must not send again: only one login request reaches the
    // server.
    QTest::mouseClick(m_screen->signInButton(), Qt::LeftButton);
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Return);
    QTRY_VERIFY(m_controller->isSignedIn());
    QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
    // The label returns once sign-in is done. startsWith allows more text after it.
    QVERIFY(m_screen->signInButton()->text().startsWith(QStringLiteral("ورود به کلوارا")));
}

void TestLoginScreen::passwordVisibilityToggles()
{
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Password);
    // Each click on the eye flips between hidden and shown, in both directions.
    QTest::mouseClick(m_screen->obscureToggle(), Qt::LeftButton);
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(m_screen->obscureToggle(), Qt::LeftButton);
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Password);

    // From the keyboard: Tab from the password to the eye, Space presses it.
    QApplication::setActiveWindow(m_screen.get());
    m_screen->passwordEdit()->setFocus();
    QTRY_VERIFY(m_screen->passwordEdit()->hasFocus());
    // Tab from the password reaches the eye next in the focus order, and Space presses it like a
    // click.
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), m_screen->obscureToggle());
    QTest::keyClick(m_screen->obscureToggle(), Qt::Key_Space);
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Normal);
}

void TestLoginScreen::linksOpenTheSite()
{
    // The forgotten-password link shows a note that is not an error and opens the site root.
    // Register opens /register and the site link the root, so three URLs are recorded in click
    // order.
    QTest::mouseClick(m_screen->findChild<QPushButton*>(QStringLiteral("forgotPassword")), Qt::LeftButton);
    QCOMPARE(m_screen->notice().value_or(QString()),
             QStringLiteral("برای بازیابی رمز عبور، وارد سایت دورنیکا شوید."));
    QVERIFY(!m_screen->noticeIsError());
    QTest::mouseClick(m_screen->findChild<QPushButton*>(QStringLiteral("register")), Qt::LeftButton);
    QTest::mouseClick(m_screen->findChild<QPushButton*>(QStringLiteral("openSite")), Qt::LeftButton);
    QCOMPARE(m_opened, (QList<QUrl>{QUrl(QStringLiteral("https://site.example")),
                                    QUrl(QStringLiteral("https://site.example/register")),
                                    QUrl(QStringLiteral("https://site.example"))}));
}

void TestLoginScreen::narrowWindowsStackThePanelAboveTheCard()
{
    // Wide layout: the panel and the card share a top edge, and the panel lies to the card's
    // right.
    QVERIFY(m_screen->isWideLayout());
    QVERIFY(m_screen->brandPanel()->geometry().top() == m_screen->card()->geometry().top());
    // Right to left: the panel comes first, on the right.
    QVERIFY(m_screen->brandPanel()->geometry().left() > m_screen->card()->geometry().left());
    const QString shots = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        m_screen->grab().save(shots + QStringLiteral("/login-1280.png"));

    // At 900 wide they stack, with the panel wholly above the card.
    m_screen->resize(900, 720);
    QTRY_VERIFY(!m_screen->isWideLayout());
    QTRY_VERIFY(m_screen->brandPanel()->geometry().bottom() < m_screen->card()->geometry().top());
    if (!shots.isEmpty())
        m_screen->grab().save(shots + QStringLiteral("/login-900.png"));
}

void TestLoginScreen::shortNarrowWindowKeepsTheLoginFieldInView()
{
    // 900 by 700 is both narrow and short, so the panel turns compact.
    m_screen->resize(900, 700);
    QTRY_VERIFY(!m_screen->isWideLayout());
    QTRY_VERIFY(m_screen->brandPanel()->isCompact());
    QTest::qWait(20);
    // Without scrolling, the login field and the sign-in button lie inside the window.
    const QRect window = m_screen->rect();
    const QList<QWidget*> controls = {m_screen->loginEdit(), m_screen->passwordEdit(),
                                      m_screen->signInButton()};
    for (QWidget* control : controls) {
        // mapTo places each control in the screen's own coordinates, so any nesting or scroll
        // offset counts. All three controls must lie wholly inside the window.
        const QRect place(control->mapTo(m_screen.get(), QPoint()), control->size());
        QVERIFY2(window.contains(place), qPrintable(control->objectName()));
    }
    QVERIFY(m_screen->brandPanel()->geometry().bottom() < m_screen->card()->geometry().top());
    const QString shots = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        m_screen->grab().save(shots + QStringLiteral("/login-900x700.png"));

    // A window tall enough shows the whole panel again; so does a wide one.
    m_screen->resize(900, LoginScreen::kFullStackMinHeight + 10);
    QTRY_VERIFY(!m_screen->brandPanel()->isCompact());
    m_screen->resize(1280, 700);
    QTRY_VERIFY(m_screen->isWideLayout());
    QVERIFY(!m_screen->brandPanel()->isCompact());
}

void TestLoginScreen::cardShadowHasRoomInItsParent()
{
    // The shadow is painted only inside the card's parent: all of it must fit there.
    for (const QSize size : {QSize(1280, 720), QSize(900, 700)}) {
        m_screen->resize(size);
        QTest::qWait(20);
        QWidget* card = m_screen->card();
        QVERIFY(card->graphicsEffect());
        // The effect's bounding rect is in the card's coordinates. Shifting it by the card's
        // position puts it in the parent's, where the check is made.
        const QRectF shadow = card->graphicsEffect()->boundingRect().translated(card->pos());
        QVERIFY2(QRectF(card->parentWidget()->rect()).contains(shadow),
                 qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    }
}

namespace {
// The order in which watched widgets are first painted, and where the card was then.
class PaintLog : public QObject {
public:
    QStringList order;
    QList<QRect> cardAt;
    // Must be set before any paint arrives, since the filter reads its geometry.
    QWidget* card = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            order << watched->objectName();
            cardAt << card->geometry();
        }
        // Returning false lets every paint go through; the log only watches.
        return false;
    }
};
} // namespace

void TestLoginScreen::brandPanelPaintsAfterTheCardWithoutMovingIt()
{
    // The decorative panel waits for the frame after the one with the sign-in card (and its field),
    // and is laid out from the start, so the card does not move when it appears.
    m_screen.reset();
    LoginScreen screen(m_controller.get());
    PaintLog log;
    log.card = screen.card();
    // The filters go on before show, so the very first paint is logged.
    screen.card()->installEventFilter(&log);
    screen.brandPanel()->installEventFilter(&log);
    screen.resize(1280, 720);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    // Waits for at least one panel paint. The card must have painted first, and its geometry at
    // the last paint must equal that of its first paint and its current one.
    QTRY_VERIFY(log.order.contains(screen.brandPanel()->objectName()));
    QCOMPARE(log.order.first(), screen.card()->objectName());
    QCOMPARE(log.cardAt.last(), log.cardAt.first());
    QCOMPARE(screen.card()->geometry(), log.cardAt.first());
}

void TestLoginScreen::hiddenPasswordShowsDotsFromTheRight()
{
    QApplication::setActiveWindow(m_screen.get());
    QLineEdit* password = m_screen->passwordEdit();
    password->setFocus();
    QTRY_VERIFY(password->hasFocus());
    // The empty field waits on the right, where its hint is.
    const QRect emptyCaret = password->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY2(emptyCaret.center().x() > password->width() / 2, qPrintable(QString::number(emptyCaret.x())));

    typeText(password, QStringLiteral("Ab#1"));
    // Four characters show as four copies of LoginField::kPasswordDot, and the caret stays on the
    // right.
    QCOMPARE(password->displayText(), QString(4, LoginField::kPasswordDot));
    QCOMPARE(password->displayText(), QStringLiteral("••••"));
    const QRect caret = password->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(caret.center().x() > password->width() / 2);
}

void TestLoginScreen::hintKeepsClearOfTheCaret()
{
    QApplication::setActiveWindow(m_screen.get());
    for (QLineEdit* edit : {m_screen->loginEdit(), m_screen->passwordEdit()}) {
        auto* field = qobject_cast<KitLineEdit*>(edit);
        QVERIFY(field);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QRect caret = field->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QRect hint = field->hintRect();
        // right() is inclusive, so right()+1 is the first pixel past the hint. Requiring it to be
        // less than caret.left() leaves at least one clear pixel.
        QVERIFY2(
            hint.right() + 1 < caret.left(),
            qPrintable(QStringLiteral("hint ends at %1, caret at %2").arg(hint.right()).arg(caret.left())));
        // Qt's own placeholder is not drawn on top.
        QCOMPARE(field->palette().color(QPalette::PlaceholderText).alpha(), 0);
    }
}

void TestLoginScreen::loginFieldHasTheKeyboardOnTheShownWindow()
{
    // The app root builds its own login screen, so the shared one is dropped first.
    m_screen.reset();
    m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                    R"({"token":"tok","user":{"username":"reza","name":"رضا"}})");
    // A logout reply, for signOut later in the test.
    m_server->reply("POST", QStringLiteral("/api/auth/logout"), 200, R"({})");
    // The program's own window: the root with its gate, shown and activated before the restore ends.
    KelvaraDesktopApp root(m_controller.get());
    root.resize(1280, 720);
    root.show();
    QVERIFY(QTest::qWaitForWindowActive(&root));
    // Restoring runs after the window is active. The gate must end on the login view either way.
    m_controller->restoreSession();
    QTRY_COMPARE(root.gate()->currentKey(), QStringLiteral("login"));
    auto* login = qobject_cast<LoginScreen*>(root.gate()->currentView());
    QVERIFY(login);
    // Focus reaches the login field with no click.
    QTRY_COMPARE(QApplication::focusWidget(), login->loginEdit());

    // Typing goes straight into the field, Enter on to the password, Enter signs in.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("reza"));
    QCOMPARE(login->loginEdit()->text(), QStringLiteral("reza"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rebar#2026"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(root.gate()->currentKey(), QStringLiteral("signed-in"));
    // The signed-in view has the keyboard too.
    QTRY_VERIFY(QApplication::focusWidget() &&
                root.gate()->currentView()->isAncestorOf(QApplication::focusWidget()));

    // Signing out brings a fresh sign-in screen, again ready for typing.
    m_controller->signOut();
    QTRY_COMPARE(root.gate()->currentKey(), QStringLiteral("login"));
    // Signing out builds a new login view, so it is fetched again from the gate. Its field starts
    // empty.
    login = qobject_cast<LoginScreen*>(root.gate()->currentView());
    QVERIFY(login);
    QTRY_COMPARE(QApplication::focusWidget(), login->loginEdit());
    QVERIFY(login->loginEdit()->text().isEmpty());
}

void TestLoginScreen::accessibleTreeNamesTheControlsAndSignsIn()
{
    m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                    R"({"token":"tok","user":{"username":"reza","name":"رضا"}})");
    QWidget* window = m_screen->window();
    // The joined list is empty only when every visible control has a name. On failure the message
    // lists those without one.
    QCOMPARE(unnamedControls(window).join(u','), QString());

    QAccessibleInterface* login =
        findAccessible(window, QAccessible::EditableText, QStringLiteral("نام کاربری"));
    QAccessibleInterface* password =
        findAccessible(window, QAccessible::EditableText, QStringLiteral("رمز عبور"));
    QVERIFY(login);
    QVERIFY(password);
    // The accessible node found by name is the real login edit.
    QCOMPARE(login->object(), m_screen->loginEdit());
    QVERIFY(password->state().passwordEdit);
    // Values are set through accessibility, the way assistive software would set them.
    login->setText(QAccessible::Value, QStringLiteral("reza"));
    password->setText(QAccessible::Value, QStringLiteral("Rebar#2026"));
    // The password never goes out as typed.
    QVERIFY(!password->text(QAccessible::Value).contains(QStringLiteral("Rebar")));

    QVERIFY(findAccessible(window, QAccessible::PushButton, QStringLiteral("نمایش یا پنهان کردن رمز عبور")));
    QAccessibleInterface* signIn =
        findAccessible(window, QAccessible::PushButton, QStringLiteral("ورود به کلوارا"));
    QVERIFY(signIn);
    QVERIFY(signIn->actionInterface());
    QVERIFY(signIn->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The press action submits as a click would, and the server receives exactly the values set
    // above.
    signIn->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QTRY_VERIFY(m_controller->isSignedIn());
    const QJsonObject body = m_server->requestsTo(QStringLiteral("/api/auth/login")).first().json();
    QCOMPARE(body.value(QStringLiteral("login")).toString(), QStringLiteral("reza"));
    QCOMPARE(body.value(QStringLiteral("password")).toString(), QStringLiteral("Rebar#2026"));
}

QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"
