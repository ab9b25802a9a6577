#pragma once

#include <QHash>
#include <QPixmap>
#include <QStringList>
#include <QStyledItemDelegate>

namespace kelvara {

class ProjectTreeView;

// Paints one node of the flattened tree as a card: its icon tile, its name (at most two lines), the
// number of its direct children, a menu button and a full-width "add child" button, indented by its
// depth on the start side with a thin guide line per ancestor level. Nothing but painting: the view
// turns clicks and keys into requests.
class ProjectTreeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class Part { none, card, menu, addChild };

    // Where the parts of one row lie, in viewport coordinates, already mirrored for right to left.
    struct Geometry {
        QRect card;
        QRect tile;
        QRect text;
        QRect menu;
        QRect addChild;
        QStringList nameLines;
    };

    explicit ProjectTreeDelegate(ProjectTreeView* view);

    Geometry geometry(const QRect& rowRect, const QModelIndex& index, Qt::LayoutDirection direction) const;
    Part partAt(const QRect& rowRect, const QModelIndex& index, Qt::LayoutDirection direction,
                const QPoint& position) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a row in a view `rowWidth` wide.
    int rowHeight(const QModelIndex& index, int rowWidth) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // "3 زیرشاخه مستقیم", or "بدون زیرشاخه" for a leaf.
    static QString childCountText(int count);

    // Indentation per level, on the start side.
    static constexpr int kIndent = 12;

private:
    int rowHeight(int cardWidth, const QString& name) const;
    QStringList nameLines(const QString& name, int width) const;
    int nameAdvance(const QString& name) const;
    int textWidth(int cardWidth) const;
    const QPixmap& cachedIcon(const QString& name, int size, const QColor& color, qreal dpr) const;

    ProjectTreeView* m_view;
    QFont m_nameFont;
    QFont m_countFont;
    QFont m_buttonFont;
    int m_nameLine;
    int m_countLine;
    mutable QHash<QString, QPixmap> m_icons;
    mutable QHash<QString, int> m_advances;
};

} // namespace kelvara
