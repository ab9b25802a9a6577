#pragma once

#include "app/projects/ProjectTreeDelegate.h"
#include "app/widgets/CardAccessibility.h"

#include <QListView>
#include <optional>

namespace kelvara {

class ProjectTreeModel;

// The list of node cards. Keys: the arrows walk the nodes (up and down in order; towards the start
// side to the parent, towards the end side to the first child), Enter or F2 renames, Delete deletes,
// Insert adds a child, Ctrl+D duplicates the branch, the menu key or Shift+F10 opens the node's menu. The
// buttons painted on the cards react to the pointer like real buttons, and are actions of the node for the
// accessibility bus. The view is as high as all its cards and never scrolls itself: the page around it does,
// so a screen has one scroll bar.
class ProjectTreeView : public QListView, public CardActions {
    Q_OBJECT
public:
    explicit ProjectTreeView(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Brings the card into view by scrolling the page that holds the view.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

    QAccessible::Role cardRole() const override { return QAccessible::TreeItem; }
    QString cardDescription(int row) const override;
    QStringList cardActionNames(int row) const override;
    QString cardActionLabel(const QString& name) const override;
    void runCardAction(int row, const QString& name) override;

    void setTreeModel(ProjectTreeModel* model);
    ProjectTreeModel* treeModel() const { return m_model; }
    ProjectTreeDelegate* cardDelegate() const { return m_delegate; }

    std::optional<qint64> currentNodeId() const;
    // Makes the node current and scrolls to it; false when it is not shown.
    bool setCurrentNode(qint64 nodeId);
    void setCurrentRow(int row);

    // Where a part of a row's card lies in the viewport (an empty rect when the row is not laid out).
    QRect partRect(int row, ProjectTreeDelegate::Part part) const;

    int hoverRow() const { return m_hoverRow; }
    ProjectTreeDelegate::Part hoverPart() const { return m_hoverPart; }
    int pressedRow() const { return m_pressRow; }
    ProjectTreeDelegate::Part pressedPart() const { return m_pressPart; }

    // The node's menu: "ویرایش نام", "تکثیر زیرشاخه", "برنامه برش" and "حذف", led by "افزودن زیرشاخه"
    // when `withAdd`.
    void showNodeMenu(int row, const QPoint& globalPosition, bool withAdd);

Q_SIGNALS:
    void addChildRequested(qint64 nodeId);
    void renameRequested(qint64 nodeId);
    void deleteRequested(qint64 nodeId);
    void duplicateRequested(qint64 nodeId);
    // The cutting plan of the node's branch.
    void cuttingPlanRequested(qint64 nodeId);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    ProjectTreeDelegate::Part partAt(const QPoint& position, int* row) const;
    void setHover(int row, ProjectTreeDelegate::Part part);
    void updateRow(int row);
    std::optional<qint64> nodeIdAt(int row) const;
    void ensureVisibleInPage(const QModelIndex& index);

    ProjectTreeModel* m_model = nullptr;
    ProjectTreeDelegate* m_delegate;
    int m_hoverRow = -1;
    ProjectTreeDelegate::Part m_hoverPart = ProjectTreeDelegate::Part::none;
    int m_pressRow = -1;
    ProjectTreeDelegate::Part m_pressPart = ProjectTreeDelegate::Part::none;
    // The height of all cards at one width, until the rows change.
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
};

} // namespace kelvara
