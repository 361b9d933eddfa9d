// A sweep made in the window against the simulated board leaves in its session folder the same
// run.json as the command line writes: the board as it reported itself, the module's couples, the
// instrument uncertainties of the settings file, the times; and `kelvara-cli report` of that
// folder carries the traceability block.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSpinBox>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>

#include "ChildProcess.h"
#include "WindowOnSimulator.h"
#include "ui/recording/SweepTiming.h"
#include "ui/widgets/ShadowButton.h"

namespace kelvara::test {
namespace {

using namespace std::chrono_literals;

// The data and settings folders of this test alone, put back as they were at its end.
class PrivateFolders {
public:
    // Points XDG_DATA_HOME and XDG_CONFIG_HOME into the temporary folder after keeping their old
    // values. config/kelvara exists at once, so the uncertainty file can be written into it.
    PrivateFolders() : data_(qgetenv("XDG_DATA_HOME")), config_(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_DATA_HOME", (dir_.path() + QStringLiteral("/data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (dir_.path() + QStringLiteral("/config")).toLocal8Bit());
        QDir(dir_.path()).mkpath(QStringLiteral("config/kelvara"));
    }
    // Restores both variables before the temporary folder is removed, since members are destroyed
    // only after this body runs.
    ~PrivateFolders() {
        qputenv("XDG_DATA_HOME", data_);
        qputenv("XDG_CONFIG_HOME", config_);
    }
    QString Path(const QString& inside) const { return dir_.path() + QLatin1Char('/') + inside; }

private:
    // Removed together with the object, taking the test's session folders and settings file with
    // it.
    QTemporaryDir dir_;
    QByteArray data_, config_;
};

// A missing file, an unreadable file and content that is not a JSON object all give an empty
// object.
QJsonObject ReadJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

TEST(WindowRunRecord, ASweepsSessionFolderTracesTheBoardAndItsReportShowsIt) {
    PrivateFolders folders;
    // temperature_K 0.15 and voltage_pct 0.05 must come back under "uncertainty" in run.json, with
    // the settings file named as their source.
    std::ofstream(folders.Path(QStringLiteral("config/kelvara/uncertainty.json")).toStdString())
        << R"({"temperature_K": 0.15, "voltage_pct": 0.05})";
    // Restored right after the wait and ahead of its assertion, so a sweep that hangs does not
    // leave 20 ms behind for later tests.
    recording::SetSweepSecond(20ms);
    WindowOnSimulator bench;
    std::string error;
    // Distinct values for the serial and for each shunt and sensor factor let every board field of
    // run.json be traced to its setting: 0.5 as GEN shunt, 0.25 as LOAD shunt, 13.5 as hot factor
    // and 10.25 as cold factor.
    ASSERT_TRUE(bench.Open(&error, [](km7240sim::SimulatorOptions& o) {
        o.serial = "SIM04711";
        o.settings.shunts[0] = 0.5;
        o.settings.shunts[1] = 0.25;
        o.settings.sensorFactors[0] = 13.5;
        o.settings.sensorFactors[1] = 10.25;
        o.runRegulators = true;
    })) << error;
    TfrmMainTessel& window = *bench.window;
    // Exact float equality is sound for 0.5 and 10.25, both exactly representable. The wait ends
    // once the board has reported them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.btVAX->isEnabled() && window.Session()->Identity().rGenOhm == 0.5f &&
                                             window.Session()->Identity().coldSensorFactor == 10.25f; },
                                20000))
        << "no telemetry, shunts or sensor factors from the board";

    window.edPointsCount->setValue(4);
    window.edStabTime->setValue(1);
    window.btVAX->click();
    ASSERT_EQ(window.btVAX->text(), QStringLiteral("STOP"));
    // The sweep counts as ended only when the running count is zero and the button reads GO again.
    const bool ended = QTest::qWaitFor([&] { return window.SweepRunning() == 0 && window.btVAX->text() == QStringLiteral("GO"); }, 60000);
    recording::SetSweepSecond(1000ms);
    ASSERT_TRUE(ended) << "the sweep did not end";
    EXPECT_TRUE(bench.dialogs->errors.isEmpty()) << bench.dialogs->errors.join('\n').toStdString();

    // One sweep must make one session folder; any other count fails.
    const QDir sessions(folders.Path(QStringLiteral("data/kelvara/sessions")));
    const QStringList made = sessions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
    const QString folder = sessions.filePath(made.front());
    const QJsonObject run = ReadJson(folder + QStringLiteral("/run.json"));
    ASSERT_FALSE(run.isEmpty()) << "no run.json in " << folder.toStdString();
    EXPECT_TRUE(run[QStringLiteral("software")].toString().startsWith(QStringLiteral("kelvara ")));
    const QJsonObject board = run[QStringLiteral("board")].toObject();
    EXPECT_EQ(board[QStringLiteral("serial")].toString(), QStringLiteral("SIM04711"));
    EXPECT_EQ(board[QStringLiteral("shunt_GEN_ohm")].toDouble(), 0.5);
    EXPECT_EQ(board[QStringLiteral("shunt_LOAD_ohm")].toDouble(), 0.25);
    EXPECT_EQ(board[QStringLiteral("hot_sensor_factor")].toDouble(), 13.5);
    EXPECT_EQ(board[QStringLiteral("cold_sensor_factor")].toDouble(), 10.25);
    // Compared against the session's own couple count, not a fixed number.
    EXPECT_EQ(run[QStringLiteral("module")].toObject()[QStringLiteral("couples")].toInt(), window.Session()->Values().N);
    const QJsonObject u = run[QStringLiteral("uncertainty")].toObject();
    EXPECT_EQ(u[QStringLiteral("temperature_K")].toDouble(), 0.15);
    EXPECT_EQ(u[QStringLiteral("voltage_pct")].toDouble(), 0.05);
    EXPECT_TRUE(u[QStringLiteral("from")].toString().contains(QStringLiteral("temperature_K: settings file")))
        << u[QStringLiteral("from")].toString().toStdString();
    // ISO stamps of one form sort as text in time order, so start <= end can be checked on the
    // strings.
    const QString start = run[QStringLiteral("start_utc")].toString(), end = run[QStringLiteral("end_utc")].toString();
    EXPECT_TRUE(start.endsWith('Z') && end.endsWith('Z') && start <= end) << start.toStdString() << " " << end.toStdString();
    EXPECT_TRUE(run[QStringLiteral("absent")].isObject());

    // The report program must exit with status 0 within 60 s; no status at all, or any other
    // status, fails.
    ChildProcess report;
    ASSERT_TRUE(report.Start({KELVARA_CLI_PROGRAM, "report", folder.toStdString()}));
    ASSERT_EQ(report.Wait(60s), std::optional<int>(0)) << report.Err();
    ChildProcess text;
    ASSERT_TRUE(text.Start({"/usr/bin/pdftotext", "-layout", folder.toStdString() + "/report.pdf", "-"}))
        << "pdftotext comes with poppler-utils (scripts/setup)";
    ASSERT_EQ(text.Wait(30s), std::optional<int>(0)) << text.Err();
    for (const char* expected : {"Traceability", "Board serial", "SIM04711", "GEN shunt (ohm)", "COLD sensor factor",
                                 "10.25", "u(temperature) (K)", "0.15", "End (UTC)"})
        EXPECT_NE(text.Out().find(expected), std::string::npos) << expected << "\n" << text.Out();
    EXPECT_EQ(text.Out().find("has no run.json"), std::string::npos);
    // Copied next to the pictures when a screenshot folder is set. QFile::copy leaves any existing
    // file there untouched.
    if (const char* shots = std::getenv("KELVARA_SCREENSHOT_DIR"))
        QFile::copy(folder + QStringLiteral("/report.pdf"), QString::fromLocal8Bit(shots) + QStringLiteral("/window-report.pdf"));
}

}  // namespace
}  // namespace kelvara::test
