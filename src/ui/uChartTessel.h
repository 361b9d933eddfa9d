#pragma once
// The volt-ampere chart window: plots the characteristic of the generator (GEN) or of the load
// circuit (LOAD), one point per sweep step or per press of Add. Created hidden at start-up by the
// program entry; closing it only hides it. GUI thread only.
//
// Save writes the diagram to a *.vtxt file (format in recording/DiagramFile.h) or, when the chosen
// name ends in .png, the chart as an image; Load reads a *.vtxt back.
//
// Characterized runs (AddRun) are drawn over the diagram, each in a colour of its own: its points,
// its fitted line and, on a second vertical axis, its power curve with the maximum-power point;
// the results table under the chart lists their figures. They stay until Clear or Load, and the
// session's runs can be exported as results.csv and points.csv. Without runs the window looks as
// it always did: no legend, no power axis, no table.
//
// The axes fit the plotted data until the operator drags or zooms one (mouse wheel); "Fit to
// data" (the chart's context menu, or the button over the table) has them follow the data again,
// and so does Clear.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

#include "measure/ResultExport.h"
#include "ui/recording/VoltAmpPoint.h"

class QAbstractSeries;
class QChart;
class QComboBox;
class QLabel;
class QLineSeries;
class QScatterSeries;
class QSplitter;
class QTabWidget;
class QToolButton;
class QValueAxis;
class OperatorDialogs;

namespace kelvara::measure {
class BenchSession;
}

namespace kelvara::ui {
class CampaignPanel;
}

namespace kelvara::recording {
class AxisScrollChartView;
class ChartHover;
class RunsPanel;
}

class TfrmChart : public QWidget {
    Q_OBJECT
public:
    explicit TfrmChart(QWidget* parent = nullptr);
    ~TfrmChart() override;

    // What this window works with, from whoever holds them (the main window): the bench session
    // (Add reads its values, closing this window stops its sweep, the campaign runs on it), the
    // operator's dialogs and decimal separator, asked for each time they are needed.
    struct Services {
        kelvara::measure::BenchSession* session = nullptr;
        std::function<OperatorDialogs*()> dialogs;
        std::function<char()> decimalSeparator;
        // Asked before Clear empties the chart; false keeps everything. Unset: Clear just clears.
        std::function<bool()> confirmClear;
    };
    void Serve(Services services);
    // Stops a campaign and lets go of the session and the rest, before they go.
    void ReleaseSession();
    bool CampaignRunning() const;
    void StopCampaign();   // returns at once; campaignFinished tells when the bench is back
    // The sweep's side of this window: it shows the run's source and status and refuses Add,
    // Load and Save until EndSweep.
    void BeginSweep(std::int8_t source);
    void ShowSweepStatus(const QString& text);
    void EndSweep();
    // A campaign ended (the panel says how).
    Q_SIGNAL void campaignFinished();
    // Shows or hides the campaign panel and the chart against dT (btCampaign).
    void ShowCampaign(bool shown);

    // Stores the source index (-1 none, 0 GEN, 1 LOAD), shows it in cbSource, enables Add when the
    // sweep lock is off and a source is chosen, and names the source in the caption (-1, 0, 1).
    void SelectSource(std::int8_t index);
    // True while a sweep runs: Add (and Load, Save) stay disabled.
    void SetSweepLock(bool locked);
    std::int8_t SourceIndex() const { return sourceIndex_; }
    bool SweepLock() const { return sweepLock_; }

    // Plots one point in SeriesT1 (the sweep's points and Add's go through here).
    void AddPoint(const kelvara::recording::VoltAmpPoint& point);
    std::vector<kelvara::recording::VoltAmpPoint> Points() const;

    // The diagram files; false (and a message to the operator) when the file could not be written
    // or read. A refused file leaves the chart as it was.
    bool SaveDiagram(const QString& fileName);
    bool LoadDiagram(const QString& fileName);
    bool SaveImage(const QString& fileName);

    // One characterized run: drawn with its fit and power curve, and a row in the results table.
    // incomplete: the run ended before its last point (stopped or failed); plannedPoints the
    // points it was meant to have (0 when not known). Its label and flags then say so.
    // origin: where a run from another day comes from ("2026-12-14 TEG-A"), put before its label
    // in the legend and the table.
    void AddRun(const kelvara::measure::SweepRun& run, const kelvara::measure::RunResults& results,
                bool incomplete = false, int plannedPoints = 0, const std::string& origin = {});
    const std::vector<kelvara::measure::SessionRun>& Runs() const { return runs_; }

    // Writes results.csv and points.csv of every run into `folder`; false (and a message to the
    // operator) when that failed.
    bool ExportSession(const QString& folder);

    // The axes fit the plotted data until the operator scrolls or zooms one; this fits them again
    // and has them follow the data from then on.
    void FitToData();
    bool AxesFollowData() const { return axesFollowData_; }

    // Handlers.
    void btAddPointClick();
    void btClearClick();
    void btCommand1Click();   // Save
    void btLoadClick();
    void SeriesT1AfterAdd();
    void SeriesT1ClearValues();
    void FormShow();
    void FormClose();
    void cbSourceChange();
    void btExportRunsClick();
    void btReportClick();     // the PDF report of a result folder (uChartTesselReport.cpp)

    // The report of `folder` written as its report.pdf; false (and a message to the operator) when
    // the folder is not a result folder or the file could not be written.
    bool WriteReport(const QString& folder);

    // Controls (object names as the window description gives them).
    QWidget* TeeCommander1 = nullptr;
    QToolButton* btCommand1 = nullptr;   // Save
    QToolButton* btClear = nullptr;
    QToolButton* btLoad = nullptr;
    QToolButton* btAddPoint = nullptr;
    QToolButton* btCampaign = nullptr;   // shows the campaign panel (an addition: off at start)
    QToolButton* btReport = nullptr;     // "Report...": the PDF report of a result folder (an addition)
    QLabel* HTMLabel1 = nullptr;
    QLabel* lbSource = nullptr;
    QComboBox* cbSource = nullptr;
    kelvara::recording::AxisScrollChartView* Chart1 = nullptr;
    QLineSeries* SeriesElemer = nullptr;
    QScatterSeries* SeriesT1 = nullptr;
    QScatterSeries* Series1 = nullptr;
    QValueAxis* PowerAxis = nullptr;                    // P [mW], on the right, shown with runs
    kelvara::recording::RunsPanel* pnRuns = nullptr;   // results table, shown with runs

    static constexpr const char* kCaption = "Volt-Amps Diagram";

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void FormCreate();
    void BuildChart();
    void BuildCommanderBar();
    void PlaceStatusText();
    void UpdateFileButtons();
    void FitAxes();
    void FollowData();
    void ShowRuns(bool shown);
    void RemoveRuns();
    OperatorDialogs* Dialogs() const;
    char DecimalSeparator() const;
    void ReportError(const QString& text);
    QString ReportFolder() const;   // the folder the report dialog proposes
    void RestoreWindowPlacement();
    void StoreWindowPlacement() const;

    Services services_;
    QChart* chart_ = nullptr;
    QValueAxis* axisX_ = nullptr;
    QValueAxis* axisY_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QTabWidget* tabs_ = nullptr;                        // the I-V chart, and the campaign's chart against dT
    kelvara::ui::CampaignPanel* campaign_ = nullptr;     // hidden until btCampaign is checked
    kelvara::recording::ChartHover* hover_ = nullptr;    // values of the point under the mouse
    bool axesFollowData_ = true;
    std::vector<kelvara::measure::SessionRun> runs_;
    std::vector<QAbstractSeries*> runSeries_;   // every series drawn for the runs, owned by the chart
    bool sweepLock_ = false;
    std::int8_t sourceIndex_ = kelvara::recording::kSourceNone;
    QString diagramTime_;   // when the first point of the plotted diagram was taken (dd-mm-yyyy hh:nn:ss)
    bool placementRestored_ = false;   // the placement is read at the first show, and kept from then on
};
