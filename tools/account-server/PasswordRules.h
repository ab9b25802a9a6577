#pragma once

#include <QString>

namespace kelvara::accounts {

// The first rule a new password breaks, worded exactly as the desktop program words it, so that
// both sides refuse the same passwords with the same text. Empty when the password passes.
QString passwordRuleMessage(const QString& password);

} // namespace kelvara::accounts
