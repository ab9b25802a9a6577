#pragma once

#include "core/auth/SecureStore.h"

namespace kelvara {

// The program's secure store: the platform's credential store (Windows Credential Manager, the
// Secret Service on Linux, the macOS keychain). Never falls back to a plain-text file. When the
// platform store is missing or does not answer in time, that is remembered for the whole process:
// later reads answer nullopt at once and writes are dropped.
class KeychainSecureStore final : public QObject, public SecureStore {
    Q_OBJECT
public:
    explicit KeychainSecureStore(QString service = QStringLiteral("kelvara"), QObject* parent = nullptr);

    void read(const QString& key, QObject* context, ReadDone done) override;
    void write(const QString& key, const QString& value, QObject* context, Done done) override;
    void remove(const QString& key, QObject* context, Done done) override;

    // True once a call found no usable platform store in this process.
    static bool isKnownUnavailable();

private:
    QString m_service;
};

} // namespace kelvara
