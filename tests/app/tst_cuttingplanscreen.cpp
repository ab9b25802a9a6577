/*
 * Drives the cutting-plan screen end to end against one database built in initTestCase, which
 * holds a small project with two top-level layers, a large project of 4000 items over eleven
 * diameters, and an empty project. Each test opens a screen through open(), which loads the
 * project, gives it a preference store and shows it. The test then waits on finished and reads the
 * outcome through state(), plan(), diameterSections() and named child labels. The tests rely on
 * the screen starting its own work once shown, since only cancelsAndStartsAgain calls start()
 * itself.
 */
#include "GuiTestSupport.h"
#include "ReportFixture.h"
#include "app/cutting/KelvaraCuttingPlanScreen.h"
#include "core/auth/PreferenceStore.h"
#include "core/config/ProductionSettings.h"
#include "core/report/RebarReportService.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvara;

class CuttingPlanScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsEachDiameter();
    void plansTheChosenBranch();
    void emptyProject();
    void followsTheProductionSettings();
    void cancelsAndStartsAgain();
    void screenshots();

private:
    // Each call gets a fresh in-memory preference store unless one is passed, so a screen plans
    // with default production settings unless the test saved others; the store is handed over
    // before show().
    std::unique_ptr<KelvaraCuttingPlanScreen>
    open(qint64 projectId, std::optional<qint64> nodeId = {},
         std::shared_ptr<PreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>())
    {
        const KelvaraProject project = *ProjectRepository(*m_database).getById(projectId);
        auto screen = std::make_unique<KelvaraCuttingPlanScreen>(project, nodeId, *m_database);
        screen->setPreferences(std::move(preferences));
        screen->resize(1100, 800);
        screen->show();
        return screen;
    }
    // Returns an empty string when no child label has that object name, so a missing label fails
    // the comparison instead of dereferencing null.
    static QString labelText(QWidget* section, const QString& name)
    {
        auto* label = section->findChild<QLabel*>(name);
        return label ? label->text() : QString();
    }

    // Declared before m_database so it is destroyed after it, because members go in reverse order;
    // the database is thus gone before the temporary directory holding its file is removed.
    QTemporaryDir m_dir;
    std::unique_ptr<KelvaraDatabase> m_database;
    // Ids filled in by initTestCase and shared by every test; they stay 0 until it runs.
    qint64 m_small = 0;
    qint64 m_branch = 0;
    qint64 m_large = 0;
    qint64 m_empty = 0;
};

void CuttingPlanScreenTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    GuiTest::loadAppAssets();
    m_database = std::make_unique<KelvaraDatabase>(m_dir.filePath(QStringLiteral("projects.db")));
    ProjectRepository projects(*m_database);
    LayerRepository layers(*m_database);
    RebarRepository rebars(*m_database);
    const QString usage = QStringLiteral("پی‌های منفرد");
    // Diameter 12: five bars of 4.5 + 4.5 + 2.5 and two 12.4 m bars for a lap splice; diameter 16,
    // in its own branch: two 7 m pieces, one per bar.
    m_small = projects.create(ReportFixture::project(QStringLiteral("انبار")));
    // Both layers have no parent, so the 16 mm bars in m_branch sit outside the footing, and
    // opening with m_branch plans them alone.
    const qint64 footing = layers.create(m_small, std::nullopt, QStringLiteral("پی"));
    m_branch = layers.create(m_small, std::nullopt, QStringLiteral("ستون‌ها"));
    // Trace for diameter 12: 10 × 4.5 m and 5 × 2.5 m fill five 12 m bars at 11.5 m each, leaving
    // 0.5 m on every bar. 57.5 m over 12 m rounds up to the lower bound of 5, and 2.5 m left over
    // out of 60 m bought is the 4.2% waste. The 12.4 m pieces exceed the stock and are reported
    // apart as row 1.
    rebars.createMany({
        RebarService::calculate(m_small, footing, 12, 2, 12.4, 20, usage, QString()),
        RebarService::calculate(m_small, footing, 12, 10, 4.5, 20, usage, QString()),
        RebarService::calculate(m_small, footing, 12, 5, 2.5, 20, usage, QString()),
        RebarService::calculate(m_small, m_branch, 16, 2, 7, 20, usage, QString()),
    });
    // Enough short pieces in every diameter that the work takes a while.
    m_large = projects.create(ReportFixture::project(QStringLiteral("برج")));
    const qint64 tower = layers.create(m_large, std::nullopt, QStringLiteral("بلوک"));
    std::vector<KelvaraRebarItem> many;
    // Eleven values, which is why the large project later shows eleven diameter sections.
    const double diameters[] = {8, 10, 12, 14, 16, 18, 20, 22, 25, 28, 32};
    // Item i takes diameter i % 11, a count from 1 to 37 and a length from 0.30 to 4.00 m, since i
    // * 7919 % 371 runs from 0 to 370.
    for (int i = 0; i < 4000; ++i)
        many.push_back(RebarService::calculate(m_large, tower, diameters[i % 11], 1 + i % 37,
                                               0.3 + (i * 7919 % 371) / 100.0, 20, usage, QString()));
    rebars.createMany(many);
    m_empty = projects.create(ReportFixture::project(QStringLiteral("خالی")));
}

void CuttingPlanScreenTest::showsEachDiameter()
{
    auto screen = open(m_small);
    QSignalSpy finished(screen.get(), &KelvaraCuttingPlanScreen::finished);
    // wait() spins the event loop for up to 10 s and fails the test if finished never arrives.
    QVERIFY(finished.wait(10000));
    QCOMPARE(screen->state(), KelvaraCuttingPlanScreen::State::shown);
    const QList<QWidget*> sections = screen->diameterSections();
    QCOMPARE(sections.size(), 2);
    QCOMPARE(labelText(sections[0], QStringLiteral("diameter")), QStringLiteral("قطر ۱۲"));
    QCOMPARE(labelText(sections[0], QStringLiteral("bars")), QStringLiteral("شاخه خریداری: ۵ (۵ × ۱۲ متر)"));
    QCOMPARE(labelText(sections[0], QStringLiteral("lowerBound")), QStringLiteral("کران پایین: ۵"));
    QCOMPARE(labelText(sections[0], QStringLiteral("waste")), QStringLiteral("پرت: ۴٫۲٪ (۲٫۲۲ کیلوگرم)"));
    QCOMPARE(labelText(sections[0], QStringLiteral("tooLong")),
             QStringLiteral("بلندتر از شاخه، نیاز به وصله پوششی: ردیف ۱ (۱۲٫۴ متر × ۲)"));
    // The drawn patterns read out as text.
    QWidget* patterns = nullptr;
    // Searches every descendant by accessible name; if several match, the last one found is kept.
    for (QWidget* child : sections[0]->findChildren<QWidget*>()) {
        if (child->accessibleName() == QStringLiteral("الگوهای برش قطر ۱۲"))
            patterns = child;
    }
    QVERIFY(patterns);
    // Rows 2, 2, 3 are the two 4.5 m pieces and the 2.5 m piece on each bar, numbered in the order
    // the items were created.
    QCOMPARE(patterns->accessibleDescription(),
             QStringLiteral("۵ شاخه ۱۲ متری: ۴٫۵ + ۴٫۵ + ۲٫۵ متر، ردیف‌های ۲، ۲، ۳، باقی‌مانده ۰٫۵ "
                            "متر"));
    QCOMPARE(labelText(sections[1], QStringLiteral("bars")), QStringLiteral("شاخه خریداری: ۲ (۲ × ۱۲ متر)"));
    QVERIFY(patterns->grab().width() > 0); // paints without fault
}

void CuttingPlanScreenTest::plansTheChosenBranch()
{
    // Passing m_branch as the node limits the plan to that layer, so only the 16 mm diameter
    // appears and the scope label is the layer's name.
    auto screen = open(m_small, m_branch);
    QSignalSpy finished(screen.get(), &KelvaraCuttingPlanScreen::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(screen->scopeLabel(), QStringLiteral("ستون‌ها"));
    QCOMPARE(screen->plan().diameters.size(), size_t(1));
    QCOMPARE(screen->plan().diameters.front().diameter, 16);
    QCOMPARE(screen->plan().diameters.front().bars, 2);
}

void CuttingPlanScreenTest::emptyProject()
{
    // A project with nothing to cut still ends in shown, not in an error, with a summary label in
    // place of sections.
    auto screen = open(m_empty);
    QSignalSpy finished(screen.get(), &KelvaraCuttingPlanScreen::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(screen->state(), KelvaraCuttingPlanScreen::State::shown);
    QVERIFY(screen->diameterSections().isEmpty());
    auto* summary = screen->findChild<QLabel*>(QStringLiteral("cuttingSummary"));
    QVERIFY(summary);
    QCOMPARE(summary->text(), QStringLiteral("در این محدوده میلگردی برای برش نیست."));
}

// The plan is made with the user's production settings, and says which.
void CuttingPlanScreenTest::followsTheProductionSettings()
{
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    ProductionSettings settings;
    settings.stockLengthsM = {6, 12};
    settings.kerfMm = 2.5; // planned as 3 mm: a bar never holds more than the saw leaves
    settings.offcutThresholdM = 0.4;
    settings.save(*preferences);
    auto screen = open(m_small, m_branch, preferences);
    QSignalSpy finished(screen.get(), &KelvaraCuttingPlanScreen::finished);
    QVERIFY(finished.wait(10000));
    QCOMPARE(screen->state(), KelvaraCuttingPlanScreen::State::shown);
    // 6 m and 12 m stock become 600 and 1200, the kerf is the rounded 3, and the 0.4 m offcut
    // threshold becomes 40.
    const CuttingOptions expected{{600, 1200}, 3, 40};
    QCOMPARE(screen->plan().options, expected);
    auto* used = screen->findChild<QLabel*>(QStringLiteral("cuttingSettings"));
    QVERIFY(used);
    QCOMPARE(used->text(), QStringLiteral("با تنظیمات تولید: شاخه ۶ و ۱۲ متری، پهنای برش اره ۳ "
                                          "میلی‌متر "
                                          "(۲٫۵ در تنظیمات، گرد به بالا)، پرت قابل استفاده از ۰٫۴ متر"));
    // Two 7 m pieces: a 6 m stock holds neither, so two 12 m bars, each with a 4.997 m offcut.
    const QList<QWidget*> sections = screen->diameterSections();
    QCOMPARE(sections.size(), 1);
    QCOMPARE(labelText(sections[0], QStringLiteral("bars")), QStringLiteral("شاخه خریداری: ۲ (۲ × ۱۲ متر)"));
    // 12000 mm of stock less one 7000 mm piece and one 3 mm cut leaves 4997 mm.
    QCOMPARE(screen->plan().diameters.front().patterns.front().offcutMm, 4997);
}

void CuttingPlanScreenTest::cancelsAndStartsAgain()
{
    auto screen = open(m_large);
    QSignalSpy finished(screen.get(), &KelvaraCuttingPlanScreen::finished);
    // start() must switch the state to working at once, because the next line reads it before any
    // event is processed.
    screen->start();
    QCOMPARE(screen->state(), KelvaraCuttingPlanScreen::State::working);
    QVERIFY(screen->cancelButton()->isVisible());
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    // The large project keeps the work running long enough for the click to cancel it before it
    // completes.
    QVERIFY(finished.wait(20000));
    QCOMPARE(screen->state(), KelvaraCuttingPlanScreen::State::cancelled);
    QCOMPARE(screen->message(), QStringLiteral("محاسبه برنامه برش لغو شد."));
    QVERIFY(screen->againButton()->isVisible());

    // The same spy counts a second finished; the rerun completes with all eleven diameters.
    QTest::mouseClick(screen->againButton(), Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    QCOMPARE(screen->state(), KelvaraCuttingPlanScreen::State::shown);
    QCOMPARE(screen->diameterSections().size(), 11);
    // Closing while the work runs waits for nothing longer than one diameter.
    screen->start();
    // Destroying the screen mid-run must return for the test to end at all.
    screen.reset();
}

void CuttingPlanScreenTest::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("KELVARA_SCREENSHOT_DIR is not set");
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    ProductionSettings settings;
    settings.stockLengthsM = {6, 12};
    settings.kerfMm = 3;
    settings.save(*preferences);
    for (const auto& [project, name] : {std::pair{m_small, QStringLiteral("cutting-small")},
                                        std::pair{m_large, QStringLiteral("cutting-large")}}) {
        auto screen = open(project, std::nullopt, preferences);
        QSignalSpy finished(screen.get(), &KelvaraCuttingPlanScreen::finished);
        QVERIFY(finished.wait(30000));
        // qWait processes events for 100 ms so the layout and painting settle before grab().
        QTest::qWait(100);
        QVERIFY(screen->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

QTEST_MAIN(CuttingPlanScreenTest)
#include "tst_cuttingplanscreen.moc"
