#pragma once

#include "core/rebar/RebarEntryRules.h"

#include <QStringList>
#include <QWidget>

class QGridLayout;
class QLabel;

namespace kelvara {

// Length and weight of the node per bar diameter, smallest diameter first; a line says so while
// nothing has been worked out yet.
class RebarDiameterSummary : public QWidget {
    Q_OBJECT
public:
    explicit RebarDiameterSummary(QWidget* parent = nullptr);

    void setTotals(const RebarEntryRules::NodeTotals& totals);

    // The lines shown, each as "Ø 12|24.00 m|21.34 kg"; empty when the empty line shows.
    QStringList lines() const;

    static const QString kEmpty;

private:
    QGridLayout* m_grid;
    QLabel* m_empty;
    QWidget* m_table;
    QList<QList<QLabel*>> m_lines;
};

} // namespace kelvara
