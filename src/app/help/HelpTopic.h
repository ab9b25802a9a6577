#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QPainter;
class QRectF;

namespace kelvara {

// One topic of the built-in manual, fixed in the program.
struct HelpTopic {
    QString title;
    QString icon; // "dashboard", "folder-plus", "tree", "table", "pdf", "cloud" or "mouse"
    QString body;
    QStringList steps; // possibly empty
    QStringList notes; // possibly empty

    // True when `query` is part of the title, the body, a step or a note. Exact: letters, digits
    // and the zero-width non-joiner compare as typed, so an Arabic yeh does not find a Persian one.
    bool matches(const QString& query) const;

    // The seven topics, in the manual's order.
    static const QList<HelpTopic>& all();
    // The topics that match the trimmed search text, in the manual's order; all of them for a
    // blank text.
    static QList<HelpTopic> visible(const QString& searchText);

    // Draws the topic's icon, stroked in `color`, into `target`.
    static void paintIcon(QPainter& painter, const QRectF& target, const QString& icon, const QColor& color);
};

} // namespace kelvara
