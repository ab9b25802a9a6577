#pragma once

#include "app/projects/ProjectTreeMessage.h"
#include "core/model/KelvaraProject.h"
#include "core/model/KelvaraProjectNode.h"
#include "core/repo/LayerRepository.h"

#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QBoxLayout;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace kelvara {

class DesktopPageFrame;
class KelvaraDatabase;
class ProjectTreeModel;
class ProjectTreeView;

// The structure tree of one project: top-level nodes ("بخش اصلی") and their children ("زیرشاخه") as
// cards, always expanded. Adds, renames and deletes nodes through LayerRepository, shows the
// project's contract data and leads on to rebar entry. Every failure becomes a message card and
// leaves the screen as it was.
class KelvaraProjectTreeScreen : public QWidget {
    Q_OBJECT
public:
    explicit KelvaraProjectTreeScreen(const KelvaraProject& project, QWidget* parent = nullptr);
    // Over an explicit database (tests, benchmarks).
    KelvaraProjectTreeScreen(const KelvaraProject& project, KelvaraDatabase& database,
                             QWidget* parent = nullptr);
    ~KelvaraProjectTreeScreen() override;

    const KelvaraProject& project() const { return m_project; }
    // All nodes of the project as the store gave them (sibling order), also those not shown.
    const std::vector<KelvaraProjectNode>& nodes() const;
    // The children of a node (of the top level when absent), in stored order.
    std::vector<KelvaraProjectNode> childrenOf(std::optional<qint64> parentId) const;
    bool isLoading() const { return m_loading; }
    // Side panel beside the tree (true) or above it.
    bool isWideLayout() const { return m_wide; }

    DesktopPageFrame* frame() const { return m_frame; }
    ProjectTreeView* treeView() const { return m_view; }
    ProjectTreeModel* treeModel() const { return m_model; }

    static constexpr int kWideFrom = 980;
    static constexpr int kSideWidth = 390;
    static constexpr int kMaxContentWidth = 1240;

public Q_SLOTS:
    // Reads the nodes again; on failure the shown tree stays and a message says so.
    void reload();
    // Each asks for a name (or a confirmation) first; a cancelled dialog changes nothing.
    void addTopLevelNode();
    void addChildNode(qint64 parentId);
    void renameNode(qint64 nodeId);
    void deleteNode(qint64 nodeId);
    // Copies the node's branch with its rebar rows right after it; the copy becomes the current node.
    void duplicateNode(qint64 nodeId);
    void openRebarEntry();

Q_SIGNALS:
    // After every successful read of the nodes.
    void treeLoaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QWidget* buildSidePanel();
    QWidget* buildTreePanel();
    QWidget* buildEmptyTree();
    void loadTree(std::optional<qint64> select, int fallbackRow);
    void addNode(std::optional<qint64> parentId);
    void setLoading(bool loading);
    void updateLayoutMode();
    void showRebarEntry();
    // Shown at once, or when the screen is first shown (a failed first load).
    void showMessage(const QString& text, TreeMessageType type, const QString& title = QString());

    struct PendingMessage {
        QString text;
        TreeMessageType type;
        QString title;
    };
    std::optional<PendingMessage> m_pendingMessage;

    KelvaraDatabase& m_database;
    KelvaraProject m_project;
    LayerRepository m_repository;
    bool m_loading = true;
    bool m_wide = true;
    bool m_shownOnce = false;

    ProjectTreeModel* m_model = nullptr;
    DesktopPageFrame* m_frame = nullptr;
    ProjectTreeView* m_view = nullptr;
    QStackedWidget* m_treeStack = nullptr;
    QAbstractButton* m_refresh = nullptr;
    QPushButton* m_addRoot = nullptr;
    QPushButton* m_emptyAdd = nullptr;
    QPushButton* m_rebarEntry = nullptr;
    QScrollArea* m_scroll = nullptr;
    QBoxLayout* m_columns = nullptr;
    QWidget* m_side = nullptr;
    QWidget* m_treePanel = nullptr;
};

} // namespace kelvara
