// The dashboard with 1,000 projects, 20,000 nodes and 500,000 rebar rows: the statistics load alone,
// the whole workspace screen from construction through its load to the painted frame (offscreen
// platform), the longest block of the window during a load taken in steps, a reload when nothing
// has changed (coming back from a screen that only showed data), and the first search after a load,
// which reads the texts searched unless the idle slices after the load already did. Medians of
// repeated runs.

#include "BenchLine.h"
#include "app/theme/KelvaraFonts.h"
#include "app/workspace/WorkspaceScreen.h"
#include "core/auth/AuthService.h"
#include "core/auth/DornikaAuthController.h"
#include "core/auth/QtHttpTransport.h"
#include "core/db/KelvaraDatabase.h"
#include "core/util/IsoTime.h"
#include "core/workspace/WorkspaceController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelvara;

namespace {

// Totals are 1,000 projects, 20,000 nodes and 500,000 rows.
constexpr int kProjects = 1000;
constexpr int kNodesPerProject = 20;
constexpr int kRowsPerProject = 500;

// The whole fill runs inside one transaction.
void fill(KelvaraDatabase& database)
{
    SqlConnection& db = database.database();
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    const QStringList usages = {QStringLiteral("ستون"), QStringLiteral("تیر"), QStringLiteral("دال"),
                                QStringLiteral("فونداسیون"), QStringLiteral("دیوار برشی")};
    db.transaction([&] {
        for (int p = 0; p < kProjects; ++p) {
            // Projects are stamped 600 s apart: project 3 is 1,800 s after base.
            const SqlValue time = IsoTime::format(base.addSecs(qint64(p) * 600));
            const qint64 project =
                db.insert(QStringLiteral("projects"),
                          {{QStringLiteral("name"), QStringLiteral("پروژهٔ مسکونی شمارهٔ %1").arg(p + 1)},
                           {QStringLiteral("employer"), QStringLiteral("کارفرمای %1").arg(p % 37)},
                           {QStringLiteral("created_at"), time},
                           {QStringLiteral("updated_at"), time}});
            // One building, four floors, each with three elements and a slab: 20 nodes.
            std::vector<qint64> leaves;
            // A root node gets a default SqlValue as parent_id. Every other node gets its parent's
            // id.
            const auto node = [&](std::optional<qint64> parent, const QString& name) {
                return db.insert(QStringLiteral("project_nodes"),
                                 {{QStringLiteral("project_id"), project},
                                  {QStringLiteral("parent_id"), parent ? SqlValue(*parent) : SqlValue()},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("created_at"), time},
                                  {QStringLiteral("updated_at"), time}});
            };
            const qint64 building = node(std::nullopt, QStringLiteral("بلوک A"));
            int made = 1;
            // made starts at 1 for the building. Each floor adds itself plus up to three leaves,
            // and both loops stop at 20. Four full floors bring made to 17; the fifth floor makes
            // 18 and gets only two leaves. The result is 5 floors and 14 leaves.
            for (int f = 0; made < kNodesPerProject; ++f) {
                const qint64 floor = node(building, QStringLiteral("طبقهٔ %1").arg(f + 1));
                ++made;
                for (int e = 0; e < 3 && made < kNodesPerProject; ++e, ++made)
                    leaves.push_back(node(floor, QStringLiteral("ستون C%1").arg(e + 1)));
            }
            // Rows go round-robin over the leaves, r % 14, so each leaf gets 35 or 36 rows.
            for (int r = 0; r < kRowsPerProject; ++r) {
                // The offset r stays below 500, which is less than 600 s. So every row of a
                // project is stamped before the next project's own stamp.
                const SqlValue rowTime = IsoTime::format(base.addSecs(qint64(p) * 600 + r));
                // Rows differ only in node, usage (cycling over five texts), description (r % 11)
                // and sort_order. Every other value is the same constant.
                db.execute(
                    QStringLiteral(
                        "INSERT INTO rebar_items (project_id, node_id, diameter, quantity, length, spacing,"
                        " usage, description, shape_data, unit_weight, total_length, total_weight,"
                        " sort_order, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?,"
                        " ?, ?, ?)"),
                    {project, leaves[size_t(r) % leaves.size()], 12.0, qint64(8), 3.25, 20.0,
                     usages[r % usages.size()], QStringLiteral("شرح %1").arg(r % 11),
                     QStringLiteral("{\"type\":\"straight\",\"A\":3250}"), 0.889, 26.0, 23.11, qint64(r),
                     rowTime, rowTime});
            }
        }
    });
}

// samples must not be empty. Taking index size / 2 after sorting gives the upper middle value for
// an even count: with 10 samples, the sixth smallest. The same value is printed and returned.
double report(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms over %zu runs\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    // Sets the offscreen platform unconditionally, before the application is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    KelvaraFonts::load(QStringLiteral(KELVARA_BIN_DIR "/data/assets/fonts"));
    // Defaults to 11 timed runs. The loop makes one more, which is dropped below.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;

    QTemporaryDir dir;
    KelvaraDatabase database(dir.filePath(QStringLiteral("bench.db")));
    QElapsedTimer filling;
    filling.start();
    fill(database);
    std::printf("filled %d projects, %d nodes, %d rows in %.1f s\n", kProjects, kProjects * kNodesPerProject,
                kProjects * kRowsPerProject, filling.elapsed() / 1000.0);

    AuthService service(std::make_shared<MemoryPreferenceStore>(), std::make_shared<MemorySecureStore>(),
                        std::make_shared<QtHttpTransport>(), QStringLiteral("http://127.0.0.1:9"));
    DornikaAuthController session(&service);

    std::vector<double> data, screen, reload, longestStep, firstSearch;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        // Each run builds a new controller, so loadMs covers construction plus a first load.
        WorkspaceController controller(database);
        controller.load();
        const double loadMs = timer.nsecsElapsed() / 1e6;
        // Stops with status 1 unless the load finished and counted all 1,000 projects as active.
        if (!controller.isLoaded() || controller.activeProjects() != kProjects) {
            std::fprintf(stderr, "the dashboard did not load\n");
            return 1;
        }

        timer.restart();
        // Loads a second time on the same controller with the database unchanged; this is the
        // reload figure.
        controller.load();
        const double reloadMs = timer.nsecsElapsed() / 1e6;

        timer.restart();
        // The search runs right after the two loads. It must return exactly kSuggestions projects,
        // or the bench stops with status 1.
        const qsizetype found = controller.search(QStringLiteral("فونداسیون")).size();
        const double searchMs = timer.nsecsElapsed() / 1e6;
        if (found != WorkspaceController::kSuggestions) {
            std::fprintf(stderr, "the search found %lld projects\n", qlonglong(found));
            return 1;
        }

        // The same load in steps; the window responds between them.
        WorkspaceStatsRepository repository(database);
        // Keeps the longest single call among beginLoad, each continueLoad and finishLoad.
        // continueLoad returns false once no step is left.
        double longest = 0;
        timer.restart();
        const auto pending = repository.beginLoad();
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        for (bool more = true; more;) {
            timer.restart();
            more = repository.continueLoad(*pending);
            longest = std::max(longest, timer.nsecsElapsed() / 1e6);
        }
        timer.restart();
        repository.finishLoad(*pending);
        longest = std::max(longest, timer.nsecsElapsed() / 1e6);

        timer.restart();
        // The screen timing covers construction, show, the load and the grab that paints a frame.
        auto* workspace = new WorkspaceScreen(session, database);
        workspace->resize(1280, 720);
        workspace->show();
        workspace->controller().load(); // what the screen starts right after its first frame
        workspace->grab();
        const double screenMs = timer.nsecsElapsed() / 1e6;
        delete workspace;
        // Pending events are processed here, after the screen is deleted and outside any timed
        // section.
        QCoreApplication::processEvents();
        // Samples are kept only from the second run onward.
        if (i > 0) { // the first run warms the caches, fonts and styles
            data.push_back(loadMs);
            screen.push_back(screenMs);
            reload.push_back(reloadMs);
            longestStep.push_back(longest);
            firstSearch.push_back(searchMs);
        }
    }
    const std::string size = "1,000 projects, 500,000 rows";
    // Prints one line per series with the median returned by report, no reference time and no
    // goal.
    const auto measured = [&](const char* work, const char* what, const std::vector<double>& samples) {
        bench::print(
            {work, size, report(what, samples), "none", std::nullopt, "none (measured)", true, std::nullopt});
    };
    measured("dashboard statistics load", "dashboard data (statistics load)", data);
    measured("dashboard through its load to the painted frame", "dashboard data and first paint", screen);
    measured("dashboard load in steps, longest step", "dashboard load in steps, longest step", longestStep);
    measured("dashboard reload, nothing changed", "dashboard reload, nothing changed", reload);
    measured("first search after a load", "first search after a load (reads the search texts)", firstSearch);
    // The verdict is given zero misses, because none of these series has a goal.
    return bench::verdict("bench_workspace", 0);
}
