#pragma once

#include "core/model/KelvaraProject.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace kelvara {

// What a project and a node name may hold. The limits are what the printed schedule lays out: the
// project name over at most three lines of its title, each contract party in its third of the
// contract table, a node name in the row paths and the report's scope line.
namespace ProjectRules {

inline constexpr int kProjectNameMaxLength = 150;
inline constexpr int kPartyMaxLength = 150;
inline constexpr int kContractNumberMaxLength = 50;
// "1403/05/25" and room for white space around it.
inline constexpr int kContractDateMaxLength = 20;
inline constexpr int kNodeNameMaxLength = 100;

enum class ProjectField {
    name,
    employer,
    consultant,
    contractor,
    residentSupervisor,
    contractNumber,
    contractDate
};

struct FieldError {
    ProjectField field;
    QString message;
};

// The Persian label of the field, as the project form shows it.
QString fieldLabel(ProjectField field);
int maxLength(ProjectField field);
// The field's value in the project.
const QString& fieldValue(const KelvaraProject& project, ProjectField field);

// Every field the project breaks, in the order of the form, each with the message the user reads:
// a blank name, a text longer than its field allows (counted after trimming), a contract date that
// is not a real Jalali day. An empty contract date is allowed.
std::vector<FieldError> check(const KelvaraProject& project);
// The texts longer than their fields allow, in the order of the form. The store refuses these
// whoever writes them; a blank name or an old free-text date is the form's to refuse, so projects
// restored from older files can still be written.
std::vector<FieldError> checkLengths(const KelvaraProject& project);
// The first of checkLengths()'s messages as an InvalidArgumentError.
void requireLengths(const KelvaraProject& project);
// The message for a project name too long to be stored, if it is.
std::optional<QString> projectNameLengthError(const QString& name);

// The message for a contract date, or nothing when it is empty or a real Jalali day.
std::optional<QString> contractDateError(const QString& text);

// The name a copy of `name` takes among `taken` (compared trimmed): "name - کپی", then "name - کپی 2"
// and so on; a long name gives way to the mark so the copy is at most `maxLength` long. A blank
// name stands as `blankName`.
QString freeCopyName(const QString& name, const QStringList& taken, int maxLength,
                     const QString& blankName = QString());

// The node name trimmed; an InvalidArgumentError when it is blank or too long.
QString requireNodeName(const QString& name);

} // namespace ProjectRules
} // namespace kelvara
