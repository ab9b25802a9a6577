/*
 * Declares QuickAction, which holds the icon name, title, subtitle and command for one tile, and
 * QuickActionsCard, which turns a list of them into tiles it keeps for lookup.
 */
#pragma once

#include "app/workspace/QuickTile.h"

#include <QList>
#include <QWidget>
#include <functional>

namespace kelvara {

struct QuickAction {
    QString icon;
    QString title;
    QString subtitle;
    // May be empty, in which case the card still makes the tile but clicking it does nothing.
    std::function<void()> command;
};

// Frequent commands as tiles, three to a row.
class QuickActionsCard : public QWidget {
    Q_OBJECT
public:
    explicit QuickActionsCard(const QList<QuickAction>& actions, QWidget* parent = nullptr);
    QList<QuickTile*> tiles() const { return m_tiles; }
    QuickTile* tile(const QString& title) const;

private:
    QList<QuickTile*> m_tiles;
};

} // namespace kelvara
