#pragma once

#include "app/workspace/ProjectRow.h"
#include "core/model/WorkspaceProject.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;
class QVBoxLayout;

namespace kelvara {

// The most recently touched projects (or the search matches), each with its menu.
class RecentProjectsCard : public QWidget {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> viewAll;
        std::function<void(qint64)> select;
        std::function<void(qint64)> open;
        std::function<void(const WorkspaceProject&, ProjectMenuChoice)> menuChoice;
    };
    explicit RecentProjectsCard(Commands commands, QWidget* parent = nullptr);

    void setProjects(const QList<WorkspaceProject>& projects, bool searching, bool loaded,
                     std::optional<qint64> highlighted);
    QList<ProjectRow*> rows() const;
    // The note shown instead of rows ("" when rows are shown or before the first load).
    QString emptyText() const;
    QPushButton* viewAllButton() const { return m_viewAll; }
    // Pops up the menu of `project` at `globalPos`; the menu deletes itself when closed.
    QMenu* showMenu(const WorkspaceProject& project, const QPoint& globalPos);

private:
    Commands m_commands;
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    QPushButton* m_viewAll = nullptr;
    QList<ProjectRow*> m_rowWidgets;
    QList<WorkspaceProject> m_shown;
};

} // namespace kelvara
