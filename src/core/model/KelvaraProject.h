#pragma once

#include "core/db/SqlValue.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvara {

// One project. A plain value: copy it and change the copy.
struct KelvaraProject {
    std::optional<qint64> id;
    QString name;
    QString employer;
    QString consultant;
    QString contractor;
    QString residentSupervisor;
    QString contractDate; // free text as the user typed it
    QString contractNumber;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // Strict reading: ids must be integers or NULL, texts text or NULL (NULL gives ""); any other
    // type throws StateError. Dates that do not parse are absent.
    static KelvaraProject fromMap(const SqlRow& row);
    // Keys in the order of the table, "id" NULL when absent, dates as ISO text or NULL.
    SqlValues toMap() const;

    bool operator==(const KelvaraProject&) const = default;
};

} // namespace kelvara
