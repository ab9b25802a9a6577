/*
 * Prints every project in the database as a JSON array, each entry holding its id, name, employer,
 * the number of its nodes and rebar rows, and the summed weight of those rows. The only option is
 * --db, which goes to CliDatabase to open the database. One query with correlated subqueries
 * gathers all figures, and the array is written to io.out indented by two spaces.
 */
#include "cli/CliCommands.h"
#include "cli/CliDatabase.h"

#include <nlohmann/json.hpp>
#include <ostream>

namespace kelvara::cli {

int runList(const QStringList& args, Streams& io)
{
    const auto options = parseOptions(args, {{QStringLiteral("db"), true}});
    CliDatabase database(options);
    // The order of the project list: most recently changed first.
    const auto rows = database.get().database().query(QStringLiteral(
        "SELECT p.id, p.name, p.employer,"
        " (SELECT COUNT(*) FROM project_nodes n WHERE n.project_id = p.id) AS nodes,"
        " (SELECT COUNT(*) FROM rebar_items r WHERE r.project_id = p.id) AS rows,"
        " (SELECT TOTAL(r.total_weight) FROM rebar_items r WHERE r.project_id = p.id) AS total_weight"
        " FROM projects p ORDER BY p.updated_at DESC, p.id DESC"));
    // An ordered_json array keeps each object's keys in insertion order, so the output always
    // reads id, name, employer, nodes, rows, total_weight.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const SqlRow& row : rows) {
        nlohmann::ordered_json project;
        // A NULL or unreadable column becomes 0 or an empty text instead of failing the listing.
        project["id"] = sqlInt(row.value(u"id")).value_or(0);
        project["name"] = sqlText(row.value(u"name")).value_or(QString()).toStdString();
        project["employer"] = sqlText(row.value(u"employer")).value_or(QString()).toStdString();
        project["nodes"] = sqlInt(row.value(u"nodes")).value_or(0);
        project["rows"] = sqlInt(row.value(u"rows")).value_or(0);
        // TOTAL gives 0.0 for a project with no rebar rows, where SUM would give NULL.
        project["total_weight"] = sqlReal(row.value(u"total_weight")).value_or(0.0);
        list.push_back(std::move(project));
    }
    io.out << list.dump(2) << '\n';
    return kExitOk;
}

} // namespace kelvara::cli
