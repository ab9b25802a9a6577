#include "core/rebar/ShapeData.h"

#include "core/format/FaFormat.h"
#include "core/util/NumberText.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace kelvara::ShapeData {

namespace {

using Json = nlohmann::json;

// The text form of any stored value, as older writers may have put numbers or names in any type.
QString textForm(const Json& value)
{
    // Strings are taken as they are and floats go through doubleText; integers, booleans, null,
    // arrays and objects use their compact JSON dump, so 250 gives "250" and true gives "true".
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number_float())
        return NumberText::doubleText(value.get<double>());
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// A stored dimension: a JSON number as it is, anything else through its text form. Infinity (a
// number like 1e400 in the text) is as unreadable as a word.
double storedNumber(const Json& value)
{
    // Starting at 0 means text that does not parse also yields 0 through value_or.
    double number = 0;
    if (value.is_number())
        number = value.get<double>();
    else
        number = NumberText::parseDouble(textForm(value)).value_or(0);
    return std::isfinite(number) ? number : 0;
}

// Stored millimetres become the centimetre text of the editor's inputs: 125 gives the text of
// 12.5.
QString centimetreText(double millimetres)
{
    return NumberText::doubleText(millimetres / 10);
}

// Parsing with exceptions off gives a discarded value instead of throwing on malformed text; valid
// arrays or scalars are refused as well.
std::optional<Json> parseObject(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    Json json = Json::parse(trimmed.toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    return json;
}

} // namespace

double readNumber(const QString& text)
{
    // Digits are made ASCII before the separators are handled, so "۱,۲۵۰" becomes "1250" before it
    // is parsed.
    QString ascii = fa::toAsciiDigits(text.trimmed());
    ascii.remove(QLatin1Char(',')).remove(QChar(0x066C)).replace(QChar(0x066B), QLatin1Char('.'));
    return NumberText::parseDouble(ascii).value_or(0);
}

QString encode(const Row& row)
{
    nlohmann::ordered_json dimensions = nlohmann::ordered_json::object();
    for (int i = 0; i < kDimensionCount; ++i) {
        // Typed centimetres times 10: "12.5" stores 125, and an empty or unreadable input stores
        // 0, so all fifteen keys are always written.
        const double millimetres = readNumber(row.dimensions[i]) * 10;
        // A finite input near the top of the range still overflows here.
        dimensions[kDimensionKeys[i]] = std::isfinite(millimetres) ? millimetres : 0.0;
    }
    nlohmann::ordered_json data;
    // ordered_json keeps insertion order, so the text always lists version, shape, other_name and
    // dimensions in that order.
    data["version"] = 1;
    data["shape"] = rebarShapeStorageId(row.shape).toStdString();
    data["other_name"] = row.otherName.trimmed().toStdString();
    data["dimensions"] = std::move(dimensions);
    return QString::fromStdString(
        data.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void restore(Row& row, const QString& text)
{
    const std::optional<Json> data = parseObject(text);
    if (!data)
        return;
    // A missing or null field keeps what the plain columns put into the row; a shape stored as a
    // non-string still reaches the lookup through textForm.
    if (const auto shape = data->find("shape"); shape != data->end() && !shape->is_null())
        row.shape = rebarShapeTypeFromStorageId(textForm(*shape));
    if (const auto name = data->find("other_name"); name != data->end() && !name->is_null())
        row.otherName = textForm(*name);
    const auto dimensions = data->find("dimensions");
    if (dimensions == data->end() || !dimensions->is_object())
        return;
    for (int i = 0; i < kDimensionCount; ++i) {
        const auto value = dimensions->find(kDimensionKeys[i]);
        if (value == dimensions->end())
            continue;
        const double millimetres = storedNumber(*value);
        // Only positive values replace an input; 0, negatives and unreadable values leave it as it
        // was.
        if (millimetres > 0)
            row.dimensions[i] = centimetreText(millimetres);
    }
    // Running after the letter keys lets stored letters win, because aliases fill only inputs that
    // are still blank.
    mapLegacyAliases(row, *dimensions);
}

void mapLegacyAliases(Row& row, const nlohmann::json& dimensions)
{
    if (!dimensions.is_object())
        return;
    // Each letter with the older named dimension whose value it takes when the letter itself is
    // blank.
    static constexpr std::pair<Dimension, Dimension> pairs[] = {
        {A, Width}, {B, Height}, {C, Hook}, {D, Depth}, {E, TopWidth}, {F, Slope},
    };
    for (const auto& [letter, named] : pairs) {
        // A non-blank input, whether from the stored letter or the row's plain columns, is never
        // overwritten by an alias.
        if (!row.dimensions[letter].trimmed().isEmpty())
            continue;
        const auto value = dimensions.find(kDimensionKeys[named]);
        if (value == dimensions.end())
            continue;
        const double millimetres = storedNumber(*value);
        if (millimetres > 0)
            row.dimensions[letter] = centimetreText(millimetres);
    }
}

Stored read(const QString& text)
{
    Stored stored;
    const std::optional<Json> data = parseObject(text);
    if (!data)
        return stored;
    if (const auto shape = data->find("shape"); shape != data->end() && !shape->is_null())
        stored.shape = rebarShapeTypeFromStorageId(textForm(*shape));
    if (const auto name = data->find("other_name"); name != data->end() && !name->is_null())
        stored.otherName = textForm(*name);
    const auto dimensions = data->find("dimensions");
    if (dimensions == data->end() || !dimensions->is_object())
        return stored;
    for (int i = 0; i < kDimensionCount; ++i) {
        if (const auto value = dimensions->find(kDimensionKeys[i]); value != dimensions->end())
            stored.dimensionsMm[i] = storedNumber(*value);
    }
    return stored;
}

RebarShapeValues Stored::letterValuesMm() const
{
    RebarShapeValues values;
    for (int i = A; i <= I; ++i)
        values.insert(QString(QChar('A' + i)), dimensionsMm[i]);
    return values;
}

} // namespace kelvara::ShapeData
