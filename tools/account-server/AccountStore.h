#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

namespace SQLite {
class Database;
} // namespace SQLite

namespace kelvara::accounts {

struct AccountUser {
    QString username;
    QString name;
    QString surname;
    QString mobile;
    QString email;
};

// A change the store refuses, with a message for whoever asked for it.
class AccountRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server's own SQLite file: users with Argon2id password hashes, and bearer tokens kept only as
// SHA-256 hashes. Nothing is cached, so a user added by another process while the server runs is
// seen by the next request. Database failures surface as SQLite::Exception.
class AccountStore {
public:
    explicit AccountStore(const QString& path);
    ~AccountStore();
    AccountStore(const AccountStore&) = delete;
    AccountStore& operator=(const AccountStore&) = delete;

    // Adds the user, or replaces every field and the password of the user with the same user name in
    // any letter case; a replaced user's tokens die. Returns true when a user was replaced.
    bool putUser(const AccountUser& user, const QString& password);

    // The user whose user name, mobile or e-mail equals `login` (trimmed, any letter case) and whose
    // password is `password`. A user name match wins over a mobile or e-mail match. Costs one password
    // hash also when nobody matches, so the answer time does not tell whether the login exists.
    std::optional<AccountUser> authenticate(const QString& login, const QString& password);
    bool checkPassword(const QString& username, const QString& password);
    // Sets a new password and ends every session of the user except the one of `keepToken`.
    void setPassword(const QString& username, const QString& password, const QString& keepToken);
    AccountUser setNames(const QString& username, const QString& name, const QString& surname);

    // A new bearer token for the user; only its hash is kept.
    QString issueToken(const QString& username);
    std::optional<AccountUser> userForToken(const QString& token);
    void revokeToken(const QString& token);

private:
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace kelvara::accounts
