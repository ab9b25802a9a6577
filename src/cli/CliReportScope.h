#pragma once

#include "cli/CliCommands.h"

#include "core/db/KelvaraDatabase.h"
#include "core/report/RebarReportData.h"

#include <QHash>
#include <QString>
#include <optional>
#include <variant>

namespace kelvara::cli {

// What --project and --node name: a whole project, or one branch of it.
struct ReportScope {
    qint64 projectId = 0;
    std::optional<qint64> nodeId;
};

// The ids of --project (required by the caller) and --node; a value that is not an id is a usage
// error.
ReportScope reportScope(const QHash<QString, QString>& options);

// The report of the scope, or the Persian reason there is none (an unknown project, or a node that is
// not in the project).
std::variant<RebarReportData, QString> buildScopeReport(KelvaraDatabase& database, const ReportScope& scope);

// Refused input: the message on standard error, exit code 2.
int refuse(Streams& io, const QString& message);

} // namespace kelvara::cli
