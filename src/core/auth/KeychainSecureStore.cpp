/*
 * Reads, writes and removes secrets in the platform credential store through QtKeychain jobs, each
 * started by runJob, which answers once with the finished job or with nullptr once the answer
 * limit passes. A process-wide flag, set when a job reports the store missing, makes every later
 * call answer on the next event-loop turn without starting a job. Each answer is wrapped by
 * guarded(), so it is dropped once the caller's context is gone.
 */
#include "core/auth/KeychainSecureStore.h"

#include "core/auth/Guarded.h"

#include <QTimer>
#include <atomic>
#include <memory>
#include <qt6keychain/keychain.h>

namespace kelvara {

namespace {

// Set by runJob and read by every instance; nothing here clears it, so once set it holds for the
// rest of the process.
std::atomic_bool g_unavailable{false};

// The errors taken to mean there is no store at all; any other error fails only the one call.
bool meansNoStore(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    case QKeychain::OtherError:
        return true;
    default:
        return false;
    }
}

// Starts `job` and calls `finish` exactly once: with the finished job, or with nullptr when the
// store did not answer within `limitMs`. Being late says nothing about the next call, so it is not
// remembered.
void runJob(QKeychain::Job* job, QObject* owner, int limitMs, std::function<void(QKeychain::Job*)> finish)
{
    // Shared by the finished handler and the timer: whichever runs first sets it, and the other
    // then returns without answering.
    auto answered = std::make_shared<bool>(false);
    job->setAutoDelete(true);
    // A missing store must fail rather than keep secrets in a plain file.
    job->setInsecureFallback(false);
    // Tied to `owner` as context, so the handler does not run once the store object is destroyed.
    QObject::connect(job, &QKeychain::Job::finished, owner, [answered, finish](QKeychain::Job* finished) {
        if (*answered)
            return;
        *answered = true;
        if (finished->error() != QKeychain::NoError && meansNoStore(finished->error()))
            g_unavailable = true;
        finish(finished);
    });
    // If this fires first, the job keeps running and deletes itself when it ends, but its late
    // answer is ignored.
    QTimer::singleShot(limitMs, owner, [answered, finish] {
        if (*answered)
            return;
        *answered = true;
        finish(nullptr);
    });
    job->start();
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service, int answerLimitMs, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_answerLimitMs(answerLimitMs)
{
}

bool KeychainSecureStore::isKnownUnavailable()
{
    return g_unavailable;
}

void KeychainSecureStore::read(const QString& key, QObject* context, ReadDone done)
{
    auto answer = guarded(context, std::move(done));
    if (g_unavailable) {
        // Queued so the answer never runs inside the read call itself, matching the timing of a
        // real job.
        QMetaObject::invokeMethod(
            this, [answer] { answer(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    runJob(job, this, m_answerLimitMs, [answer](QKeychain::Job* finished) {
        // On a timeout `finished` is nullptr, so the cast gives nullptr and the read answers
        // nullopt.
        auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished);
        if (read && read->error() == QKeychain::NoError)
            answer(read->textData());
        else
            answer(std::nullopt);
    });
}

void KeychainSecureStore::write(const QString& key, const QString& value, QObject* context, Done done)
{
    auto answer = guarded(context, std::move(done));
    if (g_unavailable) {
        QMetaObject::invokeMethod(this, answer, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    // The outcome is not looked at: a failed or late write still answers.
    runJob(job, this, m_answerLimitMs, [answer](QKeychain::Job*) { answer(); });
}

void KeychainSecureStore::remove(const QString& key, QObject* context, Done done)
{
    auto answer = guarded(context, std::move(done));
    if (g_unavailable) {
        QMetaObject::invokeMethod(this, answer, Qt::QueuedConnection);
        return;
    }
    auto* job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    runJob(job, this, m_answerLimitMs, [answer](QKeychain::Job*) { answer(); });
}

} // namespace kelvara
