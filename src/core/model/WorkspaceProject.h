#pragma once

#include <QDateTime>
#include <QString>

namespace kelvara {

// One project as the dashboard and the project picker see it. A plain value, rebuilt on every
// statistics load.
struct WorkspaceProject {
    qint64 id = 0;
    QString name;     // "" when the column is NULL
    QString employer; // "" when the column is NULL
    int rowCount = 0; // rebar rows of the project
    double weightKg = 0;
    // The latest of the project's own update, its newest rebar row's update and its creation; the
    // local epoch when none of them is a readable date.
    QDateTime lastTouchedAt;

    bool operator==(const WorkspaceProject&) const = default;
};

} // namespace kelvara
