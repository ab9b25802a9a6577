/*
 * Runs the calc command: it reads diameter, quantity, length and optional spacing, turns Persian
 * or Arabic-Indic digits into ASCII, and has RebarService::calculate work out one rebar row. The
 * row's values are printed as JSON; a value the service refuses exits with the usage code.
 */
#include "cli/CliCommands.h"

#include "core/format/FaFormat.h"
#include "core/rebar/RebarService.h"
#include "core/util/Errors.h"
#include "core/util/NumberText.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

namespace {

// Typed digits may be Persian or Arabic-Indic, and the decimal point the Arabic one ("۱۲٫۵").
QString asciiNumber(const QString& text)
{
    QString ascii = fa::toAsciiDigits(text);
    // After the digits, the Arabic decimal separator U+066B is replaced with '.', so "۱۲٫۵"
    // becomes "12.5".
    ascii.replace(QChar(u'\u066B'), QLatin1Char('.'));
    return ascii;
}

QString required(const QHash<QString, QString>& options, const QString& name)
{
    // parseOptions already refuses empty values, so a missing option is the only case left to
    // check.
    if (!options.contains(name))
        throw UsageError(QStringLiteral("option --%1 is required").arg(name));
    return options.value(name);
}

double decimalOption(const QString& name, const QString& text)
{
    const auto value = NumberText::parseDouble(asciiNumber(text));
    if (!value)
        throw UsageError(QStringLiteral("--%1: not a finite decimal number: %2").arg(name, text));
    return *value;
}

qint64 wholeOption(const QString& name, const QString& text)
{
    // Zero or negative values pass here; whether they are allowed is left to
    // RebarService::calculate.
    const auto value = NumberText::parseInteger(asciiNumber(text));
    if (!value)
        throw UsageError(QStringLiteral("--%1: not a whole number: %2").arg(name, text));
    return *value;
}

} // namespace

int runCalc(const QStringList& args, Streams& io)
{
    const QString diameterName = QStringLiteral("diameter");
    const QString quantityName = QStringLiteral("quantity");
    const QString lengthName = QStringLiteral("length");
    const QString spacingName = QStringLiteral("spacing");
    const auto options = parseOptions(
        args, {{diameterName, true}, {quantityName, true}, {lengthName, true}, {spacingName, true}});

    const double diameter = decimalOption(diameterName, required(options, diameterName));
    const qint64 quantity = wholeOption(quantityName, required(options, quantityName));
    const double length = decimalOption(lengthName, required(options, lengthName));
    const double spacing =
        options.contains(spacingName) ? decimalOption(spacingName, options.value(spacingName)) : 0.0;

    KelvaraRebarItem item;
    try {
        // A stand-alone calculation belongs to no stored row; the ids only have to be valid.
        item = RebarService::calculate(1, 1, diameter, quantity, length, spacing, QString(), QString());
    } catch (const InvalidArgumentError& error) {
        io.err << "kelvara: " << error.message().toStdString() << '\n';
        return kExitUsage;
    }

    nlohmann::ordered_json result;
    // The fields come from the calculated item, not the typed options, so they are printed as the
    // service stores them.
    result["diameter"] = item.diameter;
    result["quantity"] = item.quantity;
    result["length"] = item.length;
    result["spacing"] = item.spacing;
    result["unit_weight"] = item.unitWeight;
    result["total_length"] = item.totalLength;
    result["total_weight"] = item.totalWeight;
    io.out << result.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
