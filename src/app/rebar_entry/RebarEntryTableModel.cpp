/*
 * Serves the rows as an eight-column table and keeps a vector of computed results parallel to
 * them. Every mutator changes m_rows and m_results together so that index i in both refers to the
 * same row. data() reads the two side by side. The begin/end and dataChanged calls tell attached
 * views which rows changed.
 */
#include "app/rebar_entry/RebarEntryTableModel.h"

#include "app/widgets/KitStyle.h"

#include <QFont>

namespace kelvara {

using namespace RebarEntryRules;

RebarEntryTableModel::RebarEntryTableModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The table is flat: any valid parent has no children.
int RebarEntryTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RebarEntryTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(columnTotal);
}

// Unknown column numbers get an empty heading.
QString RebarEntryTableModel::heading(int column)
{
    switch (column) {
    case position:
        return QStringLiteral("ردیف");
    case usage:
        return QStringLiteral("محل مصرف");
    case shape:
        return QStringLiteral("شکل");
    case diameter:
        return QStringLiteral("قطر (mm)");
    case quantity:
        return QStringLiteral("تعداد");
    case unitLength:
        return QStringLiteral("طول واحد (m)");
    case totalLength:
        return QStringLiteral("طول کل (m)");
    case weight:
        return QStringLiteral("وزن (kg)");
    default:
        return QString();
    }
}

int RebarEntryTableModel::relativeWidth(int column)
{
    // One weight per column in enum order, summing to 121, so the usage column's 30 is about a
    // quarter of the total. Columns out of range get 0.
    static constexpr int widths[] = {7, 30, 18, 11, 10, 15, 15, 15};
    return column >= 0 && column < int(columnTotal) ? widths[column] : 0;
}

QVariant RebarEntryTableModel::data(const QModelIndex& index, int role) const
{
    // Guards against indexes left over from before a removal; m_results is indexed the same way.
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const RebarEntryRow& row = m_rows[size_t(index.row())];
    const RowResults& result = m_results[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case position:
            // Numbered from 1 by position, so numbers shift when rows are removed.
            return QString::number(index.row() + 1);
        case usage: {
            const QString text = row.usage.trimmed();
            return text.isEmpty() ? QStringLiteral("—") : text;
        }
        case shape:
            return shapeShortLabel(row);
        case diameter:
            return row.diameter ? QString::number(*row.diameter) : QStringLiteral("—");
        case quantity:
            return QString::number(result.quantity);
        case unitLength:
            // Unlike the total columns, which show 0, the unit length shows a dash while the cut
            // length is not positive.
            return result.cutLengthMm > 0 ? formatNumber(result.lengthM, 3, false) : QStringLiteral("—");
        case totalLength:
            return formatNumber(result.totalLengthM, 2, false);
        case weight:
            return formatNumber(result.totalWeightKg, 2, true);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        return rowSubtitle(row, index.row());
    case Qt::FontRole: {
        const bool strong = column == position || column == totalLength || column == weight;
        return KitStyle::font(13, strong ? QFont::Bold : QFont::Normal);
    }
    case Qt::TextAlignmentRole:
        // Text columns align to the reading side; figures are centred.
        return column == usage || column == shape ? int(Qt::AlignLeading | Qt::AlignVCenter)
                                                  : int(Qt::AlignCenter);
    default:
        return {};
    }
}

QVariant RebarEntryTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return heading(section);
    if (role == Qt::TextAlignmentRole)
        return section == usage || section == shape ? int(Qt::AlignLeading | Qt::AlignVCenter)
                                                    : int(Qt::AlignCenter);
    return {};
}

// Recomputes all results within a model reset, so views never see rows without matching results.
void RebarEntryTableModel::setRows(std::vector<RebarEntryRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_results = RebarEntryRules::resultsOf(m_rows);
    endResetModel();
}

// Out-of-range indexes are ignored. Only this row's results are recomputed, and all of its columns
// are reported as changed.
void RebarEntryTableModel::setRow(int index, const RebarEntryRow& row)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    m_rows[size_t(index)] = row;
    m_results[size_t(index)] = RebarEntryRules::results(row);
    Q_EMIT dataChanged(this->index(index, 0), this->index(index, columnTotal - 1));
}

void RebarEntryTableModel::appendRows(std::vector<RebarEntryRow> rows)
{
    // Nothing is inserted for an empty list, since the range below would end before it starts.
    if (rows.empty())
        return;
    const int first = int(m_rows.size());
    // For example, 3 existing rows plus 2 new ones insert rows 3 to 4.
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    for (RebarEntryRow& row : rows) {
        // The results are computed before the row is moved into m_rows, because the row is not
        // used after the move.
        m_results.push_back(RebarEntryRules::results(row));
        m_rows.push_back(std::move(row));
    }
    endInsertRows();
}

// Removes one row and its results, then renumbers the rows after it.
void RebarEntryTableModel::removeRowAt(int index)
{
    if (index < 0 || index >= int(m_rows.size()))
        return;
    beginRemoveRows(QModelIndex(), index, index);
    m_rows.erase(m_rows.begin() + index);
    m_results.erase(m_results.begin() + index);
    // For example, removing index 1 of 4 leaves rows 1 and 2 to show positions 2 and 3, so only
    // the position column of those rows is reported as changed.
    endRemoveRows();
    // The positions after it moved up by one.
    if (index < int(m_rows.size()))
        Q_EMIT dataChanged(this->index(index, position), this->index(int(m_rows.size()) - 1, position));
}

} // namespace kelvara
