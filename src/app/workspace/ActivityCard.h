#pragma once

#include "core/workspace/WorkspaceRecords.h"

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace kelvara {

// The latest changes of the workspace: a dot, the text in bold and its time below.
class ActivityCard : public QWidget {
    Q_OBJECT
public:
    explicit ActivityCard(QWidget* parent = nullptr);

    void setActivities(const QList<WorkspaceActivity>& activities, bool loaded);
    // Each row's text and time label.
    QStringList rowTexts() const;
    QString emptyText() const;

private:
    QVBoxLayout* m_rows = nullptr;
    QLabel* m_empty = nullptr;
    QList<QWidget*> m_rowWidgets;
    QList<WorkspaceActivity> m_shown;
    bool m_built = false;
};

} // namespace kelvara
