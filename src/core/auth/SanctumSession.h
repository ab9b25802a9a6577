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

    SanctumSession(std::shared_ptr<SecureStore> secure, std::shared_ptr<PreferenceStore> preferences);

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
