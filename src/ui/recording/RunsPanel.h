#pragma once
// Under the chart: the results table of the characterized runs, with the commands that go with
// them (fit the axes to the data, copy the rows, export the session). Ctrl+C in the table copies
// the selected rows, or all of them when none is selected, tab-separated with the header line.
#include <QTableView>
#include <QWidget>

#include "ui/recording/RunsTableModel.h"

class QLabel;
class QToolButton;

namespace kelvara::recording {

class RunsTableView : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;

    // The header line and the selected rows (all rows when none is selected) as tab-separated text.
    QString SelectionText() const;
    void CopySelection() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class RunsPanel : public QWidget {
    Q_OBJECT
public:
    explicit RunsPanel(QWidget* parent = nullptr);

    RunsTableModel* Model() const { return model_; }
    RunsTableView* Table() const { return table_; }
    QToolButton* FitButton() const { return fit_; }
    QToolButton* CopyButton() const { return copy_; }
    QToolButton* ExportButton() const { return export_; }
    // The folder the latest run was written to as it was taken, shown as a link that opens it.
    void SetSessionFolder(const QString& folder);
    QLabel* SessionFolderLabel() const { return folder_; }
    const QString& SessionFolder() const { return sessionFolder_; }   // empty until a run was written

private:
    RunsTableModel* model_ = nullptr;
    RunsTableView* table_ = nullptr;
    QToolButton* fit_ = nullptr;
    QToolButton* copy_ = nullptr;
    QToolButton* export_ = nullptr;
    QLabel* folder_ = nullptr;
    QString sessionFolder_;
};

}  // namespace kelvara::recording
