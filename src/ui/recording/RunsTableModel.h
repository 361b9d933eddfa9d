#pragma once
// The rows of the chart window's results table for a table view: each run's cells (RunTable.h),
// the run's colour beside its label, and the reason for an absent figure as the cell's tooltip.
#include <QAbstractTableModel>
#include <QColor>
#include <vector>

#include "ui/recording/RunTable.h"

namespace kelvara::recording {

class RunsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void AddRow(std::vector<TableCell> cells, QColor colour);
    void Clear();
    const std::vector<TableCell>& Row(int row) const { return rows_[static_cast<std::size_t>(row)].cells; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row_ {
        std::vector<TableCell> cells;
        QColor colour;
    };
    std::vector<Row_> rows_;
};

}  // namespace kelvara::recording
