#pragma once

#include <QAccessible>
#include <QString>
#include <QStringList>

namespace kelvara {

// A list view whose rows are painted cards implements this, so the accessibility bus (screen
// readers, UI automation) sees every card as an item with its visible text and the commands a mouse
// finds on it: a press action and, where the card has one, its menu.
class CardActions {
public:
    CardActions();
    virtual ~CardActions() = default;

    // ListItem, or TreeItem for the rows of a tree.
    virtual QAccessible::Role cardRole() const { return QAccessible::ListItem; }
    // Secondary text of a card (a summary, a count).
    virtual QString cardDescription(int row) const = 0;
    // QAccessibleActionInterface names (pressAction, showMenuAction, …) or the card's own.
    virtual QStringList cardActionNames(int row) const = 0;
    virtual QString cardActionLabel(const QString& name) const;
    // Runs after the accessibility call has returned: commands may open modal dialogs.
    virtual void runCardAction(int row, const QString& name) = 0;
};

namespace KitAccessibility {

// Registers the interfaces of the kit's painted widgets (card lists, text blocks); idempotent.
void install();

} // namespace KitAccessibility
} // namespace kelvara
