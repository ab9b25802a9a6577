/*
 * Keeps values in a map and answers each call through a queued invocation on this object, like a
 * store behind another process. While failing, nothing is stored or removed, but every call still
 * answers.
 */
#include "core/auth/SecureStore.h"

#include "core/auth/Guarded.h"

namespace kelvara {

void MemorySecureStore::answerLater(std::function<void()> answer)
{
    // Queued on this object, so answers still pending when the store is destroyed are dropped.
    QMetaObject::invokeMethod(this, std::move(answer), Qt::QueuedConnection);
}

void MemorySecureStore::read(const QString& key, QObject* context, ReadDone done)
{
    // The value is taken now, so a write between this call and its answer does not change what it
    // answers.
    std::optional<QString> value;
    if (!m_failing && m_values.contains(key))
        value = m_values.value(key);
    answerLater([value, done = guarded(context, std::move(done))] { done(value); });
}

void MemorySecureStore::write(const QString& key, const QString& value, QObject* context, Done done)
{
    if (!m_failing)
        m_values.insert(key, value);
    answerLater(guarded(context, std::move(done)));
}

void MemorySecureStore::remove(const QString& key, QObject* context, Done done)
{
    if (!m_failing)
        m_values.remove(key);
    answerLater(guarded(context, std::move(done)));
}

} // namespace kelvara
