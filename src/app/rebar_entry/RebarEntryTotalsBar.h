#pragma once

#include "core/rebar/RebarEntryRules.h"

#include <QWidget>

class QLabel;

namespace kelvara {

// The node's running totals under the table: total length, total weight and the number of rows.
class RebarEntryTotalsBar : public QWidget {
    Q_OBJECT
public:
    explicit RebarEntryTotalsBar(QWidget* parent = nullptr);

    void setTotals(const RebarEntryRules::NodeTotals& totals);

    QString lengthText() const;
    QString weightText() const;
    QString rowCountText() const;

private:
    QLabel* m_length;
    QLabel* m_weight;
    QLabel* m_rows;
};

} // namespace kelvara
