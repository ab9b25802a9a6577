#pragma once

#include "core/db/SqlConnection.h"
#include "core/db/SqlValue.h"

namespace kelvara {

// The largest node id SQLite has ever handed out (AUTOINCREMENT never reuses one), so copies that
// number their new nodes themselves start right after it.
inline qint64 lastNodeIdEverUsed(SqlConnection& db)
{
    return sqlInt(
               db.scalar(QStringLiteral(
                   "SELECT MAX(COALESCE((SELECT seq FROM sqlite_sequence WHERE name = 'project_nodes'), 0),"
                   " COALESCE((SELECT MAX(id) FROM project_nodes), 0))")))
        .value_or(0);
}

} // namespace kelvara
