/*
 * Converts a user account between AppUser and its stored JSON object, and copies an account with
 * chosen fields replaced. Reading accepts missing or null keys but throws StateError on a value of
 * the wrong type, so a damaged record is not silently accepted.
 */
#include "core/auth/AppUser.h"

#include "core/util/Errors.h"

namespace kelvara {

namespace {

// Every type error in a stored record ends here, with the same StateError and message.
[[noreturn]] void invalidRecord()
{
    throw StateError(QStringLiteral("اطلاعات ذخیره‌شدهٔ کاربر معتبر نیست."));
}

// The text under `key`, or nullopt when missing or null.
std::optional<QString> optionalText(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return std::nullopt;
    // A number or other non-text value throws rather than being converted to text.
    if (!it->is_string())
        invalidRecord();
    return QString::fromStdString(it->get<std::string>());
}

bool flag(const nlohmann::ordered_json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || it->is_null())
        return false;
    // The flag must be a real boolean; 0 or "true" throws.
    if (!it->is_boolean())
        invalidRecord();
    return it->get<bool>();
}

} // namespace

AppUser AppUser::fromJson(const nlohmann::ordered_json& map)
{
    if (!map.is_object())
        invalidRecord();
    AppUser user;
    user.username = optionalText(map, "username").value_or(QString());
    user.name = optionalText(map, "name").value_or(QString());
    user.surname = optionalText(map, "surname").value_or(QString());
    std::optional<QString> mobile = optionalText(map, "mobile");
    // "phone" is read only when "mobile" is missing or null. An empty "mobile" text still counts
    // as present and wins.
    user.mobile = mobile ? *mobile : optionalText(map, "phone").value_or(QString());
    user.email = optionalText(map, "email").value_or(QString());
    user.isAdmin = flag(map, "isAdmin");
    user.membershipPaid = flag(map, "membershipPaid");
    return user;
}

nlohmann::ordered_json AppUser::toJson() const
{
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    map["username"] = username.toStdString();
    map["name"] = name.toStdString();
    map["surname"] = surname.toStdString();
    // Written back only as "mobile", so a record that was read from "phone" is stored under
    // "mobile" from then on.
    map["mobile"] = mobile.toStdString();
    map["email"] = email.toStdString();
    map["isAdmin"] = isAdmin;
    map["membershipPaid"] = membershipPaid;
    return map;
}

AppUser AppUser::copyWith(std::optional<QString> email, std::optional<QString> mobile,
                          std::optional<QString> name, std::optional<QString> surname) const
{
    // The copy starts from the whole record, so the username and both flags carry over unchanged.
    AppUser copy = *this;
    if (email)
        copy.email = std::move(*email);
    if (mobile)
        copy.mobile = std::move(*mobile);
    if (name)
        copy.name = std::move(*name);
    if (surname)
        copy.surname = std::move(*surname);
    return copy;
}

} // namespace kelvara
