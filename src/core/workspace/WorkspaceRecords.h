#pragma once

#include "core/model/WorkspaceProject.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvara {

// One line of the dashboard's activity history.
struct WorkspaceActivity {
    QString text;
    QDateTime time;

    bool operator==(const WorkspaceActivity&) const = default;
};

// A project offered for continuing work, with the node of its most recently changed rebar row (none
// without rows) and the node names from the level below the top down to that node (may be empty).
struct WorkspaceContinue {
    WorkspaceProject project;
    QStringList path;
    std::optional<qint64> nodeId;

    bool operator==(const WorkspaceContinue&) const = default;
};

// The result of one statistics load.
struct WorkspaceData {
    QList<WorkspaceProject> projects;              // most recently touched first
    std::optional<WorkspaceContinue> continueWork; // the first project, absent without projects
    QList<WorkspaceActivity> activities;           // at most kMaxActivities, newest first

    static constexpr int kMaxActivities = 8;
};

} // namespace kelvara
