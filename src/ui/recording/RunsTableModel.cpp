/*
 * Keeps each run's cells and colour in rows_ for a table view. AddRow appends between
 * beginInsertRows and endInsertRows, so views receive rowsInserted, which the panel uses to resize
 * its columns. Clear resets the model. The column count comes from RunTableHeader, and data
 * indexes a row's cells by column, so each row must hold as many cells as the header has titles.
 */
#include "ui/recording/RunsTableModel.h"

namespace kelvara::recording {

void RunsTableModel::AddRow(std::vector<TableCell> cells, QColor colour) {
    const int at = rowCount();
    beginInsertRows({}, at, at);
    rows_.push_back({std::move(cells), colour});
    endInsertRows();
}

void RunsTableModel::Clear() {
    // Clearing an empty model emits no reset.
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int RunsTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RunsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(RunTableHeader().size());
}

QVariant RunsTableModel::data(const QModelIndex& index, int role) const {
    // An index outside the table gives an empty QVariant.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const Row_& row = rows_[static_cast<std::size_t>(index.row())];
    const TableCell& cell = row.cells[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(cell.text);
    case Qt::ToolTipRole:
        return cell.tooltip.empty() ? QVariant() : QVariant(QString::fromStdString(cell.tooltip));
    // The run's colour appears as a swatch beside the label only.
    case Qt::DecorationRole: return index.column() == 0 ? QVariant(row.colour) : QVariant();
    case Qt::TextAlignmentRole:
        // The label is left-aligned and the figures are right-aligned, so decimals line up.
        return index.column() == 0 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                                   : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    default: return {};
    }
}

QVariant RunsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Other roles get the base class's default.
    if (role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    // Rows are numbered from 1.
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= columnCount()) return {};
    return QString::fromStdString(RunTableHeader()[static_cast<std::size_t>(section)]);
}

}  // namespace kelvara::recording
