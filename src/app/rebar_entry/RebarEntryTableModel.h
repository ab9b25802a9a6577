#pragma once

#include "core/rebar/RebarEntryRow.h"
#include "core/rebar/RebarEntryRules.h"

#include <QAbstractTableModel>
#include <vector>

namespace kelvara {

// The rows of the node being edited, one line each, for the entry screen's table. Owns the rows
// and keeps each row's results beside it, worked out again only when that row changes, so the
// totals of thousands of rows follow a keystroke at once.
class RebarEntryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { position, usage, shape, diameter, quantity, unitLength, totalLength, weight, columnTotal };

    explicit RebarEntryTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<RebarEntryRow>& rows() const { return m_rows; }
    const std::vector<RebarEntryRules::RowResults>& results() const { return m_results; }
    const RebarEntryRow& row(int index) const { return m_rows[size_t(index)]; }
    int size() const { return int(m_rows.size()); }

    void setRows(std::vector<RebarEntryRow> rows);
    void setRow(int index, const RebarEntryRow& row);
    void appendRows(std::vector<RebarEntryRow> rows);
    void removeRowAt(int index);

    // The column headings and their relative widths, in order.
    static QString heading(int column);
    static int relativeWidth(int column);

private:
    std::vector<RebarEntryRow> m_rows;
    std::vector<RebarEntryRules::RowResults> m_results;
};

} // namespace kelvara
