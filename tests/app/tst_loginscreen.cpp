// The login screen driven as a user would: typing, Enter, the busy button, the notes, the links and
// the two layouts. The account service is a scripted server on 127.0.0.1.

#include "GuiTestSupport.h"
#include "ScriptedHttpServer.h"
#include "app/auth/LoginScreen.h"
#include "app/auth/LoginWidgets.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/QtHttpTransport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace kelvara;

namespace {

void typeText(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
    }
}

} // namespace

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

private:
    std::unique_ptr<ScriptedHttpServer> m_server;
    std::unique_ptr<AuthService> m_service;
    std::unique_ptr<DornikaAuthController> m_controller;
    std::unique_ptr<LoginScreen> m_screen;
    QList<QUrl> m_opened;
};

void TestLoginScreen::initTestCase()
{
    qputenv("KELVARA_SITE_URL", "https://site.example");
    GuiTest::loadAppAssets();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    LoginScreen::setUrlOpener([this](const QUrl& url) { m_opened.append(url); });
}

void TestLoginScreen::init()
{
    m_server = std::make_unique<ScriptedHttpServer>();
    AuthService::Options options;
    options.hashCost = PasswordHashCost::minimum();
    m_service = std::make_unique<AuthService>(
        std::make_shared<MemoryPreferenceStore>(), std::make_shared<MemorySecureStore>(),
        std::make_shared<QtHttpTransport>(), m_server->baseUrl(), options);
    m_controller = std::make_unique<DornikaAuthController>(m_service.get());
    m_screen = std::make_unique<LoginScreen>(m_controller.get());
    m_screen->resize(1280, 720);
    m_screen->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    m_opened.clear();
}

void TestLoginScreen::cleanup()
{
    m_screen.reset();
    m_controller.reset();
    m_service.reset();
    m_server.reset();
}

void TestLoginScreen::enterMovesToPasswordAndSubmits()
{
    m_server->reply("POST", QStringLiteral("/api/auth/login"), 200,
                    R"({"token":"tok","user":{"username":"reza","name":"رضا"}})");
    QApplication::setActiveWindow(m_screen.get());
    m_screen->loginEdit()->setFocus();
    typeText(m_screen->loginEdit(), QStringLiteral("reza"));
    QTest::keyClick(m_screen->loginEdit(), Qt::Key_Return);
    QVERIFY(m_screen->passwordEdit()->hasFocus());
    typeText(m_screen->passwordEdit(), QStringLiteral("Rebar#2026"));
    QCOMPARE(m_screen->passwordEdit()->text(), QStringLiteral("Rebar#2026"));
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Return);

    QTRY_VERIFY(m_controller->isSignedIn());
    QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
    const QJsonObject body = m_server->requestsTo(QStringLiteral("/api/auth/login")).first().json();
    QCOMPARE(body.value(QStringLiteral("login")).toString(), QStringLiteral("reza"));
    QVERIFY(!m_screen->notice().has_value());
}

void TestLoginScreen::emptyFieldsGiveARedNote()
{
    typeText(m_screen->loginEdit(), QStringLiteral("reza"));
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Return);
    QCOMPARE(m_screen->notice().value_or(QString()), QStringLiteral("نام کاربری و رمز عبور را وارد کنید."));
    QVERIFY(m_screen->noticeIsError());
    QVERIFY(m_server->requests().isEmpty());
}

void TestLoginScreen::refusedSignInShowsTheControllerMessage()
{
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
    QVERIFY(m_controller->isBusy());
    QVERIFY(m_screen->signInButton()->text().isEmpty()); // the progress ring replaces the label
    QCOMPARE(m_screen->signInButton()->cursor().shape(), Qt::ArrowCursor);

    QTest::mouseClick(m_screen->signInButton(), Qt::LeftButton);
    QTest::keyClick(m_screen->passwordEdit(), Qt::Key_Return);
    QTRY_VERIFY(m_controller->isSignedIn());
    QCOMPARE(m_server->requestsTo(QStringLiteral("/api/auth/login")).size(), 1);
    QVERIFY(m_screen->signInButton()->text().startsWith(QStringLiteral("ورود به کلوارا")));
}

void TestLoginScreen::passwordVisibilityToggles()
{
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(m_screen->obscureToggle(), Qt::LeftButton);
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(m_screen->obscureToggle(), Qt::LeftButton);
    QCOMPARE(m_screen->passwordEdit()->echoMode(), QLineEdit::Password);
}

void TestLoginScreen::linksOpenTheSite()
{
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
    QVERIFY(m_screen->isWideLayout());
    QVERIFY(m_screen->brandPanel()->geometry().top() == m_screen->card()->geometry().top());
    // Right to left: the panel comes first, on the right.
    QVERIFY(m_screen->brandPanel()->geometry().left() > m_screen->card()->geometry().left());
    const QString shots = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (!shots.isEmpty())
        m_screen->grab().save(shots + QStringLiteral("/login-1280.png"));

    m_screen->resize(900, 720);
    QTRY_VERIFY(!m_screen->isWideLayout());
    QTRY_VERIFY(m_screen->brandPanel()->geometry().bottom() < m_screen->card()->geometry().top());
    if (!shots.isEmpty())
        m_screen->grab().save(shots + QStringLiteral("/login-900.png"));
}

QTEST_MAIN(TestLoginScreen)
#include "tst_loginscreen.moc"
