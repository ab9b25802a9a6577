#include "core/rebar/RebarService.h"

#include "core/util/Errors.h"

#include <cmath>

namespace kelvara {

namespace {

[[noreturn]] void refuse(const char* message)
{
    throw InvalidArgumentError(QString::fromUtf8(message));
}

// Non-finite numbers fail the check of their value: NaN compares false with everything and an
// infinite length would pass "above zero" and end up in the stored totals.
bool positive(double x)
{
    return std::isfinite(x) && x > 0;
}

bool nonNegative(double x)
{
    return std::isfinite(x) && x >= 0;
}

} // namespace

KelvaraRebarItem RebarService::calculate(qint64 projectId, qint64 nodeId, double diameter, qint64 quantity,
                                         double length, double spacing, const QString& usage,
                                         const QString& description)
{
    if (projectId < 1)
        refuse("شناسه پروژه معتبر نیست.");
    if (nodeId < 1)
        refuse("شناسه محل مصرف معتبر نیست.");
    // Refuses a bad diameter, count or length, in that order.
    const Figures figured = figures(diameter, quantity, length);
    if (!nonNegative(spacing))
        refuse("فاصله میلگرد نمی‌تواند منفی باشد.");
    if (usage.trimmed().size() > kMaxUsageLength)
        refuse("محل مصرف نباید بیشتر از ۲۰۰ نویسه باشد.");
    if (description.trimmed().size() > kMaxDescriptionLength)
        refuse("شرح نباید بیشتر از ۱۰۰۰ نویسه باشد.");

    KelvaraRebarItem item;
    item.projectId = projectId;
    item.nodeId = nodeId;
    item.diameter = roundTo(diameter, 0);
    item.quantity = quantity;
    item.length = figured.length;
    item.spacing = roundTo(spacing, 2);
    item.usage = usage.trimmed();
    item.description = description.trimmed();
    item.unitWeight = figured.unitWeight;
    item.totalLength = figured.totalLength;
    item.totalWeight = figured.totalWeight;
    return item;
}

RebarService::Figures RebarService::figures(double diameter, qint64 quantity, double length)
{
    if (!positive(diameter))
        refuse("قطر میلگرد معتبر نیست.");
    if (quantity < 1)
        refuse("تعداد باید بیشتر از صفر باشد.");
    if (!positive(length))
        refuse("طول واحد باید بیشتر از صفر باشد.");
    const double unitWeight = calculateUnitWeight(diameter);
    const double totalLength = calculateTotalLength(quantity, length);
    // From the unrounded values, so the stored total is not unit weight × total length as stored.
    const double totalWeight = calculateTotalWeight(totalLength, unitWeight);
    // Decided on the diameter as given: 12.4 mm is stored as 12 but weighed to two decimals.
    const int digits = diameter > 12 ? 2 : 3;
    Figures figured;
    figured.length = roundTo(length, 3);
    figured.totalLength = roundTo(totalLength, 3);
    figured.unitWeight = roundTo(unitWeight, digits);
    figured.totalWeight = roundTo(totalWeight, digits);
    return figured;
}

double RebarService::roundedTotalLength(qint64 quantity, double length)
{
    return roundTo(calculateTotalLength(quantity, length), 3);
}

double RebarService::calculateUnitWeight(double diameter)
{
    if (!positive(diameter))
        refuse("قطر میلگرد باید بیشتر از صفر باشد.");
    return diameter * diameter / 162;
}

double RebarService::calculateTotalLength(qint64 quantity, double length)
{
    if (quantity < 1)
        refuse("تعداد باید بیشتر از صفر باشد.");
    if (!positive(length))
        refuse("طول باید بیشتر از صفر باشد.");
    return double(quantity) * length;
}

double RebarService::calculateTotalWeight(double totalLength, double unitWeight)
{
    if (!nonNegative(totalLength))
        refuse("طول کل نمی‌تواند منفی باشد.");
    if (!nonNegative(unitWeight))
        refuse("وزن واحد نمی‌تواند منفی باشد.");
    return totalLength * unitWeight;
}

double RebarService::roundTo(double value, int digits)
{
    double factor = 1.0;
    for (int i = 0; i < digits; ++i)
        factor *= 10.0;
    const double scaled = value * factor;
    // Too large to scale: such a value has no decimals left to round.
    if (std::isinf(scaled) && std::isfinite(value))
        return value;
    return scaled >= 0 ? std::floor(scaled + 0.5) / factor : std::ceil(scaled - 0.5) / factor;
}

} // namespace kelvara
