// Drives the real account server process over HTTP, the way the desktop program does.

#include "AccountServerProcess.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <algorithm>
#include <arpa/inet.h>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Absolute path of the server program under test, joined at compile time from a build directory
// macro; initTestCase fails at once when nothing exists there.
const QString kServer = QStringLiteral(KELVARA_BIN_DIR "/kelvara-account-server");

// Users added before the tests; each test that changes a user has one of its own.
const QString kSaraPassword = QStringLiteral("Sara#2024pw");
// Like kSaraPassword, these each hold a capital, a small letter, a digit and a symbol and are
// longer than six characters, so they pass every rule that passwordRefused checks; they stay valid
// for the whole run because every test that changes a password uses a user of its own.
const QString kRezaPassword = QStringLiteral("Reza!pass9");
const QString kMinaPassword = QStringLiteral("Mina@pass7");

// Texts the server must return word for word: the tests compare whole messages (kTooManyFailures
// after its %1 is filled), so a change of wording on the server side has to be made here as well.
const QString kEmptyMessage =
    QStringLiteral("رمز عبور جدید نمی‌تواند خالی باشد.");
// passwordRefused_data shows the bound this message marks: six characters are refused, while the
// eight-character passwords accepted in commandLine and passwordChange pass.
const QString kLengthMessage = QStringLiteral("رمز عبور جدید باید حداقل ۷ کاراکتر باشد.");
// Each of these names one missing kind of character; passwordRefused_data shows which input draws
// which, e.g. "abcd12!x" lacks only a capital and gets kCapitalMessage.
const QString kCapitalMessage = QStringLiteral("رمز عبور باید حداقل یک حرف انگلیسی بزرگ داشته باشد.");
const QString kSmallMessage = QStringLiteral("رمز عبور باید حداقل یک حرف انگلیسی کوچک داشته باشد.");
const QString kDigitMessage = QStringLiteral("رمز عبور باید حداقل یک عدد داشته باشد.");
const QString kSymbolMessage = QStringLiteral("رمز عبور باید حداقل یک نماد داشته باشد.");
// clang-format off
const QString kTooManyFailures = QStringLiteral("تلاش‌های ناموفق بیش از حد مجاز بود. لطفاً %1 ثانیه دیگر دوباره تلاش کنید.");
// clang-format on

struct Result {
    // Stays -1 when the program did not start, did not end in time or crashed; only a normal exit
    // copies the program's own code.
    int exitCode = -1;
    QString out;
    QString err;
};

// What call() keeps of one HTTP answer; a default Reply (status 0) means no answer came within the
// wait.
struct Reply {
    int status = 0;
    QByteArray contentType;
    // Kept raw; failedAttemptsLimited parses it as whole seconds after a 429.
    QByteArray retryAfter;
    // Tells a real JSON object from an empty or non-JSON body, for which json is just empty.
    bool isObject = false;
    QJsonObject json;
};

// Compact bytes as sent in a request body; patchRequest and loginRequest take its size for
// Content-Length.
QByteArray jsonText(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The usual form of the header; tests that need another letter case, spacing or scheme build the
// header text by hand.
QByteArray bearer(const QString& token)
{
    return "Bearer " + token.toLatin1();
}

// Builds the object the server returns as "user"; a field given as empty text stays in the object
// as an empty string, so comparing against it also checks that the server sends that key with
// empty text rather than leaving it out.
QJsonObject user(const QString& username, const QString& name, const QString& surname, const QString& phone,
                 const QString& email)
{
    return {{QStringLiteral("username"), username},
            {QStringLiteral("name"), name},
            {QStringLiteral("surname"), surname},
            {QStringLiteral("phone"), phone},
            {QStringLiteral("email"), email}};
}

// Matches the user initTestCase adds with all four details; the e-mail keeps the mixed case it was
// added with, although signIn_data signs in with other cases of it.
const QJsonObject kSara = user(QStringLiteral("Sara"), QStringLiteral("سارا"), QStringLiteral("کاظمی"),
                               QStringLiteral("09121234567"), QStringLiteral("Sara.K@Example.org"));

// The first message listed for `field`, or empty text.
QString firstError(const QJsonObject& json, const QString& field)
{
    // Walks errors, then the field, then its first array entry; each missing step yields an empty
    // object or array on the way down.
    return json.value(QStringLiteral("errors")).toObject().value(field).toArray().first().toString();
}

} // namespace

// Slots run in declaration order against one server and database started in initTestCase; tests
// that need other limits start a private server through startOwnServer, and tests that change a
// user first create that user, so the passwords of Sara, reza and mina stay known to every test.
class AccountServerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    // Each _data slot fills the rows that its namesake reads with QFETCH, and QtTest runs the test
    // once per row.
    void commandLine_data();
    void commandLine();
    void listenAddress_data();
    void listenAddress();

    void signIn_data();
    void signIn();
    void signInRefused_data();
    void signInRefused();
    void currentUser();
    void tokenRequired_data();
    void tokenRequired();

    void passwordRefused_data();
    void passwordRefused();
    void passwordChange();
    void profileRefused_data();
    void profileRefused();
    void nameLengthLimit_data();
    void nameLengthLimit();
    void profileUpdate();
    void simultaneousPasswordChanges();
    void logoutEndsOnlyThatSession();
    void replacingUserEndsSessions();
    void badRequests_data();
    void badRequests();

    void framingRefused_data();
    void framingRefused();
    void declaredBodyTooLarge();
    void idleConnectionsClosed();
    void parallelWrongLogins();
    void failedAttemptsLimited_data();
    void failedAttemptsLimited();
    void fullLineAnswersBusy();
    void validSignInDuringAFlood_data();
    void validSignInDuringAFlood();

    // Declared last and so run last, so its check that the shared server printed nothing covers
    // everything the earlier tests sent it.
    void secretsStayHashed();

private:
    // Runs the server program to its end (for --add-user and refused starts); a run that does not
    // end in time is killed by its process id.
    Result run(const QStringList& args, const QByteArray& input = {})
    {
        // A local process object: whatever happens, the program has ended or been killed before
        // the function returns.
        QProcess process;
        process.start(kServer, args);
        Result result;
        // No start within 10 s leaves exitCode at -1, which no row expects.
        if (!process.waitForStarted(10000))
            return result;
        // The input is written and then the write side closed, so a program reading a password
        // from standard input (given as "-") gets the line and then end of input instead of
        // waiting for more.
        process.write(input);
        process.closeWriteChannel();
        // A run still going after 20 s is killed and reported as -1 with no output.
        if (!process.waitForFinished(20000)) {
            process.kill();
            process.waitForFinished(5000);
            return result;
        }
        // A crash also gives -1, because exitCode() means nothing after an abnormal exit.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Both streams are read only after the end, once the process has written all its output.
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QStringList withDb(QStringList args) const
    {
        // Rows carry the placeholder "DB" for the shared database path; replaceInStrings swaps it
        // inside every argument, so any argument containing those two capital letters would be
        // rewritten as well.
        args.replaceInStrings(QStringLiteral("DB"), m_dbPath);
        return args;
    }

    bool addUser(const QStringList& args, const QString& password, const QString& db = {})
    {
        // Example: addUser({"reza", "--email", "e"}, pw) runs "--db <shared path> --add-user reza
        // --email e --password -" and feeds pw plus a newline on standard input; a non-empty db
        // points the run at another database instead.
        const QStringList command =
            QStringList{QStringLiteral("--db"), db.isEmpty() ? m_dbPath : db, QStringLiteral("--add-user")} +
            args + QStringList{QStringLiteral("--password"), QStringLiteral("-")};
        const Result result = run(command, password.toUtf8() + '\n');
        // The server's standard error is logged, since callers only see false.
        if (result.exitCode != 0)
            qWarning() << "adding a user failed:" << result.err;
        return result.exitCode == 0;
    }

    Reply call(const QByteArray& verb, const QString& path, const QByteArray& body = {},
               const QByteArray& authorization = {})
    {
        // m_base changes while an own server runs, so each call goes to whichever server is
        // current.
        QNetworkRequest request(QUrl(m_base + path));
        request.setRawHeader("Accept", "application/json");
        // A null body (the default) sends no Content-Type; an empty but non-null one, as in the
        // "login, empty body" row, still does.
        if (!body.isNull())
            request.setRawHeader("Content-Type", "application/json");
        // Empty text sends no Authorization header at all, which the "no token" rows of
        // tokenRequired need.
        if (!authorization.isEmpty())
            request.setRawHeader("Authorization", authorization);
        // sendCustomRequest takes any verb, PATCH included; the unique_ptr deletes the reply on
        // every return path.
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb, body));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // The spy is attached after sending, so a reply that already finished is checked first
        // rather than waited for; otherwise the wait lasts at most 15 s and then yields a Reply
        // with status 0.
        if (!reply->isFinished() && !finished.wait(15000))
            return {};
        Reply result;
        // A failed connection has no status attribute and also reads as 0 here.
        result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        result.retryAfter = reply->rawHeader("Retry-After");
        // A body that is not JSON gives a null document: isObject false and json empty.
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        result.isObject = document.isObject();
        result.json = document.object();
        return result;
    }

    Reply signIn(const QString& login, const QString& password)
    {
        // Besides login and password it sends device_name and platform; loginRequest, used on raw
        // sockets, leaves those two out.
        return call("POST", QStringLiteral("/api/auth/login"),
                    jsonText({{QStringLiteral("login"), login},
                              {QStringLiteral("password"), password},
                              {QStringLiteral("device_name"), QStringLiteral("Dornika Windows")},
                              {QStringLiteral("platform"), QStringLiteral("windows")}}));
    }

    // A fresh token, or empty text when signing in failed.
    QString tokenFor(const QString& login, const QString& password)
    {
        const Reply reply = signIn(login, password);
        // Any status other than 200 gives empty text, which callers reject with QVERIFY.
        return reply.status == 200 ? reply.json.value(QStringLiteral("token")).toString() : QString();
    }

    std::unique_ptr<QTcpSocket> connectRaw()
    {
        auto socket = std::make_unique<QTcpSocket>();
        // Uses the port of m_base, so it reaches the own server while one runs.
        socket->connectToHost(QHostAddress::LocalHost, quint16(QUrl(m_base).port()));
        // qFatal ends the whole run, not only the current test, since nothing later could talk to
        // the server either.
        if (!socket->waitForConnected(5000))
            qFatal("cannot connect to the server");
        return socket;
    }

    // Reads one whole answer (head and the body its Content-Length announces); empty when none
    // came within `timeoutMs`.
    static QByteArray readAnswer(QTcpSocket& socket, int timeoutMs)
    {
        QByteArray data;
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            data += socket.readAll();
            // Nothing is parsed until the blank line that ends the head has arrived; a partial
            // head just waits for more.
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                qsizetype length = 0;
                // Head lines are split on LF and trimmed, which drops the CR; "content-length:" is
                // 15 characters, hence mid(15). Letter case is ignored, a later header of that
                // name wins over an earlier one, and none at all means a length of 0.
                for (const QByteArray& line : data.left(end).split('\n')) {
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                }
                // Example: a head whose blank line starts at index 100 with Content-Length 40 is
                // complete at 144 bytes; any further bytes already received stay in the returned
                // data.
                if (data.size() >= end + 4 + length)
                    return data;
            }
            // A closed connection with nothing left buffered can bring nothing more, so the loop
            // stops before the deadline.
            if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
                break;
            // Waits for more data until the deadline; the max keeps the wait at least 1 ms as the
            // deadline nears.
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
        }
        // An incomplete answer at the deadline is dropped: callers get empty data, which statusOf
        // turns into 0.
        return {};
    }

    static int statusOf(const QByteArray& answer)
    {
        // "HTTP/1.1 404 Not Found" gives 404 from the three characters after the nine-character
        // prefix; empty data or any other start gives 0, which no expected status equals.
        return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
    }

    // True when the server closes the connection within `timeoutMs`.
    static bool closedByServer(QTcpSocket& socket, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        // Data that arrives meanwhile is read and dropped so that waiting goes on until the
        // connection ends or the deadline passes.
        while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
            socket.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
            socket.readAll();
        }
        // Also true when the socket had already left ConnectedState before the call.
        return socket.state() != QAbstractSocket::ConnectedState;
    }

    // A server of its own with Sara and reza as its users, for a test that needs other limits or a clean
    // slate; requests go to it (m_base) until stopOwnServer(), which stops it by its process id.
    bool startOwnServer(QProcess& server, const QStringList& limits)
    {
        // The counter gives each call a new database, own1.db, own2.db and so on, so no own server
        // sees users, sessions or failure counts left by an earlier one.
        const QString db = m_dir.filePath(QStringLiteral("own%1.db").arg(++m_ownServers));
        // Only these two users exist there; mina and the users other tests add are absent.
        if (!addUser({QStringLiteral("Sara")}, kSaraPassword, db) ||
            !addUser({QStringLiteral("reza")}, kRezaPassword, db))
            return false;
        QString base;
        // startAccountServer, from the included header, fills base; a failure inside it is seen
        // through QTest::currentTestFailed.
        startAccountServer(server, db, &base, limits);
        if (QTest::currentTestFailed())
            return false;
        // The shared address is saved before m_base switches, so stopOwnServer can switch back.
        m_sharedBase = m_base;
        m_base = base;
        return true;
    }
    // Callers run this from a qScopeGuard set up right after a successful start, so it also runs
    // when a later QVERIFY returns early; a server that has already ended is left alone.
    void stopOwnServer(QProcess& server)
    {
        if (!m_sharedBase.isEmpty())
            m_base = m_sharedBase;
        if (server.state() != QProcess::NotRunning) {
            server.kill();
            server.waitForFinished(5000);
        }
    }

    // Raw request text so that several can be written to sockets back to back; Content-Length
    // counts the UTF-8 bytes of the JSON, not its characters.
    static QByteArray patchRequest(const QString& path, const QString& token, const QJsonObject& body)
    {
        const QByteArray json = jsonText(body);
        return "PATCH " + path.toLatin1() +
               " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
               "Authorization: " + bearer(token) + "\r\nContent-Length: " + QByteArray::number(json.size()) +
               "\r\n\r\n" + json;
    }

    // A sign-in with only login and password, for tests that send many at once over raw sockets.
    static QByteArray loginRequest(const QString& login, const QString& password)
    {
        const QByteArray body =
            jsonText({{QStringLiteral("login"), login}, {QStringLiteral("password"), password}});
        return "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
               "Content-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // The temporary directory goes away with the test object, together with every database made in
    // it.
    QTemporaryDir m_dir;
    QString m_dbPath;
    // The shared server from initTestCase; secretsStayHashed reads whatever it has written to its
    // output.
    QProcess m_server;
    // Where call() and connectRaw() go; startOwnServer swaps in its own server's address and
    // stopOwnServer restores this one from m_sharedBase.
    QString m_base;
    QString m_sharedBase;
    // Counts own servers so each gets a database name of its own.
    int m_ownServers = 0;
    // One manager for every call(); its replies need the event loop that QSignalSpy::wait runs.
    QNetworkAccessManager m_network;
};

void AccountServerTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFile::exists(kServer), qPrintable(kServer));
    // The shared database; commandLine rows reach it through the "DB" placeholder and withDb.
    m_dbPath = m_dir.filePath(QStringLiteral("accounts.db"));

    // The server starts on a database with no users; the three below are added afterwards by
    // separate runs of the program with --add-user on the same path.
    startAccountServer(m_server, m_dbPath, &m_base);
    if (QTest::currentTestFailed())
        return;

    // Added while the server runs: it reads the file afresh for every request.
    QVERIFY(addUser({QStringLiteral("Sara"), QStringLiteral("--name"), QStringLiteral("سارا"),
                     QStringLiteral("--surname"), QStringLiteral("کاظمی"), QStringLiteral("--mobile"),
                     QStringLiteral("09121234567"), QStringLiteral("--email"),
                     QStringLiteral("Sara.K@Example.org")},
                    kSaraPassword));
    // reza gets only an e-mail, so name, surname and phone come back empty (see signIn_data); mina
    // gets a name and a mobile but no surname or e-mail.
    QVERIFY(addUser({QStringLiteral("reza"), QStringLiteral("--email"), QStringLiteral("reza@example.org")},
                    kRezaPassword));
    QVERIFY(addUser({QStringLiteral("mina"), QStringLiteral("--name"), QStringLiteral("مینا"),
                     QStringLiteral("--mobile"), QStringLiteral("09350000000")},
                    kMinaPassword));
}

void AccountServerTest::cleanupTestCase()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate(); // SIGTERM to the server's own process id
    // A server that ignores the signal for 5 s is killed.
    if (!m_server.waitForFinished(5000)) {
        m_server.kill();
        m_server.waitForFinished(5000);
    }
}

void AccountServerTest::commandLine_data()
{
    // errorText must occur in standard error; an empty errorText is contained in any text, so such
    // rows check only the exit code.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("errorText");

    const QString db = QStringLiteral("DB");
    // --help exits 0; the test then checks that standard output mentions both the adding and the
    // serving options.
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QByteArray() << 0 << QString();
    // With no arguments the program refuses with 2 and names the --db it lacks.
    QTest::newRow("nothing") << QStringList{} << QByteArray() << 2 << QStringLiteral("--db");
    QTest::newRow("no database") << QStringList{QStringLiteral("--add-user"), QStringLiteral("x"),
                                                QStringLiteral("--password"), QStringLiteral("Abcd12!x")}
                                 << QByteArray() << 2 << QStringLiteral("--db");
    QTest::newRow("no password") << QStringList{QStringLiteral("--db"), db, QStringLiteral("--add-user"),
                                                QStringLiteral("x")}
                                 << QByteArray() << 2 << QStringLiteral("--password");
    // "abcd12!x" lacks only a capital; the command line applies the same password rules, and the
    // same text, as the HTTP password change.
    QTest::newRow("weak password") << QStringList{QStringLiteral("--db"),       db,
                                                  QStringLiteral("--add-user"), QStringLiteral("x"),
                                                  QStringLiteral("--password"), QStringLiteral("abcd12!x")}
                                   << QByteArray() << 2 << kCapitalMessage;
    // The stdin password "Abcdefg1" lacks only a symbol, so the rules apply to a password read
    // from input as well.
    QTest::newRow("weak password on stdin") << QStringList{QStringLiteral("--db"),       db,
                                                           QStringLiteral("--add-user"), QStringLiteral("x"),
                                                           QStringLiteral("--password"), QStringLiteral("-")}
                                            << QByteArray("Abcdefg1\n") << 2 << kSymbolMessage;
    // This e-mail differs from Sara's only by letter case and a leading space, yet it counts as
    // taken, and the error names the user who holds it.
    QTest::newRow("e-mail of another user")
        << QStringList{QStringLiteral("--db"),       db,
                       QStringLiteral("--add-user"), QStringLiteral("x"),
                       QStringLiteral("--password"), QStringLiteral("Abcd12!x"),
                       QStringLiteral("--email"),    QStringLiteral(" sara.k@EXAMPLE.org")}
        << QByteArray() << 2 << QStringLiteral("Sara");
    // A mobile equal to an existing user name in another letter case is refused as well, and the
    // error names that user.
    QTest::newRow("mobile that is a user name")
        << QStringList{QStringLiteral("--db"),       db,
                       QStringLiteral("--add-user"), QStringLiteral("x"),
                       QStringLiteral("--password"), QStringLiteral("Abcd12!x"),
                       QStringLiteral("--mobile"),   QStringLiteral("REZA")}
        << QByteArray() << 2 << QStringLiteral("reza");
    // Serving and adding a user cannot be combined; errorText is empty, so only the exit code 2 is
    // checked.
    QTest::newRow("listen and add")
        << QStringList{QStringLiteral("--db"),       db,
                       QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("--add-user"), QStringLiteral("x"),
                       QStringLiteral("--password"), QStringLiteral("Abcd12!x")}
        << QByteArray() << 2 << QString();
    // --password without --add-user is refused even while serving.
    QTest::newRow("password while listening")
        << QStringList{QStringLiteral("--db"),       db,
                       QStringLiteral("--listen"),   QStringLiteral("127.0.0.1:0"),
                       QStringLiteral("--password"), QStringLiteral("Abcd12!x")}
        << QByteArray() << 2 << QStringLiteral("--password");
    // Serving limits such as --hash-queue are refused when adding a user.
    QTest::newRow("a limit while adding a user")
        << QStringList{QStringLiteral("--db"),         db,
                       QStringLiteral("--add-user"),   QStringLiteral("x"),
                       QStringLiteral("--password"),   QStringLiteral("Abcd12!x"),
                       QStringLiteral("--hash-queue"), QStringLiteral("4")}
        << QByteArray() << 2 << QStringLiteral("--hash-queue");
    // A limit of 0 is refused, as is one that does not parse as a plain number ("10m" in the next
    // row).
    QTest::newRow("a limit of 0") << QStringList{QStringLiteral("--db"),
                                                 db,
                                                 QStringLiteral("--listen"),
                                                 QStringLiteral("127.0.0.1:0"),
                                                 QStringLiteral("--user-failures"),
                                                 QStringLiteral("0")}
                                  << QByteArray() << 2 << QStringLiteral("--user-failures");
    QTest::newRow("a limit that is no number") << QStringList{QStringLiteral("--db"),
                                                              db,
                                                              QStringLiteral("--listen"),
                                                              QStringLiteral("127.0.0.1:0"),
                                                              QStringLiteral("--failure-window"),
                                                              QStringLiteral("10m")}
                                               << QByteArray() << 2 << QStringLiteral("--failure-window");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--db"), db, QStringLiteral("--bogus")}
                                    << QByteArray() << 2 << QStringLiteral("bogus");
    QTest::newRow("stray argument") << QStringList{QStringLiteral("--db"), db, QStringLiteral("serve")}
                                    << QByteArray() << 2 << QStringLiteral("serve");
}

// Refusals exit with 2 and say why; none of them may change the users the other tests rely on.
void AccountServerTest::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, errorText);

    const Result result = run(withDb(args), input);
    QCOMPARE(result.exitCode, exitCode);
    if (exitCode == 0) {
        QVERIFY(result.out.contains(QLatin1String("--add-user")));
        QVERIFY(result.out.contains(QLatin1String("--listen")));
    } else {
        QVERIFY2(result.err.contains(errorText), qPrintable(result.err));
    }
    // After every row the shared users still sign in with their passwords, so no refused run
    // changed them; Sara signs in here by her e-mail in lower case.
    QCOMPARE(signIn(QStringLiteral("sara.k@example.org"), kSaraPassword).status, 200);
    QCOMPARE(signIn(QStringLiteral("reza"), kRezaPassword).status, 200);
}

void AccountServerTest::listenAddress_data()
{
    // For refused rows, output is text that standard error must contain; for the accepted row it
    // is the start of the first line on standard output.
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");

    // Wildcard and non-loopback addresses are refused with exit 2 and a message that mentions
    // loopback, since --allow-remote is not given.
    QTest::newRow("any IPv4") << QStringLiteral("0.0.0.0:0") << 2 << QStringLiteral("loopback");
    QTest::newRow("any IPv6") << QStringLiteral("[::]:0") << 2 << QStringLiteral("loopback");
    QTest::newRow("network address") << QStringLiteral("192.0.2.7:0") << 2 << QStringLiteral("loopback");
    // A host name other than localhost is refused for not being an IP address; localhost itself is
    // taken and reported as 127.0.0.1.
    QTest::newRow("host name") << QStringLiteral("example.org:0") << 2 << QStringLiteral("IP address");
    QTest::newRow("no port") << QStringLiteral("127.0.0.1") << 2 << QStringLiteral("HOST:PORT");
    // 65536 is one past the largest TCP port.
    QTest::newRow("port out of range") << QStringLiteral("127.0.0.1:65536") << 2 << QStringLiteral("port");
    // Port 0 lets the system choose a free port, which is why the expected line stops right after
    // the colon.
    QTest::newRow("localhost") << QStringLiteral("localhost:0") << 0
                               << QStringLiteral("listening on 127.0.0.1:");
}

// Plain HTTP must not face a network unless asked for with --allow-remote.
void AccountServerTest::listenAddress()
{
    QFETCH(QString, address);
    QFETCH(int, exitCode);
    QFETCH(QString, output);

    // A database of its own, so none of these runs touch the shared users.
    const QStringList args{QStringLiteral("--db"), m_dir.filePath(QStringLiteral("listen.db")),
                           QStringLiteral("--listen"), address};
    // Refused runs end by themselves, and none of them may claim to be listening.
    if (exitCode != 0) {
        const Result result = run(args);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(output), qPrintable(result.err));
        QVERIFY(!result.out.contains(QLatin1String("listening")));
        return;
    }
    // An accepted run serves until killed, so it is started directly and only its first line is
    // read.
    QProcess server;
    server.start(kServer, args);
    QVERIFY(server.waitForStarted(10000));
    QDeadlineTimer deadline(15000);
    // Waits up to 15 s in 200 ms steps for one whole line, stopping early if the process ends.
    while (!server.canReadLine() && !deadline.hasExpired() && server.state() == QProcess::Running)
        server.waitForReadyRead(200);
    // If no line came this is empty, and the startsWith check fails with that empty line printed.
    const QString line = QString::fromUtf8(server.readLine());
    server.kill(); // by its process id; it serves until then
    server.waitForFinished(5000);
    QVERIFY2(line.startsWith(output), qPrintable(line));
}

void AccountServerTest::signIn_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QJsonObject>("expected");

    // reza has only an e-mail, so the other three fields are expected as empty strings.
    const QJsonObject reza = user(QStringLiteral("reza"), {}, {}, {}, QStringLiteral("reza@example.org"));
    QTest::newRow("user name") << QStringLiteral("Sara") << kSaraPassword << kSara;
    // Spaces and a tab around the user name are trimmed and its letter case is ignored.
    QTest::newRow("user name, other case, spaces") << QStringLiteral("  sARA\t") << kSaraPassword << kSara;
    // The mobile number also works as a login.
    QTest::newRow("mobile") << QStringLiteral("09121234567") << kSaraPassword << kSara;
    // The e-mail matches in any letter case and with spaces around it.
    QTest::newRow("e-mail, other case") << QStringLiteral(" SARA.k@example.ORG ") << kSaraPassword << kSara;
    QTest::newRow("e-mail of a second user") << QStringLiteral("REZA@example.org") << kRezaPassword << reza;
}

void AccountServerTest::signIn()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QJsonObject, expected);

    // One second of slack before the request, and after it below, around the server_time check.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const Reply reply = signIn(login, password);
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.contentType.startsWith("application/json"));
    // Only a length of at least 32 characters is checked, not the token's form.
    QVERIFY(reply.json.value(QStringLiteral("token")).toString().size() >= 32);
    QCOMPARE(reply.json.value(QStringLiteral("user")).toObject(), expected);

    // Local time without a zone, as the program stores it.
    const QString serverTime = reply.json.value(QStringLiteral("server_time")).toString();
    const QDateTime time = QDateTime::fromString(serverTime, Qt::ISODateWithMs);
    QVERIFY2(time.isValid(), qPrintable(serverTime));
    // An offset or zone suffix in server_time would give another time spec here, so this fails if
    // the server adds one.
    QCOMPARE(time.timeSpec(), Qt::LocalTime);
    QVERIFY(time >= before && time <= QDateTime::currentDateTime().addSecs(1));

    // Every sign-in is a session of its own.
    QVERIFY(tokenFor(login, password) != reply.json.value(QStringLiteral("token")).toString());
}

void AccountServerTest::signInRefused_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("field");

    // Wrong credentials of every kind report the error under "login", whether or not the user
    // exists; only an empty password is reported under "password".
    QTest::newRow("wrong password") << QStringLiteral("Sara") << QStringLiteral("Sara#2024px")
                                    << QStringLiteral("login");
    QTest::newRow("password in other case")
        << QStringLiteral("Sara") << kSaraPassword.toUpper() << QStringLiteral("login");
    QTest::newRow("password of another user")
        << QStringLiteral("Sara") << kRezaPassword << QStringLiteral("login");
    QTest::newRow("password with a space added")
        << QStringLiteral("Sara") << kSaraPassword + u' ' << QStringLiteral("login");
    QTest::newRow("unknown user") << QStringLiteral("nobody") << kSaraPassword << QStringLiteral("login");
    // Part of an e-mail matches no user: logins are compared whole.
    QTest::newRow("part of an e-mail")
        << QStringLiteral("Sara.K") << kSaraPassword << QStringLiteral("login");
    QTest::newRow("blank login") << QStringLiteral("   ") << kSaraPassword << QStringLiteral("login");
    QTest::newRow("empty password") << QStringLiteral("Sara") << QString() << QStringLiteral("password");
}

// A refused sign-in is 422 with the field's message; 401 belongs to missing or dead tokens.
void AccountServerTest::signInRefused()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, field);

    const Reply reply = signIn(login, password);
    QCOMPARE(reply.status, 422);
    // A refused sign-in carries no token at all.
    QVERIFY(!reply.json.contains(QStringLiteral("token")));
    QVERIFY(!firstError(reply.json, field).isEmpty());
    // The top-level message equals the field's first error.
    QCOMPARE(reply.json.value(QStringLiteral("message")).toString(), firstError(reply.json, field));
}

void AccountServerTest::currentUser()
{
    const QString token = tokenFor(QStringLiteral("sara"), kSaraPassword);
    QVERIFY(!token.isEmpty());
    // Both the usual header and a lower-case scheme followed by two spaces are accepted, and each
    // returns kSara.
    for (const QByteArray& authorization : {bearer(token), QByteArray("bearer  " + token.toLatin1())}) {
        const Reply reply = call("GET", QStringLiteral("/api/auth/me"), {}, authorization);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value(QStringLiteral("user")).toObject(), kSara);
    }
}

void AccountServerTest::tokenRequired_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("authorization");

    // "DEAD" stands for a token whose session has ended, "LIVE" for a good token.
    const QString me = QStringLiteral("/api/auth/me");
    QTest::newRow("me, no token") << QByteArray("GET") << me << QByteArray();
    // A token no sign-in produced.
    QTest::newRow("me, unknown token")
        << QByteArray("GET") << me << bearer(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    QTest::newRow("me, empty bearer") << QByteArray("GET") << me << QByteArray("Bearer ");
    // A live token under another scheme is still refused: the scheme decides before the token is
    // looked at.
    QTest::newRow("me, other scheme") << QByteArray("GET") << me << QByteArray("Basic LIVE");
    // A bare token without a scheme is refused too.
    QTest::newRow("me, token alone") << QByteArray("GET") << me << QByteArray("LIVE");
    QTest::newRow("me, ended session") << QByteArray("GET") << me << QByteArray("Bearer DEAD");
    QTest::newRow("password, no token")
        << QByteArray("PATCH") << QStringLiteral("/api/auth/password") << QByteArray();
    QTest::newRow("password, ended session")
        << QByteArray("PATCH") << QStringLiteral("/api/auth/password") << QByteArray("Bearer DEAD");
    QTest::newRow("profile, no token")
        << QByteArray("PATCH") << QStringLiteral("/api/auth/profile") << QByteArray();
    QTest::newRow("profile, ended session")
        << QByteArray("PATCH") << QStringLiteral("/api/auth/profile") << QByteArray("Bearer DEAD");
    QTest::newRow("logout, no token")
        << QByteArray("POST") << QStringLiteral("/api/auth/logout") << QByteArray();
    QTest::newRow("logout, ended session")
        << QByteArray("POST") << QStringLiteral("/api/auth/logout") << QByteArray("Bearer DEAD");
}

// Without a live session nothing is read or changed: 401 with a message, whatever the body.
void AccountServerTest::tokenRequired()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, authorization);

    // Two fresh sessions per row; the second is logged out at once so it can serve as the ended
    // session.
    const QString live = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    const QString dead = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    QVERIFY(!live.isEmpty() && !dead.isEmpty());
    QCOMPARE(call("POST", QStringLiteral("/api/auth/logout"), {}, bearer(dead)).status, 200);
    // Placeholders are swapped for the real tokens; rows without them stay as they are.
    authorization.replace("LIVE", live.toLatin1()).replace("DEAD", dead.toLatin1());

    // A body that would be accepted with a good token.
    const QByteArray body =
        verb == "GET" ? QByteArray()
                      : jsonText({{QStringLiteral("current_password"), kSaraPassword},
                                  {QStringLiteral("password"), QStringLiteral("Other#pass1")},
                                  {QStringLiteral("password_confirmation"), QStringLiteral("Other#pass1")},
                                  {QStringLiteral("name"), QStringLiteral("x")},
                                  {QStringLiteral("surname"), QStringLiteral("y")}});
    // The body holds both the password-change and the profile fields, with a new password
    // "Other#pass1" that meets every rule, so only the missing or dead session can explain a 401.
    const Reply reply = call(verb, path, body, authorization);
    QCOMPARE(reply.status, 401);
    QVERIFY(!reply.json.value(QStringLiteral("message")).toString().isEmpty());

    // Afterwards Sara's password still works, the live session goes on and her user still equals
    // kSara: the refused request changed nothing.
    QCOMPARE(signIn(QStringLiteral("Sara"), kSaraPassword).status, 200);
    const Reply me = call("GET", QStringLiteral("/api/auth/me"), {}, bearer(live));
    QCOMPARE(me.status, 200);
    QCOMPARE(me.json.value(QStringLiteral("user")).toObject(), kSara);
}

void AccountServerTest::passwordRefused_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirmation");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    const QString pw = QStringLiteral("password");
    // Three spaces draw the empty message, not the length message, so blank counts as empty.
    QTest::newRow("blank") << kRezaPassword << QStringLiteral("   ") << QStringLiteral("   ") << pw
                           << kEmptyMessage;
    // A null password makes passwordRefused leave the key out; the confirmation is still sent, as
    // an empty string.
    QTest::newRow("missing") << kRezaPassword << QString() << QString() << pw << kEmptyMessage;
    // "Ab1!" has every kind of character but only four characters, and only the length message
    // comes back.
    QTest::newRow("four characters of all kinds")
        << kRezaPassword << QStringLiteral("Ab1!") << QStringLiteral("Ab1!") << pw << kLengthMessage;
    // Six characters are still too short.
    QTest::newRow("six characters") << kRezaPassword << QStringLiteral("Abc12!") << QStringLiteral("Abc12!")
                                    << pw << kLengthMessage;
    QTest::newRow("no capital") << kRezaPassword << QStringLiteral("abcd12!x") << QStringLiteral("abcd12!x")
                                << pw << kCapitalMessage;
    // Persian letters do not count as capitals, even with small letters, a digit and a symbol
    // present.
    QTest::newRow("Persian letters are no capitals")
        << kRezaPassword << QStringLiteral("سلامab1!") << QStringLiteral("سلامab1!") << pw << kCapitalMessage;
    QTest::newRow("no small letter") << kRezaPassword << QStringLiteral("ABCD12!X")
                                     << QStringLiteral("ABCD12!X") << pw << kSmallMessage;
    QTest::newRow("no digit") << kRezaPassword << QStringLiteral("Abcdefg!") << QStringLiteral("Abcdefg!")
                              << pw << kDigitMessage;
    // Persian digits do not count as digits.
    QTest::newRow("Persian digits are no digits")
        << kRezaPassword << QStringLiteral("Abcd۱۲!x") << QStringLiteral("Abcd۱۲!x") << pw << kDigitMessage;
    QTest::newRow("no symbol") << kRezaPassword << QStringLiteral("Abcdefg1") << QStringLiteral("Abcdefg1")
                               << pw << kSymbolMessage;
    // A space does not count as a symbol.
    QTest::newRow("a space is no symbol") << kRezaPassword << QStringLiteral("Abc defg1")
                                          << QStringLiteral("Abc defg1") << pw << kSymbolMessage;
    // Confirmation and password differ in their last character; the error is reported under
    // "password", not under the confirmation.
    QTest::newRow("confirmation differs")
        << kRezaPassword << QStringLiteral("Abcd12!x") << QStringLiteral("Abcd12!y") << pw
        << QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست.");
    // The current password differs from reza's by one character; only current_password is reported
    // although the new password is valid.
    QTest::newRow("wrong current password")
        << QStringLiteral("Reza!pass8") << QStringLiteral("Abcd12!x") << QStringLiteral("Abcd12!x")
        << QStringLiteral("current_password") << QStringLiteral("رمز عبور فعلی درست نیست.");
    // An empty current password draws its own message, distinct from the wrong-password one.
    QTest::newRow("no current password")
        << QString() << QStringLiteral("Abcd12!x") << QStringLiteral("Abcd12!x")
        << QStringLiteral("current_password") << QStringLiteral("رمز عبور فعلی را وارد کنید.");
}

// The same rules and texts as the desktop program; a refusal changes nothing.
void AccountServerTest::passwordRefused()
{
    QFETCH(QString, current);
    QFETCH(QString, password);
    QFETCH(QString, confirmation);
    QFETCH(QString, field);
    QFETCH(QString, message);

    // Every row is refused, so reza's password stays kRezaPassword for the tests after this one.
    const QString token = tokenFor(QStringLiteral("reza"), kRezaPassword);
    QVERIFY(!token.isEmpty());
    QJsonObject body{{QStringLiteral("current_password"), current},
                     {QStringLiteral("password_confirmation"), confirmation}};
    // The key is left out only for the null password of the "missing" row.
    if (!password.isNull())
        body.insert(QStringLiteral("password"), password);
    const Reply reply = call("PATCH", QStringLiteral("/api/auth/password"), jsonText(body), bearer(token));
    QCOMPARE(reply.status, 422);
    // The errors object must hold exactly this one field, so no other field is reported alongside.
    QCOMPARE(reply.json.value(QStringLiteral("errors")).toObject().keys(), QStringList{field});
    QCOMPARE(firstError(reply.json, field), message);

    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token)).status, 200);
    QCOMPARE(signIn(QStringLiteral("reza"), kRezaPassword).status, 200);
    // For non-blank rows the refused new password must not sign in either.
    if (!password.trimmed().isEmpty())
        QCOMPARE(signIn(QStringLiteral("reza"), password).status, 422);
}

void AccountServerTest::passwordChange()
{
    const QString oldPassword = QStringLiteral("Parvin#1pw");
    // Its only character besides ASCII letters and digits is a Persian letter, which counts as a symbol.
    const QString newPassword = QStringLiteral("Parvin1ب");
    // A user of its own, so the shared users' passwords stay as they were.
    QVERIFY(addUser({QStringLiteral("parvin")}, oldPassword));
    const QString token = tokenFor(QStringLiteral("parvin"), oldPassword);
    // A second session, to show that the change ends the other sessions.
    const QString otherSession = tokenFor(QStringLiteral("parvin"), oldPassword);
    QVERIFY(!token.isEmpty() && !otherSession.isEmpty());

    const Reply reply = call("PATCH", QStringLiteral("/api/auth/password"),
                             jsonText({{QStringLiteral("current_password"), oldPassword},
                                       {QStringLiteral("password"), newPassword},
                                       {QStringLiteral("password_confirmation"), newPassword}}),
                             bearer(token));
    QCOMPARE(reply.status, 200);
    QVERIFY(reply.isObject); // the program counts an empty body as a failure

    QCOMPARE(signIn(QStringLiteral("parvin"), oldPassword).status, 422);
    // The user name in another letter case with the new password signs in.
    QCOMPARE(signIn(QStringLiteral("PARVIN"), newPassword).status, 200);
    // The session that changed the password goes on; the others end.
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token)).status, 200);
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(otherSession)).status, 401);
}

void AccountServerTest::profileRefused_data()
{
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("message");

    const QString name = QStringLiteral("name");
    const QString surname = QStringLiteral("surname");
    const QString noName = QStringLiteral("نام نمی‌تواند خالی باشد.");
    const QString noSurname =
        QStringLiteral("نام خانوادگی نمی‌تواند خالی باشد.");
    QTest::newRow("empty name") << QJsonObject{{name, QString()}, {surname, QStringLiteral("x")}} << name
                                << noName;
    QTest::newRow("blank name") << QJsonObject{{name, QStringLiteral(" \t ")}, {surname, QStringLiteral("x")}}
                                << name << noName;
    // A missing name, an empty or blank one and a number (next row) all get the same message as an
    // empty name.
    QTest::newRow("no name") << QJsonObject{{surname, QStringLiteral("x")}} << name << noName;
    QTest::newRow("name not text") << QJsonObject{{name, 5}, {surname, QStringLiteral("x")}} << name
                                   << noName;
    QTest::newRow("blank surname") << QJsonObject{{name, QStringLiteral("x")},
                                                  {surname, QStringLiteral("  ")}}
                                   << surname << noSurname;
    // 101 characters of one Persian letter: one past the limit.
    QTest::newRow("name too long") << QJsonObject{{name, QString(101, u'ن')}, {surname, QStringLiteral("x")}}
                                   << name << QStringLiteral("نام نباید بیشتر از ۱۰۰ کاراکتر باشد.");
}

void AccountServerTest::profileRefused()
{
    QFETCH(QJsonObject, body);
    QFETCH(QString, field);
    QFETCH(QString, message);

    // After each refusal mina's name must still be the one initTestCase gave her, which the check
    // below reads back.
    const QString token = tokenFor(QStringLiteral("mina"), kMinaPassword);
    QVERIFY(!token.isEmpty());
    const Reply reply = call("PATCH", QStringLiteral("/api/auth/profile"), jsonText(body), bearer(token));
    QCOMPARE(reply.status, 422);
    QCOMPARE(reply.json.value(QStringLiteral("errors")).toObject().keys(), QStringList{field});
    QCOMPARE(firstError(reply.json, field), message);
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token))
                 .json.value(QStringLiteral("user"))
                 .toObject()
                 .value(QStringLiteral("name"))
                 .toString(),
             QStringLiteral("مینا"));
}

void AccountServerTest::nameLengthLimit_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("surnameLength");
    QTest::addColumn<QString>("refusedField"); // empty: taken
    QTest::addColumn<QString>("message");

    QTest::newRow("name of 100") << 100 << 5 << QString() << QString();
    QTest::newRow("name of 101") << 101 << 5 << QStringLiteral("name")
                                 << QStringLiteral("نام نباید بیشتر از ۱۰۰ کاراکتر باشد.");
    QTest::newRow("surname of 100") << 5 << 100 << QString() << QString();
    QTest::newRow("surname of 101") << 5 << 101 << QStringLiteral("surname")
                                    << QStringLiteral("نام خانوادگی نباید بیشتر از ۱۰۰ کاراکتر باشد.");
    QTest::newRow("both of 100") << 100 << 100 << QString() << QString();
}

// Names are taken up to 100 characters each, counted after trimming; a refusal changes nothing.
void AccountServerTest::nameLengthLimit()
{
    QFETCH(int, nameLength);
    QFETCH(int, surnameLength);
    QFETCH(QString, refusedField);
    QFETCH(QString, message);

    // The data tag with its spaces removed, e.g. "name of 100" gives "length" followed by
    // "nameof100", so each row has a fresh user and an accepted row cannot affect the next.
    const QString username = QStringLiteral("length%1").arg(QTest::currentDataTag()).remove(u' ');
    QVERIFY(addUser({username, QStringLiteral("--name"), QStringLiteral("بهار"), QStringLiteral("--surname"),
                     QStringLiteral("نوری")},
                    kMinaPassword));
    const QString token = tokenFor(username, kMinaPassword);
    QVERIFY(!token.isEmpty());
    // Letters joined by a non-joiner, as Persian names are written; padded with spaces that go.
    QString name = QString(nameLength, u'ر');
    // Overwriting index 1 keeps the length at nameLength with the non-joiner counted among the
    // characters; every row uses at least five, so index 1 exists.
    name[1] = QChar(0x200C);
    const QString surname(surnameLength, u'ک');
    // Example: nameLength 100 sends 103 characters with the padding, and the stored name must be
    // the 100 in between; the surname gets a trailing tab.
    const Reply reply = call("PATCH", QStringLiteral("/api/auth/profile"),
                             jsonText({{QStringLiteral("name"), QString(u"  " + name + u" ")},
                                       {QStringLiteral("surname"), QString(surname + u"\t")}}),
                             bearer(token));

    // The stored user is read back in both cases, to see the new names or to see that a refusal
    // kept the old ones.
    const QJsonObject stored = call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token))
                                   .json.value(QStringLiteral("user"))
                                   .toObject();
    if (refusedField.isEmpty()) {
        QCOMPARE(reply.status, 200);
        // An accepted name is stored trimmed but with the non-joiner kept.
        QCOMPARE(stored.value(QStringLiteral("name")).toString(), name);
        QCOMPARE(stored.value(QStringLiteral("surname")).toString(), surname);
        return;
    }
    QCOMPARE(reply.status, 422);
    QCOMPARE(reply.json.value(QStringLiteral("errors")).toObject().keys(), QStringList{refusedField});
    QCOMPARE(firstError(reply.json, refusedField), message);
    // A refusal leaves both names as addUser set them, even the one that was within the limit.
    QCOMPARE(stored.value(QStringLiteral("name")).toString(), QStringLiteral("بهار"));
    QCOMPARE(stored.value(QStringLiteral("surname")).toString(), QStringLiteral("نوری"));
}

// Two sessions change the password at the same moment, both with the right current password: one
// change wins, and the other is told so instead of a success its new password would belie.
void AccountServerTest::simultaneousPasswordChanges()
{
    const QString oldPassword = QStringLiteral("Kaveh#1pw");
    QVERIFY(addUser({QStringLiteral("kaveh")}, oldPassword));
    const QStringList fresh = {QStringLiteral("First#2pw"), QStringLiteral("Second#3pw")};
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    QList<QByteArray> requests;
    // Two sessions of the same user, one per new password, each with the right current password.
    for (const QString& password : fresh) {
        const QString token = tokenFor(QStringLiteral("kaveh"), oldPassword);
        QVERIFY(!token.isEmpty());
        requests << patchRequest(QStringLiteral("/api/auth/password"), token,
                                 QJsonObject{{QStringLiteral("current_password"), oldPassword},
                                             {QStringLiteral("password"), password},
                                             {QStringLiteral("password_confirmation"), password}});
        // Both sockets are connected before anything is written.
        sockets.push_back(connectRaw());
    }
    // All requests are written before any answer is read, so the two reach the server close
    // together.
    for (size_t i = 0; i < sockets.size(); ++i)
        sockets[i]->write(requests.at(qsizetype(i)));
    for (auto& socket : sockets)
        socket->flush();

    QList<int> statuses;
    QList<QJsonObject> bodies;
    for (auto& socket : sockets) {
        // Up to 30 s per answer, as both may wait for password hashing.
        const QByteArray answer = readAnswer(*socket, 30000);
        statuses << statusOf(answer);
        // The body starts after the blank line; an empty answer yields an empty object here.
        bodies << QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
    }
    // Exactly one 200 is checked first, so indexOf finds the winner; the loser is 1 - winner
    // because there are exactly two.
    QCOMPARE(statuses.count(200), 1);
    const qsizetype winner = statuses.indexOf(200);
    const qsizetype loser = 1 - winner;
    QCOMPARE(statuses.at(loser), 422);
    // The loser gets the wrong-current-password error, because its current password was no longer
    // right once the winner's change took effect.
    QCOMPARE(firstError(bodies.at(loser), QStringLiteral("current_password")),
             QStringLiteral("رمز عبور فعلی درست نیست."));

    // Only the winner's password signs in afterwards; neither the loser's nor the old one does.
    QCOMPARE(signIn(QStringLiteral("kaveh"), fresh.at(winner)).status, 200);
    QCOMPARE(signIn(QStringLiteral("kaveh"), fresh.at(loser)).status, 422);
    QCOMPARE(signIn(QStringLiteral("kaveh"), oldPassword).status, 422);
}

void AccountServerTest::profileUpdate()
{
    // A user with a mobile and an e-mail but no name, reusing kMinaPassword.
    QVERIFY(addUser({QStringLiteral("nima"), QStringLiteral("--mobile"), QStringLiteral("09130000000"),
                     QStringLiteral("--email"), QStringLiteral("nima@example.org")},
                    kMinaPassword));
    const QString token = tokenFor(QStringLiteral("nima"), kMinaPassword);
    QVERIFY(!token.isEmpty());
    const QJsonObject expected = user(QStringLiteral("nima"), QStringLiteral("نیما"), QStringLiteral("رضایی"),
                                      QStringLiteral("09130000000"), QStringLiteral("nima@example.org"));

    // Name and surname padded with spaces and a tab, which must be trimmed before storing.
    const Reply reply = call("PATCH", QStringLiteral("/api/auth/profile"),
                             jsonText({{QStringLiteral("name"), QStringLiteral("  نیما ")},
                                       {QStringLiteral("surname"), QStringLiteral("\tرضایی ")}}),
                             bearer(token));
    QCOMPARE(reply.status, 200);
    // The answer itself carries the updated user, as do the reads below.
    QCOMPARE(reply.json.value(QStringLiteral("user")).toObject(), expected);
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token))
                 .json.value(QStringLiteral("user"))
                 .toObject(),
             expected);
    // A fresh sign-in returns the same stored details.
    QCOMPARE(signIn(QStringLiteral("nima"), kMinaPassword).json.value(QStringLiteral("user")).toObject(),
             expected);
}

void AccountServerTest::logoutEndsOnlyThatSession()
{
    const QString first = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    const QString second = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    const Reply reply = call("POST", QStringLiteral("/api/auth/logout"), {}, bearer(first));
    QCOMPARE(reply.status, 200);
    // The logout answer must be a JSON object, not an empty body.
    QVERIFY(reply.isObject);
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(first)).status, 401);
    // Logging out again with the same token is a dead-session 401.
    QCOMPARE(call("POST", QStringLiteral("/api/auth/logout"), {}, bearer(first)).status, 401);
    // The second session of the same user is untouched.
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(second)).status, 200);
}

// --add-user on a known name (any letter case) replaces the user and ends its sessions, while the
// server runs.
void AccountServerTest::replacingUserEndsSessions()
{
    const QString firstPassword = QStringLiteral("Omid#one1");
    const QString secondPassword = QStringLiteral("Omid#two2");
    QVERIFY(
        addUser({QStringLiteral("omid"), QStringLiteral("--name"), QStringLiteral("امید")}, firstPassword));
    const QString token = tokenFor(QStringLiteral("omid"), firstPassword);
    QVERIFY(!token.isEmpty());

    // The password is given directly on the command line here, and "Omid" differs from the
    // existing user only in letter case.
    const Result result = run({QStringLiteral("--db"), m_dbPath, QStringLiteral("--add-user"),
                               QStringLiteral("Omid"), QStringLiteral("--password"), secondPassword,
                               QStringLiteral("--email"), QStringLiteral("omid@example.org")});
    QCOMPARE(result.exitCode, 0);
    // The program reports that it replaced the user rather than adding one.
    QVERIFY(result.out.contains(QLatin1String("replaced")));

    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token)).status, 401);
    QCOMPARE(signIn(QStringLiteral("omid"), firstPassword).status, 422);
    const Reply reply = signIn(QStringLiteral("omid@example.org"), secondPassword);
    QCOMPARE(reply.status, 200);
    // The replaced user has the user name as written in the second run and no name, because that
    // run gave none: nothing of the first user's details is kept.
    QCOMPARE(reply.json.value(QStringLiteral("user")).toObject(),
             user(QStringLiteral("Omid"), {}, {}, {}, QStringLiteral("omid@example.org")));
}

void AccountServerTest::badRequests_data()
{
    QTest::addColumn<QByteArray>("verb");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errorField");

    const QString login = QStringLiteral("/api/auth/login");
    // Malformed JSON, a JSON array and an empty body are all reported under "body".
    QTest::newRow("login, broken JSON")
        << QByteArray("POST") << login << QByteArray("{\"login\": ") << 422 << QStringLiteral("body");
    QTest::newRow("login, JSON array")
        << QByteArray("POST") << login << QByteArray("[\"Sara\"]") << 422 << QStringLiteral("body");
    // The body is empty but not null, so call() still sends the JSON Content-Type.
    QTest::newRow("login, empty body")
        << QByteArray("POST") << login << QByteArray("") << 422 << QStringLiteral("body");
    // A missing login, or one that is not text, is reported under "login".
    QTest::newRow("login, no login") << QByteArray("POST") << login << QByteArray("{\"password\": \"x\"}")
                                     << 422 << QStringLiteral("login");
    QTest::newRow("login, login not text")
        << QByteArray("POST") << login << QByteArray("{\"login\": 9, \"password\": \"x\"}") << 422
        << QStringLiteral("login");
    QTest::newRow("password, broken JSON")
        << QByteArray("PATCH") << QStringLiteral("/api/auth/password") << QByteArray("current_password=x")
        << 422 << QStringLiteral("body");
    QTest::newRow("profile, broken JSON")
        << QByteArray("PATCH") << QStringLiteral("/api/auth/profile") << QByteArray("{\"name\": \"x\",}")
        << 422 << QStringLiteral("body");
    // Rows with an empty errorField check only the status and the message.
    QTest::newRow("unknown path") << QByteArray("GET") << QStringLiteral("/api/auth/users") << QByteArray()
                                  << 404 << QString();
    QTest::newRow("root") << QByteArray("GET") << QStringLiteral("/") << QByteArray() << 404 << QString();
    // A trailing slash does not match the sign-in path.
    QTest::newRow("trailing slash") << QByteArray("POST") << QStringLiteral("/api/auth/login/")
                                    << QByteArray("{}") << 404 << QString();
    // A known path with the wrong method gives 405, not 404.
    QTest::newRow("wrong method") << QByteArray("GET") << login << QByteArray() << 405 << QString();
    // An account request is a few hundred bytes; 16 KB leaves room for any password.
    QTest::newRow("over 16 KB") << QByteArray("POST") << login << QByteArray(16 * 1024 + 1, ' ') << 413
                                << QString();
    // 70 KB, far past the limit that the previous row oversteps by one byte (16 × 1024 + 1 = 16385
    // bytes).
    QTest::newRow("too large") << QByteArray("POST") << login << QByteArray(70 * 1024, ' ') << 413
                               << QString();
}

// Every answer is a JSON object with a message; field refusals list their messages under "errors".
void AccountServerTest::badRequests()
{
    QFETCH(QByteArray, verb);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, errorField);

    // Every row sends a live token, even to the sign-in path; the final check shows that none of
    // the refusals ended that session.
    const QString token = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    QVERIFY(!token.isEmpty());
    const Reply reply = call(verb, path, body, bearer(token));
    QCOMPARE(reply.status, status);
    QVERIFY(reply.contentType.startsWith("application/json"));
    QVERIFY(reply.isObject);
    QVERIFY(!reply.json.value(QStringLiteral("message")).toString().isEmpty());
    if (!errorField.isEmpty())
        QVERIFY(!firstError(reply.json, errorField).isEmpty());
    QCOMPARE(call("GET", QStringLiteral("/api/auth/me"), {}, bearer(token)).status, 200);
}

void AccountServerTest::framingRefused_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    const QByteArray start = "POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // The body is 31 bytes, so length is "31" in each row.
    const QByteArray body = "{\"login\":\"Sara\",\"password\":\"x\"}";
    const QByteArray length = QByteArray::number(body.size());
    // Two equal Content-Length headers are refused all the same.
    QTest::newRow("duplicate Content-Length, same value")
        << start + "Content-Length: " + length + "\r\nContent-Length: " + length + "\r\n\r\n" + body << 400;
    // A header name in another letter case counts as the same header.
    QTest::newRow("duplicate Content-Length, other value")
        << start + "Content-Length: " + length + "\r\nContent-length: 3\r\n\r\n" + body << 400;
    // Here the header reads "31, 31".
    QTest::newRow("Content-Length as a list")
        << start + "Content-Length: " + length + ", " + length + "\r\n\r\n" + body << 400;
    QTest::newRow("Content-Length not a number") << start + "Content-Length: abc\r\n\r\n" + body << 400;
    QTest::newRow("Content-Length negative") << start + "Content-Length: -1\r\n\r\n" + body << 400;
    // "+31" is refused although its digits are right.
    QTest::newRow("Content-Length with a sign")
        << start + "Content-Length: +" + length + "\r\n\r\n" + body << 400;
    QTest::newRow("Content-Length empty") << start + "Content-Length:\r\n\r\n" + body << 400;
    // A chunked body is refused outright, with or without a Content-Length (next row).
    QTest::newRow("chunked body") << start + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
                                  << 400;
    QTest::newRow("chunked and a length")
        << start + "Content-Length: " + length + "\r\nTransfer-Encoding: chunked\r\n\r\n" + body << 400;
    // Whitespace between a header name and its colon is refused.
    QTest::newRow("space before the colon")
        << start + "Content-Length : " + length + "\r\n\r\n" + body << 400;
    // A continuation line that starts with a space is refused.
    QTest::newRow("folded header line")
        << start + "X-Note: a\r\n b\r\nContent-Length: " + length + "\r\n\r\n" + body << 400;
    // A line ending in LF alone inside the head is refused.
    QTest::newRow("bare LF inside the head")
        << start + "X-Note: a\nContent-Length: " + length + "\r\n\r\n" + body << 400;
    // A request line without a protocol version gets 400.
    QTest::newRow("no protocol version") << QByteArray("GET /api/auth/me\r\n\r\n") << 400;
    // A 20000-byte header line makes the head too large, answered 431.
    QTest::newRow("head over 16 KB") << start + "X-Pad: " + QByteArray(20000, 'a') + "\r\n\r\n" << 431;
}

// Broken framing is answered 400 and the connection closed: what follows on it cannot be told
// apart from the body, so nothing more is read from it.
void AccountServerTest::framingRefused()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    const std::unique_ptr<QTcpSocket> socket = connectRaw();
    socket->write(request);
    // readAnswer reads the head and then the body length that the answer itself declares.
    const QByteArray answer = readAnswer(*socket, 5000);
    QCOMPARE(statusOf(answer), status);
    // The answer must say it closes the connection, and the server must then close it.
    QVERIFY(answer.contains("\r\nConnection: close\r\n"));
    QVERIFY(QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).isObject());
    QVERIFY(closedByServer(*socket, 5000));
    // The server goes on serving other clients afterwards.
    QCOMPARE(signIn(QStringLiteral("Sara"), kSaraPassword).status, 200);
}

// A declared body over the limit is refused on its head alone: the answer comes although not one
// byte of the body was sent, and the connection ends.
void AccountServerTest::declaredBodyTooLarge()
{
    const std::unique_ptr<QTcpSocket> socket = connectRaw();
    // Declares 10485760 bytes (10 × 1024 × 1024) and sends only nine; a 413 within 5 s shows the
    // refusal came from the head alone.
    socket->write("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  "Content-Length: 10485760\r\n\r\n{\"login\":");
    const QByteArray answer = readAnswer(*socket, 5000);
    QCOMPARE(statusOf(answer), 413);
    QVERIFY(closedByServer(*socket, 5000));

    // The same with a client that waits for leave to send.
    const std::unique_ptr<QTcpSocket> polite = connectRaw();
    // Declares 104857600 bytes with Expect: 100-continue and sends no body; the answer must be 413
    // rather than leave to send.
    polite->write("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
                  "Content-Length: 104857600\r\n\r\n");
    QCOMPARE(statusOf(readAnswer(*polite, 5000)), 413);
    QVERIFY(closedByServer(*polite, 5000));
}

// Connections that hold a slot without finishing a request are closed after a while: one that
// never sends, one stuck in the middle of a head, and one kept open after its answer.
void AccountServerTest::idleConnectionsClosed()
{
    const std::unique_ptr<QTcpSocket> silent = connectRaw();
    const std::unique_ptr<QTcpSocket> partial = connectRaw();
    // The head is cut off inside a header name.
    partial->write("POST /api/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le");
    // The partial head must be out before the clock starts.
    QVERIFY(partial->waitForBytesWritten(5000));
    const std::unique_ptr<QTcpSocket> kept = connectRaw();
    // An unknown path gives 404 but leaves the connection open, so it becomes an idle kept
    // connection.
    kept->write("GET /api/auth/users HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const QByteArray first = readAnswer(*kept, 5000);
    QCOMPARE(statusOf(first), 404);
    QVERIFY(!first.contains("Connection: close"));

    // The clock starts once all three connections are set up.
    QElapsedTimer clock;
    clock.start();
    // The silent one must be closed within 40 s but not within the first 5 s, so closing every
    // connection at once would fail here.
    QVERIFY(closedByServer(*silent, 40000));
    QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
    // The stuck one gets 408 before its close; the answer may already be waiting in the socket by
    // now.
    QCOMPARE(statusOf(readAnswer(*partial, 5000)), 408);
    QVERIFY(closedByServer(*partial, 5000));
    QVERIFY(closedByServer(*kept, 5000));
}

// Password checks run on worker threads: a burst of wrong sign-ins (known and unknown users) all
// get their answer, and a request that needs no hash is answered meanwhile instead of waiting
// behind every one of them. (How much faster the burst ends depends on the free cores and memory
// bandwidth of the machine, so it is printed rather than checked.)
void AccountServerTest::parallelWrongLogins()
{
    constexpr int kLogins = 64;
    // Limits far above the burst: here every one of them is to be checked.
    QProcess server;
    // Limits of 1000 so that none of the 64 failures turns into a 429 or 503.
    QVERIFY(startOwnServer(server, {QStringLiteral("--user-failures"), QStringLiteral("1000"),
                                    QStringLiteral("--address-failures"), QStringLiteral("1000"),
                                    QStringLiteral("--hash-queue"), QStringLiteral("1000")}));
    // The guard stops the own server and restores m_base even when a check returns early.
    const auto stop = qScopeGuard([&] { stopOwnServer(server); });
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < kLogins; ++i)
        sockets.push_back(connectRaw());
    QElapsedTimer clock;
    clock.start();
    // Odd i sign in as Sara with a wrong password, even i as an unknown user, e.g. i = 3 sends
    // Sara with "Wrong#pass3" and i = 4 sends "nobody4".
    for (int i = 0; i < kLogins; ++i)
        sockets[size_t(i)]->write(
            loginRequest(i % 2 ? QStringLiteral("Sara") : QStringLiteral("nobody%1").arg(i),
                         QStringLiteral("Wrong#pass%1").arg(i)));
    for (auto& socket : sockets)
        socket->flush();

    // A short pause so the burst reaches the server before the next request.
    QTest::qWait(50);
    QElapsedTimer meClock;
    meClock.start();
    // An unknown token needs no hash and is answered 401.
    const Reply me = call("GET", QStringLiteral("/api/auth/me"), {}, bearer(QStringLiteral("no-such-token")));
    const qint64 meMs = meClock.elapsed();
    QCOMPARE(me.status, 401);

    int refused = 0;
    for (auto& socket : sockets) {
        const QByteArray answer = readAnswer(*socket, 30000);
        refused += statusOf(answer) == 422 ? 1 : 0;
    }
    const qint64 totalMs = clock.elapsed();
    qInfo("%d wrong sign-ins in parallel: %lld ms; a request meanwhile: %lld ms", kLogins, totalMs, meMs);
    QCOMPARE(refused, kLogins);
    // Example: a burst that ends after 2000 ms requires the meanwhile request to finish under 500
    // ms.
    QVERIFY2(meMs < totalMs / 4, qPrintable(QStringLiteral("%1 of %2 ms").arg(meMs).arg(totalMs)));
}

void AccountServerTest::failedAttemptsLimited_data()
{
    QTest::addColumn<QString>("failing"); // what fails three times
    QTest::addColumn<QStringList>("limits");
    QTest::addColumn<QString>("locked"); // a user whose right password is then refused
    QTest::addColumn<QString>("free");   // a user who still signs in, or empty

    // The failure window is "3", matching the Retry-After of 1 to 3 the test then expects and
    // waits for.
    const auto limits = [](const char* user, const char* address) {
        return QStringList{QStringLiteral("--user-failures"),    QString::fromLatin1(user),
                           QStringLiteral("--address-failures"), QString::fromLatin1(address),
                           QStringLiteral("--failure-window"),   QStringLiteral("3")};
    };
    // Three wrong sign-ins lock Sara, while reza still signs in: this limit counts per user.
    QTest::newRow("wrong passwords of one user")
        << "sign-in" << limits("3", "100") << QStringLiteral("Sara") << QStringLiteral("reza");
    // Wrong current passwords in password changes count toward the same user limit.
    QTest::newRow("wrong current passwords of one user")
        << "current password" << limits("3", "100") << QStringLiteral("Sara") << QStringLiteral("reza");
    // Three unknown logins, one per attempt, from the one address; afterwards reza, who never
    // failed, is locked, and no user is free because every request comes from the same loopback
    // address.
    QTest::newRow("wrong sign-ins from one address, each another login")
        << "address" << limits("100", "3") << QStringLiteral("reza") << QString();
}

// Past the limit of failed password checks, a user (or a client address) is refused with 429 and
// told when to come back, whatever password it sends; after that time it signs in again.
void AccountServerTest::failedAttemptsLimited()
{
    QFETCH(QString, failing);
    QFETCH(QStringList, limits);
    QFETCH(QString, locked);
    QFETCH(QString, free);
    QProcess server;
    // An own server, so failure counts start at zero and the shared users are not locked.
    QVERIFY(startOwnServer(server, limits));
    const auto stop = qScopeGuard([&] { stopOwnServer(server); });
    const auto passwordOf = [](const QString& user) {
        return user == QLatin1String("Sara") ? kSaraPassword : kRezaPassword;
    };

    // Taken before the failures: the current-password row needs it, and so does the locked
    // password change below.
    const QString token = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    QVERIFY(!token.isEmpty());
    // The three failures are still answered 422; only the check after them is refused with 429.
    for (int i = 0; i < 3; ++i) {
        const QString wrong = QStringLiteral("Wrong#%1pw").arg(i);
        if (failing == QLatin1String("sign-in"))
            QCOMPARE(signIn(QStringLiteral("Sara"), wrong).status, 422);
        else if (failing == QLatin1String("address"))
            QCOMPARE(signIn(QStringLiteral("nobody%1").arg(i), wrong).status, 422);
        else
            QCOMPARE(call("PATCH", QStringLiteral("/api/auth/password"),
                          jsonText({{QStringLiteral("current_password"), wrong},
                                    {QStringLiteral("password"), QStringLiteral("Fresh#4pw")},
                                    {QStringLiteral("password_confirmation"), QStringLiteral("Fresh#4pw")}}),
                          bearer(token))
                         .status,
                     422);
    }

    const Reply refused = signIn(locked, passwordOf(locked));
    QCOMPARE(refused.status, 429);
    bool isNumber = false;
    const int wait = refused.retryAfter.toInt(&isNumber);
    QVERIFY2(isNumber && wait >= 1 && wait <= 3, refused.retryAfter.constData());
    QString digits = QString::number(wait);
    // Each ASCII digit becomes U+06F0 plus its value, e.g. "3" becomes U+06F3, as the message
    // writes the number in Persian digits.
    for (QChar& c : digits)
        c = QChar(u'\u06F0' + (c.unicode() - u'0'));
    QCOMPARE(refused.json.value(QStringLiteral("message")).toString(), kTooManyFailures.arg(digits));
    // A change of password is a password check too.
    if (locked == QLatin1String("Sara"))
        QCOMPARE(call("PATCH", QStringLiteral("/api/auth/password"),
                      jsonText({{QStringLiteral("current_password"), kSaraPassword},
                                {QStringLiteral("password"), QStringLiteral("Fresh#4pw")},
                                {QStringLiteral("password_confirmation"), QStringLiteral("Fresh#4pw")}}),
                      bearer(token))
                     .status,
                 429);
    // The other user of the two limit rows must not be affected.
    if (!free.isEmpty())
        QCOMPARE(signIn(free, passwordOf(free)).status, 200);

    // Waits the announced seconds plus 100 ms, e.g. 3 gives 3100 ms, after which the right
    // password passes again.
    QTest::qWait(wait * 1000 + 100);
    QCOMPARE(signIn(locked, passwordOf(locked)).status, 200);
}

// More password checks at once than the workers and their line hold: the rest are told the
// server is busy and when to come back, at once, and a later sign-in goes through.
void AccountServerTest::fullLineAnswersBusy()
{
    QProcess server;
    // A line of one waiting check; address failures at 1000 so the 422s do not lock the loopback
    // address for the final sign-in.
    QVERIFY(startOwnServer(server, {QStringLiteral("--hash-queue"), QStringLiteral("1"),
                                    QStringLiteral("--address-failures"), QStringLiteral("1000")}));
    const auto stop = qScopeGuard([&] { stopOwnServer(server); });

    constexpr int kLogins = 24;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < kLogins; ++i)
        sockets.push_back(connectRaw());
    for (int i = 0; i < kLogins; ++i)
        sockets[size_t(i)]->write(
            loginRequest(QStringLiteral("nobody%1").arg(i), QStringLiteral("Wrong#pass%1").arg(i)));
    for (auto& socket : sockets)
        socket->flush();

    int busy = 0;
    int refused = 0;
    for (auto& socket : sockets) {
        const QByteArray answer = readAnswer(*socket, 30000);
        const int status = statusOf(answer);
        // A busy answer must carry Retry-After and a message with the given start; every other
        // answer must be an ordinary 422.
        if (status == 503) {
            ++busy;
            QVERIFY2(answer.contains("\r\nRetry-After: "), answer.constData());
            const QJsonObject body =
                QJsonDocument::fromJson(answer.mid(answer.indexOf("\r\n\r\n") + 4)).object();
            QVERIFY(body.value(QStringLiteral("message"))
                        .toString()
                        .startsWith(QStringLiteral("سرور حساب کاربری مشغول است. لطفاً ")));
        } else {
            QCOMPARE(status, 422);
            ++refused;
        }
    }
    qInfo("%d sign-ins at once: %d checked, %d told to come back", kLogins, refused, busy);
    QVERIFY(busy > 0);
    QVERIFY(refused >= 2); // at least one on a worker and one waiting
    // Once all answers are in, the line is empty and a valid sign-in passes.
    QCOMPARE(signIn(QStringLiteral("Sara"), kSaraPassword).status, 200);
}

void AccountServerTest::validSignInDuringAFlood_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("passwordBytes");
    // Small requests whose sign-ins would each need a hash if the server did not notice the client
    // had gone.
    QTest::newRow("200 sign-ins sent and abandoned") << 200 << 12;
    // Over the body limit: refused on their heads.
    QTest::newRow("3000 abandoned with 60 KB passwords") << 3000 << 60 * 1024;
    // Just under it: each is read whole before its client is found gone.
    QTest::newRow("3000 abandoned with 15 KB passwords") << 3000 << 15 * 1024;
}

// Clients that send a sign-in and go at once cost the server no hash and no lasting memory: a
// valid sign-in right after the flood is answered within a second, and the server stays small.
void AccountServerTest::validSignInDuringAFlood()
{
    QFETCH(int, count);
    QFETCH(int, passwordBytes);
    // The flood and the valid sign-in share the loopback address here, as they would not on a
    // network: the few flood sign-ins whose hash was already running count as failures of it.
    QProcess server;
    QVERIFY(startOwnServer(server, {QStringLiteral("--address-failures"), QStringLiteral("1000")}));
    const auto stop = qScopeGuard([&] { stopOwnServer(server); });

    // Plain POSIX sockets, so each client can send and close at once without Qt's event loop.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(QUrl(m_base).port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray request =
            loginRequest(QStringLiteral("flood%1").arg(i), QString(passwordBytes, u'x') + QString::number(i));
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        // SO_SNDTIMEO of 200 ms makes a send return instead of blocking long when the server stops
        // reading, so the loop cannot stall on a 60 KB request.
        const timeval limit{0, 200000};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Failed connects are skipped; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE, and
        // the close right after sending abandons the request.
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            (void)::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
    const qint64 floodMs = clock.elapsed();

    clock.restart();
    // Timed on its own, right after the flood.
    const Reply reply = signIn(QStringLiteral("Sara"), kSaraPassword);
    const qint64 signInMs = clock.elapsed();
    // The VmHWM line of the Linux /proc status file gives the peak resident size, e.g. "VmHWM:
    // 123456 kB", read here as "123456 kB".
    QFile status(QStringLiteral("/proc/%1/status").arg(server.processId()));
    QByteArray peak;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed();
        }
    }
    qInfo("%d abandoned sign-ins sent in %lld ms; a valid one then took %lld ms; server peak %s", count,
          floodMs, signInMs, peak.constData());
    QCOMPARE(reply.status, 200);
    QVERIFY2(signInMs < 1000, qPrintable(QString::number(signInMs)));
    // The hash workers hold 64 MB each while hashing; beyond them, little is kept per client.
    const qint64 peakKb = peak.split(' ').first().toLongLong();
    // Budget in kB: the thread count clamped to 1..4, times 64 MB, plus 160 MB; e.g. eight threads
    // give (4 × 64 + 160) × 1024 = 425984 kB.
    const qint64 budgetKb = (qint64(std::clamp(QThread::idealThreadCount(), 1, 4)) * 64 + 160) * 1024;
    // Without a readable /proc entry the peak is empty and the memory check is skipped.
    QVERIFY2(peak.isEmpty() || peakKb < budgetKb, peak.constData());
}

// Passwords and tokens are kept only as hashes and never written out by the server.
void AccountServerTest::secretsStayHashed()
{
    // A fresh sign-in, so at least one live token exists in the database.
    const QString token = tokenFor(QStringLiteral("Sara"), kSaraPassword);
    QVERIFY(!token.isEmpty());

    QFile file(m_dbPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Every SQLite database begins with this header text.
    QVERIFY(bytes.startsWith("SQLite format 3"));
    // The plain UTF-8 bytes of each password and of the token must not occur anywhere in the
    // database.
    for (const QString& secret : {kSaraPassword, kRezaPassword, kMinaPassword, token})
        QVERIFY(!bytes.contains(secret.toUtf8()));
    // No read or write permission for group or others may be set on the database.
    QCOMPARE(file.permissions() &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    SQLite::Database db(m_dbPath.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement hashes(db, "SELECT password_hash FROM users");
    int users = 0;
    while (hashes.executeStep()) {
        ++users;
        // Every stored password hash must be an Argon2id encoded string.
        QVERIFY(QByteArray::fromStdString(hashes.getColumn(0).getString()).startsWith("$argon2id$"));
    }
    // At least the three users initTestCase added, plus whatever later tests added to the shared
    // database.
    QVERIFY(users >= 3);

    // The server has said nothing since its first line, whatever it was sent.
    QCOMPARE(m_server.readAllStandardOutput(), QByteArray());
    // Standard error must be empty as well.
    QCOMPARE(m_server.readAllStandardError(), QByteArray());
}

// Runs the tests under a QCoreApplication, whose event loop the network replies and
// QSignalSpy::wait need; no GUI is created.
QTEST_GUILESS_MAIN(AccountServerTest)
#include "tst_accountserver.moc"
