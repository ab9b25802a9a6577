#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace kelvara {

// Secret text values by key (the service token, offline password verifiers), kept encrypted by the
// platform. Asynchronous: the platform store may sit behind a separate process. Every call answers
// exactly once through `done`, on the caller's thread and only while `context` exists. A read that
// fails answers nullopt; a write or removal that fails is ignored and still answers.
class SecureStore {
public:
    using ReadDone = std::function<void(std::optional<QString>)>;
    using Done = std::function<void()>;

    virtual ~SecureStore() = default;
    virtual void read(const QString& key, QObject* context, ReadDone done) = 0;
    virtual void write(const QString& key, const QString& value, QObject* context, Done done) = 0;
    virtual void remove(const QString& key, QObject* context, Done done) = 0;
};

// Keeps the values in memory and answers on the next turn of the event loop, like a real store.
class MemorySecureStore final : public QObject, public SecureStore {
    Q_OBJECT
public:
    using QObject::QObject;

    void read(const QString& key, QObject* context, ReadDone done) override;
    void write(const QString& key, const QString& value, QObject* context, Done done) override;
    void remove(const QString& key, QObject* context, Done done) override;

    // A failing store reads nothing and drops writes, like a platform store that is not available.
    void setFailing(bool failing) { m_failing = failing; }
    const QMap<QString, QString>& values() const { return m_values; }
    void put(const QString& key, const QString& value) { m_values.insert(key, value); }

private:
    void answerLater(std::function<void()> answer);

    QMap<QString, QString> m_values;
    bool m_failing = false;
};

} // namespace kelvara
