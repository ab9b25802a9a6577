// The engines module: nothing of it is loaded until a plan or a workbook is made, then it loads once
// for every thread that asks; a missing or broken module fails that work with a message, not the
// program.

#include "core/cutting/CuttingPlan.h"
#include "core/export/ScheduleXlsx.h"
#include "core/util/EngineModule.h"
#include "core/util/Errors.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

using namespace kelvara;

namespace {

bool mapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

CuttingInput twoDiameters()
{
    CuttingInput input;
    input.diameters = {{12, 0.888, {{1, 600, 2}, {2, 400, 3}}}, {16, 1.58, {{3, 500, 4}}}};
    return input;
}

} // namespace

class TestEngineModule : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsOnFirstUseOnly();
    void loadsOnceForManyThreads();
    void missingOrBrokenModuleFailsTheWork_data();
    void missingOrBrokenModuleFailsTheWork();
};

// Runs first: nothing before it in this process has asked for an engine.
void TestEngineModule::loadsOnFirstUseOnly()
{
    for (const char* library : {"libkelvara_engines", "libClp", "libxlsxwriter"})
        QVERIFY2(!mapped(library), library);

    const CuttingPlan plan = CuttingSolver::solve(twoDiameters());
    QCOMPARE(plan.diameters.size(), size_t(2));
    QCOMPARE(plan.diameters[0].bars, qint64(2)); // 6+6 and 4+4+4 of 12 m stock
    QCOMPARE(plan.diameters[1].bars, qint64(2)); // 5 m, two to a bar
    QVERIFY(mapped("libkelvara_engines"));
    QVERIFY(mapped("libClp"));

    RebarReportData report;
    report.project.name = QStringLiteral("پروژه آزمایشی");
    const QByteArray workbook = ScheduleXlsx::write(report);
    QVERIFY(workbook.startsWith("PK")); // a zip container, as every workbook is
    QVERIFY(mapped("libxlsxwriter"));
}

void TestEngineModule::loadsOnceForManyThreads()
{
    EngineModule module(EngineModule::defaultDirectories());
    std::atomic<const EngineTable*> first{nullptr};
    std::atomic<int> differing{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            const EngineTable* table = &module.table();
            const EngineTable* expected = nullptr;
            if (!first.compare_exchange_strong(expected, table) && expected != table)
                ++differing;
            module.newLinearProgramme()->setRowCount(1);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QVERIFY(first.load());
    QCOMPARE(differing.load(), 0);
}

void TestEngineModule::missingOrBrokenModuleFailsTheWork_data()
{
    QTest::addColumn<QByteArray>("fileContents"); // empty: no file at all

    QTest::newRow("no module") << QByteArray();
    QTest::newRow("not a library") << QByteArray("this is not a shared library\n");
    QTest::newRow("cut short") << QByteArray("\x7f"
                                             "ELF\x02\x01\x01",
                                             7);
}

void TestEngineModule::missingOrBrokenModuleFailsTheWork()
{
    QFETCH(QByteArray, fileContents);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    if (!fileContents.isEmpty()) {
        QFile file(dir.filePath(QStringLiteral("libkelvara_engines.so")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fileContents);
    }
    EngineModule module({dir.path()});
    for (int attempt = 0; attempt < 2; ++attempt) { // the second try says the same, without a crash
        try {
            module.newLinearProgramme();
            QFAIL("a missing module gave an engine");
        } catch (const MissingComponentError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("برنامه را دوباره نصب کنید")),
                     qPrintable(error.message()));
        }
    }
}

QTEST_GUILESS_MAIN(TestEngineModule)
#include "tst_enginemodule.moc"
