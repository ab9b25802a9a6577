/*
 * Keeps users and bearer tokens in one SQLite file, opened and, on first use, given its schema by
 * the constructor; every other method runs its own statements straight against that file. Sign-in
 * runs findLogin, leaves the password check to the caller, and then calls issueToken. Requests
 * after that are resolved through userForToken, which looks up the SHA-256 hex of the presented
 * token, so the raw token lives only with the client. Changing a user's password drops that user's
 * tokens, with replacePasswordHash sparing the caller's own.
 */
#include "AccountStore.h"

#include "PasswordHasher.h"

#include <QDateTime>
#include <QList>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <array>
#include <sodium.h>

namespace kelvara::accounts {

namespace {

constexpr int kSchemaVersion = 1;
// 32 random bytes, 43 characters once base64 encoded without padding.
constexpr size_t kTokenBytes = 32;

const char* const kSchema = R"sql(
CREATE TABLE users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    username TEXT NOT NULL UNIQUE COLLATE NOCASE,
    name TEXT NOT NULL DEFAULT '',
    surname TEXT NOT NULL DEFAULT '',
    mobile TEXT NOT NULL DEFAULT '',
    email TEXT NOT NULL DEFAULT '',
    password_hash TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL
);
CREATE TABLE tokens (
    token_hash TEXT PRIMARY KEY,
    username TEXT NOT NULL COLLATE NOCASE REFERENCES users (username) ON UPDATE CASCADE ON DELETE CASCADE,
    created_at TEXT NOT NULL
);
CREATE INDEX tokens_username ON tokens (username);
)sql";

const char* const kUserColumns = "u.username, u.name, u.surname, u.mobile, u.email";

// Every QString crosses into SQLite as UTF-8, and text() reads it back the same way.
std::string utf8(const QString& text)
{
    return text.toStdString();
}
QString text(const SQLite::Column& column)
{
    return QString::fromStdString(column.getString());
}

std::string now()
{
    // Local time with milliseconds, stored as ISO text in created_at and updated_at.
    return utf8(QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
}

// Expects the first five columns in kUserColumns order: username, name, surname, mobile, email.
AccountUser userFrom(SQLite::Statement& row)
{
    return {text(row.getColumn(0)), text(row.getColumn(1)), text(row.getColumn(2)), text(row.getColumn(3)),
            text(row.getColumn(4))};
}

// Tokens are looked up only by this 64-character hex digest, so the same token always maps to the
// same primary key.
std::string tokenHash(const QString& token)
{
    const QByteArray bytes = token.toUtf8();
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                       size_t(bytes.size()));
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return hex.data();
}

// An empty first argument never matches, so users with no mobile or e-mail never clash over those
// fields or match an empty login.
bool sameText(const QString& a, const QString& b)
{
    return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

AccountStore::AccountStore(const QString& path)
{
    // sodium_init must succeed before randombytes_buf and the hash calls are used.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    m_db = std::make_unique<SQLite::Database>(utf8(path), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    // The command line may add a user while the server is writing.
    m_db->setBusyTimeout(5000);
    m_db->exec("PRAGMA foreign_keys = ON");
    // IMMEDIATE takes the write lock before user_version is read, so two processes opening a new
    // file cannot both create the schema.
    SQLite::Transaction transaction(*m_db, SQLite::TransactionBehavior::IMMEDIATE);
    const int version = m_db->execAndGet("PRAGMA user_version").getInt();
    if (version > kSchemaVersion)
        throw std::runtime_error("the account database was written by a newer version of this server");
    // A new file reads user_version 0; an existing file at version 1 is used as it is.
    if (version == 0) {
        m_db->exec(kSchema);
        m_db->exec("PRAGMA user_version = " + std::to_string(kSchemaVersion));
    }
    transaction.commit();
}

AccountStore::~AccountStore() = default;

bool AccountStore::putUser(const AccountUser& user, const QString& password)
{
    // Hashed before the transaction begins, so the slow hash runs without holding the database
    // write lock.
    const std::string hash = PasswordHasher::hash(password);
    SQLite::Transaction transaction(*m_db, SQLite::TransactionBehavior::IMMEDIATE);

    // Any of the three may be typed to sign in, so none may point at a second user.
    SQLite::Statement others(*m_db, "SELECT username, mobile, email FROM users WHERE username <> ?");
    others.bind(1, utf8(user.username));
    while (others.executeStep()) {
        const QString owner = text(others.getColumn(0));
        for (const QString& theirs : {owner, text(others.getColumn(1)), text(others.getColumn(2))}) {
            for (const QString& ours : {user.username, user.mobile, user.email}) {
                if (sameText(ours, theirs))
                    throw AccountRefused(
                        utf8(QStringLiteral("\"%1\" already signs in user \"%2\"").arg(ours, owner)));
            }
        }
    }

    // Counted before the upsert, because afterwards the row exists in either case.
    SQLite::Statement existing(*m_db, "SELECT count(*) FROM users WHERE username = ?");
    existing.bind(1, utf8(user.username));
    existing.executeStep();
    const bool replaced = existing.getColumn(0).getInt() > 0;

    // ?7 fills both timestamps on insert; on conflict created_at is left as it was. Because
    // username is rewritten too, the stored letter case follows the new input, and ON UPDATE
    // CASCADE carries it into tokens.
    SQLite::Statement upsert(*m_db, R"sql(
        INSERT INTO users (username, name, surname, mobile, email, password_hash, created_at, updated_at)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)
        ON CONFLICT (username) DO UPDATE SET
            username = excluded.username, name = excluded.name, surname = excluded.surname,
            mobile = excluded.mobile, email = excluded.email, password_hash = excluded.password_hash,
            updated_at = excluded.updated_at)sql");
    upsert.bind(1, utf8(user.username));
    upsert.bind(2, utf8(user.name));
    upsert.bind(3, utf8(user.surname));
    upsert.bind(4, utf8(user.mobile));
    upsert.bind(5, utf8(user.email));
    upsert.bind(6, hash);
    upsert.bind(7, now());
    upsert.exec();

    // Every session of the user ends, including those of a replaced user.
    SQLite::Statement drop(*m_db, "DELETE FROM tokens WHERE username = ?");
    drop.bind(1, utf8(user.username));
    drop.exec();
    transaction.commit();
    return replaced;
}

std::optional<AccountCredentials> AccountStore::findLogin(const QString& login)
{
    const QString key = login.trimmed();
    if (key.isEmpty())
        return std::nullopt;
    SQLite::Statement rows(*m_db, "SELECT " + std::string(kUserColumns) +
                                      ", u.password_hash FROM users u ORDER BY u.id");
    std::optional<AccountCredentials> match;
    // Only ranks below 3 (user name 0, mobile 1, e-mail 2) ever match. Since the comparison is
    // strict and rows come in id order, the oldest user wins among equal ranks: if "ali" is user
    // 2's e-mail and user 5's user name, user 5 is returned.
    int bestRank = 3;
    while (rows.executeStep()) {
        AccountUser user = userFrom(rows);
        const int rank = sameText(key, user.username) ? 0
                         : sameText(key, user.mobile) ? 1
                         : sameText(key, user.email)  ? 2
                                                      : 3;
        if (rank < bestRank) {
            bestRank = rank;
            // Column 5 is the password_hash appended after the five user columns.
            match = AccountCredentials{std::move(user), rows.getColumn(5).getString()};
        }
    }
    return match;
}

std::string AccountStore::passwordHash(const QString& username)
{
    SQLite::Statement row(*m_db, "SELECT password_hash FROM users WHERE username = ?");
    row.bind(1, utf8(username));
    // An unknown user yields an empty string, which never equals a stored hash.
    return row.executeStep() ? row.getColumn(0).getString() : std::string();
}

bool AccountStore::replacePasswordHash(const QString& username, const std::string& expectedHash,
                                       const std::string& newHash, const QString& keepToken)
{
    SQLite::Transaction transaction(*m_db, SQLite::TransactionBehavior::IMMEDIATE);
    SQLite::Statement update(
        *m_db, "UPDATE users SET password_hash = ?, updated_at = ? WHERE username = ? AND password_hash = ?");
    update.bind(1, newHash);
    update.bind(2, now());
    update.bind(3, utf8(username));
    update.bind(4, expectedHash);
    // Zero rows means the user is gone or the hash changed since it was read. The uncommitted
    // transaction then rolls back when it goes out of scope.
    if (update.exec() == 0)
        return false;
    SQLite::Statement drop(*m_db, "DELETE FROM tokens WHERE username = ? AND token_hash <> ?");
    drop.bind(1, utf8(username));
    // Only the caller's own token survives; the old password's other sessions end.
    drop.bind(2, tokenHash(keepToken));
    drop.exec();
    transaction.commit();
    return true;
}

AccountUser AccountStore::setNames(const QString& username, const QString& name, const QString& surname)
{
    // No transaction here, so a user deleted in between surfaces as the runtime_error below.
    SQLite::Statement update(*m_db,
                             "UPDATE users SET name = ?, surname = ?, updated_at = ? WHERE username = ?");
    update.bind(1, utf8(name));
    update.bind(2, utf8(surname));
    update.bind(3, now());
    update.bind(4, utf8(username));
    update.exec();
    SQLite::Statement row(*m_db,
                          "SELECT " + std::string(kUserColumns) + " FROM users u WHERE u.username = ?");
    row.bind(1, utf8(username));
    if (!row.executeStep())
        throw std::runtime_error("the user disappeared while its names were changed");
    return userFrom(row);
}

QString AccountStore::issueToken(const QString& username)
{
    std::array<unsigned char, kTokenBytes> random{};
    randombytes_buf(random.data(), random.size());
    // The encoded-length macro counts the terminating NUL, which fromLatin1 relies on.
    std::array<char, sodium_base64_ENCODED_LEN(kTokenBytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING)>
        encoded{};
    sodium_bin2base64(encoded.data(), encoded.size(), random.data(), random.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    const QString token = QString::fromLatin1(encoded.data());

    // A foreign-key failure here surfaces as SQLite::Exception if the user does not exist.
    SQLite::Statement insert(*m_db, "INSERT INTO tokens (token_hash, username, created_at) VALUES (?, ?, ?)");
    insert.bind(1, tokenHash(token));
    insert.bind(2, utf8(username));
    insert.bind(3, now());
    insert.exec();
    return token;
}

std::optional<AccountUser> AccountStore::userForToken(const QString& token)
{
    // An empty token is refused before any query runs.
    if (token.isEmpty())
        return std::nullopt;
    SQLite::Statement row(
        *m_db, "SELECT " + std::string(kUserColumns) +
                   " FROM tokens t JOIN users u ON u.username = t.username WHERE t.token_hash = ?");
    row.bind(1, tokenHash(token));
    if (!row.executeStep())
        return std::nullopt;
    return userFrom(row);
}

void AccountStore::revokeToken(const QString& token)
{
    // Removing an unknown token changes no rows and raises no error.
    SQLite::Statement drop(*m_db, "DELETE FROM tokens WHERE token_hash = ?");
    drop.bind(1, tokenHash(token));
    drop.exec();
}

} // namespace kelvara::accounts
