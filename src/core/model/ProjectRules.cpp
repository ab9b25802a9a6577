/*
 * Checks what a project and a node name may hold, and words the Persian messages the user reads.
 * check walks the fields in form order and gives each field at most one message: blank name first,
 * then length, then contract date. checkLengths is the length-only part of that walk, and
 * requireLengths throws its first message. freeCopyName and requireNodeName shape names before
 * they are stored.
 */
#include "core/model/ProjectRules.h"

#include "core/format/FaFormat.h"
#include "core/format/JalaliDate.h"
#include "core/util/Errors.h"

namespace kelvara::ProjectRules {

namespace {

// The order the project form shows its fields. check and checkLengths report errors in this order.
constexpr ProjectField kFormOrder[] = {
    ProjectField::name,        ProjectField::employer,           ProjectField::consultant,
    ProjectField::contractor,  ProjectField::residentSupervisor, ProjectField::contractNumber,
    ProjectField::contractDate};

QString tooLong(const QString& label, int limit)
{
    return label + QStringLiteral(" نباید بیشتر از ") + fa::toFaDigits(limit) +
           QStringLiteral(" کاراکتر باشد.");
}

std::optional<QString> lengthError(const QString& value, const QString& label, int limit)
{
    // Length is counted in UTF-16 units after trimming, so spaces around the text never count
    // against the limit.
    if (value.trimmed().size() > limit)
        return tooLong(label, limit);
    return std::nullopt;
}

} // namespace

QString fieldLabel(ProjectField field)
{
    switch (field) {
    case ProjectField::name:
        return QStringLiteral("نام پروژه");
    case ProjectField::employer:
        return QStringLiteral("کارفرما");
    case ProjectField::consultant:
        return QStringLiteral("مشاور");
    case ProjectField::contractor:
        return QStringLiteral("پیمانکار");
    case ProjectField::residentSupervisor:
        return QStringLiteral("ناظر مقیم");
    case ProjectField::contractNumber:
        return QStringLiteral("شماره قرارداد");
    case ProjectField::contractDate:
        return QStringLiteral("تاریخ قرارداد");
    }
    return {};
}

int maxLength(ProjectField field)
{
    switch (field) {
    case ProjectField::name:
        return kProjectNameMaxLength;
    case ProjectField::employer:
    case ProjectField::consultant:
    case ProjectField::contractor:
    case ProjectField::residentSupervisor:
        return kPartyMaxLength;
    case ProjectField::contractNumber:
        return kContractNumberMaxLength;
    case ProjectField::contractDate:
        return kContractDateMaxLength;
    }
    return 0;
}

const QString& fieldValue(const KelvaraProject& project, ProjectField field)
{
    switch (field) {
    case ProjectField::name:
        return project.name;
    case ProjectField::employer:
        return project.employer;
    case ProjectField::consultant:
        return project.consultant;
    case ProjectField::contractor:
        return project.contractor;
    case ProjectField::residentSupervisor:
        return project.residentSupervisor;
    case ProjectField::contractNumber:
        return project.contractNumber;
    case ProjectField::contractDate:
        break;
    }
    // contractDate, and any value outside the enum, reach this return, so every path yields a
    // reference into the project.
    return project.contractDate;
}

std::optional<QString> contractDateError(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    const QString label = fieldLabel(ProjectField::contractDate);
    const std::optional<JalaliDate::Parts> parts = JalaliDate::readParts(trimmed);
    // readParts accepts "00" as a day, so day 0 gets the format message. Month 0 passes here and
    // gets the month message below.
    if (!parts || parts->day < 1) {
        return label + QStringLiteral(" باید به شکل سال/ماه/روز و به تقویم شمسی باشد، مثلاً ") +
               fa::toFaDigits(QStringLiteral("1403/05/25")) + QStringLiteral(".");
    }
    if (parts->month < 1 || parts->month > 12)
        return label + QStringLiteral(" معتبر نیست: ماه باید از ۱ تا ۱۲ باشد.");
    const int days = JalaliDate::daysInMonth(parts->year, parts->month);
    // For example, "1402/07/31" finds 30 days in Mehr and gets a message that Mehr has only 30
    // days.
    if (parts->day > days) {
        // Esfand has its 30th day in leap years only: name the year too.
        const QString month = parts->month == 12 ? JalaliDate::monthName(12) + QStringLiteral(" سال ") +
                                                       fa::toFaDigits(parts->year)
                                                 : JalaliDate::monthName(parts->month);
        return label + QStringLiteral(" معتبر نیست: ") + month + QStringLiteral(" فقط ") +
               fa::toFaDigits(days) + QStringLiteral(" روز دارد.");
    }
    return std::nullopt;
}

std::vector<FieldError> checkLengths(const KelvaraProject& project)
{
    std::vector<FieldError> errors;
    for (ProjectField field : kFormOrder) {
        if (auto error = lengthError(fieldValue(project, field), fieldLabel(field), maxLength(field)))
            errors.push_back({field, *error});
    }
    return errors;
}

std::vector<FieldError> check(const KelvaraProject& project)
{
    std::vector<FieldError> errors;
    for (ProjectField field : kFormOrder) {
        const QString& value = fieldValue(project, field);
        std::optional<QString> error;
        // The first failing check wins: a blank name never also gets a length message. A date
        // longer than 20 characters gets only the length message, not the date message.
        if (field == ProjectField::name && value.trimmed().isEmpty())
            error = QStringLiteral("نام پروژه الزامی است.");
        if (!error)
            error = lengthError(value, fieldLabel(field), maxLength(field));
        if (!error && field == ProjectField::contractDate)
            error = contractDateError(value);
        if (error)
            errors.push_back({field, *error});
    }
    return errors;
}

void requireLengths(const KelvaraProject& project)
{
    const std::vector<FieldError> errors = checkLengths(project);
    if (!errors.empty())
        throw InvalidArgumentError(errors.front().message);
}

std::optional<QString> projectNameLengthError(const QString& name)
{
    return lengthError(name, fieldLabel(ProjectField::name), kProjectNameMaxLength);
}

QString freeCopyName(const QString& name, const QStringList& taken, int maxLength, const QString& blankName)
{
    QStringList trimmed;
    trimmed.reserve(taken.size());
    for (const QString& each : taken)
        trimmed.append(each.trimmed());
    QString base = name.trimmed();
    if (base.isEmpty())
        base = blankName;
    QString candidate;
    // candidate starts empty, so the loop runs at least once. n = 1 tries " - کپی", and if that is
    // taken, n = 2 tries " - کپی 2", and so on. The base is cut to leave room for the suffix and
    // then trimmed, so a cut never leaves a space before the mark.
    for (int n = 1; candidate.isEmpty() || trimmed.contains(candidate); ++n) {
        const QString suffix =
            n == 1 ? QStringLiteral(" - کپی") : QStringLiteral(" - کپی ") + QString::number(n);
        candidate = base.left(maxLength - suffix.size()).trimmed() + suffix;
    }
    return candidate;
}

QString requireNodeName(const QString& name)
{
    QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw InvalidArgumentError(QStringLiteral("Node name is required."));
    // The limit applies to the trimmed text, and the trimmed text is what the caller stores.
    if (trimmed.size() > kNodeNameMaxLength)
        throw InvalidArgumentError(tooLong(QStringLiteral("نام بخش"), kNodeNameMaxLength));
    return trimmed;
}

} // namespace kelvara::ProjectRules
