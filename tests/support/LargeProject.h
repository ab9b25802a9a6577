#pragma once

// A database of the program's schema holding one generated project of as many rows as asked (up
// to millions), written with SQLite directly in a child process (ChildRun.h: inChild), so that
// neither the test nor the benchmark carries the generator's memory into the figures it measures.

#include "ChildRun.h"
#include "core/db/KelvaraDatabase.h"

#include <QFile>
#include <QString>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a generated rebar row varies in; its weights follow from these as the program works them
// out, its spacing and usage are the same in every row.
struct LargeProjectRow {
    int node; // index among the project's nodes
    double diameter;
    int64_t quantity;
    double length;
    std::string description;
    int64_t sortOrder;
};

struct LargeProject {
    std::string name;
    int nodes = 0;
    // The first `roots` nodes stand at the top; the others hang under them in turn.
    int roots = 0;
    std::string nodeName; // followed by the node's number
    int rows = 0;
    std::string shape; // the shape data of every row
    std::function<LargeProjectRow(int)> row;
    // A scratch database only: no journal, no waiting for the disk, and the indexes of the rows
    // built once they are all in, as a restore does.
    bool scratch = false;
};

inline void fillLargeProject(const QString& path, const LargeProject& project)
{
    const char* const now = "2024-03-20T14:07:09.123";
    SQLite::Database db(path.toStdString(), SQLite::OPEN_READWRITE);
    if (project.scratch) {
        db.exec("PRAGMA journal_mode = OFF");
        db.exec("PRAGMA synchronous = OFF");
        db.exec("PRAGMA cache_size = -262144");
    }
    SQLite::Transaction transaction(db);
    std::vector<std::string> indexes;
    if (project.scratch) {
        std::vector<std::string> names;
        SQLite::Statement query(db, "SELECT name, sql FROM sqlite_master WHERE type = 'index'"
                                    " AND tbl_name = 'rebar_items' AND sql IS NOT NULL");
        while (query.executeStep()) {
            names.push_back(query.getColumn(0).getString());
            indexes.push_back(query.getColumn(1).getString());
        }
        for (const std::string& name : names)
            db.exec("DROP INDEX \"" + name + "\"");
    }
    SQLite::Statement insertProject(
        db, "INSERT INTO projects (name, employer, created_at, updated_at) VALUES (?, ?, ?, ?)");
    insertProject.bind(1, project.name);
    insertProject.bind(2, "کارفرما");
    insertProject.bind(3, now);
    insertProject.bind(4, now);
    insertProject.exec();
    const int64_t projectId = db.getLastInsertRowid();
    SQLite::Statement node(db,
                           "INSERT INTO project_nodes (project_id, parent_id, name, sort_order, created_at,"
                           " updated_at) VALUES (?, ?, ?, ?, ?, ?)");
    std::vector<int64_t> nodes;
    for (int i = 0; i < project.nodes; ++i) {
        node.reset();
        node.bind(1, projectId);
        if (i < project.roots)
            node.bind(2);
        else
            node.bind(2, nodes[size_t(i % project.roots)]);
        node.bind(3, project.nodeName + std::to_string(i));
        node.bind(4, i);
        node.bind(5, now);
        node.bind(6, now);
        node.exec();
        nodes.push_back(db.getLastInsertRowid());
    }
    SQLite::Statement insert(db, "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length,"
                                 " spacing, usage, description, shape_data, unit_weight, total_length,"
                                 " total_weight, sort_order, created_at, updated_at)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < project.rows; ++i) {
        const LargeProjectRow row = project.row(i);
        const double d = row.diameter;
        insert.reset();
        insert.bind(1, projectId);
        insert.bind(2, nodes[size_t(row.node)]);
        insert.bind(3, d);
        insert.bind(4, row.quantity);
        insert.bind(5, row.length);
        insert.bind(6, 20.0);
        insert.bind(7, "ستون");
        insert.bind(8, row.description);
        insert.bind(9, project.shape);
        insert.bind(10, d * d / 162);
        insert.bind(11, double(row.quantity) * row.length);
        insert.bind(12, double(row.quantity) * row.length * d * d / 162);
        insert.bind(13, row.sortOrder);
        insert.bind(14, now);
        insert.bind(15, now);
        insert.exec();
    }
    for (const std::string& sql : indexes)
        db.exec(sql);
    transaction.commit();
}

// Replaces `path` with a database of the program's schema holding `project` (number 1 in it).
inline bool makeLargeProject(const QString& path, const LargeProject& project)
{
    QFile::remove(path);
    kelvara::KelvaraDatabase(path).database();
    return inChild([&] { fillLargeProject(path, project); });
}
