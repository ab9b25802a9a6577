#pragma once

#include "core/auth/PreferenceStore.h"
#include "core/auth/SecureStore.h"

#include <memory>

namespace kelvara {

// Keeper of the account service's bearer token. The token of the running session is held in memory
// too, so a secure store that is missing, locked or refuses costs only the session's survival across
// a restart, not the session itself. Answers follow the SecureStore rules (once, only while
// `context` exists).
class SanctumSession {
public:
    static inline const QString kTokenKey = QStringLiteral("auth.sanctum_token");
    static inline const QString kServerTimeKey = QStringLiteral("auth.server_time");

    // Longest token taken from the service; real ones are well under 100 characters.
    static constexpr qsizetype kMaxTokenLength = 4096;

    SanctumSession(std::shared_ptr<SecureStore> secure, std::shared_ptr<PreferenceStore> preferences);
    ~SanctumSession();
    SanctumSession(const SanctumSession&) = delete;
    SanctumSession& operator=(const SanctumSession&) = delete;

    // Whether `token` may be kept and sent back in an Authorization header: the bearer token
    // characters of RFC 6750 (letters, digits, "-._~+/", "=" only at the end) and the "|" between
    // the id and the secret of "id|secret" tokens, at most kMaxTokenLength of them. Anything else
    // (a line break above all, which would add header lines of its own) is not a token.
    static bool isWellFormedToken(const QString& token);

    // Keeps the token for this session and stores it; stores the server time as well when it is
    // given and not blank.
    void save(const std::optional<QString>& serverTime, const QString& token, QObject* context,
              SecureStore::Done done);
    // The session's token; until a sign-in or a clear in this process, the stored one.
    void token(QObject* context, SecureStore::ReadDone done);
    // True when there is a token and it is not blank.
    void hasToken(QObject* context, std::function<void(bool)> done);
    // Forgets the session's token at once, then removes the stored token and the server time.
    void clear(QObject* context, SecureStore::Done done);

private:
    struct Memory {
        std::optional<QString> token;
        // Counts saves and clears, so that a store read asked before one of them cannot bring an
        // older token back.
        quint64 generation = 0;
    };

    std::shared_ptr<SecureStore> m_secure;
    std::shared_ptr<PreferenceStore> m_preferences;
    // Shared with pending store reads, which may answer after this keeper is gone.
    std::shared_ptr<Memory> m_memory = std::make_shared<Memory>();
};

} // namespace kelvara
