#pragma once

#include "core/model/KelvaraProject.h"

#include <QWidget>
#include <functional>

class QAbstractButton;

namespace kelvara {

class KelvaraDatabase;

// One project's contract data, with the way into its structure tree. Keeps no state of its own.
class KelvaraProjectDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraProjectDetailScreen(const KelvaraProject& project, QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks); the tree screen opens over the same one.
    KelvaraProjectDetailScreen(const KelvaraProject& project, KelvaraDatabase& database,
                               QWidget* parent = nullptr);
    ~KelvaraProjectDetailScreen() override;

    // Builds the structure tree screen of a project. The default is the program's tree screen; tests
    // put their own in its place.
    using TreeScreenFactory = std::function<QWidget*(const KelvaraProject&, KelvaraDatabase&)>;
    static void setTreeScreenFactory(TreeScreenFactory factory);
    // The structure tree screen of a project, from the factory.
    static QWidget* createTreeScreen(const KelvaraProject& project, KelvaraDatabase& database);

    const KelvaraProject& project() const { return m_project; }
    QAbstractButton* backButton() const { return m_back; }
    // The card that leads to the structure tree, and its arrow button.
    QWidget* treeEntryCard() const { return m_treeCard; }
    QAbstractButton* treeButton() const { return m_treeButton; }
    // The contract panel; hidden when the project names no one.
    QWidget* contractPanel() const { return m_contract; }

    // Opens the structure tree of the project as a full page.
    void openProjectTree();
    // What the back button does: closes the screen.
    void goBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QWidget* buildTitleBar();
    QWidget* buildHeaderCard();
    QWidget* buildContractPanel();
    QWidget* buildTreeEntryCard();

    KelvaraDatabase& m_database;
    KelvaraProject m_project;
    QAbstractButton* m_back = nullptr;
    QWidget* m_treeCard = nullptr;
    QAbstractButton* m_treeButton = nullptr;
    QWidget* m_contract = nullptr;
};

} // namespace kelvara
