/*
 * Checks, stores and converts the production settings. Each check helper returns the first rule
 * broken, together with the field and diameter a form needs to place the cursor. load reads every
 * stored value independently and falls back to the default for any value that is missing or fails
 * its check, while save validates the whole set first and writes nothing if it fails.
 * ProductionSettingsText::of and read turn settings into form text and back, running the same
 * checks in the same order as problem(). cuttingOptions and bvbsOptions translate the settings for
 * the cutting planner and the BVBS writer.
 */
#include "core/config/ProductionSettings.h"

#include "core/auth/PreferenceStore.h"
#include "core/format/FaFormat.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/util/Errors.h"
#include "core/util/NumberText.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace kelvara {

namespace {

// A figure as the form and the store write it: ASCII digits, at most three decimals, no zeros after
// the point, no grouping.
QString plain(double value)
{
    // Rounds to three decimals and then strips trailing zeros and a bare point: 12.5 gives
    // "12.500" and then "12.5"; 12 gives "12.000", then "12.", then "12".
    QString text = QString::number(value, 'f', 3);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QString fa(double value)
{
    // Used only inside user messages, which show Persian digits.
    return fa::toFaDigits(plain(value));
}

bool isGradeCharacter(QChar c)
{
    // Only ASCII letters and digits pass; a Unicode letter test would also admit Persian letters.
    return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

std::optional<ProductionProblem> gradeProblem(const QString& grade)
{
    const auto refuse = [](const QString& message) {
        return ProductionProblem{ProductionField::steelGrade, 0, message};
    };
    // The checks run in this order: empty, then characters, then length, so an empty grade always
    // gets the message with the example.
    if (grade.isEmpty())
        return refuse(QStringLiteral("رده فولاد را وارد کنید، مثلاً B500B."));
    if (!std::all_of(grade.cbegin(), grade.cend(), isGradeCharacter))
        return refuse(QStringLiteral("رده فولاد فقط می‌تواند حروف و رقم‌های انگلیسی داشته باشد، مثلاً "
                                     "B500B؛ "
                                     "دستگاه خم جز این را نمی‌خواند."));
    if (grade.size() > ProductionSettings::kMaxGradeLength)
        return refuse(QStringLiteral("رده فولاد حداکثر %1 نویسه است.")
                          .arg(fa::toFaDigits(ProductionSettings::kMaxGradeLength)));
    return std::nullopt;
}

std::optional<ProductionProblem> mandrelProblem(int diameter, double mandrel)
{
    // isfinite rejects NaN and infinity; the range is (0, 1000] mm.
    if (std::isfinite(mandrel) && mandrel > 0 && mandrel <= ProductionSettings::kMaxMandrelMm)
        return std::nullopt;
    // The problem carries the bar diameter so the form can focus that diameter's field.
    return ProductionProblem{ProductionField::mandrel, diameter,
                             QStringLiteral("قطر غلتک خم میلگرد %1 میلی‌متری باید بیشتر از صفر و حداکثر "
                                            "%2 "
                                            "میلی‌متر باشد.")
                                 .arg(fa::toFaDigits(diameter), fa(ProductionSettings::kMaxMandrelMm))};
}

std::optional<ProductionProblem> stockProblem(const QList<double>& lengths)
{
    const auto refuse = [](const QString& message) {
        return ProductionProblem{ProductionField::stockLengths, 0, message};
    };
    if (lengths.isEmpty())
        return refuse(
            QStringLiteral("دست‌کم یک طول شاخه را وارد کنید، مثلاً ۱۲."));
    // The count is checked before the values, so 11 lengths are refused for their number even if
    // some are out of range.
    if (lengths.size() > ProductionSettings::kMaxStockLengths)
        return refuse(QStringLiteral("حداکثر %1 طول شاخه را می‌توان وارد کرد.")
                          .arg(fa::toFaDigits(ProductionSettings::kMaxStockLengths)));
    for (double length : lengths) {
        // Both ends of the range, 1 and 24 m, are accepted.
        if (!std::isfinite(length) || length < ProductionSettings::kMinStockM ||
            length > ProductionSettings::kMaxStockM)
            return refuse(
                QStringLiteral("طول شاخه باید بین %1 تا %2 متر باشد؛ %3 متر پذیرفته نیست.")
                    .arg(fa(ProductionSettings::kMinStockM), fa(ProductionSettings::kMaxStockM), fa(length)));
    }
    return std::nullopt;
}

std::optional<ProductionProblem> kerfProblem(double kerf)
{
    // A kerf of zero is allowed; the range is [0, 20] mm.
    if (std::isfinite(kerf) && kerf >= 0 && kerf <= ProductionSettings::kMaxKerfMm)
        return std::nullopt;
    return ProductionProblem{
        ProductionField::kerf, 0,
        QStringLiteral("پهنای برش اره باید بین ۰ تا %1 میلی‌متر باشد.")
            .arg(fa(ProductionSettings::kMaxKerfMm))};
}

std::optional<ProductionProblem> thresholdProblem(double threshold, double longestStock)
{
    // The upper limit comes from the stock, so a threshold of 8 m is refused when the longest
    // stock is 6 m.
    if (std::isfinite(threshold) && threshold >= 0 && threshold <= longestStock)
        return std::nullopt;
    return ProductionProblem{ProductionField::offcutThreshold, 0,
                             QStringLiteral("حداقل طول پرت قابل استفاده باید بین ۰ تا %1 متر (طول بلندترین "
                                            "شاخه) باشد.")
                                 .arg(fa(longestStock))};
}

// Sorted, each length once.
QList<double> tidy(QList<double> lengths)
{
    std::sort(lengths.begin(), lengths.end());
    // Only exactly equal values merge; 12 and 12.0001 both stay.
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    return lengths;
}

// Lengths apart by commas (Latin or Persian), semicolons or spaces. Lengths are at most 24 m, so a
// comma never groups thousands here.
QStringList stockParts(const QString& text)
{
    // The regex is compiled once. Latin and Persian commas and semicolons, as well as whitespace,
    // separate lengths, so "6، 12" splits into "6" and "12".
    static const QRegularExpression separators(QStringLiteral("[,،;؛\\s]+"));
    return text.split(separators, Qt::SkipEmptyParts);
}

std::optional<double> storedNumber(const PreferenceStore& store, const QString& key)
{
    const std::optional<QString> text = store.get(key);
    // A missing key and unparsable text both give nullopt, so the caller keeps its default in
    // either case.
    return text ? NumberText::parseDouble(*text) : std::nullopt;
}

} // namespace

QList<int> ProductionSettings::diameters()
{
    return QList<int>(RebarEntryRules::kDiameters.begin(), RebarEntryRules::kDiameters.end());
}

double ProductionSettings::defaultMandrelFor(int diameter)
{
    // The rule comes from a default BvbsOptions, so the settings and the writer share one rule.
    return BvbsOptions().mandrelFor(diameter);
}

double ProductionSettings::mandrelFor(int diameter) const
{
    // The user's override if there is one, otherwise the rule.
    return mandrelByDiameter.value(diameter, defaultMandrelFor(diameter));
}

double ProductionSettings::longestStockM() const
{
    // Returns 0 for an empty list, which leaves only a threshold of 0 valid; problem() reports the
    // empty stock before that case is reached.
    return stockLengthsM.isEmpty() ? 0 : *std::max_element(stockLengthsM.cbegin(), stockLengthsM.cend());
}

std::optional<ProductionProblem> ProductionSettings::problem() const
{
    // Checks run in form order and the first problem found is returned; mandrels are visited in
    // ascending diameter order, because QMap is ordered.
    if (auto problem = gradeProblem(steelGrade))
        return problem;
    for (auto it = mandrelByDiameter.cbegin(); it != mandrelByDiameter.cend(); ++it) {
        if (auto problem = mandrelProblem(it.key(), it.value()))
            return problem;
    }
    if (auto problem = stockProblem(stockLengthsM))
        return problem;
    if (auto problem = kerfProblem(kerfMm))
        return problem;
    return thresholdProblem(offcutThresholdM, longestStockM());
}

CuttingOptions ProductionSettings::cuttingOptions() const
{
    CuttingOptions options;
    // Discards CuttingOptions' own default lengths so that only the user's lengths remain.
    options.stockLengthsCm.clear();
    for (double length : stockLengthsM)
        options.stockLengthsCm.push_back(int(std::lround(length * 100)));
    std::sort(options.stockLengthsCm.begin(), options.stockLengthsCm.end());
    options.stockLengthsCm.erase(std::unique(options.stockLengthsCm.begin(), options.stockLengthsCm.end()),
                                 options.stockLengthsCm.end());
    // Rounds up, with a small tolerance: 2.3 gives 3, and 3.0000000001 still gives 3 instead of 4.
    options.kerfMm = int(std::ceil(kerfMm - 1e-9));
    options.reusableOffcutCm = int(std::lround(offcutThresholdM * 100));
    return options;
}

BvbsOptions ProductionSettings::bvbsOptions() const
{
    BvbsOptions options;
    options.steelGrade = steelGrade;
    // Only the overrides are passed; the writer applies its own rule to the other diameters.
    options.mandrelByDiameter = mandrelByDiameter;
    return options;
}

ProductionSettings ProductionSettings::load(const PreferenceStore& store)
{
    ProductionSettings settings;
    // The grade is stored trimmed; an invalid stored grade keeps the default B500B.
    if (const std::optional<QString> grade = store.get(kSteelGradeKey);
        grade && !gradeProblem(grade->trimmed()))
        settings.steelGrade = grade->trimmed();

    if (const std::optional<QString> mandrels = store.get(kMandrelsKey)) {
        // Entries look like "12:48" and are joined by ';'. A malformed entry is skipped alone, so
        // "12:48;bad;16:64" keeps 12 and 16.
        for (const QString& entry : mandrels->split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const QStringList pair = entry.split(QLatin1Char(':'));
            if (pair.size() != 2)
                continue;
            const std::optional<qint64> diameter = NumberText::parseInteger(pair[0]);
            const std::optional<double> mandrel = NumberText::parseDouble(pair[1]);
            // Diameters outside 1–100 mm and mandrels that fail the usual check are dropped one by
            // one.
            if (diameter && *diameter > 0 && *diameter <= 100 && mandrel &&
                !mandrelProblem(int(*diameter), *mandrel))
                settings.mandrelByDiameter.insert(int(*diameter), *mandrel);
        }
    }

    if (const std::optional<QString> stock = store.get(kStockLengthsKey)) {
        QList<double> lengths;
        // The stock list is all or nothing: one unreadable part, as in "6;x;12", keeps the default
        // list.
        bool readable = true;
        for (const QString& part : stock->split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            const std::optional<double> length = NumberText::parseDouble(part);
            readable = readable && length.has_value();
            if (length)
                lengths << *length;
        }
        lengths = tidy(lengths);
        if (readable && !stockProblem(lengths))
            settings.stockLengthsM = lengths;
    }

    if (const std::optional<double> kerf = storedNumber(store, kKerfKey); kerf && !kerfProblem(*kerf))
        settings.kerfMm = *kerf;
    const std::optional<double> threshold = storedNumber(store, kOffcutThresholdKey);
    // The threshold is checked against the stock loaded just above, so a stored 10 with stock "6"
    // falls back to the default 0.5.
    if (threshold && !thresholdProblem(*threshold, settings.longestStockM()))
        settings.offcutThresholdM = *threshold;
    return settings;
}

void ProductionSettings::save(PreferenceStore& store) const
{
    // Validation comes before any write, so a refused save leaves the store unchanged.
    if (const std::optional<ProductionProblem> refused = problem())
        throw InvalidArgumentError(refused->message);
    QStringList mandrels;
    for (auto it = mandrelByDiameter.cbegin(); it != mandrelByDiameter.cend(); ++it)
        mandrels << QString::number(it.key()) + QLatin1Char(':') + plain(it.value());
    QStringList stock;
    // Sorted and deduplicated again, so the stored list is ascending even if the caller filled
    // stockLengthsM in another order.
    for (double length : tidy(stockLengthsM))
        stock << plain(length);
    store.set(kSteelGradeKey, steelGrade);
    // An empty map removes the key instead of storing empty text, so load finds nothing and keeps
    // no overrides.
    if (mandrels.isEmpty())
        store.remove(kMandrelsKey);
    else
        store.set(kMandrelsKey, mandrels.join(QLatin1Char(';')));
    store.set(kStockLengthsKey, stock.join(QLatin1Char(';')));
    store.set(kKerfKey, plain(kerfMm));
    store.set(kOffcutThresholdKey, plain(offcutThresholdM));
}

ProductionSettingsText ProductionSettingsText::of(const ProductionSettings& settings)
{
    ProductionSettingsText text;
    text.steelGrade = settings.steelGrade;
    // Starts from the entry screen's diameters and adds any user-set diameter missing from that
    // list, so no override is lost from the form.
    QList<int> diameters = ProductionSettings::diameters();
    for (auto it = settings.mandrelByDiameter.cbegin(); it != settings.mandrelByDiameter.cend(); ++it) {
        if (!diameters.contains(it.key()))
            diameters << it.key();
    }
    for (int diameter : diameters)
        text.mandrels.insert(diameter, plain(settings.mandrelFor(diameter)));
    QStringList stock;
    for (double length : settings.stockLengthsM)
        stock << plain(length);
    // Joined with a Persian comma, which stockParts accepts when the form is read back.
    text.stockLengths = stock.join(QStringLiteral("، "));
    text.kerf = plain(settings.kerfMm);
    text.offcutThreshold = plain(settings.offcutThresholdM);
    return text;
}

std::optional<ProductionSettings> ProductionSettingsText::read(ProductionProblem* problem) const
{
    // Records the problem when the caller passed somewhere to put it; problem may be null.
    const auto refuse = [problem](ProductionField field, int diameter, const QString& message) {
        if (problem)
            *problem = {field, diameter, message};
        return std::nullopt;
    };
    // Returns true when there is no problem, copying a found problem out when it can.
    const auto check = [problem](const std::optional<ProductionProblem>& found) {
        if (found && problem)
            *problem = *found;
        return !found;
    };
    // A typed number, or the problem: empty, or not a number.
    const auto number = [](const QString& text, const QString& name,
                           QString* message) -> std::optional<double> {
        if (text.trimmed().isEmpty()) {
            *message = QStringLiteral("%1 را وارد کنید.").arg(name);
            return std::nullopt;
        }
        const std::optional<double> value = RebarEntryRules::tryParseNumber(text);
        if (!value)
            *message = QStringLiteral("%1 «%2» عدد نیست.").arg(name, text.trimmed());
        return value;
    };

    ProductionSettings settings;
    settings.steelGrade = steelGrade.trimmed();
    if (!check(gradeProblem(settings.steelGrade)))
        return std::nullopt;

    for (auto it = mandrels.cbegin(); it != mandrels.cend(); ++it) {
        // An empty field means "follow the rule" and adds no override.
        if (it.value().trimmed().isEmpty())
            continue;
        QString message;
        const QString name = QStringLiteral("قطر غلتک خم میلگرد %1 میلی‌متری")
                                 .arg(fa::toFaDigits(it.key()));
        const std::optional<double> mandrel = number(it.value(), name, &message);
        if (!mandrel)
            return refuse(ProductionField::mandrel, it.key(), message);
        if (!check(mandrelProblem(it.key(), *mandrel)))
            return std::nullopt;
        // A value equal to the rule is dropped, keeping the map to real overrides; the comparison
        // is exact.
        if (*mandrel != ProductionSettings::defaultMandrelFor(it.key()))
            settings.mandrelByDiameter.insert(it.key(), *mandrel);
    }

    QList<double> lengths;
    // An empty field yields no parts, so stockProblem asks for at least one length.
    for (const QString& part : stockParts(stockLengths)) {
        const std::optional<double> length = RebarEntryRules::tryParseNumber(part);
        if (!length)
            return refuse(ProductionField::stockLengths, 0,
                          QStringLiteral("طول شاخه «%1» عدد نیست.").arg(part));
        lengths << *length;
    }
    // Deduplicated before the check, so "12، 12" counts as a single length against the limit of
    // 10.
    settings.stockLengthsM = tidy(lengths);
    if (!check(stockProblem(settings.stockLengthsM)))
        return std::nullopt;

    // One message buffer serves kerf and threshold; it is read only after number() has failed, and
    // number() always fills it on failure.
    QString message;
    const std::optional<double> kerfMm = number(kerf, QStringLiteral("پهنای برش اره"), &message);
    if (!kerfMm)
        return refuse(ProductionField::kerf, 0, message);
    settings.kerfMm = *kerfMm;
    if (!check(kerfProblem(settings.kerfMm)))
        return std::nullopt;

    const std::optional<double> threshold =
        number(offcutThreshold, QStringLiteral("حداقل طول پرت قابل استفاده"), &message);
    if (!threshold)
        return refuse(ProductionField::offcutThreshold, 0, message);
    settings.offcutThresholdM = *threshold;
    // Checked against the stock lengths typed in this same form, not the stored ones.
    if (!check(thresholdProblem(settings.offcutThresholdM, settings.longestStockM())))
        return std::nullopt;
    return settings;
}

} // namespace kelvara
