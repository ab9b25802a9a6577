/*
 * Keeps the bearer token in a shared Memory block as well as in the secure store, and keeps the
 * server time in the preference store. Saves and clears change memory at once and then the store;
 * token() answers from memory once this process has saved or cleared, and otherwise reads the
 * store. The generation count keeps a slow store read from undoing a later save or clear.
 */
#include "core/auth/SanctumSession.h"

#include "core/auth/Guarded.h"

namespace kelvara {

SanctumSession::SanctumSession(std::shared_ptr<SecureStore> secure,
                               std::shared_ptr<PreferenceStore> preferences)
    : m_secure(std::move(secure))
    , m_preferences(std::move(preferences))
{
}

SanctumSession::~SanctumSession() = default;

bool SanctumSession::isWellFormedToken(const QString& token)
{
    if (token.isEmpty() || token.size() > kMaxTokenLength)
        return false;
    // Trailing "=" padding is dropped before the character check: "abc==" checks "abc", while
    // "===" leaves nothing and is rejected.
    qsizetype end = token.size();
    while (end > 0 && token.at(end - 1) == u'=')
        --end;
    if (end == 0)
        return false;
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = token.at(i).unicode();
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'.' || c == u'_' || c == u'~' || c == u'+' || c == u'/' ||
                        c == u'|';
        if (!ok)
            return false;
    }
    return true;
}

void SanctumSession::save(const std::optional<QString>& serverTime, const QString& token, QObject* context,
                          SecureStore::Done done)
{
    // Memory changes before the store write, so token() gives the new token even if the write
    // fails or is slow.
    m_memory->token = token;
    ++m_memory->generation;
    if (serverTime && !serverTime->trimmed().isEmpty())
        m_preferences->set(kServerTimeKey, *serverTime);
    m_secure->write(kTokenKey, token, context, std::move(done));
}

void SanctumSession::token(QObject* context, SecureStore::ReadDone done)
{
    // With no context nothing answers at all, and `done` is dropped.
    if (!context)
        return;
    auto answer = guarded(context, std::move(done));
    // A generation above zero with no token means a clear happened, so the answer is nullopt
    // without asking the store.
    if (m_memory->token || m_memory->generation > 0) {
        // The session of this process decides, whatever the store holds or fails to give.
        QMetaObject::invokeMethod(
            context, [answer, token = m_memory->token] { answer(token); }, Qt::QueuedConnection);
        return;
    }
    m_secure->read(
        kTokenKey, context,
        [memory = m_memory, generation = m_memory->generation, answer](std::optional<QString> token) {
            // Only a non-blank stored token is adopted, and only when no save or clear came after
            // the read was asked; otherwise the answer is whatever memory now holds.
            if (memory->generation == generation && token && !token->trimmed().isEmpty())
                memory->token = token;
            answer(memory->generation == generation ? token : memory->token);
        });
}

void SanctumSession::hasToken(QObject* context, std::function<void(bool)> done)
{
    token(context, [done = std::move(done)](std::optional<QString> token) {
        if (done)
            done(token && !token->trimmed().isEmpty());
    });
}

void SanctumSession::clear(QObject* context, SecureStore::Done done)
{
    // Forgotten before the store removal, so token() answers nullopt at once, even if the removal
    // fails.
    m_memory->token.reset();
    ++m_memory->generation;
    m_preferences->remove(kServerTimeKey);
    m_secure->remove(kTokenKey, context, std::move(done));
}

} // namespace kelvara
