#pragma once

#include "core/db/KelvaraDatabase.h"
#include "core/workspace/WorkspaceRecords.h"

#include <memory>

namespace kelvara {

// Everything the dashboard shows about the projects, read with a fixed number of statements
// whatever the number of projects and rows. Keeps no state between calls.
class WorkspaceStatsRepository {
public:
    explicit WorkspaceStatsRepository(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    WorkspaceData load();

    // The same load in steps, so a caller can let the window respond in between: beginLoad reads
    // the projects and node names, each continueLoad the rebar rows of one range of projects
    // (false once every range is read), finishLoad puts the data together.
    struct PendingLoad;
    std::shared_ptr<PendingLoad> beginLoad();
    bool continueLoad(PendingLoad& pending);
    WorkspaceData finishLoad(PendingLoad& pending);
    // Changes whenever the database's content or schema may have changed, through this program's
    // connection or any other. Equal stamps mean a new load would read the same data.
    struct ChangeStamp {
        qint64 ownChanges = -1;
        qint64 dataVersion = -1;
        qint64 schemaVersion = -1;
        bool operator==(const ChangeStamp&) const = default;
    };
    ChangeStamp changeStamp();
    // The node names above the project's most recently changed rebar row, without the top-level
    // node: from the level below it down to the row's node. At most kMaxPathDepth names.
    QStringList nodePathFor(qint64 projectId);

    static QStringList lastEditedNodePath(SqlConnection& db, qint64 projectId);

    // The most statements a load spends on the rebar rows, whatever their number.
    static constexpr size_t kSlices = 8;
    // Bounds the walk up the tree, also when parent links form a cycle.
    static constexpr int kMaxPathDepth = 32;
    // An edit within this many whole seconds of the creation is part of creating the project.
    static constexpr qint64 kEditAfterCreateSeconds = 5;

private:
    KelvaraDatabase& m_database;
};

} // namespace kelvara
