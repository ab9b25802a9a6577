#pragma once

#include "core/auth/AppUser.h"
#include "core/auth/HttpTransport.h"
#include "core/auth/PreferenceStore.h"
#include "core/auth/SanctumSession.h"
#include "core/auth/SecureStore.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace kelvara {

// Work factor of the offline password verifier (Argon2id).
struct PasswordHashCost {
    quint64 opsLimit = 0;
    quint64 memLimitBytes = 0;

    // What the program uses: a noticeable fraction of a second per sign-in.
    static PasswordHashCost interactive();
    // The smallest the hash function accepts; for tests only.
    static PasswordHashCost minimum();
};

// Time limits and hash cost of an AuthService; the defaults are the program's.
struct AuthServiceOptions {
    int signInTimeoutMs = 8000;
    int currentUserTimeoutMs = 8000;
    // Password change, profile change and sign-out.
    int otherTimeoutMs = 15000;
    PasswordHashCost hashCost = PasswordHashCost::interactive();
};

// Client of the account service and keeper of the accounts stored on this machine: the user list,
// the current user, the last activity time, the bearer token and one offline password verifier per
// user. All work runs on the calling (user-interface) thread; operations that touch the network or
// the secure store answer later through `done`, which runs only while `context` exists. The only
// account state kept in memory is the token of the session signed in through this instance (see
// SanctumSession); everything else is read from the stores, so instances over them agree on it.
// Operations never throw and never report why the network failed beyond their results.
class AuthService : public QObject {
    Q_OBJECT
public:
    using Options = AuthServiceOptions;

    using UserDone = std::function<void(std::optional<AppUser>)>;
    using BoolDone = std::function<void(bool)>;
    // nullopt on success, otherwise the Persian message for the user.
    using MessageDone = std::function<void(std::optional<QString>)>;
    using Done = std::function<void()>;
    // A sign-in's result, with the reason for the user when the service turned it away for a while
    // (too many failed attempts, too busy) rather than refusing the password.
    struct SignInOutcome {
        std::optional<AppUser> user;
        std::optional<QString> problem;
    };
    using SignInDone = std::function<void(SignInOutcome)>;

    static inline const QString kUsersKey = QStringLiteral("auth.users");
    static inline const QString kCurrentUserKey = QStringLiteral("auth.current_user");
    static inline const QString kLastActivityKey = QStringLiteral("auth.last_activity_at");
    static inline const QString kOfflinePasswordKeyPrefix = QStringLiteral("auth.offline_password.");

    AuthService(std::shared_ptr<PreferenceStore> preferences, std::shared_ptr<SecureStore> secure,
                std::shared_ptr<HttpTransport> http, QString baseUrl, Options options = Options(),
                QObject* parent = nullptr);
    ~AuthService() override;

    // The program's service: preferences in QSettingsPreferenceStore::defaultFilePath(), secrets in
    // the platform store, the network through QtHttpTransport, the configured account address.
    static std::unique_ptr<AuthService> createForProgram();

    // Online first; when the service is not usable (no address, no answer, unexpected answer), the
    // offline verifier of a user who signed in here before. A refusal by the service (401, 422) is
    // final. Answers the signed-in user, or nullopt.
    void signIn(const QString& login, const QString& password, QObject* context, UserDone done);
    // The same, telling why when the service asked to wait: 429 is final like a refusal; after 503
    // the offline verifier is still tried, and the reason comes only when that fails too.
    void signInWithReason(const QString& login, const QString& password, QObject* context, SignInDone done);
    // The signed-in user after the restore check of isLoggedIn(), or nullopt.
    void currentUser(QObject* context, UserDone done);
    // True when a stored session is still valid: a current user or a token, and activity within the
    // last 15 minutes; with a token the service is asked, and a refused token ends the session.
    void isLoggedIn(QObject* context, BoolDone done);
    // The users known on this machine, in stored order.
    QList<AppUser> users();
    // Moves the stored activity time to now while a session is stored.
    void touchActivity(QObject* context = nullptr, Done done = {});
    void changePassword(const QString& currentPassword, const QString& newPassword, const QString& username,
                        QObject* context, MessageDone done);
    void updateProfile(const QString& name, const QString& surname, const QString& username, QObject* context,
                       MessageDone done);
    // Tells the service (without waiting for its answer) and ends the stored session. The user list
    // and the offline verifiers stay.
    void signOut(QObject* context = nullptr, Done done = {});

    // The first password rule that `newPassword` breaks, as the user's message; nullopt when it
    // passes them all. changePassword() applies the same rules before any request.
    static std::optional<QString> newPasswordProblem(const QString& newPassword);

    const Options& options() const { return m_options; }
    // The store the service keeps its preferences in; the program's other preferences live there too.
    const std::shared_ptr<PreferenceStore>& preferences() const { return m_preferences; }

Q_SIGNALS:
    // The service refused the stored token (401) on a current-user check, a password change or a
    // profile change; the stored session has already been cleared when this is emitted.
    void sessionRejected();

private:
    struct RemoteSignInResult;
    struct RemoteCurrentUserResult;

    void later(std::function<void()> step);
    std::optional<QUrl> endpoint(const QString& path) const;
    QString preference(const QString& key) const;

    void signInOnline(const QString& login, const QString& password,
                      std::function<void(RemoteSignInResult)> done);
    void signInLocal(const QString& login, const QString& password, UserDone done);
    static std::optional<AppUser> findLocalUserByLogin(const QList<AppUser>& users, const QString& login);
    void saveOfflinePassword(const QString& password, const QString& username, Done done);
    void readOfflinePassword(const QString& username, SecureStore::ReadDone done);
    static QString offlinePasswordKey(const QString& username);
    void saveLoginActivity();
    void saveUsers(const QList<AppUser>& users);
    bool hasValidActivitySession();
    void clearExpiredSession(Done done);
    void hasAnyStoredSession(BoolDone done);
    void fetchCurrentUserOnline(const QString& token, std::function<void(RemoteCurrentUserResult)> done);
    void checkLoggedIn(BoolDone done);

    std::shared_ptr<PreferenceStore> m_preferences;
    std::shared_ptr<SecureStore> m_secure;
    std::shared_ptr<HttpTransport> m_http;
    SanctumSession m_session;
    QString m_baseUrl;
    Options m_options;
};

} // namespace kelvara
