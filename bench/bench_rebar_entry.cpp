// Rebar entry with a node of 5,000 rows of mixed shapes (offscreen platform): opening the screen
// until its first frame is painted, and one keystroke in a dimension field with those rows loaded
// until the cut length, the sketch, the table line and the totals are updated and painted. Median of
// repeated runs; budgets 300 ms and 16 ms.

#include "BenchLine.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/rebar_entry/RebarEntryEditor.h"
#include "app/theme/KelvaraFonts.h"
#include "core/db/KelvaraDatabase.h"
#include "core/rebar/RebarEntryRules.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kelvara;

namespace {

double report(const char* what, std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%s: median %.1f ms, min %.1f ms, max %.1f ms over %zu runs\n", what,
                samples[samples.size() / 2], samples.front(), samples.back(), samples.size());
    return samples[samples.size() / 2];
}

// Paints whatever the last change left to paint, as the next frame would.
void paintPending(QWidget* window)
{
    QCoreApplication::processEvents();
    window->repaint();
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    KelvaraFonts::load(QStringLiteral(KELVARA_BIN_DIR "/data/assets/fonts"));
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 11;

    QTemporaryDir dir;
    KelvaraDatabase database(dir.filePath(QStringLiteral("bench.db")));
    KelvaraProject project;
    project.name = QStringLiteral("برج مسکونی");
    project.id = ProjectRepository(database).create(project);
    const qint64 node =
        LayerRepository(database).create(*project.id, std::nullopt, QStringLiteral("فونداسیون"));

    // 5,000 rows cycling through every shape, with their dimensions in the shape data.
    std::vector<KelvaraRebarItem> items;
    const auto& shapes = rebarShapeTypes();
    const int diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32};
    for (int i = 0; i < 5000; ++i) {
        RebarEntryRow row = RebarEntryRow::blank(node);
        row.usage = QStringLiteral("ردیف نمونه %1").arg(i + 1);
        row.shape = shapes[size_t(i) % shapes.size()];
        for (int d = 0; d < 6; ++d)
            row.dimensions[size_t(d)] = QString::number(20 + (i * 7 + d * 13) % 400);
        row.otherName = row.shape == RebarShapeType::otherRebar ? QStringLiteral("سنجاقی") : QString();
        row.diameter = diameters[i % 11];
        row.quantity = QString::number(2 + i % 40);
        row.spacing = QStringLiteral("20");
        const auto prepared = RebarEntryRules::prepareRows({row});
        items.push_back(RebarEntryRules::itemFor(*project.id, row, prepared[0]));
    }
    RebarRepository(database).createMany(items);

    std::vector<double> open, keystroke;
    for (int i = 0; i < runs + 1; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto* screen = new KelvaraRebarEntryScreen(project, database);
        screen->setLayoutDirection(Qt::RightToLeft);
        screen->resize(1600, 900);
        screen->show();
        screen->grab(); // a full layout and paint now, as the first frame would
        const double opened = timer.nsecsElapsed() / 1e6;
        if (i > 0) // the first run loads fonts and styles
            open.push_back(opened);

        // A row of the last shape kind in the editor, then keystrokes in its A field.
        screen->selectRow(4998);
        paintPending(screen);
        QLineEdit* field = screen->editor()->letterField(QStringLiteral("A"));
        field->setFocus();
        field->end(false);
        for (int k = 0; k < 5; ++k) {
            timer.restart();
            const QString digit = QString(QChar(u'۰' + (k + 1)));
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, digit);
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, digit);
            QApplication::sendEvent(field, &release);
            paintPending(screen);
            if (i > 0)
                keystroke.push_back(timer.nsecsElapsed() / 1e6);
        }
        delete screen;
        QCoreApplication::processEvents();
    }
    const double opening = report("open a node of 5,000 rows", open);
    const double typing = report("keystroke in a dimension field with 5,000 rows", keystroke);
    int missed = 0;
    for (const bench::Line& line :
         {bench::Line{"open rebar entry on a node (to its first frame)", "5,000 rows", opening, "none",
                      std::nullopt, "<= 300 ms", opening <= 300, std::nullopt},
          bench::Line{"keystroke in a dimension field, painted", "5,000 rows loaded", typing, "none",
                      std::nullopt, "<= 16 ms", typing <= 16, std::nullopt}}) {
        bench::print(line);
        missed += !line.met;
    }
    return bench::verdict("bench_rebar_entry", missed);
}
