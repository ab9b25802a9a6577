/*
 * Builds a card with a header and a grid of QuickTile buttons, one per QuickAction, placed three
 * to a row with equal column stretch. Each tile's click runs its own copy of the action's command,
 * and does nothing when that command is empty. The tiles are kept in m_tiles in action order, so
 * tile() can find one by its title text.
 */
#include "app/workspace/QuickActionsCard.h"

#include "app/workspace/WorkspaceParts.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace kelvara {

QuickActionsCard::QuickActionsCard(const QList<QuickAction>& actions, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("quickActionsCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(
        new PanelHead(QStringLiteral("دسترسی سریع"), QStringLiteral("کارهای پرتکرار بدون ورود به منو")));
    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const QuickAction& action = actions[i];
        auto* tile = new QuickTile(action.icon, action.title, action.subtitle);
        const std::function<void()> command = action.command;
        // The lambda holds its own copy of the command, so the connection does not depend on the
        // caller's actions list staying alive.
        connect(tile, &QAbstractButton::clicked, this, [command] {
            if (command)
                command();
        });
        // Each index maps to a cell: i = 4 lands in row 1, column 1, and i = 5 in row 1, column 2.
        grid->addWidget(tile, int(i / 3), int(i % 3));
        m_tiles.append(tile);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
}

QuickTile* QuickActionsCard::tile(const QString& title) const
{
    // This is a linear search. With duplicate titles the first tile in action order wins, and an
    // unknown title gives nullptr.
    for (QuickTile* tile : m_tiles) {
        if (tile->text() == title)
            return tile;
    }
    return nullptr;
}

} // namespace kelvara
