#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QLabel;

namespace kelvara {

// One entry of the workspace sidebar: icon and label; the current page is drawn active and has no
// command.
class WorkspaceNavItem : public QAbstractButton {
    Q_OBJECT
public:
    WorkspaceNavItem(const QString& label, const QString& icon, bool active, QWidget* parent = nullptr);
    bool isActive() const { return m_active; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_icon;
    bool m_active;
    bool m_hovered = false;
};

// The dark blue navigation column of the workspace: brand, the "محیط کاری" and "ابزارها" groups.
class WorkspaceSidebar : public QWidget {
    Q_OBJECT
public:
    struct Commands {
        std::function<void()> projects, rebarEntry, reports, backupFiles, backup, help, signOut;
    };
    explicit WorkspaceSidebar(Commands commands, QWidget* parent = nullptr);

    QList<WorkspaceNavItem*> items() const;
    // The item with this label, or nullptr.
    WorkspaceNavItem* item(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Commands m_commands;
};

} // namespace kelvara
