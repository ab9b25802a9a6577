#include "PasswordRules.h"

#include <algorithm>

namespace kelvara::accounts {

namespace {

constexpr qsizetype kMinimumLength = 7;

bool isAsciiUpper(QChar c)
{
    return c >= u'A' && c <= u'Z';
}
bool isAsciiLower(QChar c)
{
    return c >= u'a' && c <= u'z';
}
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Anything that is not an ASCII letter, an ASCII digit or white space, so a Persian letter counts.
bool isSymbol(QChar c)
{
    return !isAsciiUpper(c) && !isAsciiLower(c) && !isAsciiDigit(c) && !c.isSpace();
}

} // namespace

QString passwordRuleMessage(const QString& password)
{
    const auto any = [&](bool (*test)(QChar)) { return std::any_of(password.begin(), password.end(), test); };
    if (password.trimmed().isEmpty())
        return QStringLiteral("رمز عبور جدید نمی‌تواند خالی باشد.");
    // Counted in UTF-16 units, as the desktop program counts.
    if (password.size() < kMinimumLength)
        return QStringLiteral("رمز عبور جدید باید حداقل ۷ کاراکتر باشد.");
    if (!any(isAsciiUpper))
        return QStringLiteral("رمز عبور باید حداقل یک حرف انگلیسی بزرگ داشته باشد.");
    if (!any(isAsciiLower))
        return QStringLiteral("رمز عبور باید حداقل یک حرف انگلیسی کوچک داشته باشد.");
    if (!any(isAsciiDigit))
        return QStringLiteral("رمز عبور باید حداقل یک عدد داشته باشد.");
    if (!any(isSymbol))
        return QStringLiteral("رمز عبور باید حداقل یک نماد داشته باشد.");
    return {};
}

} // namespace kelvara::accounts
