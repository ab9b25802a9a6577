// The settings screen against the real account server on 127.0.0.1: the account as it opens, a
// profile change the server takes and ones it refuses, every password rule, a password change after
// which the old password is refused, a token the server no longer knows, and signing out. With
// KELVARA_SCREENSHOT_DIR set, the screenshots test writes pictures of the screen there.

#include "AccountServerProcess.h"
#include "GuiTestSupport.h"
#include "app/auth/LoginScreen.h"
#include "app/settings/SettingsParts.h"
#include "app/settings/SettingsScreen.h"
#include "app/shell/AuthGate.h"
#include "app/shell/KelvaraDesktopApp.h"
#include "app/shell/Navigator.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/Notices.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/KeychainSecureStore.h"
#include "core/auth/QtHttpTransport.h"
#include "core/auth/SanctumSession.h"
#include "core/config/BuildInfo.h"
#include "core/config/ProductionSettings.h"

#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kelvara;
using namespace GuiTest;
using F = SettingsScreen::Field;

namespace {

// The account server binary is found under KELVARA_BIN_DIR, fixed at build time. initTestCase
// starts it once, and addUser runs it again in add-user mode.
const QString kServer = QStringLiteral(KELVARA_BIN_DIR "/kelvara-account-server");
// Every user in this file is created with kPassword unless a caller passes another; openSettings
// signs in with it by default.
const QString kPassword = QStringLiteral("Rebar#2026x");
// Handed to every SettingsScreen. The about section shows only its host, and the open-site button
// hands it to the URL opener.
const QString kSite = QStringLiteral("https://www.example.org");
// The notice that must be shown after the server refuses a stored token;
// refusedTokenEndsTheSession compares noticeText with it.
const QString kSessionExpired = QStringLiteral("نشست حساب کاربری منقضی شده است. لطفاً دوباره وارد حساب شوید.");

// One user as addUser creates it and as the opening rows expect it. Empty name, surname or mobile
// fields are left off the server's command line.
struct Account {
    QString username;
    QString name;
    QString surname;
    QString mobile;
};

// Sends a key with its text, as typing does (Persian included).
void type(QLineEdit* edit, const QString& text)
{
    // selectAll before typing means the typed text replaces the field's contents instead of being
    // appended.
    edit->setFocus();
    edit->selectAll();
    // Typing nothing would leave the old text. Empty text is instead entered by selecting
    // everything and pressing Delete.
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
        return;
    }
    typeText(edit, text);
}

} // namespace

// Registers Account with the meta-type system, which QTest::addColumn<Account> and QFETCH need.
Q_DECLARE_METATYPE(Account)

class TestSettingsScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void opensWithTheAccount_data();
    void opensWithTheAccount();
    void everyControlHasANameAndTheKeyboardReachesIt();
    void formsStackInANarrowWindow();

    void profileChangeIsStored();
    void profileRefusals_data();
    void profileRefusals();

    void passwordRefusals_data();
    void passwordRefusals();
    void passwordChangeRetiresTheOldPassword();
    void eyeShowsAndHidesAllThreeByKeyboard();

    void refusedTokenEndsTheSession_data();
    void refusedTokenEndsTheSession();
    void signOutBringsBackTheLogin();
    void openSiteOpensTheMakersSite();
    void aSessionWithoutASecretStore();

    void productionSettingsAreStored();
    void productionRefusals_data();
    void productionRefusals();
    void productionDefaultsAreOfferedNotStored();

    void screenshots();

private:
    void addUser(const Account& account, const QString& password = kPassword);
    // Signs `username` in, builds the application root around the session and opens settings.
    SettingsScreen* openSettings(const QString& username, const QString& password = kPassword);
    bool signInWith(const QString& login, const QString& password);
    QString noticeText() const;
    // A private session bus on which no secret service runs and none can be started; this process
    // talks to it from then on. False when no bus daemon is installed (the store then has no bus).
    bool startBusWithoutSecrets();

    // m_dir holds the accounts database and m_busDir the private bus's configuration and socket.
    // Both must outlive the processes that use them.
    QTemporaryDir m_dir;
    QTemporaryDir m_busDir;
    QProcess m_bus;
    QString m_db;
    QProcess m_server;
    QString m_baseUrl;
    // Appended to user names so each data row or test gets a user of its own, because users stay
    // on the server for the whole run.
    int m_userCount = 0;

    // Rebuilt in init for every test, so no token, current user or production settings carry over
    // from one test to the next.
    std::shared_ptr<MemoryPreferenceStore> m_prefs;
    std::shared_ptr<MemorySecureStore> m_secure;
    std::unique_ptr<AuthService> m_service;
    std::unique_ptr<DornikaAuthController> m_controller;
    std::unique_ptr<KelvaraDesktopApp> m_app;
    // Every URL the screen asks to open, recorded by the opener set in initTestCase and cleared in
    // init.
    QList<QUrl> m_opened;
};

void TestSettingsScreen::initTestCase()
{
    loadAppAssets();
    // The whole application is right to left, which formsStackInANarrowWindow relies on when it
    // finds the profile panel to the right.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    // The screen's URL opener is replaced for the whole run; openSiteOpensTheMakersSite reads what
    // it recorded.
    SettingsScreen::setUrlOpener([this](const QUrl& url) { m_opened << url; });

    m_db = m_dir.filePath(QStringLiteral("accounts.db"));
    // One user exists before the server starts. Every later user is added, while the server runs,
    // by the same binary on the same database file.
    addUser({QStringLiteral("first"), {}, {}, {}});
    // The server runs for the whole case; each test signs in afresh through its own service and
    // controller.
    startAccountServer(m_server, m_db, &m_baseUrl);
}

void TestSettingsScreen::cleanupTestCase()
{
    if (m_server.state() != QProcess::NotRunning) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void TestSettingsScreen::init()
{
    m_prefs = std::make_shared<MemoryPreferenceStore>();
    m_secure = std::make_shared<MemorySecureStore>();
    AuthService::Options options;
    options.hashCost = PasswordHashCost::minimum();
    // A new service for each test, with the in-memory stores, a Qt HTTP transport, the server's
    // address and the lowest hash cost.
    m_service = std::make_unique<AuthService>(m_prefs, m_secure, std::make_shared<QtHttpTransport>(),
                                              m_baseUrl, options);
    // The controller keeps a raw pointer to m_service, so cleanup must destroy the controller
    // before the service.
    m_controller = std::make_unique<DornikaAuthController>(m_service.get());
    m_opened.clear();
}

void TestSettingsScreen::cleanup()
{
    // Tear-down order: the app and its screens, which hold the controller, go first. Posted
    // deletions are flushed next, then the controller, then the service it points at.
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_controller.reset();
    m_service.reset();
    // Only aSessionWithoutASecretStore starts a bus. Its address is removed again so that later
    // tests do not inherit a dead bus.
    if (m_bus.state() != QProcess::NotRunning) {
        m_bus.kill();
        m_bus.waitForFinished(5000);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

bool TestSettingsScreen::startBusWithoutSecrets()
{
    // The old address is cleared first, so a failed start leaves none behind.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // With no dbus-daemon on the search path, this returns false without starting anything.
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        return false;
    // No service directories: nothing on this bus is started on demand, a keyring daemon included.
    QFile config(m_busDir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // A session-bus configuration that listens on a socket directory inside m_busDir, allows only
    // EXTERNAL authentication, and lets any connection send to and own any name.
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                 "<busconfig><type>session</type><listen>unix:dir=" +
                 m_busDir.path().toUtf8() +
                 "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\"/>"
                 "<allow own=\"*\"/></policy></busconfig>\n");
    config.close();
    // --nofork keeps the daemon a child of m_bus so that cleanup can kill it. --print-address=1
    // writes the bus address to standard output.
    m_bus.start(QStringLiteral("dbus-daemon"),
                {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                 QStringLiteral("--config-file=") + config.fileName()});
    if (!m_bus.waitForStarted(10000))
        return false;
    // Polls standard output in 200 ms slices for up to 10 s until the daemon's first line, its
    // address, is complete.
    QDeadlineTimer deadline(10000);
    while (!m_bus.canReadLine() && !deadline.hasExpired())
        m_bus.waitForReadyRead(200);
    const QByteArray address = m_bus.readLine().trimmed();
    // Nothing read, or a line that is not a unix address, counts as a failed start.
    if (!address.startsWith("unix:"))
        return false;
    // From here on this process, and any store it builds, connects to this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    return true;
}

void TestSettingsScreen::addUser(const Account& account, const QString& password)
{
    // Command line for the server's add-user mode. Name, surname and mobile are passed only when
    // non-empty. Adding a name that already exists replaces that user, which
    // refusedTokenEndsTheSession relies on.
    QStringList args = {QStringLiteral("--db"),       m_db,    QStringLiteral("--add-user"), account.username,
                        QStringLiteral("--password"), password};
    if (!account.name.isEmpty())
        args << QStringLiteral("--name") << account.name;
    if (!account.surname.isEmpty())
        args << QStringLiteral("--surname") << account.surname;
    if (!account.mobile.isEmpty())
        args << QStringLiteral("--mobile") << account.mobile;
    QProcess add;
    add.start(kServer, args);
    // QVERIFY here only returns from addUser. The caller goes on, and the failure then shows when
    // openSettings cannot sign in.
    QVERIFY(add.waitForFinished(30000));
    QVERIFY2(add.exitCode() == 0, add.readAllStandardError().constData());
}

bool TestSettingsScreen::signInWith(const QString& login, const QString& password)
{
    // The flag stays empty until the controller's callback runs. The event loop is pumped in 20 ms
    // slices for up to 20 s, and a timeout counts as a failed sign-in through value_or(false).
    std::optional<bool> signedIn;
    m_controller->signIn(login, password, [&](bool ok) { signedIn = ok; });
    QElapsedTimer timer;
    timer.start();
    while (!signedIn && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return signedIn.value_or(false);
}

SettingsScreen* TestSettingsScreen::openSettings(const QString& username, const QString& password)
{
    // The user is signed in through the controller before any widget exists.
    if (!signInWith(username, password))
        return nullptr;
    // The gate gets a plain widget for one view and a real LoginScreen for the other, so tests
    // that end the session can find the login screen in the gate.
    AuthGate::Views views{
        [](AuthController*, QWidget* parent) { return new QWidget(parent); },
        [](AuthController* c, QWidget* parent) -> QWidget* {
            return new LoginScreen(static_cast<DornikaAuthController*>(c), parent);
        },
    };
    // Shown at 1280×720, which opensWithTheAccount requires to be the wide layout;
    // formsStackInANarrowWindow then narrows it to 900.
    m_app = std::make_unique<KelvaraDesktopApp>(m_controller.get(), new AuthGate(m_controller.get(), views));
    m_app->resize(1280, 720);
    m_app->show();
    if (!QTest::qWaitForWindowExposed(m_app.get()))
        return nullptr;
    // The settings screen is pushed over the gate, making navigator depth 2. The Escape, sign-out
    // and refused-token tests count down from there.
    auto* screen = new SettingsScreen(*m_controller, kSite);
    m_app->navigator()->push(screen);
    QElapsedTimer timer;
    timer.start();
    // Waits up to 20 s for the screen's first account load. A screen still loading after that is
    // reported as nullptr, which every caller QVERIFYs.
    while (screen->isLoading() && timer.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more full pass of the event loop runs whatever the finished load posted, before the
    // caller inspects the screen.
    QCoreApplication::processEvents();
    return screen->isLoading() ? nullptr : screen;
}

QString TestSettingsScreen::noticeText() const
{
    // Empty when no notice host is found over the app, which the refusal tests treat the same as
    // no notice.
    const NoticeHost* host = NoticeHost::find(m_app.get());
    return host ? host->currentMessage() : QString();
}

// ---- Opening ----------------------------------------------------------------------------------

void TestSettingsScreen::opensWithTheAccount_data()
{
    QTest::addColumn<Account>("account");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("mobileLine");

    // The badge is the first character of the display name: the first row's display name starts
    // with the badge letter, and with no names the user name "open2" gives "o".
    QTest::newRow("full name and mobile")
        << Account{QStringLiteral("open1"), QStringLiteral("سارا"), QStringLiteral("کریمی"),
                   QStringLiteral("09121234567")}
        << QStringLiteral("سارا کریمی") << QStringLiteral("س") << QStringLiteral("موبایل: 09121234567");
    // Without names the user name stands in, for the badge too; no mobile, no mobile line.
    QTest::newRow("no names") << Account{QStringLiteral("open2"), {}, {}, {}} << QStringLiteral("open2")
                              << QStringLiteral("o") << QString();
    // A surname alone becomes the whole display name, and its first letter the badge.
    QTest::newRow("surname only") << Account{QStringLiteral("open3"), {}, QStringLiteral("رضایی"), {}}
                                  << QStringLiteral("رضایی") << QStringLiteral("ر") << QString();
}

void TestSettingsScreen::opensWithTheAccount()
{
    QFETCH(Account, account);
    QFETCH(QString, displayName);
    QFETCH(QString, badge);
    QFETCH(QString, mobileLine);
    // Each row adds its own user, so the rows never share an account.
    addUser(account);
    SettingsScreen* screen = openSettings(account.username);
    QVERIFY(screen);

    QCOMPARE(screen->frame()->breadcrumb(), QStringLiteral("میز کار / تنظیمات"));
    QCOMPARE(screen->frame()->title(), QStringLiteral("تنظیمات"));
    QCOMPARE(screen->displayName(), displayName);
    QCOMPARE(screen->header()->nameText(), displayName);
    QCOMPARE(screen->header()->badgeText(), badge);
    QCOMPARE(screen->header()->usernameText(), QStringLiteral("نام کاربری: ") + account.username);
    QCOMPARE(screen->header()->mobileText(), mobileLine);
    QCOMPARE(screen->field(F::name)->text(), account.name);
    QCOMPARE(screen->field(F::surname)->text(), account.surname);
    QCOMPARE(screen->field(F::mobile)->text(), account.mobile);
    // The mobile number is shown but cannot be edited. Like the three password fields, it lays out
    // left to right inside the right-to-left application.
    QVERIFY(!screen->field(F::mobile)->isEnabled());
    QCOMPARE(screen->field(F::mobile)->layoutDirection(), Qt::LeftToRight);
    QVERIFY(screen->isWideLayout());

    // The cursor waits in the first field; the passwords are hidden.
    QCOMPARE(QApplication::focusWidget(), screen->field(F::name));
    // All three password fields start hidden (Password echo mode) and lay out left to right.
    for (F f : {F::currentPassword, F::newPassword, F::repeatPassword}) {
        QCOMPARE(screen->field(f)->echoMode(), QLineEdit::Password);
        QCOMPARE(screen->field(f)->layoutDirection(), Qt::LeftToRight);
    }

    // About: the version of this build and the site's host name.
    QTRY_COMPARE(screen->versionText(), BuildInfo::versionText());
    QCOMPARE(screen->versionLabel()->text(), BuildInfo::versionText());
    // The site label shows only the host of kSite, without scheme or path.
    QCOMPARE(screen->siteLabel()->text(), QStringLiteral("www.example.org"));
}

void TestSettingsScreen::everyControlHasANameAndTheKeyboardReachesIt()
{
    addUser({QStringLiteral("names"), QStringLiteral("نگار"), QStringLiteral("احمدی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("names"));
    QVERIFY(screen);

    // Each field's accessible name must equal its visible label text, the mobile one including its
    // note.
    const QList<std::pair<F, QString>> labels = {
        {F::name, QStringLiteral("نام")},
        {F::surname, QStringLiteral("نام خانوادگی")},
        {F::mobile, QStringLiteral("شماره موبایل (قابل ویرایش در این بخش نیست)")},
        {F::currentPassword, QStringLiteral("رمز عبور فعلی")},
        {F::newPassword, QStringLiteral("رمز عبور جدید")},
        {F::repeatPassword, QStringLiteral("تکرار رمز عبور جدید")},
    };
    for (const auto& [f, label] : labels) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(screen->field(f));
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), label);
    }
    // The eye toggle's accessible name starts as the show wording;
    // eyeShowsAndHidesAllThreeByKeyboard checks that it changes when pressed.
    QCOMPARE(QAccessible::queryAccessibleInterface(screen->passwordToggle())->text(QAccessible::Name),
             QStringLiteral("نمایش"));
    // productionField takes a bar diameter for the mandrel fields; two of them are checked here,
    // each with its diameter in the name.
    const QList<std::pair<QLineEdit*, QString>> production = {
        {screen->productionField(ProductionField::steelGrade), QStringLiteral("رده فولاد")},
        {screen->productionField(ProductionField::stockLengths),
         QStringLiteral("طول شاخه‌های خرید (متر، مثلاً ۶، ۱۲)")},
        {screen->productionField(ProductionField::kerf),
         QStringLiteral("پهنای برش اره (میلی‌متر)")},
        {screen->productionField(ProductionField::offcutThreshold),
         QStringLiteral("حداقل طول پرت قابل استفاده (متر)")},
        {screen->productionField(ProductionField::mandrel, 8),
         QStringLiteral("قطر غلتک خم میلگرد ۸ میلی‌متری")},
        {screen->productionField(ProductionField::mandrel, 40),
         QStringLiteral("قطر غلتک خم میلگرد ۴۰ میلی‌متری")},
    };
    for (const auto& [edit, label] : production)
        QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name), label);
    // Every action button must have a non-empty accessible name and must offer the press action.
    for (QAbstractButton* button : QList<QAbstractButton*>{
             screen->saveProfileButton(), screen->changePasswordButton(), screen->productionDefaultsButton(),
             screen->saveProductionButton(), screen->openSiteButton(), screen->signOutButton()}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(!accessible->text(QAccessible::Name).isEmpty());
        QVERIFY(
            accessible->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // Tab walks the forms in reading order, the eye included.
    QList<QWidget*> order = {screen->field(F::surname),         screen->saveProfileButton(),
                             screen->field(F::currentPassword), screen->passwordToggle(),
                             screen->field(F::newPassword),     screen->field(F::repeatPassword),
                             screen->changePasswordButton()};
    // The production form in reading order: the four figures, the mandrels from the thinnest bar.
    order << screen->productionField(ProductionField::steelGrade)
          << screen->productionField(ProductionField::stockLengths)
          << screen->productionField(ProductionField::kerf)
          << screen->productionField(ProductionField::offcutThreshold);
    // The mandrel fields follow in the order ProductionSettings::diameters() returns.
    for (int diameter : ProductionSettings::diameters())
        order << screen->productionField(ProductionField::mandrel, diameter);
    order << screen->productionDefaultsButton() << screen->saveProductionButton() << screen->openSiteButton()
          << screen->signOutButton();
    // Focus starts in the name field, and each Tab must land on the next widget in this list.
    // Adding any focusable control to the screen means adding it here too.
    QCOMPARE(QApplication::focusWidget(), screen->field(F::name));
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }

    // Escape goes back.
    QCOMPARE(m_app->navigator()->depth(), 2);
    // Escape from the focused control pops settings, taking the navigator from depth 2 back to 1.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(m_app->navigator()->depth(), 1);
}

void TestSettingsScreen::formsStackInANarrowWindow()
{
    addUser({QStringLiteral("narrow"), QStringLiteral("مینا"), QStringLiteral("صالحی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("narrow"));
    QVERIFY(screen);
    // The two panels are found by object name; both names must stay as they are for this test.
    QWidget* profile = screen->findChild<QWidget*>(QStringLiteral("profilePanel"));
    QWidget* password = screen->findChild<QWidget*>(QStringLiteral("passwordPanel"));
    // Wide layout: both panels share their top edge, and in right to left the profile panel lies
    // to the right of the password panel.
    QTRY_COMPARE(profile->geometry().top(), password->geometry().top());
    // Reading order: the profile form on the right.
    QVERIFY(profile->geometry().left() > password->geometry().left());

    // At 900 px wide the screen must leave the wide layout, and the password panel must then start
    // at least 18 px below the profile panel's bottom edge.
    m_app->resize(900, 720);
    QTRY_VERIFY(!screen->isWideLayout());
    QTRY_VERIFY(password->geometry().top() >= profile->geometry().bottom() + 18);
}

// ---- Profile ----------------------------------------------------------------------------------

void TestSettingsScreen::profileChangeIsStored()
{
    addUser({QStringLiteral("profile"), QStringLiteral("علی"), QStringLiteral("محمدی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("profile"));
    QVERIFY(screen);

    // The name is typed with spaces around it; the field and header below show it trimmed, as the
    // server stored it.
    type(screen->field(F::name), QStringLiteral("  مهدی "));
    type(screen->field(F::surname), QStringLiteral("نوری‌زاده"));
    QTest::mouseClick(screen->saveProfileButton(), Qt::LeftButton);
    // While the request runs the button is busy, and a second press sends nothing.
    QVERIFY(screen->isSavingProfile());
    QVERIFY(!screen->saveProfileButton()->isEnabled());
    screen->saveProfile();

    // Waits up to 20 s for the success notice; after it, the busy state and the button are back
    // and there is no error.
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(),
                              QStringLiteral("اطلاعات حساب به‌روزرسانی شد."), 20000);
    QVERIFY(!screen->isSavingProfile());
    QVERIFY(screen->saveProfileButton()->isEnabled());
    QCOMPARE(screen->profileError(), std::nullopt);
    // The screen shows what the server now holds: read back through the service's current-user call.
    QCOMPARE(screen->header()->nameText(), QStringLiteral("مهدی نوری‌زاده"));
    QCOMPARE(screen->field(F::name)->text(), QStringLiteral("مهدی"));
    QCOMPARE(screen->user()->surname, QStringLiteral("نوری‌زاده"));

    // A fresh sign-in elsewhere gets the new names from the server.
    auto prefs = std::make_shared<MemoryPreferenceStore>();
    // A second service with its own empty stores signs in as the same user, so the names it gets
    // can only have come from the server.
    AuthService::Options options;
    options.hashCost = PasswordHashCost::minimum();
    AuthService other(prefs, std::make_shared<MemorySecureStore>(), std::make_shared<QtHttpTransport>(),
                      m_baseUrl, options);
    // The outer optional tells whether the callback has run; the inner one tells whether sign-in
    // gave a user.
    std::optional<std::optional<AppUser>> signedIn;
    other.signIn(QStringLiteral("profile"), kPassword, this,
                 [&](std::optional<AppUser> user) { signedIn = user; });
    QTRY_VERIFY_WITH_TIMEOUT(signedIn.has_value(), 20000);
    QVERIFY(signedIn->has_value());
    QCOMPARE((*signedIn)->name, QStringLiteral("مهدی"));
    QCOMPARE((*signedIn)->surname, QStringLiteral("نوری‌زاده"));
}

void TestSettingsScreen::profileRefusals_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("surname");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("message");

    // Both required-field rows are refused on the screen and never sent. The 101-character name is
    // sent, and the server answers with its own limit message.
    const QString required = QStringLiteral("نام و نام خانوادگی هر دو الزامی هستند.");
    // A surname of spaces only counts as blank, like an empty one.
    QTest::newRow("blank surname") << QStringLiteral("علی") << QStringLiteral("   ") << false << required;
    QTest::newRow("empty name") << QString() << QStringLiteral("محمدی") << false << required;
    // The server's own refusal, shown as it wrote it.
    QTest::newRow("name the server refuses") << QString(101, QChar(u'ب')) << QStringLiteral("محمدی") << true
                                             << QStringLiteral("نام نباید بیشتر از ۱۰۰ کاراکتر باشد.");
}

void TestSettingsScreen::profileRefusals()
{
    QFETCH(QString, name);
    QFETCH(QString, surname);
    QFETCH(bool, sent);
    QFETCH(QString, message);
    // User names run refused1, refused2 and so on across rows, using the shared counter.
    const QString username = QStringLiteral("refused%1").arg(++m_userCount);
    addUser({username, QStringLiteral("رضا"), QStringLiteral("حسینی"), {}});
    SettingsScreen* screen = openSettings(username);
    QVERIFY(screen);
    // A message under the password form stays where it is.
    screen->changePassword();
    const auto passwordError = screen->passwordError();
    QVERIFY(passwordError.has_value());

    type(screen->field(F::name), name);
    type(screen->field(F::surname), surname);
    // Return in the surname field submits the profile form.
    QTest::keyClick(screen->field(F::surname), Qt::Key_Return);
    // sent is true only for the row that reaches the server: a locally refused row is not saving
    // even right after Return.
    QCOMPARE(screen->isSavingProfile(), sent);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isSavingProfile(), 20000);

    // value_or turns no error into empty text, so a missing message fails the comparison too.
    QCOMPARE(screen->profileError().value_or(QString()), message);
    QVERIFY(screen->profileErrorLabel()->isVisible());
    QCOMPARE(screen->profileErrorLabel()->text(), message);
    QCOMPARE(screen->passwordError(), passwordError);
    // What was typed stays; the header keeps the stored names.
    QCOMPARE(screen->field(F::name)->text(), name);
    QCOMPARE(screen->header()->nameText(), QStringLiteral("رضا حسینی"));
    // A refusal raises no notice, locally or from the server.
    QVERIFY(noticeText().isEmpty());
}

// ---- Password ---------------------------------------------------------------------------------

void TestSettingsScreen::passwordRefusals_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("repeat");
    QTest::addColumn<QString>("message");

    // same enters the new password twice, so the repeat always matches and only the rule named by
    // the row is broken.
    const auto same = [](const char* row, const QString& current, const char* fresh, const char* message) {
        QTest::newRow(row) << current << QString::fromUtf8(fresh) << QString::fromUtf8(fresh)
                           << QString::fromUtf8(message);
    };
    // An empty current password is refused with its own message.
    QTest::newRow("no current password")
        << QString() << QStringLiteral("Stirrup@135") << QStringLiteral("Stirrup@135")
        << QStringLiteral("رمز عبور فعلی را وارد کنید.");
    // The repeat is compared case-sensitively: the two values differ only in their first letter's
    // case.
    QTest::newRow("repeat differs in case")
        << kPassword << QStringLiteral("Stirrup@135") << QStringLiteral("stirrup@135")
        << QStringLiteral("رمز جدید و تکرار آن یکسان نیستند.");
    same("blank", kPassword, "   ", "رمز عبور جدید نمی‌تواند خالی باشد.");
    // "Ab1#" has 4 characters, under the minimum of 7. aSessionWithoutASecretStore shows
    // "Hoop#24", exactly 7, being accepted.
    same("too short", kPassword, "Ab1#", "رمز عبور جدید باید حداقل ۷ کاراکتر باشد.");
    same("no capital", kPassword, "stirrup@135", "رمز عبور باید حداقل یک حرف انگلیسی بزرگ داشته باشد.");
    same("no small letter", kPassword, "STIRRUP@135", "رمز عبور باید حداقل یک حرف انگلیسی کوچک داشته باشد.");
    same("no digit", kPassword, "Stirrup@abc", "رمز عبور باید حداقل یک عدد داشته باشد.");
    same("no symbol", kPassword, "Stirrup1357", "رمز عبور باید حداقل یک نماد داشته باشد.");
    // Spaces are no reason to stop before the server, which refuses them as a wrong password.
    same("current password of spaces", QStringLiteral("   "), "Stirrup@135", "رمز عبور فعلی درست نیست.");
    // The wrong current password differs from kPassword only in the case of its last letter, and
    // is refused.
    same("wrong current password", QStringLiteral("Rebar#2026X"), "Stirrup@135", "رمز عبور فعلی درست نیست.");
}

void TestSettingsScreen::passwordRefusals()
{
    QFETCH(QString, current);
    QFETCH(QString, fresh);
    QFETCH(QString, repeat);
    QFETCH(QString, message);
    const QString username = QStringLiteral("rules%1").arg(++m_userCount);
    addUser({username, QStringLiteral("رضا"), QStringLiteral("حسینی"), {}});
    SettingsScreen* screen = openSettings(username);
    QVERIFY(screen);

    type(screen->field(F::currentPassword), current);
    type(screen->field(F::newPassword), fresh);
    type(screen->field(F::repeatPassword), repeat);
    // Submitted with a click this time; waits until the screen is no longer changing the password,
    // whether it refused locally or after a request.
    QTest::mouseClick(screen->changePasswordButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isChangingPassword(), 20000);

    QCOMPARE(screen->passwordError().value_or(QString()), message);
    QCOMPARE(screen->passwordErrorLabel()->text(), message);
    QVERIFY(screen->passwordErrorLabel()->isVisible());
    // A password refusal leaves the profile form without an error.
    QCOMPARE(screen->profileError(), std::nullopt);
    // The fields keep their text; the old password still signs in.
    QCOMPARE(screen->field(F::currentPassword)->text(), current);
    QCOMPARE(screen->field(F::newPassword)->text(), fresh);
    QCOMPARE(screen->field(F::repeatPassword)->text(), repeat);
    QVERIFY(noticeText().isEmpty());
    // No refusal ends the session, including a wrong current password from the server.
    QVERIFY(m_controller->isSignedIn());
}

void TestSettingsScreen::passwordChangeRetiresTheOldPassword()
{
    addUser({QStringLiteral("changer"), QStringLiteral("کیان"), QStringLiteral("راد"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("changer"));
    QVERIFY(screen);

    // A Persian letter counts as the symbol.
    const QString fresh = QStringLiteral("Stirrup135ب");
    // The new password has capitals, small letters and digits, and one Persian letter; the change
    // is accepted.
    type(screen->field(F::currentPassword), kPassword);
    type(screen->field(F::newPassword), fresh);
    type(screen->field(F::repeatPassword), fresh);
    // Return in the repeat field submits the password form.
    QTest::keyClick(screen->field(F::repeatPassword), Qt::Key_Return);
    // Right after Return the change is running and its button is disabled.
    QVERIFY(screen->isChangingPassword());
    QVERIFY(!screen->changePasswordButton()->isEnabled());

    QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("رمز عبور با موفقیت تغییر کرد."), 20000);
    QCOMPARE(screen->passwordError(), std::nullopt);
    // A successful change empties all three fields.
    for (F f : {F::currentPassword, F::newPassword, F::repeatPassword})
        QVERIFY(screen->field(f)->text().isEmpty());
    QVERIFY(m_controller->isSignedIn());

    // Changing again with the old password as the current one: the server refuses it.
    const QString third = QStringLiteral("Hoop#2468z");
    // kPassword is no longer the account's password, so using it as the current one is refused by
    // the server.
    type(screen->field(F::currentPassword), kPassword);
    type(screen->field(F::newPassword), third);
    type(screen->field(F::repeatPassword), third);
    screen->changePassword();
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isChangingPassword(), 20000);
    QCOMPARE(screen->passwordError().value_or(QString()), QStringLiteral("رمز عبور فعلی درست نیست."));

    // Signing in again: the old password is refused online (and not tried offline), the new one works.
    m_app.reset();
    // The app is destroyed before signing out, and the sign-out callback sets out.
    bool out = false;
    m_controller->signOut([&] { out = true; });
    QTRY_VERIFY(out);
    // Signing in with kPassword now fails, and signing in with the changed password succeeds.
    QVERIFY(!signInWith(QStringLiteral("changer"), kPassword));
    QVERIFY(signInWith(QStringLiteral("changer"), fresh));
}

void TestSettingsScreen::eyeShowsAndHidesAllThreeByKeyboard()
{
    addUser({QStringLiteral("eye"), QStringLiteral("لیلا"), QStringLiteral("امینی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("eye"));
    QVERIFY(screen);
    const QList<F> passwords = {F::currentPassword, F::newPassword, F::repeatPassword};
    QToolButton* eye = screen->passwordToggle();

    // Focus is set with the tab reason, then one Tab must land on the eye, which sits between the
    // current and new password fields.
    screen->field(F::currentPassword)->setFocus(Qt::TabFocusReason);
    QTest::keyClick(screen->field(F::currentPassword), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), eye);
    QCOMPARE(eye->toolTip(), QStringLiteral("نمایش"));

    // Space on the eye shows all three fields as plain text, and its tooltip and accessible name
    // switch to the hide wording.
    QTest::keyClick(eye, Qt::Key_Space);
    QVERIFY(screen->showsPasswords());
    for (F f : passwords)
        QCOMPARE(screen->field(f)->echoMode(), QLineEdit::Normal);
    QCOMPARE(eye->toolTip(), QStringLiteral("پنهان کردن"));
    QCOMPARE(eye->accessibleName(), QStringLiteral("پنهان کردن"));

    // Return on the eye hides them again and restores the show tooltip.
    QTest::keyClick(eye, Qt::Key_Return);
    QVERIFY(!screen->showsPasswords());
    for (F f : passwords)
        QCOMPARE(screen->field(f)->echoMode(), QLineEdit::Password);
    QCOMPARE(eye->toolTip(), QStringLiteral("نمایش"));
}

// ---- Session ----------------------------------------------------------------------------------

void TestSettingsScreen::refusedTokenEndsTheSession_data()
{
    // Each row names the request the screen makes while its token is dead: a profile save, a
    // password change, or a reload of the account.
    QTest::addColumn<QString>("request");
    QTest::newRow("profile change") << QStringLiteral("profile");
    QTest::newRow("password change") << QStringLiteral("password");
    QTest::newRow("reading the account") << QStringLiteral("load");
}

void TestSettingsScreen::refusedTokenEndsTheSession()
{
    QFETCH(QString, request);
    const QString username = QStringLiteral("dead%1").arg(++m_userCount);
    const Account account{username, QStringLiteral("پرهام"), QStringLiteral("فرهادی"), {}};
    addUser(account);
    SettingsScreen* screen = openSettings(username);
    QVERIFY(screen);
    // A QPointer to the screen becomes null when the screen is deleted, which is checked once the
    // session has ended.
    const QPointer<SettingsScreen> guard(screen);

    // Replacing the user on the server ends every session it had: the stored token is dead.
    addUser(account);
    // Profile and password go through the forms' own methods; load reads the account again.
    if (request == QLatin1String("profile")) {
        type(screen->field(F::surname), QStringLiteral("فرهادیان"));
        screen->saveProfile();
    } else if (request == QLatin1String("password")) {
        type(screen->field(F::currentPassword), kPassword);
        type(screen->field(F::newPassword), QStringLiteral("Stirrup@135"));
        type(screen->field(F::repeatPassword), QStringLiteral("Stirrup@135"));
        screen->changePassword();
    } else {
        screen->load();
    }

    // The session ends, the login screen comes back and the settings screen is closed.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSignedIn(), 20000);
    // The gate must show a LoginScreen, the navigator must be back at depth 1, and the settings
    // screen must be deleted.
    QTRY_COMPARE(m_app->gate()->currentKey(), QStringLiteral("login"));
    QVERIFY(qobject_cast<LoginScreen*>(m_app->gate()->currentView()));
    QTRY_COMPARE(m_app->navigator()->depth(), 1);
    QTRY_VERIFY(!guard);
    // The stored session is gone, and the notice says why.
    QVERIFY(!m_prefs->get(AuthService::kCurrentUserKey));
    QVERIFY(!m_secure->values().contains(SanctumSession::kTokenKey));
    QCOMPARE(noticeText(), kSessionExpired);
    // The user list and the offline check value stay.
    QCOMPARE(m_service->users().size(), 1);
}

// The same end state as a refused token, reached from the sign-out button.
void TestSettingsScreen::signOutBringsBackTheLogin()
{
    addUser({QStringLiteral("leaver"), QStringLiteral("تارا"), QStringLiteral("نیکو"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("leaver"));
    QVERIFY(screen);
    const QPointer<SettingsScreen> guard(screen);
    // The sign-out button's label text is fixed.
    QCOMPARE(screen->signOutButton()->text(), QStringLiteral("خروج از حساب"));

    QTest::mouseClick(screen->signOutButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSignedIn(), 20000);
    QTRY_COMPARE(m_app->gate()->currentKey(), QStringLiteral("login"));
    QTRY_COMPARE(m_app->navigator()->depth(), 1);
    QTRY_VERIFY(!guard);
    QVERIFY(!m_prefs->get(AuthService::kCurrentUserKey));
    QVERIFY(!m_secure->values().contains(SanctumSession::kTokenKey));
}

void TestSettingsScreen::openSiteOpensTheMakersSite()
{
    addUser({QStringLiteral("site"), QStringLiteral("هانیه"), QStringLiteral("کاظمی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("site"));
    QVERIFY(screen);
    QCOMPARE(screen->openSiteButton()->text(), QStringLiteral("باز کردن سایت دورنیکا"));
    QTest::mouseClick(screen->openSiteButton(), Qt::LeftButton);
    // The opener set in initTestCase received kSite exactly once.
    QCOMPARE(m_opened, QList<QUrl>{QUrl(kSite)});
}

// On a desktop without a keyring the platform store refuses every secret, yet the signed-in user
// changes names and password: the session keeps its token in memory, and forgets it on sign-out.
void TestSettingsScreen::aSessionWithoutASecretStore()
{
    // Without dbus-daemon the test still runs, and the platform store then has no session bus at
    // all.
    const bool bus = startBusWithoutSecrets();
    if (!bus)
        qWarning("no dbus-daemon: the secret store runs without a session bus");
    // The real platform store replaces the in-memory one for this test only. The controller is
    // dropped first because it points at the service being replaced.
    auto store = std::make_shared<KeychainSecureStore>(QStringLiteral("kelvara-test"), 3000);
    AuthService::Options options;
    options.hashCost = PasswordHashCost::minimum();
    m_controller.reset();
    m_service = std::make_unique<AuthService>(m_prefs, store, std::make_shared<QtHttpTransport>(), m_baseUrl,
                                              options);
    m_controller = std::make_unique<DornikaAuthController>(m_service.get());

    addUser({QStringLiteral("nokeyring"), QStringLiteral("آرش"), QStringLiteral("صدری"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("nokeyring"));
    QVERIFY(screen);
    QCOMPARE(screen->user()->name, QStringLiteral("آرش"));
    std::optional<std::optional<QString>> stored;
    // Reading the token straight from the platform store yields no value, although the user is
    // signed in.
    store->read(SanctumSession::kTokenKey, this, [&](std::optional<QString> token) { stored = token; });
    QTRY_VERIFY_WITH_TIMEOUT(stored.has_value(), 10000);
    QCOMPARE(*stored, std::nullopt);

    // The profile change succeeds with the token the session holds.
    type(screen->field(F::name), QStringLiteral("آرمان"));
    type(screen->field(F::surname), QStringLiteral("صدری‌نژاد"));
    QTest::mouseClick(screen->saveProfileButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(),
                              QStringLiteral("اطلاعات حساب به‌روزرسانی شد."), 20000);
    QCOMPARE(screen->profileError(), std::nullopt);
    QCOMPARE(screen->header()->nameText(), QStringLiteral("آرمان صدری‌نژاد"));

    // Seven characters are enough.
    const QString fresh = QStringLiteral("Hoop#24");
    // A password change is accepted here too.
    type(screen->field(F::currentPassword), kPassword);
    type(screen->field(F::newPassword), fresh);
    type(screen->field(F::repeatPassword), fresh);
    QTest::mouseClick(screen->changePasswordButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(noticeText(), QStringLiteral("رمز عبور با موفقیت تغییر کرد."), 20000);
    QCOMPARE(screen->passwordError(), std::nullopt);

    // The server has both: a sign-in elsewhere with the new password gets the new names; the old
    // password is refused.
    const auto signInElsewhere = [&](const QString& password) {
        // Each call uses fresh in-memory stores, so the result depends only on the server. A
        // timeout returns an empty optional, the same as a refusal.
        AuthService other(std::make_shared<MemoryPreferenceStore>(), std::make_shared<MemorySecureStore>(),
                          std::make_shared<QtHttpTransport>(), m_baseUrl, options);
        std::optional<std::optional<AppUser>> result;
        other.signIn(QStringLiteral("nokeyring"), password, this,
                     [&](std::optional<AppUser> user) { result = user; });
        if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
            return std::optional<AppUser>();
        return *result;
    };
    // The changed password signs in and brings back the changed names.
    const std::optional<AppUser> elsewhere = signInElsewhere(fresh);
    QVERIFY(elsewhere);
    QCOMPARE(elsewhere->name, QStringLiteral("آرمان"));
    QCOMPARE(elsewhere->surname, QStringLiteral("صدری‌نژاد"));
    // The original password is refused.
    QVERIFY(!signInElsewhere(kPassword));

    // Signing out forgets the token: the service has no session to change any more.
    QTest::mouseClick(screen->signOutButton(), Qt::LeftButton);
    // Waits for the sign-out button to end the session.
    QTRY_VERIFY_WITH_TIMEOUT(!m_controller->isSignedIn(), 20000);
    std::optional<std::optional<QString>> afterSignOut;
    // Called on the service directly after sign-out, it answers with the invalid-session message.
    // value_or keeps a missing message from passing.
    m_service->updateProfile(QStringLiteral("آرش"), QStringLiteral("صدری"), QStringLiteral("nokeyring"), this,
                             [&](std::optional<QString> message) { afterSignOut = message; });
    QTRY_VERIFY_WITH_TIMEOUT(afterSignOut.has_value(), 10000);
    QCOMPARE(afterSignOut->value_or(QString()),
             QStringLiteral("نشست حساب کاربری معتبر نیست. لطفاً دوباره وارد حساب شوید."));
}

// ---- Production settings ---------------------------------------------------------------------

// Typed (Persian digits too), saved to the preferences, and shown by a fresh screen as stored.
void TestSettingsScreen::productionSettingsAreStored()
{
    addUser({QStringLiteral("yard"), QStringLiteral("کاوه"), QStringLiteral("مرادی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("yard"));
    QVERIFY(screen);
    // Fresh preferences show the defaults: grade B500B, one stock length of 12, and mandrels 48
    // for 12 mm and 140 for 20 mm.
    QCOMPARE(screen->productionField(ProductionField::steelGrade)->text(), QStringLiteral("B500B"));
    QCOMPARE(screen->productionField(ProductionField::stockLengths)->text(), QStringLiteral("12"));
    QCOMPARE(screen->productionField(ProductionField::mandrel, 12)->text(), QStringLiteral("48"));
    QCOMPARE(screen->productionField(ProductionField::mandrel, 20)->text(), QStringLiteral("140"));

    type(screen->productionField(ProductionField::steelGrade), QStringLiteral("B500C"));
    // Persian digits and the Persian comma are accepted: "۱۲، ۶" is read as 12 and 6, and the form
    // then shows them sorted.
    type(screen->productionField(ProductionField::stockLengths), QStringLiteral("۱۲، ۶"));
    type(screen->productionField(ProductionField::kerf), QStringLiteral("۳"));
    type(screen->productionField(ProductionField::offcutThreshold), QStringLiteral("0.8"));
    type(screen->productionField(ProductionField::mandrel, 12), QStringLiteral("60"));
    // Return in a production field saves at once, so the error and the notice are checked without
    // waiting.
    QTest::keyClick(screen->productionField(ProductionField::mandrel, 12), Qt::Key_Return);
    QCOMPARE(screen->productionError(), std::nullopt);
    QCOMPARE(noticeText(), QStringLiteral("تنظیمات تولید ذخیره شد."));
    // The form shows the stored lengths in order.
    QCOMPARE(screen->productionField(ProductionField::stockLengths)->text(), QStringLiteral("6، 12"));

    // Only the mandrel that was changed is stored: mandrelByDiameter holds 12 → 60 alone.
    ProductionSettings expected;
    expected.steelGrade = QStringLiteral("B500C");
    expected.stockLengthsM = {6, 12};
    expected.kerfMm = 3;
    expected.offcutThresholdM = 0.8;
    expected.mandrelByDiameter = {{12, 60}};
    // Compares what load reads back from the preferences with the expected settings, field by
    // field.
    QCOMPARE(ProductionSettings::load(*m_prefs), expected);

    // Another visit to the settings reads them back.
    m_app->navigator()->pop();
    // A new screen on the same controller shows the stored values; diameter 14 was never changed
    // and shows its default of 56.
    auto* again = new SettingsScreen(*m_controller, kSite);
    m_app->navigator()->push(again);
    QCOMPARE(again->productionField(ProductionField::steelGrade)->text(), QStringLiteral("B500C"));
    QCOMPARE(again->productionField(ProductionField::stockLengths)->text(), QStringLiteral("6، 12"));
    QCOMPARE(again->productionField(ProductionField::kerf)->text(), QStringLiteral("3"));
    QCOMPARE(again->productionField(ProductionField::offcutThreshold)->text(), QStringLiteral("0.8"));
    QCOMPARE(again->productionField(ProductionField::mandrel, 12)->text(), QStringLiteral("60"));
    QCOMPARE(again->productionField(ProductionField::mandrel, 14)->text(), QStringLiteral("56"));
}

void TestSettingsScreen::productionRefusals_data()
{
    // field holds the enum as an int, cast back with ProductionField(field). diameter matters only
    // for mandrel rows and is 0 elsewhere.
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("diameter");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");

    QTest::newRow("grade in Persian letters")
        << int(ProductionField::steelGrade) << 0 << QStringLiteral("ب۵۰۰")
        << QStringLiteral("رده فولاد فقط می‌تواند حروف و رقم‌های انگلیسی داشته باشد، "
                          "مثلاً "
                          "B500B؛ "
                          "دستگاه خم جز این را نمی‌خواند.");
    QTest::newRow("mandrel zero") << int(ProductionField::mandrel) << 25 << QStringLiteral("0")
                                  << QStringLiteral("قطر غلتک خم میلگرد ۲۵ میلی‌متری باید بیشتر از صفر "
                                                    "و "
                                                    "حداکثر "
                                                    "۱۰۰۰ میلی‌متر باشد.");
    // 30 is over the 24 m maximum, and the message names the length it refuses.
    QTest::newRow("stock of 30 m") << int(ProductionField::stockLengths) << 0 << QStringLiteral("12 30")
                                   << QStringLiteral(
                                          "طول شاخه باید بین ۱ تا ۲۴ متر باشد؛ ۳۰ متر پذیرفته نیست.");
    QTest::newRow("kerf too wide")
        << int(ProductionField::kerf) << 0 << QStringLiteral("25")
        << QStringLiteral(
               "پهنای برش اره باید بین ۰ تا ۲۰ میلی‌متر باشد.");
    // The threshold's upper limit is the longest stock length: with the default 12 m, 15 is
    // refused.
    QTest::newRow("threshold beyond the stock")
        << int(ProductionField::offcutThreshold) << 0 << QStringLiteral("15")
        << QStringLiteral("حداقل طول پرت قابل استفاده باید بین ۰ تا ۱۲ متر (طول بلندترین شاخه) باشد.");
}

// A refused value is named under the form, the cursor goes to it, and nothing is stored.
void TestSettingsScreen::productionRefusals()
{
    QFETCH(int, field);
    QFETCH(int, diameter);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    // User names run yardrefused1, yardrefused2 and so on, using the shared counter.
    const QString username = QStringLiteral("yardrefused%1").arg(++m_userCount);
    addUser({username, QStringLiteral("رضا"), QStringLiteral("حسینی"), {}});
    SettingsScreen* screen = openSettings(username);
    QVERIFY(screen);
    // A snapshot of every preference, taken before the save is attempted.
    const QMap<QString, QString> before = m_prefs->values();

    QLineEdit* edit = screen->productionField(ProductionField(field), diameter);
    type(edit, typed);
    // The grade field is also changed, to B500C unless it is the field under test, so a save that
    // went through would alter the stored preferences.
    type(screen->productionField(ProductionField::steelGrade),
         field == int(ProductionField::steelGrade) ? typed : QStringLiteral("B500C"));
    QTest::mouseClick(screen->saveProductionButton(), Qt::LeftButton);
    QCOMPARE(screen->productionError().value_or(QString()), message);
    QVERIFY(screen->productionErrorLabel()->isVisible());
    QCOMPARE(screen->productionErrorLabel()->text(), message);
    // The refused field gets the keyboard focus.
    QCOMPARE(QApplication::focusWidget(), edit);
    // A refused save leaves every preference exactly as it was.
    QCOMPARE(m_prefs->values(), before);

    // Put right, it is stored and the message goes.
    type(edit, field == int(ProductionField::steelGrade) ? QStringLiteral("B500A") : QStringLiteral("1"));
    // Corrected to B500A for the grade or 1 for the others, Return saves: the error is cleared,
    // its label is hidden, and the grade key is now stored.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(screen->productionError(), std::nullopt);
    QVERIFY(!screen->productionErrorLabel()->isVisible());
    QVERIFY(m_prefs->get(ProductionSettings::kSteelGradeKey).has_value());
}

void TestSettingsScreen::productionDefaultsAreOfferedNotStored()
{
    // Settings that differ from the defaults are saved before the screen opens, and the screen
    // must show them.
    ProductionSettings own;
    own.steelGrade = QStringLiteral("B420C");
    own.stockLengthsM = {6};
    own.kerfMm = 4;
    own.offcutThresholdM = 1;
    own.mandrelByDiameter = {{8, 40}};
    own.save(*m_prefs);
    addUser({QStringLiteral("yarddefaults"), QStringLiteral("لیلا"), QStringLiteral("امینی"), {}});
    SettingsScreen* screen = openSettings(QStringLiteral("yarddefaults"));
    QVERIFY(screen);
    QCOMPARE(screen->productionField(ProductionField::mandrel, 8)->text(), QStringLiteral("40"));
    QCOMPARE(screen->productionField(ProductionField::stockLengths)->text(), QStringLiteral("6"));

    // The defaults button fills the form with ProductionSettings() as text, for example 32 for the
    // 8 mm mandrel, yet the preferences still hold own.
    QTest::mouseClick(screen->productionDefaultsButton(), Qt::LeftButton);
    const ProductionSettingsText defaults = ProductionSettingsText::of(ProductionSettings());
    QCOMPARE(screen->productionField(ProductionField::steelGrade)->text(), defaults.steelGrade);
    QCOMPARE(screen->productionField(ProductionField::stockLengths)->text(), defaults.stockLengths);
    QCOMPARE(screen->productionField(ProductionField::kerf)->text(), defaults.kerf);
    QCOMPARE(screen->productionField(ProductionField::offcutThreshold)->text(), defaults.offcutThreshold);
    QCOMPARE(screen->productionField(ProductionField::mandrel, 8)->text(), QStringLiteral("32"));
    QCOMPARE(ProductionSettings::load(*m_prefs), own);

    // Only saving after that stores the defaults.
    QTest::mouseClick(screen->saveProductionButton(), Qt::LeftButton);
    QCOMPARE(ProductionSettings::load(*m_prefs), ProductionSettings());
}

void TestSettingsScreen::screenshots()
{
    // Without KELVARA_SCREENSHOT_DIR the test is skipped; with it, each grab is saved there as a
    // PNG.
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    addUser({QStringLiteral("sara.k"), QStringLiteral("سارا"), QStringLiteral("کریمی‌نژاد"),
             QStringLiteral("09121234567")});
    SettingsScreen* screen = openSettings(QStringLiteral("sara.k"));
    QVERIFY(screen);
    QTRY_COMPARE(screen->versionText(), BuildInfo::versionText());
    // Short waits let painting settle before each grab.
    QTest::qWait(150);
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings.png")));

    // Both forms busy at once.
    type(screen->field(F::currentPassword), kPassword);
    type(screen->field(F::newPassword), QStringLiteral("Stirrup@135"));
    type(screen->field(F::repeatPassword), QStringLiteral("Stirrup@135"));
    // Both requests are started one after the other, so both busy states show in the same grab.
    screen->saveProfile();
    screen->changePassword();
    QVERIFY(screen->isSavingProfile() && screen->isChangingPassword());
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings-busy.png")));
    // Waits up to 20 s for both requests to end, then for a notice.
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isSavingProfile() && !screen->isChangingPassword(), 20000);
    QTRY_VERIFY(!noticeText().isEmpty());
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings-done.png")));

    // The next pass is refused on the screen: "short" is under 7 characters and the surname is a
    // single space. The eye shows the typed passwords.
    type(screen->field(F::currentPassword), QStringLiteral("Stirrup@135"));
    type(screen->field(F::newPassword), QStringLiteral("short"));
    type(screen->field(F::repeatPassword), QStringLiteral("short"));
    screen->toggleShowPasswords();
    type(screen->field(F::surname), QStringLiteral(" "));
    screen->saveProfile();
    screen->changePassword();
    // Waits up to 20 s for the password form to show its error.
    QTRY_VERIFY_WITH_TIMEOUT(screen->passwordError().has_value(), 20000);
    QTest::qWait(150);
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings-errors.png")));

    // Scrolled to the bottom to capture the lower part of the screen.
    screen->scrollArea()->verticalScrollBar()->setValue(screen->scrollArea()->verticalScrollBar()->maximum());
    QTest::qWait(100);
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings-bottom.png")));

    // Resized to 900 px wide, so the forms stack as in formsStackInANarrowWindow.
    m_app->resize(900, 720);
    QTest::qWait(150);
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings-narrow.png")));

    // The production form, with a refused value.
    m_app->resize(1280, 900);
    // "۱۲، ۳۰" includes 30, over the 24 m limit, so saveProduction shows its refusal in the panel.
    type(screen->productionField(ProductionField::stockLengths), QStringLiteral("۱۲، ۳۰"));
    screen->saveProduction();
    QWidget* production = screen->findChild<QWidget*>(QStringLiteral("productionPanel"));
    QVERIFY(production);
    QTest::qWait(150);
    // With zero margins, ensureWidgetVisible scrolls the production panel into view before both
    // the window and the panel alone are grabbed.
    screen->scrollArea()->ensureWidgetVisible(production, 0, 0);
    QTest::qWait(150);
    QVERIFY(m_app->grab().save(dir + QStringLiteral("/settings-production.png")));
    QVERIFY(production->grab().save(dir + QStringLiteral("/settings-production-panel.png")));
}

// QTEST_MAIN provides main and the QApplication these widget tests run in.
QTEST_MAIN(TestSettingsScreen)
#include "tst_settingsscreen.moc"
