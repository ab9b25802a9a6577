/*
 * Reads, appends, rewrites and deletes rows of rebar_items through the shared connection. Reads
 * come back ordered by sort_order, then id. Appends give each row its node's largest sort_order
 * plus one, so a node's rows keep the order they were added in. createMany does its inserts in one
 * transaction, and saveRows runs deletes, updates and createMany in one outer transaction, in that
 * order.
 */
#include "core/repo/RebarRepository.h"

#include "core/util/Clock.h"
#include "core/util/Errors.h"
#include "core/util/IsoTime.h"

#include <algorithm>
#include <unordered_map>

namespace kelvara {

namespace {

// Maps each result row to a rebar item, keeping the query's order.
std::vector<KelvaraRebarItem> items(const std::vector<SqlRow>& rows)
{
    std::vector<KelvaraRebarItem> result;
    result.reserve(rows.size());
    for (const SqlRow& row : rows)
        result.push_back(KelvaraRebarItem::fromMap(row));
    return result;
}

} // namespace

std::vector<KelvaraRebarItem> RebarRepository::getByNode(qint64 nodeId)
{
    // Ids below 1 return an empty list without querying.
    if (nodeId < 1)
        return {};
    SqlConnection& db = m_database.database();
    return items(db.query(
        QStringLiteral("SELECT * FROM rebar_items WHERE node_id = ? ORDER BY sort_order ASC, id ASC"),
        {sqlArg(nodeId)}));
}

std::vector<KelvaraRebarItem> RebarRepository::getByProject(qint64 projectId)
{
    if (projectId < 1)
        return {};
    SqlConnection& db = m_database.database();
    return items(db.query(
        QStringLiteral("SELECT * FROM rebar_items WHERE project_id = ? ORDER BY sort_order ASC, id ASC"),
        {sqlArg(projectId)}));
}

qint64 RebarRepository::create(const KelvaraRebarItem& item)
{
    SqlConnection& db = m_database.database();
    // COALESCE turns a node without rows into -1, so its first row gets order 0; rows at 0, 1 and
    // 4 make the new one 5.
    const SqlValue maxOrder =
        db.scalar(QStringLiteral(
                      "SELECT COALESCE(MAX(sort_order), -1) AS max_order FROM rebar_items WHERE node_id = ?"),
                  {sqlArg(item.nodeId)});
    const qint64 largest = LenientRead::toIntNullable(maxOrder).value_or(-1);

    KelvaraRebarItem stored = item;
    // The order is read and the row inserted as two separate statements, with no transaction
    // around them.
    stored.sortOrder = largest + 1;
    stored.createdAt = stored.updatedAt = Clock::current().now();
    return db.insert(QStringLiteral("rebar_items"), withoutColumns(stored.toMap(), {u"id"}));
}

std::vector<qint64> RebarRepository::createMany(const std::vector<KelvaraRebarItem>& items)
{
    std::vector<qint64> ids;
    if (items.empty())
        return ids;
    ids.reserve(items.size());
    SqlConnection& db = m_database.database();
    // A caller's open transaction is joined, so saveRows can roll these inserts back with its own
    // work.
    db.transaction([&] {
        // One statement for every row, one timestamp for all of them, and each node's largest order
        // looked up once: the rows of one node follow each other from there.
        const SqlValue now = IsoTime::format(Clock::current().now());
        const QString largestOrder =
            QStringLiteral("SELECT MAX(sort_order) FROM rebar_items WHERE node_id = ?");
        const QString insert = QStringLiteral(
            "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, spacing, usage,"
            " description, shape_data, unit_weight, total_length, total_weight, sort_order, created_at,"
            " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        std::unordered_map<qint64, qint64> nextOrder;
        // One argument vector is reused for every row; slots 13 and 14 hold the shared timestamp
        // and are set only once.
        std::vector<SqlValue> args(15);
        args[13] = now;
        args[14] = now;
        for (const KelvaraRebarItem& item : items) {
            // Only the first row of a node looks up MAX(sort_order). If node 7's largest order is
            // 3, its rows in this call get 4, 5 and so on.
            auto [order, fresh] = nextOrder.try_emplace(item.nodeId, 0);
            if (fresh) {
                const SqlValue largest = db.scalar(largestOrder, {sqlArg(item.nodeId)});
                // With no COALESCE, a node without rows gives NULL here, and value_or(-1) makes
                // its first order 0.
                order->second = LenientRead::toIntNullable(largest).value_or(-1) + 1;
            }
            args[0] = item.projectId;
            args[1] = item.nodeId;
            args[2] = item.diameter;
            args[3] = item.quantity;
            args[4] = item.length;
            args[5] = item.spacing;
            args[6] = item.usage;
            args[7] = item.description;
            args[8] = item.shapeData;
            args[9] = item.unitWeight;
            args[10] = item.totalLength;
            args[11] = item.totalWeight;
            // The post-increment hands this row the current order and readies the next one for the
            // same node.
            args[12] = order->second++;
            db.execute(insert, args);
            // Read straight after each insert, so ids line up with `items`.
            ids.push_back(db.lastInsertRowId());
        }
    });
    return ids;
}

int RebarRepository::update(const KelvaraRebarItem& item)
{
    // Without an id, nothing is written and InvalidArgumentError is thrown.
    if (!item.id)
        throw InvalidArgumentError(QStringLiteral("شناسه میلگرد برای ویرایش الزامی است."));
    SqlConnection& db = m_database.database();
    KelvaraRebarItem stored = item;
    stored.updatedAt = Clock::current().now();
    return db.update(QStringLiteral("rebar_items"), withoutColumns(stored.toMap(), {u"id", u"created_at"}),
                     QStringLiteral("id = ?"), {sqlArg(*item.id)});
}

int RebarRepository::remove(qint64 id)
{
    if (id < 1)
        return 0;
    SqlConnection& db = m_database.database();
    return db.remove(QStringLiteral("rebar_items"), QStringLiteral("id = ?"), {sqlArg(id)});
}

std::vector<qint64> RebarRepository::saveRows(const std::vector<KelvaraRebarItem>& updated,
                                              const std::vector<KelvaraRebarItem>& added,
                                              const std::vector<qint64>& removedIds)
{
    // Removals and updates come first, so createMany reads the largest sort_order after them and
    // new rows go after every row that stays.
    return m_database.database().transaction([&] {
        for (qint64 id : removedIds)
            remove(id);
        for (const KelvaraRebarItem& item : updated)
            update(item);
        return createMany(added);
    });
}

} // namespace kelvara
