#pragma once

#include "core/db/KelvaraDatabase.h"
#include "core/model/KelvaraProjectNode.h"

#include <optional>
#include <vector>

namespace kelvara {

// The nodes of a project's tree.
class LayerRepository {
public:
    explicit LayerRepository(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    // All nodes of the project as a flat list in sibling order; callers rebuild the tree from parentId.
    std::vector<KelvaraProjectNode> getAllByProject(qint64 projectId);
    // Appends a node after its siblings (no parent: at the top level). The name is trimmed and must
    // not be empty. Returns the new id.
    qint64 create(qint64 projectId, std::optional<qint64> parentId, const QString& name);
    // Renames the node and moves its updated_at; the project itself is left alone.
    int updateName(qint64 id, const QString& name);
    // The subtree and all its rebar rows go with the node (cascade). Returns the rows deleted.
    int remove(qint64 id);

    // Copies the node with its whole subtree and every rebar row under it, in one transaction:
    // everything or nothing. The copy stands right after the original among its siblings (the
    // later siblings move one place down) under a name none of them uses: "name - کپی", then
    // "name - کپی 2" and so on. Inside the copy names, sibling order and rows are the original's.
    // Returns the id of the copy.
    qint64 duplicateBranch(qint64 id);

private:
    KelvaraDatabase& m_database;
};

} // namespace kelvara
