/*
 * Presents item views that paint cards to the accessibility bus, with one item per model row.
 * `kitFactory`, installed once by `KitAccessibility::install()` from every `CardActions`
 * constructor, builds a `CardListInterface` for an item view that also implements `CardActions`,
 * and a `TextBlockInterface` for a `TextBlock`. The list creates item interfaces lazily, registers
 * them with `QAccessible` and caches their ids by row. Each item asks the view and its
 * `CardActions` for text, geometry, state and commands, and defers commands to the event loop.
 */
#include "app/widgets/CardAccessibility.h"

#include "app/widgets/TextBlock.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QTimer>

namespace kelvara {

namespace {

class CardListInterface;

// One card of a list: its text, its place on the screen and its commands.
class CardItemInterface : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardItemInterface(QAbstractItemView* view, CardActions* actions, int row, QAccessibleInterface* list)
        : m_view(view)
        , m_actions(actions)
        , m_row(row)
        , m_list(list)
    {
    }

    bool isValid() const override
    {
        // Items are cached by row while the model can shrink, so every query checks that the view
        // still exists (the `QPointer` turns null when the view is deleted) and that the row is
        // still in range.
        return m_view && m_view->model() && m_row < m_view->model()->rowCount(m_view->rootIndex());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return m_list; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        const QModelIndex index = modelIndex();
        switch (t) {
        case QAccessible::Name: {
            const QString accessible = index.data(Qt::AccessibleTextRole).toString();
            // An explicit accessible text wins; otherwise the card reads its display text.
            return accessible.isEmpty() ? index.data(Qt::DisplayRole).toString() : accessible;
        }
        case QAccessible::Description:
            return m_actions->cardDescription(m_row);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_view->visualRect(modelIndex());
        // `visualRect` is in viewport coordinates; the bus wants screen coordinates, so the
        // top-left is mapped and the size kept.
        return QRect(m_view->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return m_actions->cardRole(); }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        // Only the current index counts as selected. It is also focused only while the view itself
        // holds focus.
        const bool current = m_view->currentIndex() == modelIndex();
        s.selected = current;
        s.focused = current && m_view->hasFocus();
        s.active = s.focused;
        const QRect local = m_view->visualRect(modelIndex());
        s.invisible = !m_view->isVisible();
        // A card scrolled out of the viewport reports offscreen even while the view is visible.
        s.offscreen = !m_view->viewport()->rect().intersects(local);
        return s;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override
    {
        return isValid() ? m_actions->cardActionNames(m_row) : QStringList();
    }
    QString localizedActionName(const QString& name) const override
    {
        return m_actions->cardActionLabel(name);
    }
    QString localizedActionDescription(const QString& name) const override
    {
        return m_actions->cardActionLabel(name);
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !actionNames().contains(name))
            return;
        // Copies go into locals because the queued call may outlive this interface. `actions` is
        // the view object itself (the factory takes both from one object), so the view guard also
        // covers it.
        const QPointer<QAbstractItemView> view = m_view;
        CardActions* actions = m_actions;
        const int row = m_row;
        // A zero-delay timer runs the command after `doAction` has returned to the bus. Because
        // the view is the context object, the call is dropped if the view dies first, and the row
        // is checked again.
        QTimer::singleShot(0, view, [view, actions, row, name] {
            if (view && view->model() && row < view->model()->rowCount(view->rootIndex()))
                actions->runCardAction(row, name);
        });
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QModelIndex modelIndex() const { return m_view->model()->index(m_row, 0, m_view->rootIndex()); }

    QPointer<QAbstractItemView> m_view;
    CardActions* m_actions;
    int m_row;
    QAccessibleInterface* m_list;
};

// The list itself: one child per card, in row order.
class CardListInterface : public QAccessibleWidget {
public:
    CardListInterface(QAbstractItemView* view, CardActions* actions)
        : QAccessibleWidget(view, actions->cardRole() == QAccessible::TreeItem ? QAccessible::Tree
                                                                               : QAccessible::List)
        , m_actions(actions)
    {
    }
    ~CardListInterface() override
    {
        // Interfaces this list registered are released with it, so they cannot outlive the view.
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        QAbstractItemView* v = view();
        return v->model() ? v->model()->rowCount(v->rootIndex()) : 0;
    }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // The same registered interface is returned for a row each time. `indexOfChild` depends on
        // this, because it compares pointers.
        auto it = m_children.constFind(index);
        if (it != m_children.constEnd())
            return QAccessible::accessibleInterface(*it);
        // `child()` is const, but the item stores a non-const parent pointer; the cache is
        // `mutable` for the same reason.
        auto* item = new CardItemInterface(view(), m_actions, index, const_cast<CardListInterface*>(this));
        const QAccessible::Id id = QAccessible::registerAccessibleInterface(item);
        m_children.insert(index, id);
        return item;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only rows already created are searched, so an interface never handed out returns -1.
        for (auto it = m_children.constBegin(); it != m_children.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(*it) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAbstractItemView* v = view();
        // `x` and `y` arrive in screen coordinates and are mapped into the viewport before
        // hit-testing.
        const QModelIndex index = v->indexAt(v->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() && view()->hasFocus() ? child(current.row()) : nullptr;
    }

private:
    QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(widget()); }

    CardActions* m_actions;
    mutable QHash<int, QAccessible::Id> m_children;
};

// Painted text reads as static text with its whole content, also the part cut by an ellipsis.
class TextBlockInterface : public QAccessibleWidget {
public:
    explicit TextBlockInterface(TextBlock* block)
        : QAccessibleWidget(block, QAccessible::StaticText)
    {
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            const QString own = widget()->accessibleName();
            // A name set on the widget wins; otherwise the whole text is read, including any part
            // hidden by an ellipsis.
            return own.isEmpty() ? static_cast<TextBlock*>(widget())->text() : own;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* kitFactory(const QString&, QObject* object)
{
    if (auto* block = qobject_cast<TextBlock*>(object))
        return new TextBlockInterface(block);
    if (auto* view = qobject_cast<QAbstractItemView*>(object)) {
        // `dynamic_cast` is needed because `CardActions` is not a `QObject`. Views without it get
        // `nullptr`, which leaves Qt's default interface in place.
        if (auto* actions = dynamic_cast<CardActions*>(object))
            return new CardListInterface(view, actions);
    }
    return nullptr;
}

} // namespace

CardActions::CardActions()
{
    // Every card view installs the factory itself, so no separate setup call is needed.
    KitAccessibility::install();
}

QString CardActions::cardActionLabel(const QString& name) const
{
    // The two standard actions get fixed labels; any other name is returned unchanged as its own
    // label.
    if (name == QAccessibleActionInterface::pressAction())
        return QStringLiteral("باز کردن");
    if (name == QAccessibleActionInterface::showMenuAction())
        return QStringLiteral("عملیات");
    return name;
}

namespace KitAccessibility {

void install()
{
    // A function-local static is initialised exactly once, even across threads, so later calls do
    // nothing.
    static const bool installed = [] {
        QAccessible::installFactory(kitFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace KitAccessibility
} // namespace kelvara
