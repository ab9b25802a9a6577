#pragma once

#include "core/db/KelvaraDatabase.h"
#include "core/workspace/WorkspaceRecords.h"

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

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
    // the projects with the time of their newest rebar row, each continueLoad the row counts and
    // weights of one range of projects (false once every range is read), finishLoad puts the data
    // together. The texts searched are not part of it: see beginSearchTexts.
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

    // What search looks through, read apart from the figures since the dashboard shows without it:
    // project id → name, employer, node names, rebar usages and descriptions, folded for searching.
    // beginSearchTexts reads the node names, each continueSearchTexts the rebar texts of one range of
    // the given projects (false once every range is read), finishSearchTexts folds them.
    using SearchTexts = std::unordered_map<qint64, QString>;
    struct PendingTexts;
    std::shared_ptr<PendingTexts> beginSearchTexts(const QList<WorkspaceProject>& projects);
    bool continueSearchTexts(PendingTexts& pending);
    static SearchTexts finishSearchTexts(PendingTexts& pending);
    SearchTexts searchTexts(const QList<WorkspaceProject>& projects);
    // The project with the node of its most recently changed rebar row and the names above that
    // node, without the top-level node: from the level below it down to the row's node. At most
    // kMaxPathDepth names.
    WorkspaceContinue continueFor(const WorkspaceProject& project);

    static WorkspaceContinue lastEdited(SqlConnection& db, const WorkspaceProject& project);

    // The most statements a load spends on the rebar rows, whatever their number.
    static constexpr size_t kSlices = 8;
    // Bounds the walk up the tree, also when parent links form a cycle.
    static constexpr int kMaxPathDepth = 32;
    // An edit within this many whole seconds of the creation is part of creating the project.
    static constexpr qint64 kEditAfterCreateSeconds = 5;

private:
    // Project id ranges (inclusive) of about the same number of projects, at most kSlices.
    static std::vector<std::pair<qint64, qint64>> slicesOf(std::vector<qint64> ids);

    KelvaraDatabase& m_database;
};

} // namespace kelvara
