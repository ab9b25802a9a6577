// The project structure tree: adding nodes on three levels, refusing blank names, renaming,
// deleting a branch with its rebar rows, walking the tree with the keyboard, and store failures
// that end in a message while the screen stays usable. With KELVARA_SCREENSHOT_DIR set, the
// screenshots test writes pictures of the screen for a visual check.

#include "GuiTestSupport.h"
#include "app/cutting/KelvaraCuttingPlanScreen.h"
#include "app/projects/CreateNodeDialog.h"
#include "app/projects/KelvaraProjectTreeScreen.h"
#include "app/projects/ProjectTreeDelegate.h"
#include "app/projects/ProjectTreeMessage.h"
#include "app/projects/ProjectTreeModel.h"
#include "app/projects/ProjectTreeView.h"
#include "app/rebar_entry/KelvaraRebarEntryScreen.h"
#include "app/shell/Navigator.h"
#include "app/theme/KelvaraTheme.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/DesktopPageFrame.h"
#include "app/widgets/DialogSeam.h"
#include "app/widgets/KitMenu.h"
#include "app/widgets/Notices.h"
#include "app/widgets/OverlayDialog.h"
#include "app/widgets/TextBlock.h"
#include "core/db/KelvaraDatabase.h"
#include "core/repo/LayerRepository.h"
#include "core/repo/ProjectRepository.h"
#include "core/repo/RebarRepository.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <functional>
#include <memory>

using namespace kelvara;
using namespace GuiTest;
using Part = ProjectTreeDelegate::Part;

namespace {

// A project in a private database file.
struct Store {
    // The directory is declared before the database, so it is built first and destroyed last; the
    // database object is therefore gone before the temporary folder and its file are removed.
    QTemporaryDir dir;
    // Held by pointer so it can be built in the constructor body, after the temporary directory
    // exists and can give it a file path.
    std::unique_ptr<KelvaraDatabase> database;
    // Filled field by field in the constructor; its id is empty until the project repository
    // stores it, and every helper below dereferences that id.
    KelvaraProject project;

    // Each Store opens its own database file, so no test sees rows left by another; the default
    // name is the one the breadcrumb check later expects.
    explicit Store(const QString& projectName = QStringLiteral("برج کیان"))
    {
        database = std::make_unique<KelvaraDatabase>(dir.filePath(QStringLiteral("kelvara.db")));
        project.name = projectName;
        project.employer = QStringLiteral("شرکت نیک سازان");
        project.consultant = QStringLiteral("مهندسین مشاور پارس");
        // Only spaces on purpose: the side panel must show this blank field as "—", which
        // cardsShowTreeOrderCountsAndIndentation checks.
        project.contractor = QStringLiteral("  ");
        project.residentSupervisor = QStringLiteral("مهندس کریمی");
        project.contractNumber = QStringLiteral("1403/218");
        project.contractDate = QStringLiteral("1403/05/12");
        // The repository's return value becomes the project id; node, nodes and rebarRows all rely
        // on it being set here.
        project.id = ProjectRepository(*database).create(project);
    }

    // Creates the node straight in the store, not through the screen; a std::nullopt parent makes
    // a top-level node, and the returned id is passed back in as the parent to build deeper
    // levels.
    qint64 node(std::optional<qint64> parent, const QString& name)
    {
        return LayerRepository(*database).create(*project.id, parent, name);
    }
    // Reads the store, not the screen; several tests take back() as the node added last and
    // front() as the first one created, so they depend on the order this call returns.
    std::vector<KelvaraProjectNode> nodes()
    {
        return LayerRepository(*database).getAllByProject(*project.id);
    }
    // Reduces the stored nodes to their names so a test can compare the store's contents with one
    // QStringList.
    QStringList names()
    {
        QStringList all;
        for (const KelvaraProjectNode& n : nodes())
            all.append(n.name);
        return all;
    }
    // Builds a rebar row tied to a node, with a fixed quantity of 4 and length of 3.2, so
    // totalLength 12.8 equals quantity times length.
    qint64 rebarRow(qint64 nodeId, double diameter)
    {
        KelvaraRebarItem item;
        item.projectId = *project.id;
        item.nodeId = nodeId;
        item.diameter = diameter;
        item.quantity = 4;
        item.length = 3.2;
        // Worked example: diameter 12 gives 144 / 162 ≈ 0.889, and the total weight below becomes
        // 12.8 × 0.889 ≈ 11.38.
        item.unitWeight = diameter * diameter / 162.0;
        item.totalLength = 12.8;
        item.totalWeight = item.totalLength * item.unitWeight;
        // The returned id lets a test check exactly which row is left after a branch is deleted.
        return RebarRepository(*database).create(item);
    }
    // Covers every rebar row of the project, whatever node it hangs on, so a delete's effect on
    // the rows can be counted.
    std::vector<KelvaraRebarItem> rebarRows() { return RebarRepository(*database).getByProject(*project.id); }
    // Runs raw SQL past the repositories, used to make the store fail or to write data the screen
    // cannot; the screen sees such changes only after a reload.
    void sql(const QString& statement) { database->database().execute(statement); }
};

// The window the screen lives in: right to left, as the application sets it.
struct Stage {
    // The screen fills this window through a layout without margins, so the screen's width is the
    // window's width.
    QWidget window;
    // Not owned here: adding it to the layout makes the window its parent, so it is deleted with
    // the window.
    KelvaraProjectTreeScreen* screen;

    Stage(const KelvaraProject& project, KelvaraDatabase& database, QSize size = {1280, 720})
    {
        // Set before the screen is created so the screen and its tree inherit right to left; the
        // edge, arrow-key and side-panel checks depend on it.
        window.setLayoutDirection(Qt::RightToLeft);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        screen = new KelvaraProjectTreeScreen(project, database);
        layout->addWidget(screen);
        window.resize(size);
        window.show();
        // The window must be on screen before row rectangles exist; without it partRect and clicks
        // would find nothing laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        settle();
    }

    ProjectTreeView* view() const { return screen->treeView(); }
    ProjectTreeModel* model() const { return screen->treeModel(); }
    // Looks the child up by object name; it returns null when no child has that name, and callers
    // use the result directly.
    template <typename T> T* find(const char* name) const
    {
        return screen->findChild<T*>(QLatin1String(name));
    }

    // Lets the list lay its rows out at the current width.
    void settle()
    {
        // The short waits let pending layout and resize events run; doItemsLayout then forces row
        // placement so partRect and visualRect are valid right away.
        QTest::qWait(10);
        // Skipped while the list is hidden, as it is on an empty tree where the empty-state panel
        // shows instead.
        if (view()->isVisible())
            view()->doItemsLayout();
        QTest::qWait(10);
    }

    // Reads the model's display text row by row, which is the flattened tree order: each node
    // followed by its whole subtree.
    QStringList rowNames() const
    {
        QStringList names;
        for (int row = 0; row < model()->rowCount(); ++row)
            names.append(model()->index(row).data().toString());
        return names;
    }
    // Depth 0 is a top-level node and each level below adds one, so {0, 1, 2} reads as node,
    // child, grandchild.
    QList<int> rowDepths() const
    {
        QList<int> depths;
        for (int row = 0; row < model()->rowCount(); ++row)
            depths.append(model()->depthAt(row));
        return depths;
    }

    // Scrolls the row into the viewport first, since partRect gives viewport coordinates and a row
    // outside it could not be clicked.
    void click(int row, Part part)
    {
        view()->scrollTo(model()->index(row));
        const QRect target = view()->partRect(row, part);
        // An empty rectangle means the row or part has no place on screen yet, so clicking would
        // hit the wrong spot.
        QVERIFY2(!target.isEmpty(), "the row is not laid out");
        QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, target.center());
    }
    // Gives the tree the focus first because the node keys are handled by the view; the key is
    // then sent straight to it.
    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        view()->setFocus();
        QTest::keyClick(view(), Qt::Key(key), modifiers);
    }

    // The notice host is looked up from the screen each time, so a test reads whichever notice is
    // showing at that moment.
    NoticeHost* notices() const { return NoticeHost::find(screen); }
    // Gives null when no host exists or the current notice is not a tree message card, so
    // !message() asserts that nothing was reported.
    TreeMessageCard* message() const
    {
        NoticeHost* host = notices();
        return host ? qobject_cast<TreeMessageCard*>(host->current()) : nullptr;
    }
};

// The window with a dialog over it, as the user sees it.
QImage composite(QWidget* window, QWidget* dialog)
{
    // Converted to premultiplied ARGB so QPainter can draw onto it directly.
    QImage image = window->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    // The dialog is drawn at the offset of its geometry from the window's: a window at (100, 50)
    // and a dialog at (400, 250) put the dialog at (300, 200) in the picture.
    painter.drawPixmap(dialog->geometry().topLeft() - window->geometry().topLeft(), dialog->grab());
    return image;
}

// The title every failure card carries; both store-failure tests compare against it.
const QString kFailedTitle = QStringLiteral("انجام نشد");

} // namespace

// Each slot with a matching _data slot runs once per data row, taking that row's values through
// QFETCH.
class TestProjectTree : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();

    void addsNodesOnThreeLevels();
    void bothAddButtonsAddATopLevelNode_data();
    void bothAddButtonsAddATopLevelNode();
    void blankOrCancelledNameAddsNothing_data();
    void blankOrCancelledNameAddsNothing();
    void nodeDialogKeepsBlankOpenAndTrims_data();
    void nodeDialogKeepsBlankOpenAndTrims();
    void renameKeepsThePlace();
    void deleteTakesSubtreeAndRebarRowsOnlyWhenConfirmed_data();
    void deleteTakesSubtreeAndRebarRowsOnlyWhenConfirmed();
    void nodeMenuOffersRenameAndDelete();
    void duplicateBranchOpensTheCopySelected_data();
    void duplicateBranchOpensTheCopySelected();

    void cardsShowTreeOrderCountsAndIndentation();
    void layoutFollowsWidth_data();
    void layoutFollowsWidth();
    void keyboardWalksTheTree();
    void keysStartTheNodeActions_data();
    void keysStartTheNodeActions();
    void treeHasTheKeyboardWhenOpened();
    void escapeGoesBack();
    void oneScrollAreaAndNothingHidden_data();
    void oneScrollAreaAndNothingHidden();
    void nodesAreTreeItemsForTheAccessibilityBus();

    void storeFailureShowsMessageAndScreenStaysUsable_data();
    void storeFailureShowsMessageAndScreenStaysUsable();
    void projectWithoutIdCannotLoadOrEnterRebars();
    void rebarEntryNeedsANode();

    void opensThousandsOfNodes();
    void screenshots();
};

// Runs once before every test: the assets must load without a single reported failure, and the
// application-wide direction and theme apply to every screen built later.
void TestProjectTree::initTestCase()
{
    QVERIFY(loadAppAssets().isEmpty());
    QApplication::setLayoutDirection(Qt::RightToLeft);
    KelvaraTheme::applyToApplication(buildDesktopTheme());
}

void TestProjectTree::addsNodesOnThreeLevels()
{
    // An empty project: no rows in the model, and the empty-state panel is shown instead of the
    // list.
    Store store;
    Stage stage(store.project, *store.database);
    QCOMPARE(stage.model()->rowCount(), 0);
    QVERIFY(stage.find<QWidget>("emptyTree")->isVisible());

    // Answers are taken in the order the dialogs open: five answers for the five name requests
    // below.
    DialogSeam seam;
    seam.answer(QStringLiteral("فونداسیون"))
        .answer(QStringLiteral("  طبقه اول  "))
        .answer(QStringLiteral("ستون C3"))
        .answer(QStringLiteral("آرماتور انتظار"))
        .answer(QStringLiteral("ستون C4"));

    // The first top-level node comes from the empty-state button and the second from the panel
    // button, so both entry points are covered.
    QTest::mouseClick(stage.find<QPushButton>("emptyAddButton"), Qt::LeftButton);
    QTest::mouseClick(stage.find<QPushButton>("addRootButton"), Qt::LeftButton);
    // The list appears only once the tree has a node, so it is laid out again before row 0 can be
    // clicked.
    stage.settle();
    QVERIFY(stage.view()->isVisible());
    stage.click(0, Part::addChild); // under "فونداسیون"
    stage.settle();
    // The new node is current.
    QCOMPARE(stage.model()->nodeAt(stage.view()->currentIndex().row())->name, QStringLiteral("ستون C3"));
    // The current node is the child just added, so Insert puts the next node one level deeper, at
    // depth 2.
    stage.key(Qt::Key_Insert); // a child of the current node
    stage.settle();
    // A second child of row 0 must come after the first child's whole subtree, not straight under
    // its parent.
    stage.click(0, Part::addChild); // a second child goes after the first
    stage.settle();

    // Zero pending answers shows each queued answer was used by exactly one dialog.
    QCOMPARE(seam.pendingAnswers(), 0);
    const QList<DialogRequest>& asked = seam.requests();
    // Five requests for five answers: no dialog opened twice and none was skipped.
    QCOMPARE(asked.size(), 5);
    const QStringList titles = {asked[0].title, asked[1].title, asked[2].title, asked[3].title,
                                asked[4].title};
    QCOMPARE(titles, QStringList({QStringLiteral("افزودن بخش اصلی"), QStringLiteral("افزودن بخش اصلی"),
                                  QStringLiteral("افزودن زیرشاخه"), QStringLiteral("افزودن زیرشاخه"),
                                  QStringLiteral("افزودن زیرشاخه")}));
    // An add dialog opens with an empty field, unlike the rename dialog, which is prefilled.
    QVERIFY(asked[0].text.isEmpty());

    // Stored with the right parents, the name trimmed.
    const std::vector<KelvaraProjectNode> nodes = store.nodes();
    QCOMPARE(nodes.size(), size_t(5));
    // The names here are unique, so keying by name loses no node.
    QHash<QString, KelvaraProjectNode> byName;
    for (const KelvaraProjectNode& n : nodes)
        byName.insert(n.name, n);
    // Found only under its trimmed name: the spaces typed around it were not stored.
    QVERIFY(byName.contains(QStringLiteral("طبقه اول")));
    QCOMPARE(byName[QStringLiteral("فونداسیون")].parentId, std::nullopt);
    QCOMPARE(byName[QStringLiteral("طبقه اول")].parentId, std::nullopt);
    QCOMPARE(byName[QStringLiteral("ستون C3")].parentId, byName[QStringLiteral("فونداسیون")].id);
    QCOMPARE(byName[QStringLiteral("ستون C4")].parentId, byName[QStringLiteral("فونداسیون")].id);
    QCOMPARE(byName[QStringLiteral("آرماتور انتظار")].parentId, byName[QStringLiteral("ستون C3")].id);

    // Shown in tree order, each subtree under its node, new siblings last.
    QCOMPARE(stage.rowNames(), QStringList({QStringLiteral("فونداسیون"), QStringLiteral("ستون C3"),
                                            QStringLiteral("آرماتور انتظار"), QStringLiteral("ستون C4"),
                                            QStringLiteral("طبقه اول")}));
    // The depths follow the order above: two children of the first node, one of them with a child
    // of its own, then the second top-level node.
    QCOMPARE(stage.rowDepths(), QList<int>({0, 1, 2, 1, 0}));
    QVERIFY(!stage.message()); // a successful add says nothing
}

void TestProjectTree::bothAddButtonsAddATopLevelNode_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("withNodes");
    QTest::newRow("empty-tree button") << QStringLiteral("emptyAddButton") << false;
    QTest::newRow("panel button, empty tree") << QStringLiteral("addRootButton") << false;
    QTest::newRow("panel button, with nodes") << QStringLiteral("addRootButton") << true;
    // Ctrl+N is only tried with nodes present, so the shortcut is checked where the tree, not the
    // empty panel, takes the keys.
    QTest::newRow("Ctrl+N") << QStringLiteral("ctrl+n") << true;
}

void TestProjectTree::bothAddButtonsAddATopLevelNode()
{
    QFETCH(QString, trigger);
    QFETCH(bool, withNodes);
    Store store;
    // Creates a top-level node with one child, so a new top-level node has to appear after that
    // whole subtree, not between the two.
    if (withNodes)
        store.node(store.node(std::nullopt, QStringLiteral("بلوک الف")), QStringLiteral("طبقه ۱"));
    Stage stage(store.project, *store.database);

    DialogSeam seam;
    seam.answer(QStringLiteral("بلوک ب"));
    // For the button rows the trigger column is the button's object name.
    if (trigger == QLatin1String("ctrl+n"))
        stage.key(Qt::Key_N, Qt::ControlModifier);
    else
        QTest::mouseClick(stage.screen->findChild<QPushButton*>(trigger), Qt::LeftButton);

    const std::vector<KelvaraProjectNode> nodes = store.nodes();
    // The last stored node is the new one, and it has no parent.
    QCOMPARE(nodes.back().name, QStringLiteral("بلوک ب"));
    QCOMPARE(nodes.back().parentId, std::nullopt);
    QCOMPARE(stage.rowNames().last(), QStringLiteral("بلوک ب"));
    // The last row has depth 0: the new node stands as a sibling of the first top-level node, not
    // inside its subtree.
    QCOMPARE(stage.model()->depthAt(stage.model()->rowCount() - 1), 0);
}

void TestProjectTree::blankOrCancelledNameAddsNothing_data()
{
    QTest::addColumn<QVariant>("answer"); // invalid: dismissed
    QTest::addColumn<bool>("child");
    QTest::newRow("empty top level") << QVariant(QString()) << false;
    QTest::newRow("spaces top level") << QVariant(QStringLiteral("   ")) << false;
    QTest::newRow("dismissed top level") << QVariant() << false;
    QTest::newRow("spaces child") << QVariant(QStringLiteral(" \t ")) << true;
    QTest::newRow("dismissed child") << QVariant() << true;
}

void TestProjectTree::blankOrCancelledNameAddsNothing()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, child);
    Store store;
    store.node(std::nullopt, QStringLiteral("فونداسیون"));
    Stage stage(store.project, *store.database);

    DialogSeam seam;
    // An invalid QVariant stands for closing the dialog without an answer.
    if (answer.isValid())
        seam.answer(answer);
    else
        seam.dismiss();
    if (child)
        stage.click(0, Part::addChild);
    else
        QTest::mouseClick(stage.find<QPushButton>("addRootButton"), Qt::LeftButton);

    // One request only: a blank answer does not make the screen ask again.
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(store.names(), QStringList({QStringLiteral("فونداسیون")}));
    QCOMPARE(stage.model()->rowCount(), 1);
    // A blank or dismissed name counts as no action, not as a failure, so no message card is
    // shown.
    QVERIFY(!stage.message());
}

void TestProjectTree::nodeDialogKeepsBlankOpenAndTrims_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("prefilled");
    QTest::addColumn<QStringList>("expected");

    // Each row gives one way to open the same dialog: the wording it must show, the name it opens
    // with and the stored names expected once it closes.
    QTest::newRow("top level") << QStringLiteral("root") << QStringLiteral("افزودن بخش اصلی")
                               << QStringLiteral("این بخش می‌تواند هر تعداد زیرشاخه داشته باشد.")
                               << QStringLiteral("tree") << QString()
                               << QStringList({QStringLiteral("فونداسیون"), QStringLiteral("پی نواری")});
    QTest::newRow("child") << QStringLiteral("child") << QStringLiteral("افزودن زیرشاخه")
                           << QStringLiteral("برای این بخش، زیرشاخه مورد نیاز را تعریف کنید.")
                           << QStringLiteral("tree") << QString()
                           << QStringList({QStringLiteral("فونداسیون"), QStringLiteral("پی نواری")});
    // Rename has no subtitle, a different icon and the old name prefilled; it replaces that name,
    // so only the new one remains in the store.
    QTest::newRow("rename") << QStringLiteral("rename") << QStringLiteral("ویرایش نام") << QString()
                            << QStringLiteral("edit") << QStringLiteral("فونداسیون")
                            << QStringList({QStringLiteral("پی نواری")});
}

void TestProjectTree::nodeDialogKeepsBlankOpenAndTrims()
{
    QFETCH(QString, mode);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, icon);
    QFETCH(QString, prefilled);
    QFETCH(QStringList, expected);
    Store store;
    store.node(std::nullopt, QStringLiteral("فونداسیون"));
    Stage stage(store.project, *store.database);

    bool checked = false;
    // The real dialog is driven here, not the seam; QVERIFY and QCOMPARE inside the lambda return
    // only from the lambda, so a failed check leaves checked false and the test fails at the
    // QVERIFY(checked) after the call.
    whenDialogShows([&](OverlayDialog* dialog) {
        // The dialog must be a CreateNodeDialog for all three modes, even rename.
        auto* nodeDialog = qobject_cast<CreateNodeDialog*>(dialog);
        QVERIFY(nodeDialog);
        QCOMPARE(dialog->findChild<TextBlock*>(QStringLiteral("dialogTitle"))->text(), title);
        auto* subtitleText = dialog->findChild<TextBlock*>(QStringLiteral("dialogSubtitle"));
        // A missing subtitle block is read as an empty string, which is what the rename row
        // expects.
        QCOMPARE(subtitleText ? subtitleText->text() : QString(), subtitle);
        QCOMPARE(dialog->findChild<AppIconWidget*>()->name(), icon);
        // Rename mode is expected exactly when the row gives a prefilled name.
        QCOMPARE(nodeDialog->isRenameMode(), !prefilled.isEmpty());
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("fieldLabel"))->text(),
                 QStringLiteral("نام بخش *"));
        QLineEdit* field = nodeDialog->field();
        QCOMPARE(field->placeholderText(), QStringLiteral("مثلاً فونداسیون"));
        QCOMPARE(field->text(), prefilled);
        QVERIFY(field->hasFocus());
        QCOMPARE(nodeDialog->confirmButton()->text(), QStringLiteral("تأیید"));
        QCOMPARE(field->maxLength(), 100); // what the store takes

        // Blank: neither Enter nor the button closes it.
        field->clear();
        // Spaces only: after trimming the name is empty, so both Return and the button must leave
        // the dialog open.
        typeText(field, QStringLiteral("   "));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QTest::mouseClick(nodeDialog->confirmButton(), Qt::LeftButton);
        QVERIFY(dialog->isVisible());

        field->clear();
        // Spaces on both sides; the expected stored name has none, so the dialog trims before the
        // name is saved.
        typeText(field, QStringLiteral("  پی نواری "));
        // Set just before the last key, so it is true only when every check above passed.
        checked = true;
        QTest::keyClick(field, Qt::Key_Return);
    });
    // The tree has the focus before the dialog opens, so the check below shows that focus comes
    // back to it when the dialog closes.
    stage.view()->setFocus();
    if (mode == QLatin1String("root"))
        stage.screen->addTopLevelNode();
    else if (mode == QLatin1String("child"))
        stage.screen->addChildNode(*store.nodes().front().id);
    else
        stage.screen->renameNode(*store.nodes().front().id);

    QVERIFY(checked);
    // No modal widget remains once the call returns: the last Return both accepted and closed the
    // dialog.
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(store.names(), expected);
    // The keyboard goes back to the tree (once the window is active again), on the node just named.
    QCOMPARE(stage.window.focusWidget(), stage.view());
    QCOMPARE(stage.model()->nodeAt(stage.view()->currentIndex().row())->name, QStringLiteral("پی نواری"));
}

void TestProjectTree::renameKeepsThePlace()
{
    Store store;
    store.node(std::nullopt, QStringLiteral("بخش ۱"));
    const qint64 second = store.node(std::nullopt, QStringLiteral("بخش ۲"));
    store.node(second, QStringLiteral("زیر ۲"));
    store.node(std::nullopt, QStringLiteral("بخش ۳"));
    Stage stage(store.project, *store.database);

    DialogSeam seam;
    // The first request gets the padded name and the second is dismissed, matching the two keys
    // pressed below.
    seam.answer(QStringLiteral("  پارکینگ  ")).dismiss();
    stage.view()->setCurrentNode(second);
    // Return on the current node opens the rename dialog.
    stage.key(Qt::Key_Return);
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests()[0].title, QStringLiteral("ویرایش نام"));
    QCOMPARE(seam.requests()[0].text, QStringLiteral("بخش ۲")); // prefilled with the old name

    // The renamed node keeps its place as the second top-level node, its child stays under it and
    // the third node stays last.
    const QStringList renamed = {QStringLiteral("بخش ۱"), QStringLiteral("پارکینگ"), QStringLiteral("زیر ۲"),
                                 QStringLiteral("بخش ۳")};
    QCOMPARE(stage.rowNames(), renamed);
    // The current node is still the renamed one.
    QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(second));

    // A dismissed rename changes nothing.
    stage.key(Qt::Key_F2);
    QCOMPARE(seam.requests().size(), 2);
    QCOMPARE(stage.rowNames(), renamed);
    // Dismissing the rename deleted and added nothing: four nodes, as before.
    QCOMPARE(LayerRepository(*store.database).getAllByProject(*store.project.id).size(), size_t(4));
    QCOMPARE(stage.model()->nodeById(second)->name, QStringLiteral("پارکینگ"));
}

void TestProjectTree::deleteTakesSubtreeAndRebarRowsOnlyWhenConfirmed_data()
{
    QTest::addColumn<QVariant>("answer"); // invalid: dismissed
    QTest::addColumn<bool>("deleted");
    QTest::newRow("confirmed") << QVariant(true) << true;
    QTest::newRow("cancelled") << QVariant(false) << false;
    QTest::newRow("dismissed") << QVariant() << false;
}

void TestProjectTree::deleteTakesSubtreeAndRebarRowsOnlyWhenConfirmed()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, deleted);
    Store store;
    // The tree: the first top-level node holds two children, one of which has its own child, and a
    // second top-level node stands beside it.
    const qint64 block = store.node(std::nullopt, QStringLiteral("بلوک الف"));
    const qint64 floor = store.node(block, QStringLiteral("طبقه همکف"));
    const qint64 column = store.node(floor, QStringLiteral("ستون‌ها"));
    const qint64 roof = store.node(block, QStringLiteral("بام"));
    const qint64 other = store.node(std::nullopt, QStringLiteral("محوطه"));
    // Five rebar rows hang somewhere in the first top-level node's subtree and one on the other
    // node, so a confirmed delete must remove all five and keep just the last.
    store.rebarRow(block, 12);
    store.rebarRow(floor, 14);
    store.rebarRow(column, 16);
    store.rebarRow(column, 18);
    store.rebarRow(roof, 10);
    const qint64 kept = store.rebarRow(other, 20);
    Stage stage(store.project, *store.database);
    // Five rows in the model: all five nodes of this project are shown.
    QCOMPARE(stage.model()->rowCount(), 5);

    DialogSeam seam;
    if (answer.isValid())
        seam.answer(answer);
    else
        seam.dismiss();
    stage.view()->setCurrentNode(block);
    // Delete on the current node asks before doing anything.
    stage.key(Qt::Key_Delete);

    QCOMPARE(seam.requests().size(), 1);
    // A confirm request showing the node's name; only a true answer deletes.
    QCOMPARE(seam.requests()[0].kind, DialogKind::confirm);
    QCOMPARE(seam.requests()[0].title, QStringLiteral("حذف بخش"));
    QCOMPARE(seam.requests()[0].text, QStringLiteral("بلوک الف"));
    if (deleted) {
        // Deleting the top node removes its children and grandchild too; only the other top-level
        // node is left in the store.
        QCOMPARE(store.names(), QStringList({QStringLiteral("محوطه")}));
        const std::vector<KelvaraRebarItem> rows = store.rebarRows();
        QCOMPARE(rows.size(), size_t(1));
        // The one rebar row left is the one on the node outside the deleted branch.
        QCOMPARE(rows.front().id, std::optional<qint64>(kept));
        QCOMPARE(stage.rowNames(), QStringList({QStringLiteral("محوطه")}));
        QCOMPARE(stage.view()->currentNodeId(),
                 std::optional<qint64>(other)); // the next node takes its place
    } else {
        // Cancelled or dismissed: all five nodes and all six rebar rows are still stored.
        QCOMPARE(store.nodes().size(), size_t(5));
        QCOMPARE(store.rebarRows().size(), size_t(6));
        QCOMPARE(stage.model()->rowCount(), 5);
    }
    // Neither a delete nor a refusal to delete shows a message.
    QVERIFY(!stage.message());
}

void TestProjectTree::nodeMenuOffersRenameAndDelete()
{
    Store store;
    store.node(std::nullopt, QStringLiteral("فونداسیون"));
    store.node(std::nullopt, QStringLiteral("دیوار حائل"));
    Stage stage(store.project, *store.database);

    QStringList entries;
    // The menu runs its own event loop once opened, so this timer, armed beforehand, fires while
    // it is open and can read and drive it.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        // The kit's menu, like a project's: rounded, with icons, the delete entry in red below a line.
        const QObjectList owned = menu->children();
        // A menu in the kit's style owns a KitMenuStyle object among its children; that is how the
        // style is detected here.
        const bool kitStyle = std::any_of(owned.begin(), owned.end(),
                                          [](QObject* o) { return dynamic_cast<KitMenuStyle*>(o); });
        for (QAction* action : menu->actions())
            entries.append(action->isSeparator() ? QStringLiteral("—") : action->text());
        const bool danger = KitMenu::isDanger(menu->actions().last());
        // The last entry is the delete entry; Return triggers it and closes the menu.
        menu->setActiveAction(menu->actions().last());
        QTest::keyClick(menu, Qt::Key_Return);
        // Checked only after the key press, so a failed check cannot leave the popup open and
        // block the rest of the test.
        QVERIFY(kitStyle);
        QVERIFY(danger);
    });
    DialogSeam seam;
    // True confirms the delete that the last menu entry starts.
    seam.answer(true);
    // Row 1 is the second node, so the delete must take that one and leave the first.
    stage.click(1, Part::menu);

    // Three actions, a separator, then delete; a failure inside the timer would leave this list
    // short.
    QCOMPARE(entries, QStringList({QStringLiteral("ویرایش نام"), QStringLiteral("تکثیر زیرشاخه"),
                                   QStringLiteral("برنامه برش"), QStringLiteral("—"), QStringLiteral("حذف")}));
    QCOMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests()[0].text, QStringLiteral("دیوار حائل"));
    QCOMPARE(store.names(), QStringList({QStringLiteral("فونداسیون")}));
    QCOMPARE(stage.rowNames(), QStringList({QStringLiteral("فونداسیون")}));
}

void TestProjectTree::duplicateBranchOpensTheCopySelected_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("menu button") << QStringLiteral("menu");
    QTest::newRow("context menu") << QStringLiteral("context");
    QTest::newRow("Ctrl+D") << QStringLiteral("key");
    QTest::newRow("accessibility action") << QStringLiteral("accessible");
}

void TestProjectTree::duplicateBranchOpensTheCopySelected()
{
    QFETCH(QString, route);
    Store store;
    store.node(std::nullopt, QStringLiteral("طبقه ۱"));
    const qint64 floor = store.node(std::nullopt, QStringLiteral("طبقه ۲"));
    const qint64 columns = store.node(floor, QStringLiteral("ستون‌ها"));
    store.node(std::nullopt, QStringLiteral("بام"));
    store.rebarRow(floor, 12);
    store.rebarRow(columns, 20);
    Stage stage(store.project, *store.database);
    // The branch's row; the second top-level node sits at row 1 because the first has no children.
    const int row = stage.model()->rowOf(floor);

    QKeySequence shownKey;
    // Arms the timer before the menu opens; it picks the duplicate entry and records its shortcut,
    // so the menu is checked to show Ctrl+D.
    const auto chooseFromMenu = [&] {
        QTimer::singleShot(50, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("تکثیر زیرشاخه")) {
                    shownKey = action->shortcut();
                    menu->setActiveAction(action);
                }
            }
            QTest::keyClick(menu, Qt::Key_Return);
        });
    };
    // The seam is still installed so that any unexpected dialog is recorded instead of blocking
    // the test.
    DialogSeam seam; // nothing to ask: a dialog would be a fault
    if (route == QLatin1String("menu")) {
        chooseFromMenu();
        stage.click(row, Part::menu);
    } else if (route == QLatin1String("context")) {
        chooseFromMenu();
        // The event is sent straight to the viewport at the card's centre, with both local and
        // global positions, as a right click would produce.
        const QPoint at = stage.view()->partRect(row, Part::card).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, stage.view()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(stage.view()->viewport(), &event);
    } else if (route == QLatin1String("key")) {
        stage.view()->setCurrentNode(floor);
        stage.key(Qt::Key_D, Qt::ControlModifier);
    } else {
        // The row's accessible child offers the same duplicate action as the menu, under the same
        // localized name.
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(stage.view());
        QAccessibleActionInterface* actions = tree->child(row)->actionInterface();
        QCOMPARE(actions->localizedActionName(QStringLiteral("duplicate")), QStringLiteral("تکثیر زیرشاخه"));
        actions->doAction(QStringLiteral("duplicate"));
    }
    // Gives the view time to lay out the rows the copy added before rows are read.
    stage.settle();
    if (route == QLatin1String("menu") || route == QLatin1String("context"))
        QCOMPARE(shownKey, QKeySequence(Qt::CTRL | Qt::Key_D));

    QVERIFY(seam.requests().isEmpty());
    // The copy goes right after the original's subtree, with a suffix on its own name; its child
    // keeps its name unchanged.
    QCOMPARE(stage.rowNames(), QStringList({QStringLiteral("طبقه ۱"), QStringLiteral("طبقه ۲"),
                                            QStringLiteral("ستون‌ها"), QStringLiteral("طبقه ۲ - کپی"),
                                            QStringLiteral("ستون‌ها"), QStringLiteral("بام")}));
    // Depths 0, 0, 1, 0, 1, 0: the copy is a top-level node like its original, and the copied
    // child is one level below it.
    QCOMPARE(stage.rowDepths(), QList<int>({0, 0, 1, 0, 1, 0}));
    // The copy is the current node, with the keyboard on it, and holds the rows of the branch.
    const std::optional<qint64> copy = stage.view()->currentNodeId();
    QVERIFY(copy);
    QCOMPARE(stage.model()->nodeById(*copy)->name, QStringLiteral("طبقه ۲ - کپی"));
    QVERIFY(stage.view()->selectionModel()->isSelected(stage.view()->currentIndex()));
    QVERIFY(stage.view()->hasFocus());
    // Four rows: the two original rebar rows plus one copy for each node of the branch.
    QCOMPARE(store.rebarRows().size(), size_t(4));
    // A duplicate that works shows no message.
    QVERIFY(!stage.message());
}

void TestProjectTree::cardsShowTreeOrderCountsAndIndentation()
{
    Store store;
    const qint64 block = store.node(std::nullopt, QStringLiteral("بلوک الف"));
    const qint64 floor = store.node(block, QStringLiteral("طبقه همکف"));
    store.node(floor, QStringLiteral("ستون C1"));
    store.node(block, QStringLiteral("طبقه اول"));
    store.node(block, QStringLiteral("بام"));
    const qint64 yard = store.node(std::nullopt, QStringLiteral("محوطه"));
    const qint64 ramp = store.node(yard, QStringLiteral("رمپ"));
    const qint64 wall = store.node(yard, QStringLiteral("دیوار"));
    // Equal sort order: the smaller id first.
    store.sql(
        QStringLiteral("UPDATE project_nodes SET sort_order = 0 WHERE id IN (%1, %2)").arg(ramp).arg(wall));
    // A node whose parent belongs to another project is not shown.
    KelvaraProject other;
    // A second project in the same database gives a node whose parent belongs to another project.
    other.name = QStringLiteral("پروژه دیگر");
    const qint64 otherId = ProjectRepository(*store.database).create(other);
    const qint64 foreign =
        LayerRepository(*store.database).create(otherId, std::nullopt, QStringLiteral("بیرونی"));
    // This child is stored under the current project, but its parent belongs to the other one.
    store.node(foreign, QStringLiteral("یتیم"));

    Stage stage(store.project, *store.database);
    // The screen's node list holds all nine nodes of the project, the one hanging under the other
    // project's node included, while the list below shows eight.
    QCOMPARE(stage.screen->nodes().size(), size_t(9));
    QCOMPARE(stage.rowNames(),
             QStringList({QStringLiteral("بلوک الف"), QStringLiteral("طبقه همکف"), QStringLiteral("ستون C1"),
                          QStringLiteral("طبقه اول"), QStringLiteral("بام"), QStringLiteral("محوطه"),
                          QStringLiteral("رمپ"), QStringLiteral("دیوار")}));
    // The two nodes given equal sort order above still appear in id order, the one created first
    // coming first.
    QCOMPARE(stage.rowDepths(), QList<int>({0, 1, 2, 1, 1, 0, 1, 1}));
    // Direct children only: three, with the grandchild not counted.
    QCOMPARE(stage.screen->childrenOf(block).size(), size_t(3));

    // Row 0 has three direct children; row 2 has none, which gets its own wording instead of a
    // zero.
    QCOMPARE(ProjectTreeDelegate::childCountText(stage.model()->childCountAt(0)),
             QStringLiteral("3 زیرشاخه مستقیم"));
    QCOMPARE(ProjectTreeDelegate::childCountText(stage.model()->childCountAt(2)),
             QStringLiteral("بدون زیرشاخه"));

    // A name too long for two lines is cut with an ellipsis at the end of the second.
    QString longName;
    // Forty repetitions give a name far longer than two lines at any of the widths used here.
    for (int i = 0; i < 40; ++i)
        longName += QStringLiteral("تیر اصلی سقف ");
    // Written with SQL because the dialog limits names to 100 characters; reload is needed
    // afterwards because the screen does not see the change.
    store.sql(QStringLiteral("UPDATE project_nodes SET name = '%1' WHERE id = %2").arg(longName).arg(wall));
    stage.screen->reload();
    stage.settle();
    const int wallRow = stage.model()->rowOf(wall);
    const QModelIndex wallIndex = stage.model()->index(wallRow);
    // The delegate's geometry is worked out from the row's visual rectangle and the right-to-left
    // direction, the same inputs used for painting.
    const ProjectTreeDelegate::Geometry geometry = stage.view()->cardDelegate()->geometry(
        stage.view()->visualRect(wallIndex), wallIndex, Qt::RightToLeft);
    QCOMPARE(geometry.nameLines.size(), 2);
    // U+2026 is the single ellipsis character.
    QVERIFY(geometry.nameLines.last().endsWith(QChar(0x2026)));
    // Two name lines make this card taller than a card whose name fits on one line.
    QVERIFY(stage.view()->partRect(wallRow, Part::card).height() >
            stage.view()->partRect(0, Part::card).height());

    // Right to left: every card ends at the same left edge; deeper cards start 12 pixels further left.
    const QRect top = stage.view()->partRect(0, Part::card);
    const QRect child = stage.view()->partRect(1, Part::card);
    const QRect grandchild = stage.view()->partRect(2, Part::card);
    QCOMPARE(top.left(), child.left());
    // Each level shifts the card's starting (right) edge by kIndent while the left edge stays put,
    // so a card at depth d is d × kIndent narrower than a top-level card.
    QCOMPARE(top.right() - child.right(), ProjectTreeDelegate::kIndent);
    QCOMPARE(child.right() - grandchild.right(), ProjectTreeDelegate::kIndent);
    // The menu sits at the end (left) of the card, the full-width add button below the name.
    const QRect menu = stage.view()->partRect(0, Part::menu);
    const QRect add = stage.view()->partRect(0, Part::addChild);
    // In right to left the menu's centre lies left of the card's centre, at the card's end.
    QVERIFY(menu.center().x() < top.center().x());
    QVERIFY(add.width() > top.width() * 0.9);
    // The add button lies wholly below the menu button.
    QVERIFY(add.top() > menu.bottom());

    // The frame and the side panel.
    QCOMPARE(stage.screen->frame()->breadcrumb(), QStringLiteral("پروژه‌ها / برج کیان"));
    QCOMPARE(stage.screen->frame()->title(), QStringLiteral("ساختار پروژه"));
    QStringList info;
    // Label and value are read row by row in the order the side panel shows them.
    for (QWidget* row : stage.screen->findChildren<QWidget*>(QStringLiteral("infoRow")))
        info.append(row->findChild<TextBlock*>(QStringLiteral("infoLabel"))->text() + QLatin1Char('=') +
                    row->findChild<TextBlock*>(QStringLiteral("infoValue"))->text());
    QCOMPARE(
        info,
        QStringList({QStringLiteral("کارفرما=شرکت نیک سازان"), QStringLiteral("مشاور=مهندسین مشاور پارس"),
                     QStringLiteral("پیمانکار=—"), QStringLiteral("ناظر مقیم=مهندس کریمی"),
                     QStringLiteral("شماره قرارداد=1403/218"), QStringLiteral("تاریخ قرارداد=1403/05/12")}));
}

void TestProjectTree::layoutFollowsWidth_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("1280") << 1280 << true;
    // The two middle rows sit right at the boundary: kWideFrom itself is wide and one pixel less
    // is not.
    QTest::newRow("exactly wide") << KelvaraProjectTreeScreen::kWideFrom << true;
    QTest::newRow("below") << KelvaraProjectTreeScreen::kWideFrom - 1 << false;
    QTest::newRow("900") << 900 << false;
}

void TestProjectTree::layoutFollowsWidth()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    Store store;
    store.node(std::nullopt, QStringLiteral("فونداسیون"));
    Stage stage(store.project, *store.database);
    auto* scroll = stage.find<QWidget>("treeScreenScroll");
    // The body's own width decides, so size the window around it.
    stage.window.resize(width + (stage.window.width() - scroll->width()), 720);
    // The resize is handled through events, so the layout switch needs a moment before it can be
    // read.
    QTest::qWait(20);
    QCOMPARE(stage.screen->isWideLayout(), wide);

    QWidget* side = stage.find<QWidget>("sidePanel");
    QWidget* tree = stage.find<QWidget>("treePanel");
    // Both panels are mapped into the screen's coordinates because they have different parents.
    const QRect sideRect(side->mapTo(stage.screen, QPoint()), side->size());
    const QRect treeRect(tree->mapTo(stage.screen, QPoint()), tree->size());
    if (wide) {
        QCOMPARE(side->width(), KelvaraProjectTreeScreen::kSideWidth);
        QVERIFY(sideRect.left() > treeRect.right()); // first in reading order: on the right
    } else {
        // Narrow: the side panel is stacked above the tree panel.
        QVERIFY(sideRect.bottom() < treeRect.top());
    }
}

void TestProjectTree::keyboardWalksTheTree()
{
    Store store;
    const qint64 a = store.node(std::nullopt, QStringLiteral("الف"));
    const qint64 a1 = store.node(a, QStringLiteral("الف ۱"));
    const qint64 a1x = store.node(a1, QStringLiteral("الف ۱ ی"));
    const qint64 a2 = store.node(a, QStringLiteral("الف ۲"));
    const qint64 b = store.node(std::nullopt, QStringLiteral("ب"));
    Stage stage(store.project, *store.database);
    stage.view()->setFocus();
    QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(a)); // focus lands on the first node

    struct Step {
        Qt::Key key;
        qint64 expected;
    };
    // Right to left: Left goes deeper (to the first child), Right back to the parent.
    const QList<Step> steps = {
        {Qt::Key_Down, a1},  {Qt::Key_Down, a1x}, {Qt::Key_Down, a2}, {Qt::Key_Down, b},  {Qt::Key_Down, b},
        {Qt::Key_Up, a2},    {Qt::Key_Right, a},  {Qt::Key_Right, a}, {Qt::Key_Left, a1}, {Qt::Key_Left, a1x},
        {Qt::Key_Left, a1x}, {Qt::Key_Right, a1}, {Qt::Key_End, b},   {Qt::Key_Home, a}};
    for (const Step& step : steps) {
        QTest::keyClick(stage.view(), step.key);
        QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(step.expected));
    }

    // Left to right the two arrows swap.
    stage.window.setLayoutDirection(Qt::LeftToRight);
    stage.view()->setCurrentNode(a1);
    // In left to right, Right now goes to the first child and Left back to the parent.
    QTest::keyClick(stage.view(), Qt::Key_Right);
    QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(a1x));
    QTest::keyClick(stage.view(), Qt::Key_Left);
    QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(a1));
}

void TestProjectTree::keysStartTheNodeActions_data()
{
    // Keys and modifiers are stored as ints in the data table and converted back before use.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("title");
    QTest::newRow("Enter renames") << int(Qt::Key_Return) << int(Qt::NoModifier)
                                   << QStringLiteral("ویرایش نام");
    QTest::newRow("keypad Enter renames")
        << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << QStringLiteral("ویرایش نام");
    QTest::newRow("F2 renames") << int(Qt::Key_F2) << int(Qt::NoModifier) << QStringLiteral("ویرایش نام");
    QTest::newRow("Delete deletes") << int(Qt::Key_Delete) << int(Qt::NoModifier)
                                    << QStringLiteral("حذف بخش");
    QTest::newRow("Insert adds a child")
        << int(Qt::Key_Insert) << int(Qt::NoModifier) << QStringLiteral("افزودن زیرشاخه");
    QTest::newRow("Ctrl+N adds a top-level node")
        << int(Qt::Key_N) << int(Qt::ControlModifier) << QStringLiteral("افزودن بخش اصلی");
    // A key with no action must open no dialog.
    QTest::newRow("a letter does nothing") << int(Qt::Key_A) << int(Qt::NoModifier) << QString();
}

void TestProjectTree::keysStartTheNodeActions()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, title);
    Store store;
    const qint64 first = store.node(std::nullopt, QStringLiteral("فونداسیون"));
    store.node(first, QStringLiteral("پی"));
    Stage stage(store.project, *store.database);

    DialogSeam seam; // every dialog dismissed
    stage.view()->setCurrentNode(first);
    // The current node has a child, so Insert, Delete and rename all have something to act on.
    stage.key(key, Qt::KeyboardModifiers(modifiers));
    if (title.isEmpty()) {
        QVERIFY(seam.requests().isEmpty());
    } else {
        QCOMPARE(seam.requests().size(), 1);
        QCOMPARE(seam.requests()[0].title, title);
    }
    // Every dialog was dismissed, so both nodes are still stored.
    QCOMPARE(store.nodes().size(), size_t(2));
    QVERIFY(stage.view()->hasFocus()); // the tree keeps the keyboard
}

void TestProjectTree::treeHasTheKeyboardWhenOpened()
{
    {
        // An empty tree: the keyboard is on the button that adds the first section.
        Store store;
        Stage stage(store.project, *store.database);
        QVERIFY(QTest::qWaitForWindowActive(&stage.window));
        // QTRY retries until the focus settles, since it is given only once the window becomes
        // active.
        QTRY_COMPARE(QApplication::focusWidget(), stage.find<QWidget>("emptyAddButton"));
    }

    Store store;
    const qint64 first = store.node(std::nullopt, QStringLiteral("فونداسیون"));
    store.node(first, QStringLiteral("پی"));
    Stage stage(store.project, *store.database);
    QVERIFY(QTest::qWaitForWindowActive(&stage.window));
    // Without any click: the tree has the keyboard and the first node is current.
    QTRY_COMPARE(QApplication::focusWidget(), stage.view());
    QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(first));
    {
        DialogSeam seam;
        // The key goes to whatever holds the focus, not to the view directly, so this proves the
        // tree took the keyboard by itself.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
        QCOMPARE(seam.requests().size(), 1);
        QCOMPARE(seam.requests()[0].text, QStringLiteral("فونداسیون"));
    }

    // A node added with Ctrl+N from a button is the current one, and the keys act on it.
    stage.find<QPushButton>("addRootButton")->setFocus();
    {
        // The button has the focus, so Ctrl+N is handled for the whole screen, not only inside the
        // tree.
        DialogSeam seam;
        seam.answer(QStringLiteral("طبقه اول"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(seam.requests().size(), 1);
    }
    // After the add, the keyboard has moved from the button to the tree.
    QCOMPARE(QApplication::focusWidget(), stage.view());
    QCOMPARE(stage.model()->index(stage.view()->currentIndex().row()).data().toString(),
             QStringLiteral("طبقه اول"));
    {
        DialogSeam seam;
        // Delete acts on the new node; the seam has no answer, so the delete is dismissed and
        // nothing is removed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete);
        QCOMPARE(seam.requests().size(), 1);
        QCOMPARE(seam.requests()[0].text, QStringLiteral("طبقه اول"));
    }
    // The keyboard's current node is drawn as a clicked one: current and focused.
    const int row = stage.view()->currentIndex().row();
    stage.view()->clearFocus();
    stage.click(row, Part::card);
    QCOMPARE(stage.view()->currentIndex().row(), row);
    QVERIFY(stage.view()->hasFocus());
}

void TestProjectTree::escapeGoesBack()
{
    Store store;
    store.node(std::nullopt, QStringLiteral("فونداسیون"));
    // The Navigator starts from a plain widget as its first page, so a depth of 1 after Escape
    // means the tree screen was taken off.
    Navigator navigator(new QWidget);
    navigator.setLayoutDirection(Qt::RightToLeft);
    navigator.resize(1280, 720);
    navigator.show();
    QVERIFY(QTest::qWaitForWindowActive(&navigator));
    // The screen is pushed only once the window is active, so its focus can land on the tree.
    navigator.push(new KelvaraProjectTreeScreen(store.project, *store.database));
    auto* screen = qobject_cast<KelvaraProjectTreeScreen*>(navigator.top());
    QTRY_COMPARE(QApplication::focusWidget(), screen->treeView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTRY_COMPARE(navigator.depth(), 1);
}

void TestProjectTree::oneScrollAreaAndNothingHidden_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1280x720") << QSize(1280, 720);
    QTest::newRow("900x700") << QSize(900, 700);
}

void TestProjectTree::oneScrollAreaAndNothingHidden()
{
    QFETCH(QSize, size);
    Store store;
    qint64 last = 0;
    // Twelve top-level nodes with one child each make 24 cards, more than either window height
    // shows; last is the final child.
    for (int i = 0; i < 12; ++i) {
        const qint64 block = store.node(std::nullopt, QStringLiteral("بلوک %1").arg(i));
        last = store.node(block, QStringLiteral("طبقه %1").arg(i));
    }
    Stage stage(store.project, *store.database, size);
    QVERIFY(QTest::qWaitForWindowActive(&stage.window));
    stage.settle();
    auto* page = stage.find<QScrollArea>("treeScreenScroll");

    // Only the page scrolls: the tree is as high as its cards.
    QTRY_VERIFY(page->verticalScrollBar()->maximum() > 0);
    QVERIFY(!stage.view()->verticalScrollBar()->isVisible());
    QCOMPARE(stage.view()->verticalScrollBar()->maximum(), 0);
    int scrolling = 0;
    // Counts every visible scroll area under the screen that shows a vertical scrollbar; exactly
    // one means no nested scrolling.
    for (QAbstractScrollArea* area : stage.screen->findChildren<QAbstractScrollArea*>()) {
        if (area->isVisible() && area->verticalScrollBar()->isVisible())
            ++scrolling;
    }
    QCOMPARE(scrolling, 1);

    // The first card starts below the panel's heading, fully in the view.
    const QRect firstCard = stage.view()->partRect(0, Part::card);
    const QPoint cardTop = stage.view()->viewport()->mapTo(stage.screen, firstCard.topLeft());
    auto* heading = stage.find<QWidget>("treeHeading");
    // The card's top is compared with the heading's bottom edge, both in the screen's coordinates.
    QVERIFY(cardTop.y() > heading->mapTo(stage.screen, QPoint(0, heading->height())).y());

    // The keyboard walks to the last node and the page follows it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(stage.view()->currentNodeId(), std::optional<qint64>(last));
    // Maps the current card from the tree's viewport into the page's viewport and checks it lies
    // wholly inside the visible part of the page.
    const auto currentCardInView = [&] {
        const QRect card = stage.view()->partRect(stage.view()->currentIndex().row(), Part::card);
        const QRect inPage(stage.view()->viewport()->mapTo(page->viewport(), card.topLeft()), card.size());
        return page->viewport()->rect().contains(inPage);
    };
    QTRY_VERIFY(currentCardInView());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QTRY_VERIFY(currentCardInView()); // now the first one
    QCOMPARE(stage.view()->currentIndex().row(), 0);

    // The wheel over the tree scrolls the page.
    const QPoint at = stage.view()->viewport()->rect().center();
    // A vertical angle delta of -240 is two standard wheel steps of 120 towards the end of the
    // page.
    QWheelEvent wheel(at, stage.view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(stage.view()->viewport(), &wheel);
    // The page moved even though the wheel turned over the tree, which has nothing of its own to
    // scroll.
    QTRY_VERIFY(page->verticalScrollBar()->value() > 0);
}

void TestProjectTree::nodesAreTreeItemsForTheAccessibilityBus()
{
    Store store;
    const qint64 block = store.node(std::nullopt, QStringLiteral("بلوک الف"));
    store.node(block, QStringLiteral("طبقه همکف"));
    store.node(block, QStringLiteral("بام"));
    Stage stage(store.project, *store.database);

    QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(stage.view());
    QCOMPARE(tree->role(), QAccessible::Tree);
    QCOMPARE(tree->text(QAccessible::Name), QStringLiteral("درخت پروژه"));
    QStringList items;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface* node = tree->child(i);
        QCOMPARE(node->role(), QAccessible::TreeItem);
        // Each item's name is the node's name and its description the same child count text the
        // card shows.
        items << node->text(QAccessible::Name) + QStringLiteral(" | ") + node->text(QAccessible::Description);
    }
    QCOMPARE(items,
             QStringList({QStringLiteral("بلوک الف | 2 زیرشاخه مستقیم"),
                          QStringLiteral("طبقه همکف | بدون زیرشاخه"), QStringLiteral("بام | بدون زیرشاخه")}));

    // The buttons painted on a card are the node's actions.
    QAccessibleActionInterface* actions = tree->child(2)->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));
    QCOMPARE(actions->localizedActionName(QStringLiteral("addChild")), QStringLiteral("افزودن زیرشاخه"));
    DialogSeam seam;
    // The seam has no answer, so the add dialog is dismissed and no node is added.
    actions->doAction(QStringLiteral("addChild"));
    QTRY_COMPARE(seam.requests().size(), 1);
    QCOMPARE(seam.requests()[0].title, QStringLiteral("افزودن زیرشاخه"));
    // Press makes the row current and gives it focus, as a click on the card would.
    actions->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(stage.view()->currentIndex().row(), 2);
    QVERIFY(tree->child(2)->state().focused);
    // The node's cutting plan, as its menu offers it.
    QCOMPARE(actions->localizedActionName(QStringLiteral("cuttingPlan")), QStringLiteral("برنامه برش"));
    // The spy counts requests for a cutting plan and records the node id each one carries.
    QSignalSpy cutting(stage.view(), &ProjectTreeView::cuttingPlanRequested);
    actions->doAction(QStringLiteral("cuttingPlan"));
    QTRY_COMPARE(cutting.size(), 1);
    QCOMPARE(cutting.front().front().toLongLong(), stage.model()->nodeAt(2)->id);
    // The plan opens as a top-level window; the first one found is deleted so it does not stay
    // open into later tests.
    KelvaraCuttingPlanScreen* plan = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        plan = plan ? plan : qobject_cast<KelvaraCuttingPlanScreen*>(widget);
    QVERIFY(plan);
    delete plan;
}

void TestProjectTree::storeFailureShowsMessageAndScreenStaysUsable_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("sabotage");
    QTest::addColumn<QString>("repair");
    QTest::addColumn<QString>("message");

    // A SQLite trigger aborts the statement with an error, so the repository call fails without
    // any change being written.
    const QString noInsert = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON project_nodes BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QString noUpdate = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON project_nodes BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    const QString noDelete = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE DELETE ON project_nodes BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Each sabotage names its trigger refuse, so the same DROP undoes any of them.
    const QString dropTrigger = QStringLiteral("DROP TRIGGER refuse");

    QTest::newRow("add top level") << QStringLiteral("root") << noInsert << dropTrigger
                                   << QStringLiteral("افزودن بخش اصلی انجام نشد. لطفاً دوباره تلاش کنید.");
    QTest::newRow("add child") << QStringLiteral("child") << noInsert << dropTrigger
                               << QStringLiteral("افزودن زیرشاخه انجام نشد. لطفاً دوباره تلاش کنید.");
    QTest::newRow("rename") << QStringLiteral("rename") << noUpdate << dropTrigger
                            << QStringLiteral("ویرایش نام انجام نشد. لطفاً دوباره تلاش کنید.");
    QTest::newRow("delete") << QStringLiteral("delete") << noDelete << dropTrigger
                            << QStringLiteral("حذف بخش انجام نشد. لطفاً دوباره تلاش کنید.");
    // Duplicating stores new nodes, so refusing inserts is what makes it fail.
    QTest::newRow("duplicate") << QStringLiteral("duplicate") << noInsert << dropTrigger
                               << QStringLiteral("تکثیر زیرشاخه انجام نشد. لطفاً دوباره تلاش کنید.");
    // Renaming the table away makes reading the nodes fail; renaming it back repairs it.
    QTest::newRow("reload") << QStringLiteral("reload")
                            << QStringLiteral("ALTER TABLE project_nodes RENAME TO project_nodes_away")
                            << QStringLiteral("ALTER TABLE project_nodes_away RENAME TO project_nodes")
                            << QStringLiteral("ساختار پروژه خوانده نشد. لطفاً دوباره تلاش کنید.");
}

void TestProjectTree::storeFailureShowsMessageAndScreenStaysUsable()
{
    QFETCH(QString, action);
    QFETCH(QString, sabotage);
    QFETCH(QString, repair);
    QFETCH(QString, message);
    Store store;
    const qint64 first = store.node(std::nullopt, QStringLiteral("فونداسیون"));
    store.node(first, QStringLiteral("پی"));
    store.node(std::nullopt, QStringLiteral("طبقه اول"));
    Stage stage(store.project, *store.database);
    const QStringList before = stage.rowNames();

    // The seam lives inside the lambda, so each run gets fresh answers: true to confirm a delete,
    // a new name for everything else.
    const auto run = [&] {
        DialogSeam seam;
        seam.answer(action == QLatin1String("delete") ? QVariant(true)
                                                      : QVariant(QStringLiteral("نام تازه")));
        // The first node is made current so rename, delete and duplicate act on it; add child
        // clicks row 0, which is the same node.
        stage.view()->setCurrentNode(first);
        if (action == QLatin1String("root"))
            QTest::mouseClick(stage.find<QPushButton>("addRootButton"), Qt::LeftButton);
        else if (action == QLatin1String("child"))
            stage.click(0, Part::addChild);
        else if (action == QLatin1String("rename"))
            stage.key(Qt::Key_F2);
        else if (action == QLatin1String("delete"))
            stage.key(Qt::Key_Delete);
        else if (action == QLatin1String("duplicate"))
            stage.key(Qt::Key_D, Qt::ControlModifier);
        else
            QTest::mouseClick(stage.find<QToolButton>("refreshButton"), Qt::LeftButton);
    };

    // The store is made to fail before the step, after the screen has already loaded the tree.
    store.sql(sabotage);
    run();
    TreeMessageCard* card = stage.message();
    QVERIFY(card);
    QCOMPARE(card->message(), message);
    QCOMPARE(card->title(), kFailedTitle);
    QCOMPARE(card->type(), TreeMessageType::error);
    // The card stays up for the tree message duration.
    QCOMPARE(stage.notices()->currentDurationMs(), kTreeMessageMs);
    QVERIFY(card->isVisible());
    // Nothing changed on screen and everything still answers.
    QCOMPARE(stage.rowNames(), before);
    // A failed step leaves the screen out of its loading state, with its buttons enabled.
    QVERIFY(!stage.screen->isLoading());
    QVERIFY(stage.find<QPushButton>("addRootButton")->isEnabled());
    QVERIFY(stage.find<QToolButton>("refreshButton")->isEnabled());
    QVERIFY(stage.find<QPushButton>("rebarEntryButton")->isEnabled());
    QVERIFY(stage.view()->isVisible());

    // Once the store works again, the same step goes through.
    store.sql(repair);
    // Dismissing the first card means message() afterwards reflects only the second run.
    stage.notices()->dismiss();
    run();
    QVERIFY(!stage.message());
    // A reload shows the same rows; every other step changes them, so the rows must differ.
    if (action == QLatin1String("reload"))
        QCOMPARE(stage.rowNames(), before);
    else
        QVERIFY(stage.rowNames() != before);
}

void TestProjectTree::projectWithoutIdCannotLoadOrEnterRebars()
{
    Store store;
    KelvaraProject unsaved = store.project;
    // A copy without an id: the screen cannot read the tree, while the Store keeps the stored id
    // for its own checks.
    unsaved.id.reset();
    Stage stage(unsaved, *store.database);
    QVERIFY(stage.message());
    QCOMPARE(stage.message()->message(), QStringLiteral("ساختار پروژه خوانده نشد. لطفاً دوباره تلاش کنید."));
    QVERIFY(!stage.screen->isLoading());

    // Rebar entry without an id gives its own failure message, with the same failure title.
    QTest::mouseClick(stage.find<QPushButton>("rebarEntryButton"), Qt::LeftButton);
    QCOMPARE(stage.message()->message(),
             QStringLiteral("شناسه پروژه نامعتبر است و امکان ورود اطلاعات وجود ندارد."));
    QCOMPARE(stage.message()->title(), kFailedTitle);

    DialogSeam seam;
    seam.answer(QStringLiteral("فونداسیون"));
    QTest::mouseClick(stage.find<QPushButton>("emptyAddButton"), Qt::LeftButton);
    QCOMPARE(stage.message()->message(), QStringLiteral("افزودن بخش اصلی انجام نشد. لطفاً دوباره تلاش کنید."));
    // The add fails and nothing reaches the store, read under the Store's own valid id.
    QVERIFY(store.nodes().empty());
}

void TestProjectTree::rebarEntryNeedsANode()
{
    Store store;
    Stage stage(store.project, *store.database);
    // An empty tree: the rebar button shows a warning instead of opening entry, and the screen
    // stays up.
    QTest::mouseClick(stage.find<QPushButton>("rebarEntryButton"), Qt::LeftButton);
    TreeMessageCard* warning = stage.message();
    QVERIFY(warning);
    QCOMPARE(warning->type(), TreeMessageType::warning);
    QCOMPARE(warning->title(), QStringLiteral("ساختار پروژه کامل نیست"));
    QCOMPARE(warning->message(),
             QStringLiteral("برای ورود اطلاعات میلگرد، ابتدا حداقل یک بخش در ساختار پروژه ایجاد کنید."));
    QVERIFY(stage.screen->isVisible());

    // With a node the command opens rebar entry for the project.
    store.node(std::nullopt, QStringLiteral("فونداسیون"));
    // The node is added straight to the store, so the refresh button is what makes the screen see
    // it before rebar entry is tried again.
    QTest::mouseClick(stage.find<QToolButton>("refreshButton"), Qt::LeftButton);
    QTest::mouseClick(stage.find<QPushButton>("rebarEntryButton"), Qt::LeftButton);
    KelvaraRebarEntryScreen* entry = nullptr;
    // Entry opens as a visible top-level window; the loop keeps the last visible one it meets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* screen = qobject_cast<KelvaraRebarEntryScreen*>(widget); screen && screen->isVisible())
            entry = screen;
    }
    QVERIFY(entry);
    QCOMPARE(entry->project().id, store.project.id);
    // The entry screen got the project and its one node.
    QCOMPARE(entry->nodes().size(), size_t(1));
    entry->close();
}

void TestProjectTree::opensThousandsOfNodes()
{
    Store store;
    int count = 0;
    // All inserts run in one transaction, so building the large tree takes less time.
    store.database->database().transaction([&] {
        LayerRepository layers(*store.database);
        for (int i = 0; i < 30; ++i) {
            const qint64 block =
                layers.create(*store.project.id, std::nullopt, QStringLiteral("بلوک %1").arg(i));
            ++count;
            for (int j = 0; j < 10; ++j) {
                const qint64 floor =
                    layers.create(*store.project.id, block, QStringLiteral("طبقه %1 بلوک %2").arg(j).arg(i));
                ++count;
                for (int k = 0; k < 9; ++k) {
                    // Every name different, as in a real project: nothing to reuse between rows.
                    const QString name =
                        QStringLiteral("المان سازه‌ای %1-%2-%3 با نام نسبتاً بلند که در دو خط جا می‌شود")
                            .arg(i)
                            .arg(j)
                            .arg(k);
                    layers.create(*store.project.id, floor, name);
                    ++count;
                }
            }
        }
    });
    // 30 top-level nodes, 30 × 10 = 300 children and 300 × 9 = 2700 grandchildren: 3030.
    QCOMPARE(count, 3030);

    QElapsedTimer timer;
    timer.start();
    {
        // Built without being shown, so this part of the time covers only reading and flattening;
        // the block destroys it before the timer restarts.
        KelvaraProjectTreeScreen bare(store.project, *store.database); // reading and flattening only
        QCOMPARE(bare.treeModel()->rowCount(), 3030);
    }
    const qint64 loadMs = timer.restart();
    Stage stage(store.project, *store.database);
    // Grabbing forces a full paint, so the time includes the first frame.
    stage.window.grab(); // the first full frame
    const qint64 openMs = timer.elapsed();
    QCOMPARE(stage.model()->rowCount(), 3030);

    timer.restart();
    stage.view()->setFocus();
    QTest::keyClick(stage.view(), Qt::Key_End);
    stage.window.grab();
    const qint64 endMs = timer.elapsed();
    // Row 3029 is the last of 3030, and it is a grandchild, at depth 2.
    QCOMPARE(stage.view()->currentIndex().row(), 3029);
    // The page scrolled to the last card.
    auto* page = stage.find<QScrollArea>("treeScreenScroll");
    const QRect lastCard = stage.view()->visualRect(stage.view()->currentIndex());
    // Only the visual rectangle of the current card is needed to check that the page scrolled to
    // it.
    QTRY_VERIFY(page->viewport()->rect().intersects(
        QRect(stage.view()->viewport()->mapTo(page->viewport(), lastCard.topLeft()), lastCard.size())));
    QCOMPARE(stage.model()->depthAt(3029), 2);
    // The times are only printed; no limit is checked.
    qInfo("3030 nodes: read and flatten %lld ms; open, lay out and first frame %lld ms; jump to the end %lld "
          "ms",
          loadMs, openMs, endMs);
}

void TestProjectTree::screenshots()
{
    const QString dir = qEnvironmentVariable("KELVARA_SCREENSHOT_DIR");
    // Without the variable the test is skipped, so normal runs write no files.
    if (dir.isEmpty())
        QSKIP("set KELVARA_SCREENSHOT_DIR to write the pictures");
    QDir().mkpath(dir);
    // QVERIFY inside the lambda returns only from the lambda, so a failed save stops just that
    // call.
    const auto save = [&](const QImage& image, const QString& name) {
        QVERIFY(
            image.save(QDir(dir).filePath(QStringLiteral("projecttree-") + name + QStringLiteral(".png"))));
    };

    {
        Store store(QStringLiteral("مجتمع مسکونی یاس"));
        Stage stage(store.project, *store.database);
        save(stage.window.grab().toImage(), QStringLiteral("empty"));

        // The callback types a name, saves the picture and rejects the dialog, so addTopLevelNode
        // returns without adding anything.
        whenDialogShows([&](OverlayDialog* dialog) {
            typeText(qobject_cast<CreateNodeDialog*>(dialog)->field(), QStringLiteral("بلوک شمالی"));
            QTest::qWait(100);
            save(composite(&stage.window, dialog), QStringLiteral("create-dialog"));
            dialog->reject();
        });
        stage.screen->addTopLevelNode();
    }

    Store store(QStringLiteral("مجتمع مسکونی یاس"));
    const qint64 north = store.node(std::nullopt, QStringLiteral("بلوک شمالی"));
    const qint64 foundation = store.node(north, QStringLiteral("فونداسیون"));
    store.node(foundation, QStringLiteral("پی نواری محور ۱ تا ۴"));
    store.node(foundation, QStringLiteral("شناژ و کرسیچینی"));
    const qint64 ground = store.node(north, QStringLiteral("طبقه همکف"));
    store.node(ground, QStringLiteral("ستون‌های C1 تا C12"));
    const qint64 beams = store.node(ground, QStringLiteral("تیرها"));
    // A name longer than a new one may be, as older data holds: cut to two lines.
    store.sql(QStringLiteral("UPDATE project_nodes SET name = '%1' WHERE id = %2")
                  .arg(QStringLiteral("تیرهای اصلی و فرعی سقف با دهانه‌های بلند و نام طولانی برای دیدن "
                                      "شکستن متن در دو خط و بریدن باقی آن با سه نقطه در پایان خط دوم که "
                                      "دیگر جایی برای آن نمی‌ماند و باز هم ادامه دارد"))
                  .arg(beams));
    store.node(north, QStringLiteral("طبقه اول"));
    const qint64 south = store.node(std::nullopt, QStringLiteral("بلوک جنوبی"));
    store.node(south, QStringLiteral("دیوار حائل"));
    store.node(south, QStringLiteral("رمپ پارکینگ"));
    store.node(std::nullopt, QStringLiteral("محوطه‌سازی"));
    Stage stage(store.project, *store.database);
    save(stage.window.grab().toImage(), QStringLiteral("tree"));

    // The keyboard on the long name: the focus ring and the name cut to two lines.
    stage.view()->setFocus();
    // The long-named node is made current with the tree focused and scrolled to the centre, so the
    // picture shows the focus ring and the two-line cut.
    stage.view()->setCurrentNode(beams);
    stage.view()->scrollTo(stage.view()->currentIndex(), QAbstractItemView::PositionAtCenter);
    QTest::qWait(50);
    save(stage.window.grab().toImage(), QStringLiteral("tree-scrolled"));

    // The node's menu with its keys.
    QTimer::singleShot(100, [&] {
        QWidget* menu = QApplication::activePopupWidget();
        QVERIFY(menu);
        save(composite(&stage.window, menu), QStringLiteral("node-menu"));
        menu->close();
    });
    stage.view()->setCurrentRow(0);
    QTest::qWait(50);
    stage.view()->showNodeMenu(
        0, stage.view()->viewport()->mapToGlobal(stage.view()->partRect(0, Part::card).center()), true);

    // Each dialog is saved and rejected, so the rename and the delete below change nothing.
    whenDialogShows([&](OverlayDialog* dialog) {
        QTest::qWait(100);
        save(composite(&stage.window, dialog), QStringLiteral("rename-dialog"));
        dialog->reject();
    });
    stage.screen->renameNode(ground);
    whenDialogShows([&](OverlayDialog* dialog) {
        QTest::qWait(100);
        save(composite(&stage.window, dialog), QStringLiteral("delete-dialog"));
        dialog->reject();
    });
    stage.screen->deleteNode(foundation);

    // From here on any insert fails, so the add below ends in the error card that is pictured.
    store.sql(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON project_nodes BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    {
        DialogSeam seam;
        seam.answer(QStringLiteral("طبقه دوم"));
        // The seam gives the name without a dialog, and the failing insert produces the message.
        stage.screen->addChildNode(north);
    }
    QTest::qWait(50);
    save(stage.window.grab().toImage(), QStringLiteral("error-message"));
    // Dismissed so the narrow pictures show no card.
    stage.notices()->dismiss();

    // At 900 wide the body is no wider than the window, which layoutFollowsWidth treats as narrow:
    // the side panel stacks above the tree.
    stage.window.resize(900, 700);
    QTest::qWait(200);
    save(stage.window.grab().toImage(), QStringLiteral("narrow"));
    stage.view()->setFocus();
    // End moves to the last node and the page follows it, which the last picture shows.
    QTest::keyClick(stage.view(), Qt::Key_End);
    QTest::qWait(100);
    save(stage.window.grab().toImage(), QStringLiteral("narrow-end"));
}

QTEST_MAIN(TestProjectTree)
#include "tst_projecttree.moc"
