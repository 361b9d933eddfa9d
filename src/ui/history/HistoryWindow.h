#pragma once
// The History window: every run of the module history (the index under the data folder, made
// anew from the result folders when it is missing), filtered by module and date, and the chosen
// runs drawn over the chart window, each labelled with its date and module. A thin view over
// HistoryRows; the index and the folders are read on the GUI thread when the window opens and on
// Refresh. GUI thread only.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <vector>

#include "measure/HistoryIndex.h"
#include "ui/history/HistoryRows.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;
class TfrmChart;

namespace kelvara::ui {

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    // chart: the chart window "Show in chart" draws on, asked each time (nullptr: none).
    HistoryWindow(std::filesystem::path indexPath, std::filesystem::path sessionsRoot,
                  std::function<TfrmChart*()> chart, QWidget* parent = nullptr);
    ~HistoryWindow() override;

    // Opens the index (made anew from the folders when missing), reads the folders again and
    // shows the runs; false with the reason in the status line.
    bool Reload();
    bool RebuildIndex();
    // The selected runs' steps drawn in the chart window; false (and the reason in the status
    // line) when nothing readable was selected or a folder could not be read.
    bool ShowSelectedInChart();

    const std::vector<HistoryRow>& Rows() const { return rows_; }

    QComboBox* cbHistoryModule = nullptr;
    QCheckBox* chHistorySince = nullptr;
    QDateEdit* edHistorySince = nullptr;
    QCheckBox* chHistoryUntil = nullptr;
    QDateEdit* edHistoryUntil = nullptr;
    QTableWidget* tbHistory = nullptr;
    QPushButton* btHistoryRefresh = nullptr;
    QPushButton* btHistoryRebuild = nullptr;
    QPushButton* btHistoryShow = nullptr;
    QLabel* lbHistoryStatus = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool OpenIndex();
    bool Load(bool rebuild);
    void FillModules();
    void ApplyFilter();
    void Say(const QString& text, bool problem = false);

    std::filesystem::path indexPath_, sessionsRoot_;
    std::function<TfrmChart*()> chart_;
    measure::HistoryIndex index_;
    bool indexOpen_ = false;
    bool loaded_ = false;
    std::vector<measure::HistoryRun> runs_;
    std::vector<HistoryRow> rows_;
    bool placementRestored_ = false;
};

// The main window's History window, made at its first use and kept as its child; the folders are
// read again each time it opens.
void ShowHistoryWindow(QWidget* mainWindow, std::function<TfrmChart*()> chart);

}  // namespace kelvara::ui
