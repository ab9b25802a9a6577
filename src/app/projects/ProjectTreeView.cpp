/*
 * A QListView that shows the flat tree model through ProjectTreeDelegate and turns input into
 * requests. Keys, clicks on the menu and add buttons, double clicks, context menus and accessible
 * actions each end in one of the request signals, carrying a node id. The view never scrolls
 * itself: its height hint is the sum of all row heights, so the enclosing QScrollArea page does
 * the scrolling, and scrollTo forwards to that page. Hover and press are kept as a row plus a
 * Part, repainted row by row and cleared before a model reset. The model has to be set with
 * setTreeModel, since heightForWidth and every lookup go through m_model.
 */
#include "app/projects/ProjectTreeView.h"

#include "app/projects/ProjectTreeModel.h"
#include "app/widgets/AppIcon.h"
#include "app/widgets/KitMenu.h"
#include "app/widgets/KitStyle.h"

#include <QAccessibleActionInterface>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

namespace kelvara {

using Part = ProjectTreeDelegate::Part;

namespace {

// Shared by the menu entry and the accessible action label, so both read the same.
const QString kDuplicateLabel = QStringLiteral("تکثیر زیرشاخه");
// Shown beside the duplicate entry in the menu; keyPressEvent handles Ctrl+D on its own.
const QKeySequence kDuplicateKey(Qt::CTRL | Qt::Key_D);

} // namespace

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
    // Adjust lays the items out again whenever the view is resized, which a width-dependent card
    // height needs.
    setResizeMode(QListView::Adjust);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With both scroll bars off and the height hint covering every row, the surrounding page
    // scrolls instead of the view.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(28);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setSpacing(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // heightForWidth lets the parent layout give the view its full content height for whatever
    // width it gets.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(QStringLiteral("درخت پروژه"));
}

int ProjectTreeView::heightForWidth(int width) const
{
    if (!m_model)
        return 0;
    // The sum is cached for one width and invalidated by setting m_heightWidth to -1 when the
    // model changes. Each recompute asks the delegate about every row, so it takes one pass over
    // all rows.
    if (width != m_heightWidth) {
        int height = 0;
        for (int row = 0; row < m_model->rowCount(); ++row)
            height += m_delegate->rowHeight(m_model->index(row), width);
        m_height = height;
        m_heightWidth = width;
    }
    return m_height;
}

QSize ProjectTreeView::sizeHint() const
{
    // The width is at least 200, matching minimumSizeHint.
    const int width = qMax(this->width(), 200);
    return QSize(width, heightForWidth(width));
}

QSize ProjectTreeView::minimumSizeHint() const
{
    return QSize(200, 0);
}

void ProjectTreeView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The view shows every row, so the work that matters is done by ensureVisibleInPage on the
    // enclosing page.
    QListView::scrollTo(index, hint);
    ensureVisibleInPage(index);
    // Once the page has made room for rows just added.
    const QPersistentModelIndex later(index);
    // The deferred pass holds a persistent index, so a reset or row removal in between makes it
    // invalid. It also runs only if that row is still current.
    QTimer::singleShot(0, this, [this, later] {
        if (later.isValid() && later == currentIndex())
            ensureVisibleInPage(later);
    });
}

void ProjectTreeView::ensureVisibleInPage(const QModelIndex& index)
{
    QScrollArea* page = nullptr;
    // The nearest QScrollArea ancestor is taken as the page; without one nothing scrolls.
    for (QWidget* w = parentWidget(); w && !page; w = w->parentWidget())
        page = qobject_cast<QScrollArea*>(w);
    if (!page || !page->widget() || !index.isValid())
        return;
    const QRect card = visualRect(index);
    if (card.isEmpty())
        return;
    // ensureVisible works in the page widget's coordinates, so the card's corner is mapped there
    // from the viewport.
    const QPoint top = viewport()->mapTo(page->widget(), card.topLeft());
    const int x = top.x() + card.width() / 2;
    // The bottom first, then the top, so a card taller than the page shows its start.
    page->ensureVisible(x, top.y() + card.height(), 0, 12);
    page->ensureVisible(x, top.y(), 0, 12);
}

void ProjectTreeView::wheelEvent(QWheelEvent* event)
{
    // Nothing to scroll here: the page takes the wheel.
    event->ignore();
}

QString ProjectTreeView::cardDescription(int row) const
{
    // The accessible description is the same child count text the card shows.
    return m_model ? ProjectTreeDelegate::childCountText(m_model->childCountAt(row)) : QString();
}

QStringList ProjectTreeView::cardActionNames(int row) const
{
    // A row whose node has no id offers no actions, since every action needs an id.
    if (!nodeIdAt(row))
        return {};
    return {QAccessibleActionInterface::pressAction(),
            QAccessibleActionInterface::showMenuAction(),
            QStringLiteral("addChild"),
            QStringLiteral("rename"),
            QStringLiteral("duplicate"),
            QStringLiteral("cuttingPlan"),
            QStringLiteral("delete")};
}

QString ProjectTreeView::cardActionLabel(const QString& name) const
{
    if (name == QAccessibleActionInterface::pressAction())
        return QStringLiteral("انتخاب");
    if (name == QAccessibleActionInterface::showMenuAction())
        return QStringLiteral("عملیات");
    if (name == QLatin1String("addChild"))
        return QStringLiteral("افزودن زیرشاخه");
    if (name == QLatin1String("rename"))
        return QStringLiteral("ویرایش نام");
    if (name == QLatin1String("duplicate"))
        return kDuplicateLabel;
    if (name == QLatin1String("cuttingPlan"))
        return QStringLiteral("برنامه برش");
    if (name == QLatin1String("delete"))
        return QStringLiteral("حذف");
    // Unknown names are returned unchanged as their own label.
    return name;
}

void ProjectTreeView::runCardAction(int row, const QString& name)
{
    const std::optional<qint64> id = nodeIdAt(row);
    if (!id)
        return;
    if (name == QAccessibleActionInterface::pressAction()) {
        setCurrentRow(row);
        setFocus(Qt::OtherFocusReason);
    } else if (name == QAccessibleActionInterface::showMenuAction()) {
        setCurrentRow(row);
        const QRect card = partRect(row, Part::card);
        showNodeMenu(row, viewport()->mapToGlobal(card.center()), true);
    } else if (name == QLatin1String("addChild")) {
        Q_EMIT addChildRequested(*id);
    } else if (name == QLatin1String("rename")) {
        Q_EMIT renameRequested(*id);
    } else if (name == QLatin1String("duplicate")) {
        Q_EMIT duplicateRequested(*id);
    } else if (name == QLatin1String("cuttingPlan")) {
        Q_EMIT cuttingPlanRequested(*id);
    } else if (name == QLatin1String("delete")) {
        Q_EMIT deleteRequested(*id);
    }
}

void ProjectTreeView::setTreeModel(ProjectTreeModel* model)
{
    // m_model is set before setModel so the hooks below and every lookup see the new model.
    m_model = model;
    setModel(model);
    if (model) {
        const auto rowsChanged = [this] {
            // Invalidates the height cache, and updateGeometry makes the parent layout ask
            // heightForWidth again. dataChanged is included because a renamed node can wrap onto a
            // different number of lines.
            m_heightWidth = -1;
            updateGeometry();
        };
        connect(model, &QAbstractItemModel::modelReset, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
        connect(model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
        connect(model, &QAbstractItemModel::dataChanged, this, rowsChanged);
        // Stored row numbers would point at other nodes after a reset, so hover and press are
        // cleared before it happens.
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
    // A row out of range and a node without an id both give nullopt.
    return node ? node->id : std::nullopt;
}

std::optional<qint64> ProjectTreeView::currentNodeId() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? nodeIdAt(current.row()) : std::nullopt;
}

bool ProjectTreeView::setCurrentNode(qint64 nodeId)
{
    // rowOf gives -1 for a node that is not shown, and then the current row is left as it was.
    const int row = m_model ? m_model->rowOf(nodeId) : -1;
    if (row < 0)
        return false;
    setCurrentRow(row);
    return true;
}

void ProjectTreeView::setCurrentRow(int row)
{
    // Out-of-range rows, including the -1 the arrow keys can pass, leave the current row
    // unchanged.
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
    // A row with no laid-out rectangle gives empty rectangles for every part.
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
    // A row counts as hovered only while a part is under the pointer. When no part is hit the row
    // becomes -1, and updateRow(-1) does nothing.
    m_hoverRow = part == Part::none ? -1 : row;
    m_hoverPart = part;
    updateRow(old);
    updateRow(m_hoverRow);
    // The pointing hand appears only over the two buttons; the card body keeps the arrow.
    const bool button = part == Part::menu || part == Part::addChild;
    viewport()->setCursor(button ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ProjectTreeView::showNodeMenu(int row, const QPoint& globalPosition, bool withAdd)
{
    const std::optional<qint64> id = nodeIdAt(row);
    if (!id)
        return;
    QMenu* menu = KitMenu::create(this, QStringLiteral("nodeMenu"));
    // The menu follows the view's direction so entries and shortcut texts line up with the cards.
    menu->setLayoutDirection(layoutDirection());
    // The keys that do the same from the tree, shown beside each entry.
    const auto add = [menu](const QString& icon, const QColor& color, const QString& text,
                            const QString& value, const QKeySequence& key) {
        QAction* action = menu->addAction(AppIcon::icon(icon, 18, color), text);
        action->setData(value);
        action->setShortcut(key);
        return action;
    };
    // withAdd is false only when the menu is opened from the card's menu button; keys, accessible
    // actions and the context menu pass true.
    if (withAdd)
        add(QStringLiteral("plus"), KitStyle::navy(), QStringLiteral("افزودن زیرشاخه"), QStringLiteral("add"),
            QKeySequence(Qt::Key_Insert));
    add(QStringLiteral("edit"), KitStyle::navy(), QStringLiteral("ویرایش نام"), QStringLiteral("rename"),
        QKeySequence(Qt::Key_F2));
    add(QStringLiteral("copy"), KitStyle::navy(), kDuplicateLabel, QStringLiteral("duplicate"),
        kDuplicateKey);
    // The cutting plan entry is added directly, with no shortcut shown beside it.
    menu->addAction(AppIcon::icon(QStringLiteral("bar"), 18, KitStyle::navy()), QStringLiteral("برنامه برش"))
        ->setData(QStringLiteral("cutting"));
    menu->addSeparator();
    KitMenu::setDanger(add(QStringLiteral("trash"), KitStyle::danger(), QStringLiteral("حذف"),
                           QStringLiteral("delete"), QKeySequence(Qt::Key_Delete)));

    // exec runs a nested event loop in which the view or the menu may be deleted, so both are
    // guarded before the call and checked after it.
    QPointer<ProjectTreeView> self(this);
    QPointer<QMenu> guard(menu);
    QAction* chosen = menu->exec(globalPosition);
    // The view (and the menu with it) may have gone while the menu was open.
    if (!self)
        return;
    // The chosen value is read before the menu is released, because the action belongs to the
    // menu. Closing the menu without a choice gives an empty value, and no signal is emitted.
    const QString value = chosen ? chosen->data().toString() : QString();
    if (guard)
        guard->deleteLater();
    if (value == QLatin1String("add"))
        Q_EMIT addChildRequested(*id);
    else if (value == QLatin1String("rename"))
        Q_EMIT renameRequested(*id);
    else if (value == QLatin1String("duplicate"))
        Q_EMIT duplicateRequested(*id);
    else if (value == QLatin1String("delete"))
        Q_EMIT deleteRequested(*id);
    else if (value == QLatin1String("cutting"))
        Q_EMIT cuttingPlanRequested(*id);
}

void ProjectTreeView::keyPressEvent(QKeyEvent* event)
{
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    const std::optional<qint64> id = nodeIdAt(row);
    // The keypad modifier is dropped, so Enter and Delete on the numeric keypad count as
    // unmodified.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool rtl = layoutDirection() == Qt::RightToLeft;

    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // Return, Enter and F2 all rename, but only without modifiers; with modifiers the key falls
    // through to QListView.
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
    case Qt::Key_D:
        if (id && mods == Qt::ControlModifier) {
            event->accept();
            Q_EMIT duplicateRequested(*id);
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // The arrows need only a model, not an id. With no current row they select row 0.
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
        // The menu key opens the menu whatever the modifiers, unlike Shift+F10 below.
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
    // Keys not handled above, such as Up and Down, get QListView's usual navigation.
    QListView::keyPressEvent(event);
}

void ProjectTreeView::mousePressEvent(QMouseEvent* event)
{
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    // Only presses on the two buttons are remembered; a press on the card body just goes to
    // QListView for selection.
    if (event->button() == Qt::LeftButton && (part == Part::menu || part == Part::addChild)) {
        m_pressRow = row;
        m_pressPart = part;
        updateRow(row);
    }
    QListView::mousePressEvent(event);
}

void ProjectTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    // The press state is cleared before anything else, so the pressed look ends even when the
    // release lands elsewhere.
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
    // A click counts only if it is released over the same button on the same row where it was
    // pressed.
    if (row != pressRow || part != pressPart)
        return;
    const std::optional<qint64> id = nodeIdAt(row);
    if (!id)
        return;
    if (part == Part::addChild) {
        Q_EMIT addChildRequested(*id);
    } else if (part == Part::menu) {
        const QRect menu = partRect(row, Part::menu);
        // The menu opens 4 pixels below the button, with its corner on the button's start side in
        // either direction.
        const QPoint anchor = layoutDirection() == Qt::RightToLeft ? menu.bottomRight() : menu.bottomLeft();
        showNodeMenu(row, viewport()->mapToGlobal(anchor + QPoint(0, 4)), false);
    }
}

void ProjectTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    int row = -1;
    const Part part = partAt(event->position().toPoint(), &row);
    // A double click on the card body renames the node; anywhere else it is passed on as one more
    // press.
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
    // Hover follows the pointer part by part, so the button highlight and the cursor change
    // without a click.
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
    // A right click on empty space shows nothing; on a card it first makes that card current.
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    setCurrentIndex(index);
    showNodeMenu(index.row(), event->globalPos(), true);
}

void ProjectTreeView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    // Focus lands on the first row when none is current, so the keys work at once.
    if (!currentIndex().isValid() && m_model && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
    // Repaints the current row so its focus look follows; with no rows the index is -1 and nothing
    // is repainted.
    updateRow(currentIndex().row());
}

void ProjectTreeView::focusOutEvent(QFocusEvent* event)
{
    QListView::focusOutEvent(event);
    // Repaints the current row so its focus look is removed when focus leaves.
    updateRow(currentIndex().row());
}

} // namespace kelvara
