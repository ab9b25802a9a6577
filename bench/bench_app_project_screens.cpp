// Opening the project list with 500 projects and the structure tree with 3,000 nodes: from
// constructing the screen to its first painted frame (offscreen platform), median of repeated runs.

#include "BenchLine.h"
#include "app/projects/KelvaraProjectListScreen.h"
#include "app/projects/KelvaraProjectTreeScreen.h"
#include "app/theme/KelvaraFonts.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kelvara;

namespace {

// Shows a freshly built screen and waits until it has painted once.
double openMs(const std::function<QWidget*()>& build)
{
    // Timing starts before construction, so the figure covers the constructor with its data
    // loading, then layout and the forced paint, as one span.
    QElapsedTimer timer;
    timer.start();
    QWidget* screen = build();
    // A fixed 1280×720 size gives every run the same layout work, so the runs compare alike.
    screen->resize(1280, 720);
    screen->show();
    // grab() forces a full layout and paint now, as the first frame would.
    screen->grab();
    // Reading the timer before the delete keeps the screen's destruction out of the figure.
    const double ms = timer.nsecsElapsed() / 1e6;
    delete screen;
    // Runs the events still pending after the delete here, between measurements, rather than
    // inside the next screen's timing.
    QCoreApplication::processEvents();
    return ms;
}

// Sorts the samples and takes the element at size/2: 15 runs give index 7, the true median, while
// an even count such as 4 gives index 2, the upper of the two middle values. The vector is never
// empty, since runs is at least 1.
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
    // Set before QApplication is constructed, since the platform is chosen when the application
    // starts; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Right-to-left, as for the Persian names seeded below, so the timed layout runs in that
    // direction.
    QApplication::setLayoutDirection(Qt::RightToLeft);
    KelvaraFonts::load(QStringLiteral(KELVARA_BIN_DIR "/data/assets/fonts"));
    // The first argument sets the run count, at least 1: a non-number gives atoi 0, then 1.
    // Without it, 15 runs.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    // The database lives in a temporary folder that is removed when dir goes out of scope.
    QTemporaryDir dir;
    KelvaraDatabase database(dir.filePath(QStringLiteral("bench.db")));
    ProjectRepository projects(database);
    LayerRepository layers(database);
    SqlConnection& db = database.database();
    KelvaraProject big;
    // One transaction for all 500 projects and 3,000 nodes keeps the setup short.
    db.transaction([&] {
        for (int i = 0; i < 500; ++i) {
            KelvaraProject p;
            p.name = QStringLiteral("پروژهٔ مسکونی شمارهٔ %1").arg(i + 1);
            p.employer = QStringLiteral("کارفرمای %1").arg(i % 37);
            p.contractNumber = QStringLiteral("ق-%1").arg(1400 + i);
            const qint64 id = projects.create(p);
            // The first project is kept as the one whose structure tree is opened; it is read back
            // so that big carries its id.
            if (i == 0) {
                big = *projects.getById(id);
            }
        }
        // 3,000 nodes: 10 buildings × 15 floors × 19 elements, plus the levels themselves.
        int made = 0;
        // Each building would hold 1 + 15 × (1 + 19) = 301 nodes, 3,010 for ten; the made < 3000
        // checks stop at exactly 3,000. Nine buildings make 2,709, and the tenth ends on its
        // fifteenth floor with only 9 columns.
        for (int b = 0; b < 10 && made < 3000; ++b) {
            const qint64 building =
                layers.create(*big.id, std::nullopt, QStringLiteral("بلوک %1").arg(b + 1));
            ++made;
            for (int f = 0; f < 15 && made < 3000; ++f) {
                const qint64 floor = layers.create(*big.id, building, QStringLiteral("طبقهٔ %1").arg(f + 1));
                ++made;
                // made is increased in the loop step, after each element is created.
                for (int e = 0; e < 19 && made < 3000; ++e, ++made)
                    layers.create(*big.id, floor, QStringLiteral("ستون C%1").arg(e + 1));
            }
        }
    });

    std::vector<double> list, tree;
    // One run more than asked, because run 0 is dropped below.
    for (int i = 0; i < runs + 1; ++i) {
        // The list and the tree are opened in turns within each run, so a slow spell on the
        // machine weighs on both.
        const double l = openMs([&] { return new KelvaraProjectListScreen(database); });
        const double t = openMs([&] { return new KelvaraProjectTreeScreen(big, database); });
        if (i > 0) { // the first run loads fonts and styles
            list.push_back(l);
            tree.push_back(t);
        }
    }
    // Neither work has a reference or a goal, so met is true and the verdict below counts 0
    // missed, exit code 0.
    bench::print({"open the project list (to its first frame)", "500 projects",
                  report("project list, 500 projects", list), "none", std::nullopt, "none (measured)", true,
                  std::nullopt});
    bench::print({"open the structure tree (to its first frame)", "3,000 nodes",
                  report("structure tree, 3,000 nodes", tree), "none", std::nullopt, "none (measured)", true,
                  std::nullopt});
    return bench::verdict("bench_app_project_screens", 0);
}
