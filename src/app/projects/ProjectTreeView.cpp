#include "app/projects/ProjectTreeView.h"

#include "app/projects/ProjectTreeModel.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/KitStyle.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>

namespace kelvara {

using Part = ProjectTreeDelegate::Part;

ProjectTreeView::ProjectTreeView(QWidget* parent)
    : QListView(parent)
    , m_delegate(new ProjectTreeDelegate(this))
{
    setObjectName(QStringLiteral("projectTreeView"));
    setItemDelegate(m_delegate);
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setMovement(QListView::Static);
    // Card heights follow the width (names wrap to two lines), so a new width lays the rows out again.
    setWordWrap(true);
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(28);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
}

void ProjectTreeView::setTreeModel(ProjectTreeModel* model)
{
    m_model = model;
    setModel(model);
    if (model) {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            m_hoverRow = -1;
            m_pressRow = -1;
            m_hoverPart = Part::none;
            m_pressPart = Part::none;
        });
    }
}

std::optional<qint64> ProjectTreeView::nodeIdAt(int row) const
{
    if (!m_model)
        return std::nullopt;
    const KelvaraProjectNode* node = m_model->nodeAt(row);
    return node ? node->id : std::nullopt;
}

std::optional<qint64> ProjectTreeView::currentNodeId() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? nodeIdAt(current.row()) : std::nullopt;
}

bool ProjectTreeView::setCurrentNode(qint64 nodeId)
{
    const int row = m_model ? m_model->rowOf(nodeId) : -1;
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

void ProjectTreeView::setCurrentRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex index = m_model->index(row);
    setCurrentIndex(index);
    scrollTo(index);
}

QRect ProjectTreeView::partRect(int row, Part part) const
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        return {};
    const QModelIndex index = m_model->index(row);
    const QRect rowRect = visualRect(index);
    if (rowRect.isEmpty())
        return {};
    const ProjectTreeDelegate::Geometry g = m_delegate->geometry(rowRect, index, layoutDirection());
    switch (part) {
    case Part::card:
        return g.card;
    case Part::menu:
        return g.menu;
    case Part::addChild:
        return g.addChild;
    case Part::none:
        break;
    }
    return {};
}

Part ProjectTreeView::partAt(const QPoint& position, int* row) const
{
    const QModelIndex index = indexAt(position);
    *row = index.isValid() ? index.row() : -1;
    if (!index.isValid())
        return Part::none;
    return m_delegate->partAt(visualRect(index), index, layoutDirection(), position);
}

void ProjectTreeView::updateRow(int row)
{
    if (m_model && row >= 0 && row < m_model->rowCount())
        viewport()->update(visualRect(m_model->index(row)));
}

void ProjectTreeView::setHover(int row, Part part)
{
    if (row == m_hoverRow && part == m_hoverPart)
        return;
    const int old = m_hoverRow;
    m_hoverRow = part == Part::none ? -1 : row;
    m_hoverPart = part;
    updateRow(old);
    updateRow(m_hoverRow);
    const bool button = part == Part::menu || part == Part::addChild;
    viewport()->setCursor(button ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProjectTreeView::showNodeMenu(int row, const QPoint& globalPosition, bool withAdd)
{
    const std::optional<qint64> id = nodeIdAt(row);
    if (!id)
        return;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("nodeMenu"));
    menu->setLayoutDirection(layoutDirection());
    menu->setFont(KitStyle::font(13));
    if (withAdd) {
        menu->addAction(AppIcon::icon(QStringLiteral("plus"), 18, KitStyle::navy()),
                        QStringLiteral("افزودن زیرشاخه"))
            ->setData(QStringLiteral("add"));
    }
    menu->addAction(AppIcon::icon(QStringLiteral("edit"), 18, KitStyle::navy()), QStringLiteral("ویرایش نام"))
        ->setData(QStringLiteral("rename"));
    menu->addAction(AppIcon::icon(QStringLiteral("trash"), 18, KitStyle::danger()), QStringLiteral("حذف"))
        ->setData(QStringLiteral("delete"));

    QPointer<ProjectTreeView> self(this);
    QPointer<QMenu> guard(menu);
    QAction* chosen = menu->exec(globalPosition);
    // The view (and the menu with it) may have gone while the menu was open.
    if (!self)
        return;
    const QString value = chosen ? chosen->data().toString() : QString();
    if (guard)
        guard->deleteLater();
    if (value == QLatin1String("add"))
        Q_EMIT addChildRequested(*id);
    else if (value == QLatin1String("rename"))
        Q_EMIT renameRequested(*id);
    else if (value == QLatin1String("delete"))
        Q_EMIT deleteRequested(*id);
}

void ProjectTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const std::optional<qint64> id = nodeIdAt(row);
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (id && mods == Qt::NoModifier) {
            event->accept();
            Q_EMIT renameRequested(*id);
            return;
        }
        break;
    case Qt::Key_Delete:
        if (id && mods == Qt::NoModifier) {
            event->accept();
            Q_EMIT deleteRequested(*id);
            return;
        }
        break;
    case Qt::Key_Insert:
        if (id && mods == Qt::NoModifier) {
            event->accept();
            Q_EMIT addChildRequested(*id);
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (mods == Qt::NoModifier && m_model) {
            // Deeper levels are indented towards the end side.
            const bool towardsEnd = (event->key() == Qt::Key_Left) == rtl;
            if (row < 0)
                setCurrentRow(0);
            else
                setCurrentRow(towardsEnd ? m_model->firstChildRowAt(row) : m_model->parentRowAt(row));
            event->accept();
            return;
        }
        break;
    case Qt::Key_Menu:
        if (id) {
            event->accept();
            const QRect card = partRect(row, Part::card);
            showNodeMenu(row, viewport()->mapToGlobal(card.center()), true);
            return;
        }
        break;
    case Qt::Key_F10:
        if (id && mods == Qt::ShiftModifier) {
            event->accept();
            const QRect card = partRect(row, Part::card);
            showNodeMenu(row, viewport()->mapToGlobal(card.center()), true);
            return;
        }
        break;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

void ProjectTreeView::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    if (event->button() == Qt::LeftButton && (part == Part::menu || part == Part::addChild)) {
        m_pressRow = row;
        m_pressPart = part;
        updateRow(row);
    }
    QListView::mousePressEvent(event);
}

void ProjectTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressRow = m_pressRow;
    const Part pressPart = m_pressPart;
    m_pressRow = -1;
    m_pressPart = Part::none;
    updateRow(pressRow);
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || pressPart == Part::none)
        return;
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    if (row != pressRow || part != pressPart)
        return;
    const std::optional<qint64> id = nodeIdAt(row);
    if (!id)
        return;
    if (part == Part::addChild) {
        Q_EMIT addChildRequested(*id);
    } else if (part == Part::menu) {
        const QRect menu = partRect(row, Part::menu);
        const QPoint anchor = layoutDirection() == Qt::RightToLeft ? menu.bottomRight() : menu.bottomLeft();
        showNodeMenu(row, viewport()->mapToGlobal(anchor + QPoint(0, 4)), false);
    }
}

void ProjectTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    if (event->button() == Qt::LeftButton && part == Part::card) {
        if (const std::optional<qint64> id = nodeIdAt(row)) {
            event->accept();
            Q_EMIT renameRequested(*id);
            return;
        }
    }
    // A double click on a button counts as two clicks, not as a rename.
    mousePressEvent(event);
}

void ProjectTreeView::mouseMoveEvent(QMouseEvent* event)
{
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    setHover(row, part);
    QListView::mouseMoveEvent(event);
}

void ProjectTreeView::leaveEvent(QEvent* event)
{
    setHover(-1, Part::none);
    QListView::leaveEvent(event);
}

void ProjectTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    showNodeMenu(index.row(), event->globalPos(), true);
}

void ProjectTreeView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && m_model && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
    updateRow(currentIndex().row());
}

void ProjectTreeView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    updateRow(currentIndex().row());
}

} // namespace kelvara
