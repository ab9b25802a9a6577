#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace kelvara {

// An account as this machine knows it. The user name is the key of the record.
struct AppUser {
    QString username;
    QString name;    // first name
    QString surname; // family name
    QString mobile;
    QString email;
    bool isAdmin = false;
    bool membershipPaid = false;

    // Missing or null texts are empty, missing or null flags false; "mobile" falls back to "phone".
    // Throws StateError when `map` is not an object or a value has the wrong type.
    static AppUser fromJson(const nlohmann::ordered_json& map);
    // The seven keys in their stored order: username, name, surname, mobile, email, isAdmin,
    // membershipPaid.
    nlohmann::ordered_json toJson() const;
    // Replaces the given fields; the user name and both flags always stay.
    AppUser copyWith(std::optional<QString> email, std::optional<QString> mobile, std::optional<QString> name,
                     std::optional<QString> surname) const;

    bool operator==(const AppUser&) const = default;
};

} // namespace kelvara
