#pragma once

#include "core/model/WorkspaceProject.h"

#include <QAbstractButton>

class QToolButton;

namespace kelvara {

enum class ProjectMenuChoice { open, edit, copyStructure, copyFull, remove };

// One project of the recent projects card. A click (or Space) selects it, a double click (or Enter)
// opens it, a right click, the menu key or the "more" button opens its menu.
class ProjectRow : public QAbstractButton {
    Q_OBJECT
public:
    ProjectRow(const WorkspaceProject& project, bool last, bool highlighted, QWidget* parent = nullptr);

    const WorkspaceProject& project() const { return m_project; }
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted);
    QToolButton* moreButton() const { return m_more; }
    // "نیمه‌تمام" or "فعال".
    QString statusText() const;
    // The grey line under the name.
    QString detailText() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void openRequested();
    // `globalPos` is where the menu should appear.
    void menuRequested(const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    WorkspaceProject m_project;
    bool m_last;
    bool m_highlighted;
    bool m_hovered = false;
    QToolButton* m_more;
};

} // namespace kelvara
