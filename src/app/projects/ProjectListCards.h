#pragma once

#include "app/widgets/CardAccessibility.h"
#include "core/model/KelvaraProject.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPoint>
#include <QRect>
#include <QStyledItemDelegate>
#include <vector>

namespace kelvara {

// The commands of one project card, in menu order.
enum class ProjectAction { open, edit, copy, remove };

// The listed projects, one row each.
class ProjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SummaryRole = Qt::UserRole + 1, IdRole };

    explicit ProjectListModel(QObject* parent = nullptr);

    void setProjects(std::vector<KelvaraProject> projects);
    const std::vector<KelvaraProject>& projects() const { return m_projects; }
    const KelvaraProject& project(int row) const { return m_projects.at(std::size_t(row)); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // "قرارداد: …" with the contract number (or the note that it is missing), then the employer when
    // there is one.
    static QString summary(const KelvaraProject& project);

private:
    std::vector<KelvaraProject> m_projects;
};

// The column of project cards. For the accessibility bus each card is an item named by the project,
// described by its summary line, that can be opened (press) and can show its menu.
class ProjectCardList : public QListView, public CardActions {
    Q_OBJECT
public:
    explicit ProjectCardList(QWidget* parent = nullptr);

    QString cardDescription(int row) const override;
    QStringList cardActionNames(int row) const override;
    void runCardAction(int row, const QString& name) override;

Q_SIGNALS:
    void openRequested(int row);
    void menuRequested(int row);
};

// Paints each project as a card (folder tile, name in at most two lines, summary line, menu button)
// in a single column at most 1000 pixels wide. Painting instead of one widget tree per project keeps
// a list of hundreds of projects quick to build and to scroll.
class ProjectCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ProjectCardDelegate(QListView* view);

    static constexpr int kMaxCardWidth = 1000;
    // The tooltip and accessible name of a card's menu button.
    static QString menuButtonTip();

    // Where the card and its menu button of the item in `itemRect` lie, in viewport coordinates.
    QRect cardRect(const QRect& itemRect) const;
    QRect menuButtonRect(const QRect& itemRect) const;
    // Forgets the measured names; call it when the projects change.
    void invalidate() { m_lineCacheWidth = -1; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

Q_SIGNALS:
    void openRequested(const QModelIndex& index);
    // The menu button of a card was clicked; `buttonRect` is where it lies on the screen.
    void menuRequested(const QModelIndex& index, const QRect& buttonRect);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int nameLineCount(const QModelIndex& index, int textWidth) const;
    int textWidth(int cardWidth) const;

    QListView* m_view;
    // Kept apart from the view: the viewport's last events arrive while the view is being destroyed.
    QWidget* m_viewport;
    QPoint m_hover{-1, -1};
    QPersistentModelIndex m_pressed;
    // Name line counts by row for one text width; the model resets it.
    mutable std::vector<signed char> m_lineCache;
    mutable int m_lineCacheWidth = -1;
};

} // namespace kelvara
