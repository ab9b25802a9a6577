#pragma once

#include "core/db/KelvaraDatabase.h"
#include "core/model/KelvaraProject.h"

#include <optional>
#include <vector>

namespace kelvara {

// Projects, including the deep copy of a whole project with its tree and rows.
class ProjectRepository {
public:
    explicit ProjectRepository(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    // Most recently changed first; equal times by the larger id first.
    std::vector<KelvaraProject> getAll();
    std::optional<KelvaraProject> getById(qint64 id);
    // Texts longer than ProjectRules allows are refused with an InvalidArgumentError before anything
    // is written, here and in update and cloneDeep.
    // Inserts with created_at and updated_at set to now; the record's id is ignored. Returns the new id.
    qint64 create(const KelvaraProject& project);
    // Writes every column but id and created_at, with updated_at set to now. Returns the rows changed.
    int update(const KelvaraProject& project);
    // Nodes and rebar rows go with the project (cascade). Returns the rows deleted.
    int remove(qint64 id);

    // Copies the project under `newName` with its whole node tree and, when asked, all its rebar rows,
    // in one transaction: either everything is copied or nothing. Returns the new project's id.
    qint64 cloneDeep(const KelvaraProject& project, const QString& newName, bool includeRebars);

private:
    KelvaraDatabase& m_database;
};

} // namespace kelvara
