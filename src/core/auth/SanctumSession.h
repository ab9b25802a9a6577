#pragma once

#include "core/auth/PreferenceStore.h"
#include "core/auth/SecureStore.h"

#include <memory>

namespace kelvara {

// Keeper of the account service's bearer token. Holds nothing itself: every call goes to the
// stores. Answers follow the SecureStore rules (once, only while `context` exists).
class SanctumSession {
public:
    static inline const QString kTokenKey = QStringLiteral("auth.sanctum_token");
    static inline const QString kServerTimeKey = QStringLiteral("auth.server_time");

    // Longest token taken from the service; real ones are well under 100 characters.
    static constexpr qsizetype kMaxTokenLength = 4096;

    SanctumSession(std::shared_ptr<SecureStore> secure, std::shared_ptr<PreferenceStore> preferences);

    // Whether `token` may be kept and sent back in an Authorization header: the bearer token
    // characters of RFC 6750 (letters, digits, "-._~+/", "=" only at the end) and the "|" between
    // the id and the secret of "id|secret" tokens, at most kMaxTokenLength of them. Anything else
    // (a line break above all, which would add header lines of its own) is not a token.
    static bool isWellFormedToken(const QString& token);

    // Stores the token; stores the server time as well when it is given and not blank.
    void save(const std::optional<QString>& serverTime, const QString& token, QObject* context,
              SecureStore::Done done);
    void token(QObject* context, SecureStore::ReadDone done) const;
    // True when a token is stored and is not blank.
    void hasToken(QObject* context, std::function<void(bool)> done) const;
    // Removes the token and the server time.
    void clear(QObject* context, SecureStore::Done done);

private:
    std::shared_ptr<SecureStore> m_secure;
    std::shared_ptr<PreferenceStore> m_preferences;
};

} // namespace kelvara
