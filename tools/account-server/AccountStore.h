#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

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

struct AccountCredentials {
    AccountUser user;
    std::string passwordHash;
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

    // The user whose user name, mobile or e-mail equals `login` (trimmed, any letter case), with the
    // stored password hash to check. A user name match wins over a mobile or e-mail match. Checking
    // the password is left to the caller, off the thread that serves requests.
    std::optional<AccountCredentials> findLogin(const QString& login);
    // The stored password hash of the user, or empty text when there is no such user.
    std::string passwordHash(const QString& username);
    // Stores a new password hash, provided the stored one is still `expectedHash` (the one the
    // current password was checked against), and ends every session of the user except the one of
    // `keepToken`. False, and nothing changed, when the password changed in the meantime.
    bool replacePasswordHash(const QString& username, const std::string& expectedHash,
                             const std::string& newHash, const QString& keepToken);
    AccountUser setNames(const QString& username, const QString& name, const QString& surname);

    // A new bearer token for the user; only its hash is kept.
    QString issueToken(const QString& username);
    std::optional<AccountUser> userForToken(const QString& token);
    void revokeToken(const QString& token);

private:
    std::unique_ptr<SQLite::Database> m_db;
};

} // namespace kelvara::accounts
