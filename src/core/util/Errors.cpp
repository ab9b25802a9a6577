/*
 * Returns a KelvaraError's own QString message, or else what() decoded as UTF-8.
 */
#include "core/util/Errors.h"

namespace kelvara {

QString errorMessage(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const KelvaraError*>(&error))
        return own->message();
    return QString::fromUtf8(error.what());
}

} // namespace kelvara
