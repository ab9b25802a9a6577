#include "core/export/ScheduleXlsx.h"

#include "core/util/Errors.h"

namespace kelvara::ScheduleXlsx {

QByteArray write(const RebarReportData&)
{
    throw KelvaraError(QStringLiteral("خروجی اکسل هنوز ساخته نشده است."));
}

} // namespace kelvara::ScheduleXlsx
