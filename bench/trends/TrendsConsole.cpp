// The console as an operator leaves it for a long run: the main window (with the program's style
// and chart window) plus the trends window open (span of KELVARA_TRENDS_SPAN seconds, default 60)
// and "Record" on into the folder KELVARA_RECORD_DIR (default: the temporary folder), both switched
// on once the board is connected. KELVARA_TRENDS=0 leaves both off: the same program as the plain
// console, for the comparison. Run it under bench/soak/soak.sh -k.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Advanced/Device/Tessel_device.h"
#include "measure/ContinuousRecorder.h"
#include "ui/style/ConsoleStyle.h"
#include "ui/trends/TrendsWindow.h"
#include "ui/uChartTessel.h"
#include "ui/uMainTessel.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ApplyConsoleStyle(app);
    TfrmMainTessel window;
    TfrmChart chart;
    chart.setAttribute(Qt::WA_QuitOnClose, false);
    window.SetChart(&chart);
    window.show();
    const char* on = std::getenv("KELVARA_TRENDS");
    const bool trendsOn = !(on && std::string(on) == "0");
    const char* span = std::getenv("KELVARA_TRENDS_SPAN");
    const char* folder = std::getenv("KELVARA_RECORD_DIR");
    window.SetRecordingFolder(folder && *folder ? QString::fromLocal8Bit(folder) : QDir::tempPath());

    QTimer waitForBoard;
    QObject::connect(&waitForBoard, &QTimer::timeout, &window, [&] {
        if (!window.Session() || !window.Session()->Connected()) return;
        waitForBoard.stop();
        if (!trendsOn) return;
        window.btTrendsClick();
        window.Trends()->SetSpan(span ? std::atof(span) : 60);
        window.btRecordClick();
        std::fprintf(stderr, "trends_console: trends open, recording into %s\n",
                     window.Recorder()->Status().path.c_str());
    });
    waitForBoard.start(200);
    return app.exec();
}
