// The platform secure store against a real Secret Service: a private session bus with its own
// keyring daemon, started here and stopped by their process ids.

#include "core/auth/KeychainSecureStore.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <csignal>

using namespace kelvara;

namespace {

// Runs `start` with a local receiver object and a callback that stores the value, then spins the
// event loop until a value arrives or 20 seconds pass. The outer optional tells "no answer" apart
// from an answer that is itself empty, because T may be an optional too. The receiver is destroyed
// when this returns.
template <typename T>
std::optional<T> waitFor(const std::function<void(QObject*, std::function<void(T)>)>& start)
{
    QObject receiver;
    std::optional<T> result;
    start(&receiver, [&result](T value) { result = std::move(value); });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 20000))
        return std::nullopt;
    return result;
}

void stop(QProcess& process)
{
    // Processes that never started, as when initTestCase skipped, are left alone.
    if (process.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(process.processId()), SIGCONT); // a stopped process cannot end
    // On Unix this sends SIGKILL; the bounded wait keeps cleanup from hanging on a process that
    // will not go.
    process.kill();
    process.waitForFinished(5000);
}

} // namespace

class KeychainStoreTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    // A fresh UUID for each test object, so no run reads an entry another run wrote.
    QString m_key = QStringLiteral("auth.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    std::optional<QString> read(KeychainSecureStore& store, const QString& key)
    {
        // A timeout is fatal here, but an inner empty optional is a real answer ("no value") and
        // goes back to the caller.
        const auto answer = waitFor<std::optional<QString>>(
            [&](QObject* context, SecureStore::ReadDone done) { store.read(key, context, done); });
        if (!answer)
            qFatal("the store never answered");
        return *answer;
    }
    void write(KeychainSecureStore& store, const QString& key, const QString& value)
    {
        const auto answer = waitFor<bool>([&](QObject* context, std::function<void(bool)> done) {
            // The store's write callback carries no value, so it is wrapped to report true; only
            // its arrival matters.
            store.write(key, value, context, [done] { done(true); });
        });
        if (!answer)
            qFatal("the store never answered");
    }

    // Asks the private bus whether any connection owns the Secret Service name. False when
    // dbus-send fails, takes more than 5 s, or the reply does not hold "boolean true".
    bool secretServiceOnBus(const QProcessEnvironment& environment)
    {
        QProcess ask;
        ask.setProcessEnvironment(environment);
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
                   QStringLiteral("string:org.freedesktop.secrets")});
        return ask.waitForFinished(5000) && ask.readAllStandardOutput().contains("boolean true");
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without any one of these tools the whole case is skipped rather than failed.
        for (const char* program : {"dbus-daemon", "dbus-send", "gnome-keyring-daemon"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(program))));
        }
        QVERIFY(m_home.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Home, data and runtime directories all point into the temporary directory, so the
        // daemons' files and sockets live and die with it.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        environment.remove(QStringLiteral("DISPLAY"));

        m_bus.setProcessEnvironment(environment);
        // --nofork keeps the daemon as this child so it can be killed by pid, and
        // --print-address=1 writes its address to stdout, where it is read below.
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1"),
                                                    QStringLiteral("--address=unix:dir=") + m_home.path()});
        QVERIFY(m_bus.waitForStarted(10000));
        // Waits up to 10 s for a whole line, polling in 200 ms steps.
        QDeadlineTimer deadline(10000);
        while (!m_bus.canReadLine() && !deadline.hasExpired())
            m_bus.waitForReadyRead(200);
        const QByteArray address = m_bus.readLine().trimmed();
        QVERIFY2(address.startsWith("unix:"), address.constData());
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(address));

        m_keyring.setProcessEnvironment(environment);
        // --unlock makes the daemon read a password from stdin; the newline-terminated password is
        // written and the channel closed so the daemon sees the end of its input.
        m_keyring.start(QStringLiteral("gnome-keyring-daemon"),
                        {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                         QStringLiteral("--components=secrets")});
        QVERIFY(m_keyring.waitForStarted(10000));
        m_keyring.write("test-keyring\n");
        m_keyring.closeWriteChannel();
        // The daemon takes the name some time after it starts, so this polls for up to 15 s.
        QVERIFY(QTest::qWaitFor([&] { return secretServiceOnBus(environment); }, 15000));

        // This process talks to that bus from its first secure store call on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    }

    void cleanupTestCase()
    {
        stop(m_keyring);
        stop(m_bus);
    }

    // A store that is late once is asked again next time: the offline check value written after a
    // slow start-up must still be kept.
    void slowAnswerDoesNotSwitchTheStoreOff()
    {
        KeychainSecureStore store(QStringLiteral("kelvara-test"), 1000);
        write(store, m_key, QStringLiteral("first"));
        QCOMPARE(read(store, m_key), QStringLiteral("first"));

        ::kill(pid_t(m_keyring.processId()), SIGSTOP);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(read(store, m_key), std::nullopt);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        ::kill(pid_t(m_keyring.processId()), SIGCONT);

        // After SIGCONT the late answer must not have marked the store unavailable, and a new
        // write and read must go through to the daemon again.
        QVERIFY(!KeychainSecureStore::isKnownUnavailable());
        write(store, m_key, QStringLiteral("second"));
        QCOMPARE(read(store, m_key), QStringLiteral("second"));
    }
};

QTEST_GUILESS_MAIN(KeychainStoreTest)
#include "tst_keychainstore.moc"
