#pragma once

#include "core/auth/SecureStore.h"

namespace kelvara {

// The program's secure store: the platform's credential store (Windows Credential Manager, the
// Secret Service on Linux, the macOS keychain). Never falls back to a plain-text file. A call the
// store has not answered within the answer limit answers as a failure (nullopt, or a dropped
// write), so sign-in never waits on it for long; the next call asks the store again, since a store
// that is only slow (starting, waiting for an unlock) usually answers later. A store that reports
// itself missing is remembered for the whole process: later reads answer nullopt at once and
// writes are dropped.
class KeychainSecureStore final : public QObject, public SecureStore {
    Q_OBJECT
public:
    static constexpr int kDefaultAnswerLimitMs = 5000;

    explicit KeychainSecureStore(QString service = QStringLiteral("kelvara"),
                                 int answerLimitMs = kDefaultAnswerLimitMs, QObject* parent = nullptr);

    void read(const QString& key, QObject* context, ReadDone done) override;
    void write(const QString& key, const QString& value, QObject* context, Done done) override;
    void remove(const QString& key, QObject* context, Done done) override;

    // True once the platform store reported itself missing in this process.
    static bool isKnownUnavailable();

private:
    QString m_service;
    int m_answerLimitMs;
};

} // namespace kelvara
