// The window's figures against the simulated board. A sweep made in the window leaves in its
// session folder the same run.json as the command line writes: the board as it reported itself,
// the module's couples, the instrument uncertainties of the settings file, the times; and
// `kelvara-cli report` of that folder carries the traceability block. Then, for the docs, pictures
// of the chart window's table and of a campaign's figures against the mean temperature, taken
// under Xvfb (QT_QPA_PLATFORM=xcb) when KELVARA_SCREENSHOT_DIR is set.
#include "WindowOnSimulator.h"   // first: the device headers use the word "signals"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <optional>

#include "ChildProcess.h"
#include "ui/campaign/CampaignDtChart.h"
#include "ui/campaign/CampaignPanel.h"
#include "ui/recording/RunTable.h"
#include "ui/recording/RunsPanel.h"
#include "ui/recording/SweepTiming.h"
#include "ui/uChartTessel.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;

// The data and settings folders of this test alone, put back as they were at its end.
class PrivateFolders {
public:
    // Keeps the current XDG_DATA_HOME and XDG_CONFIG_HOME, then points both inside the temporary
    // folder, so whatever the program finds through them (data/kelvara/sessions and
    // config/kelvara/uncertainty.json below) lands there. Only config/kelvara is made here, so the
    // test can write into it before the window starts. dir_ is already built by this point because
    // it is declared before data_ and config_.
    PrivateFolders() : data_(qgetenv("XDG_DATA_HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
        QDir(dir_.path()).mkpath(QStringLiteral("config/kelvara"));
    }
    // The destructor body runs before the members are destroyed, so the variables point back to
    // their old folders before QTemporaryDir deletes this one.
    ~PrivateFolders() {
        qputenv("XDG_DATA_HOME", data_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    // Joins a path relative to the temporary folder: "config/kelvara/uncertainty.json" gives
    // <temp>/config/kelvara/uncertainty.json. It neither makes nor checks the file.
    QString Path(const QString& inside) const { return dir_.path() + QLatin1Char('/') + inside; }

private:
    QTemporaryDir dir_;
    QByteArray data_, config_;
};

// Messages kept for the test to read; no question is asked.
class KeptErrors : public OperatorDialogs {
public:
    // Errors and warnings land in the same list, so the test's empty-list check fails on either
    // one.
    QStringList errors;
    // Every question and every file choice is answered with nothing, so no step of the sweep can
    // wait on the operator.
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString& text) override { errors << text; }
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return {};
    }
};

// The window on the board of these options, its messages kept.
bool StartWindow(WindowOnSimulator& bench, KeptErrors*& kept, std::string* error) {
    // The dialogs are handed over inside the prepare callback, before the window is shown. `kept`
    // stays a plain pointer into the object the window now owns. It is only meaningful when Start
    // returns true, which both tests assert before reading it.
    auto dialogs = std::make_unique<KeptErrors>();
    kept = dialogs.get();
    return bench.Start(error, [&](TfrmMainTessel& w) { w.SetDialogs(std::move(dialogs)); });
}

// Returns an empty object when the file is missing or unreadable, and also when its content is not
// a JSON object, because the document fromJson gives back then has an empty object(). The caller's
// isEmpty check therefore covers all three cases.
QJsonObject ReadJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(WindowRunRecord, ASweepsSessionFolderTracesTheBoardAndItsReportShowsIt) {
    PrivateFolders folders;
    // The settings file is written before the window exists. The "from" field checked below must
    // name it as the source of temperature_K.
    std::ofstream(folders.Path(QStringLiteral("config/kelvara/uncertainty.json")).toStdString())
        << R"({"temperature_K": 0.15, "voltage_pct": 0.05})";
    // Shortens the sweep second for this test. It is set back to 1000 ms just after the wait and
    // before the assertion on it, so a sweep that never ends does not leave the short value
    // behind.
    recording::SetSweepSecond(20ms);
    km7240sim::SimulatorOptions options = WindowOnSimulator::QuietBoard();
    // Each of the board's figures gets a distinct value, so run.json can be matched field by
    // field: shunts[0]=0.5 as shunt_GEN_ohm, shunts[1]=0.25 as shunt_LOAD_ohm,
    // sensorFactors[0]=13.5 as the hot factor and sensorFactors[1]=10.25 as the cold one.
    options.serial = "SIM04711";
    options.settings.shunts[0] = 0.5;
    options.settings.shunts[1] = 0.25;
    options.settings.sensorFactors[0] = 13.5;
    options.settings.sensorFactors[1] = 10.25;
    options.runRegulators = true;
    WindowOnSimulator bench(options);
    KeptErrors* kept = nullptr;
    std::string error;
    ASSERT_TRUE(StartWindow(bench, kept, &error)) << error;
    TfrmMainTessel& window = bench.Window();
    // Exact float equality works here because 0.5 and 10.25 (41/4) are exactly representable in
    // binary. The wait ends only once the board has reported both values to the session.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.btVAX->isEnabled() && window.Session()->Identity().rGenOhm == 0.5f &&
                                             window.Session()->Identity().coldSensorFactor == 10.25f; },
                                20000))
        << "no telemetry, shunts or sensor factors from the board";

    window.edPointsCount->setValue(4);
    window.edStabTime->setValue(1);
    window.btVAX->click();
    // Reading STOP right after the click shows the sweep started within the click itself.
    ASSERT_EQ(window.btVAX->text(), QStringLiteral("STOP"));
    const bool ended = QTest::qWaitFor([&] { return window.SweepRunning() == 0 && window.btVAX->text() == QStringLiteral("GO"); }, 60000);
    recording::SetSweepSecond(1000ms);
    ASSERT_TRUE(ended) << "the sweep did not end";
    EXPECT_TRUE(kept->errors.isEmpty()) << kept->errors.join('\n').toStdString();

    // Exactly one session folder may exist under the private data folder, so this one sweep made
    // one and nothing else wrote there.
    const QDir sessions(folders.Path(QStringLiteral("data/kelvara/sessions")));
    const QStringList made = sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    const QString folder = sessions.filePath(made.front());
    const QJsonObject run = ReadJson(folder + QStringLiteral("/run.json"));
    ASSERT_FALSE(run.isEmpty()) << "no run.json in " << folder.toStdString();
    EXPECT_TRUE(run[QStringLiteral("software")].toString().startsWith(QStringLiteral("kelvara ")));
    const QJsonObject board = run[QStringLiteral("board")].toObject();
    EXPECT_EQ(board[QStringLiteral("serial")].toString(), QStringLiteral("SIM04711"));
    // Exact double comparisons hold for these four values because each is a sum of powers of two.
    EXPECT_EQ(board[QStringLiteral("shunt_GEN_ohm")].toDouble(), 0.5);
    EXPECT_EQ(board[QStringLiteral("shunt_LOAD_ohm")].toDouble(), 0.25);
    EXPECT_EQ(board[QStringLiteral("hot_sensor_factor")].toDouble(), 13.5);
    EXPECT_EQ(board[QStringLiteral("cold_sensor_factor")].toDouble(), 10.25);
    // The couples count is taken from the session rather than from a constant, so it follows
    // whatever module the board reports.
    EXPECT_EQ(run[QStringLiteral("module")].toObject()[QStringLiteral("couples")].toInt(), window.Session()->Values().N);
    const QJsonObject u = run[QStringLiteral("uncertainty")].toObject();
    EXPECT_EQ(u[QStringLiteral("temperature_K")].toDouble(), 0.15);
    EXPECT_EQ(u[QStringLiteral("voltage_pct")].toDouble(), 0.05);
    EXPECT_TRUE(u[QStringLiteral("from")].toString().contains(QStringLiteral("temperature_K: settings file")))
        << u[QStringLiteral("from")].toString().toStdString();
    const QString start = run[QStringLiteral("start_utc")].toString(), end = run[QStringLiteral("end_utc")].toString();
    // The times are compared as text: two ISO stamps of the same form sort in the same order as
    // the instants they name, and both must end in Z for UTC.
    EXPECT_TRUE(start.endsWith('Z') && end.endsWith('Z') && start <= end) << start.toStdString() << " " << end.toStdString();
    EXPECT_TRUE(run[QStringLiteral("absent")].isObject());

    // The report runs as a separate program. A time-out, or any exit status other than 0, fails
    // here with its error output in the message.
    ChildProcess report;
    ASSERT_TRUE(report.Start({KELVARA_CLI_PROGRAM, "report", folder.toStdString()}));
    ASSERT_EQ(report.Wait(60s), std::optional<int>(0)) << report.Err();
    // pdftotext writes the PDF's text to standard output ("-"). That text is searched for the
    // traceability labels and for the values set above.
    ChildProcess text;
    ASSERT_TRUE(text.Start({"/usr/bin/pdftotext", "-layout", folder.toStdString() + "/report.pdf", "-"}))
        << "pdftotext comes with poppler-utils (scripts/setup)";
    ASSERT_EQ(text.Wait(30s), std::optional<int>(0)) << text.Err();
    for (const char* expected : {"Traceability", "Board serial", "SIM04711", "GEN shunt (ohm)", "COLD sensor factor",
                                 "10.25", "u(temperature) (K)", "0.15", "End (UTC)"})
        EXPECT_NE(text.Out().find(expected), std::string::npos) << expected << "\n" << text.Out();
    EXPECT_EQ(text.Out().find("has no run.json"), std::string::npos);
    // QFile::copy does not overwrite, so an earlier window-report.pdf in that folder stays as it
    // was.
    if (const char* shots = std::getenv("KELVARA_SCREENSHOT_DIR"))
        QFile::copy(folder + QStringLiteral("/report.pdf"), QString::fromLocal8Bit(shots) + QStringLiteral("/window-report.pdf"));
}

// A failed ASSERT inside this void helper returns only from the helper; the test goes on after a
// failed save.
void Save(QWidget& widget, const QString& folder, const char* name) {
    QTest::qWait(300);   // the charts' last repaint
    const QString path = QDir(folder).filePath(QString::fromLatin1(name));
    ASSERT_TRUE(widget.grab().save(path, "PNG")) << path.toStdString();
}

// The table scrolled so that the column of this title is the first one shown: from the far right
// back to it, which leaves it at the left edge.
void ScrollTo(TfrmChart& chart, const char* title) {
    // The column index is the title's position in the run table's header. A title that is not in
    // the header gives the header's size.
    const auto& header = recording::RunTableHeader();
    const int column = static_cast<int>(std::find(header.begin(), header.end(), title) - header.begin());
    auto* table = chart.pnRuns->Table();
    // scrollTo only moves as far as it needs to. Coming from the last column, moving left to the
    // target stops with the target at the left edge; coming from the left would leave it at the
    // right edge.
    table->scrollTo(table->model()->index(0, table->model()->columnCount() - 1));
    table->scrollTo(table->model()->index(0, column));
}

TEST(WindowScreenshots, ChartTableAndCampaignAgainstTm) {
    const QByteArray folder = qgetenv("KELVARA_SCREENSHOT_DIR");
    if (folder.isEmpty()) GTEST_SKIP() << "set KELVARA_SCREENSHOT_DIR to write the pictures";
    const QString shots = QString::fromLocal8Bit(folder);
    recording::SetSweepSecond(100ms);
    // Declared before bench, so it is destroyed after it.
    TfrmChart chart;   // outlives the window, as in the program
    km7240sim::SimulatorOptions board;   // with the sensors' noise
    board.runRegulators = true;
    board.bench.regulatorTimeConstant = 0.3;
    board.bench.driftTimeConstant = 4;
    WindowOnSimulator bench(board);
    KeptErrors* kept = nullptr;
    std::string error;
    ASSERT_TRUE(StartWindow(bench, kept, &error)) << error;
    TfrmMainTessel& window = bench.Window();
    // Waits until the session has the board's limits as well as telemetry, before the chart is
    // attached and the sweep started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.btVAX->isEnabled() && window.Session()->Identity().limits; }, 20000));
    // The chart is attached before the sweep, so the sweep's run is already in its table when
    // selectRow(0) runs below.
    window.SetChart(&chart);
    chart.show();
    chart.resize(1280, 720);
    window.edPointsCount->setValue(10);
    window.cbSteadyState->setChecked(true);   // the blocks are still warming up: each point waits for steady
    window.btVAX->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.SweepRunning() == 0 && window.btVAX->text() == QStringLiteral("GO"); }, 120000));
    // Restored before the campaign starts.
    recording::SetSweepSecond(1000ms);
    chart.pnRuns->Table()->selectRow(0);
    ScrollTo(chart, "Pmax meas [mW]");
    Save(chart, shots, "screenshot-chart-table-mpp.png");

    chart.btCampaign->setChecked(true);
    auto* panel = chart.findChild<ui::CampaignPanel*>();
    ASSERT_NE(panel, nullptr);
    measure::CampaignPlan plan;
    plan.points = 6;
    plan.settleSeconds = 1;
    plan.toleranceK = 2;
    plan.reachTimeoutSeconds = 120;
    // Four steps, so the campaign is expected to end with four runs, one per step.
    plan.steps = {{40, 20}, {60, 20}, {80, 20}, {100, 20}};
    panel->SetPlan(plan);
    QSignalSpy finished(panel, &ui::CampaignPanel::finished);
    ASSERT_TRUE(panel->Start()) << panel->lbCampaignProgress->text().toStdString();
    // The campaign gets up to 600000 ms, ten minutes, to emit finished.
    ASSERT_TRUE(finished.wait(600000));
    EXPECT_EQ(panel->Runs().size(), plan.steps.size()) << panel->lbCampaignProgress->text().toStdString();
    // The figures tab is brought forward before the picture is taken.
    chart.findChild<QTabWidget*>()->setCurrentWidget(panel->DtChart());
    panel->DtChart()->cbFigure->setCurrentIndex(2);   // R
    panel->DtChart()->cbAxis->setCurrentIndex(1);     // against Tm
    Save(chart, shots, "screenshot-campaign-against-tm.png");
}

}  // namespace
}  // namespace kelvara::test
