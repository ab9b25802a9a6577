#pragma once

#include "core/db/SqlValue.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvara {

// One node of a project's tree (a building, a floor, an element…). No parent: a top-level node.
struct KelvaraProjectNode {
    std::optional<qint64> id;
    qint64 projectId = 0;
    std::optional<qint64> parentId;
    QString name;
    qint64 sortOrder = 0;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    // Strict reading: "project_id" must be an integer; "id" and "parent_id" integers or NULL; "name"
    // text or NULL; "sort_order" an integer or NULL (0). Any other type throws StateError.
    static KelvaraProjectNode fromMap(const SqlRow& row);

    bool operator==(const KelvaraProjectNode&) const = default;
};

} // namespace kelvara
