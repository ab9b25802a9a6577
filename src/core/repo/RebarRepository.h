#pragma once

#include "core/db/KelvaraDatabase.h"
#include "core/model/KelvaraRebarItem.h"

#include <vector>

namespace kelvara {

// Rebar rows. Ids below 1 never reach the database.
class RebarRepository {
public:
    explicit RebarRepository(KelvaraDatabase& database = KelvaraDatabase::instance())
        : m_database(database)
    {
    }

    // Rows of the node itself (not of its subtree), in sibling order.
    std::vector<KelvaraRebarItem> getByNode(qint64 nodeId);
    // All rows of the project, in sibling order.
    std::vector<KelvaraRebarItem> getByProject(qint64 projectId);
    // Appends the row after the node's other rows, with created_at and updated_at set to now; the
    // item's id and sort order are ignored. Returns the new id.
    qint64 create(const KelvaraRebarItem& item);
    // Appends many rows in one transaction (joining the caller's, if any): each goes after the
    // rows its node already has, in the order given. Returns the new ids in the same order. A
    // failure stores none of them.
    std::vector<qint64> createMany(const std::vector<KelvaraRebarItem>& items);
    // Writes every column but id and created_at as the item holds them, with updated_at set to now.
    int update(const KelvaraRebarItem& item);
    int remove(qint64 id);
    // One save of a node's rows in one transaction: deletes `removedIds`, writes `updated` (update),
    // then appends `added` (createMany). Returns the new ids of `added` in order. A failure anywhere
    // stores nothing, so the next save starts from what was stored before.
    std::vector<qint64> saveRows(const std::vector<KelvaraRebarItem>& updated,
                                 const std::vector<KelvaraRebarItem>& added,
                                 const std::vector<qint64>& removedIds = {});

private:
    KelvaraDatabase& m_database;
};

} // namespace kelvara
