#include "AccountServer.h"

#include "PasswordRules.h"

#include <QDateTime>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QList>
#include <algorithm>
#include <exception>
#include <iostream>

namespace kelvara::accounts {

namespace {

using Method = QHttpServerRequest::Method;
using Answer = AccountServer::Answer;

// Far above any real request; the whole body is in memory by the time we see it.
constexpr qsizetype kMaxBodyBytes = 64 * 1024;
constexpr qsizetype kMaxNameLength = 100;

const QString kNotFound = QStringLiteral("مسیر درخواستی پیدا نشد.");
const QString kSessionInvalid = QStringLiteral("نشست حساب کاربری معتبر نیست. لطفاً دوباره وارد حساب شوید.");

Answer message(int status, const QString& text)
{
    return {status, QJsonObject{{QStringLiteral("message"), text}}};
}

// Field refusals: "message" repeats the first one, "errors" lists them by field.
class FieldErrors {
public:
    void add(const QString& field, const QString& text)
    {
        if (m_first.isEmpty())
            m_first = text;
        QJsonArray list = m_errors.value(field).toArray();
        list.append(text);
        m_errors.insert(field, list);
    }
    bool isEmpty() const { return m_errors.isEmpty(); }
    Answer answer() const
    {
        return {422, QJsonObject{{QStringLiteral("message"), m_first}, {QStringLiteral("errors"), m_errors}}};
    }

private:
    QString m_first;
    QJsonObject m_errors;
};

// The body as a JSON object, or the 422 answer for a body that is not one.
std::optional<QJsonObject> jsonBody(const QHttpServerRequest& request, Answer& refusal)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(request.body(), &error);
    if (error.error == QJsonParseError::NoError && document.isObject())
        return document.object();
    FieldErrors errors;
    errors.add(QStringLiteral("body"), QStringLiteral("بدنه درخواست باید یک شیء JSON باشد."));
    refusal = errors.answer();
    return std::nullopt;
}

// A missing or non-text value reads as empty text, which every field then refuses in its own words.
QString field(const QJsonObject& body, const QString& key)
{
    return body.value(key).toString();
}

QJsonObject userJson(const AccountUser& user)
{
    return {{QStringLiteral("username"), user.username},
            {QStringLiteral("name"), user.name},
            {QStringLiteral("surname"), user.surname},
            {QStringLiteral("phone"), user.mobile},
            {QStringLiteral("email"), user.email}};
}

QByteArray header(const QHttpServerRequest& request, QByteArrayView name)
{
    const QList<QPair<QByteArray, QByteArray>> headers = request.headers();
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.trimmed();
    }
    return {};
}

} // namespace

AccountServer::AccountServer(AccountStore& store, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_store(store)
{
}

bool AccountServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    Answer answer;
    try {
        answer = dispatch(request);
    } catch (const std::exception& error) {
        // Only the store's own text: values are bound, never part of the statement.
        std::cerr << "kelvara-account-server: " << error.what() << std::endl;
        answer = message(500, QStringLiteral("خطای داخلی سرور. لطفاً دوباره تلاش کنید."));
    }
    send(request, socket, answer);
    return true;
}

void AccountServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    send(request, socket, message(404, kNotFound));
}

AccountServer::Answer AccountServer::dispatch(const QHttpServerRequest& request)
{
    enum class Action { Login, Me, Password, Profile, Logout };
    struct Route {
        const char* path;
        Method method;
        Action action;
    };
    static const Route routes[] = {
        {"/api/auth/login", Method::Post, Action::Login},
        {"/api/auth/me", Method::Get, Action::Me},
        {"/api/auth/password", Method::Patch, Action::Password},
        {"/api/auth/profile", Method::Patch, Action::Profile},
        {"/api/auth/logout", Method::Post, Action::Logout},
    };
    const QString path = request.url().path();
    const auto route = std::find_if(std::begin(routes), std::end(routes), [&](const Route& candidate) {
        return path == QLatin1String(candidate.path);
    });
    if (route == std::end(routes))
        return message(404, kNotFound);
    if (request.method() != route->method)
        return message(405, QStringLiteral("این روش درخواست برای این مسیر پذیرفته نیست."));
    if (request.body().size() > kMaxBodyBytes)
        return message(413, QStringLiteral("حجم درخواست بیش از حد مجاز است."));
    if (route->action == Action::Login)
        return login(request);

    const std::optional<Session> current = session(request);
    if (!current)
        return message(401, kSessionInvalid);
    switch (route->action) {
    case Action::Me:
        return me(*current);
    case Action::Password:
        return changePassword(request, *current);
    case Action::Profile:
        return updateProfile(request, *current);
    default:
        return logout(*current);
    }
}

std::optional<AccountServer::Session> AccountServer::session(const QHttpServerRequest& request)
{
    const QByteArray authorization = header(request, "authorization");
    const QByteArray scheme = "bearer ";
    // The scheme name is case-insensitive (RFC 9110).
    if (authorization.size() <= scheme.size() || authorization.first(scheme.size()).toLower() != scheme)
        return std::nullopt;
    const QString token = QString::fromLatin1(authorization.sliced(scheme.size()).trimmed());
    std::optional<AccountUser> user = m_store.userForToken(token);
    if (!user)
        return std::nullopt;
    return Session{token, *user};
}

AccountServer::Answer AccountServer::login(const QHttpServerRequest& request)
{
    Answer refusal;
    const std::optional<QJsonObject> body = jsonBody(request, refusal);
    if (!body)
        return refusal;
    const QString login = field(*body, QStringLiteral("login")).trimmed();
    const QString password = field(*body, QStringLiteral("password"));
    FieldErrors errors;
    if (login.isEmpty())
        errors.add(QStringLiteral("login"),
                   QStringLiteral("نام کاربری، شماره موبایل یا ایمیل را وارد کنید."));
    if (password.isEmpty())
        errors.add(QStringLiteral("password"), QStringLiteral("رمز عبور را وارد کنید."));
    if (!errors.isEmpty())
        return errors.answer();

    const std::optional<AccountUser> user = m_store.authenticate(login, password);
    if (!user) {
        // 422 like any other refused field; 401 is kept for missing or dead tokens.
        errors.add(QStringLiteral("login"), QStringLiteral("نام کاربری یا رمز عبور درست نیست."));
        return errors.answer();
    }
    return {200, QJsonObject{{QStringLiteral("token"), m_store.issueToken(user->username)},
                             {QStringLiteral("user"), userJson(*user)},
                             {QStringLiteral("server_time"),
                              QDateTime::currentDateTime().toString(Qt::ISODateWithMs)}}};
}

AccountServer::Answer AccountServer::me(const Session& session)
{
    return {200, QJsonObject{{QStringLiteral("user"), userJson(session.user)}}};
}

AccountServer::Answer AccountServer::changePassword(const QHttpServerRequest& request, const Session& session)
{
    Answer refusal;
    const std::optional<QJsonObject> body = jsonBody(request, refusal);
    if (!body)
        return refusal;
    const QString current = field(*body, QStringLiteral("current_password"));
    const QString password = field(*body, QStringLiteral("password"));
    const QString confirmation = field(*body, QStringLiteral("password_confirmation"));

    FieldErrors errors;
    if (const QString rule = passwordRuleMessage(password); !rule.isEmpty())
        errors.add(QStringLiteral("password"), rule);
    else if (confirmation != password)
        errors.add(QStringLiteral("password"), QStringLiteral("تکرار رمز عبور با رمز عبور جدید یکسان نیست."));
    if (current.isEmpty())
        errors.add(QStringLiteral("current_password"), QStringLiteral("رمز عبور فعلی را وارد کنید."));
    else if (!m_store.checkPassword(session.user.username, current))
        errors.add(QStringLiteral("current_password"), QStringLiteral("رمز عبور فعلی درست نیست."));
    if (!errors.isEmpty())
        return errors.answer();

    m_store.setPassword(session.user.username, password, session.token);
    return message(200, QStringLiteral("رمز عبور تغییر کرد."));
}

AccountServer::Answer AccountServer::updateProfile(const QHttpServerRequest& request, const Session& session)
{
    Answer refusal;
    const std::optional<QJsonObject> body = jsonBody(request, refusal);
    if (!body)
        return refusal;
    const QString name = field(*body, QStringLiteral("name")).trimmed();
    const QString surname = field(*body, QStringLiteral("surname")).trimmed();

    FieldErrors errors;
    if (name.isEmpty())
        errors.add(QStringLiteral("name"), QStringLiteral("نام نمیتواند خالی باشد."));
    else if (name.size() > kMaxNameLength)
        errors.add(QStringLiteral("name"), QStringLiteral("نام نباید بیشتر از ۱۰۰ کاراکتر باشد."));
    if (surname.isEmpty())
        errors.add(QStringLiteral("surname"), QStringLiteral("نام خانوادگی نمیتواند خالی باشد."));
    else if (surname.size() > kMaxNameLength)
        errors.add(QStringLiteral("surname"),
                   QStringLiteral("نام خانوادگی نباید بیشتر از ۱۰۰ کاراکتر باشد."));
    if (!errors.isEmpty())
        return errors.answer();

    const AccountUser user = m_store.setNames(session.user.username, name, surname);
    return {200, QJsonObject{{QStringLiteral("message"), QStringLiteral("اطلاعات حساب ذخیره شد.")},
                             {QStringLiteral("user"), userJson(user)}}};
}

AccountServer::Answer AccountServer::logout(const Session& session)
{
    m_store.revokeToken(session.token);
    return message(200, QStringLiteral("از حساب خارج شدید."));
}

void AccountServer::send(const QHttpServerRequest& request, QTcpSocket* socket, const Answer& answer)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    const QByteArray body = QJsonDocument(answer.body).toJson(QJsonDocument::Compact);
    // Tokens travel in these answers: no cache may keep them.
    responder.write(body,
                    {{"Content-Type", "application/json; charset=utf-8"}, {"Cache-Control", "no-store"}},
                    QHttpServerResponder::StatusCode(answer.status));
}

} // namespace kelvara::accounts
