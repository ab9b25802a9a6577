#pragma once

#include <QMap>
#include <QSettings>
#include <QString>
#include <memory>
#include <optional>

namespace kelvara {

// Plain text values by key (user list, current user, activity time). Local and quick, so the calls
// are synchronous. Never holds a secret.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;
    // The stored value, or nullopt when the key is missing or the store cannot be read.
    virtual std::optional<QString> get(const QString& key) const = 0;
    virtual void set(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// The program's store: an INI file written through after every change.
class QSettingsPreferenceStore final : public PreferenceStore {
public:
    explicit QSettingsPreferenceStore(const QString& filePath);

    // "preferences.ini" in the per-user configuration folder of the program.
    static QString defaultFilePath();
    // The one store of this process on defaultFilePath(), made on first use: the sign-in and the
    // screens that keep settings share it, so each reads what another wrote.
    static std::shared_ptr<PreferenceStore> program();

    std::optional<QString> get(const QString& key) const override;
    void set(const QString& key, const QString& value) override;
    void remove(const QString& key) override;

private:
    mutable QSettings m_settings;
};

class MemoryPreferenceStore final : public PreferenceStore {
public:
    std::optional<QString> get(const QString& key) const override;
    void set(const QString& key, const QString& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }

    const QMap<QString, QString>& values() const { return m_values; }

private:
    QMap<QString, QString> m_values;
};

} // namespace kelvara
