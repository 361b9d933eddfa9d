// The volt-ampere sweep ("GO"/"STOP" on the sweep panel) and the "Show Chart" button.
//
// The sweep runs inside btVAXClick on the GUI thread: it steps the load from 0 to full scale,
// lets the bench settle after each step and plots the point read at the end of the wait. While it
// waits the window's events are processed continuously, so the readouts stay live and a second
// click, closing the chart window or closing the main window stops it (they clear SweepRunning).
// Whatever ends the run, the load is set back to 0 and the controls are restored.

#include "Advanced/Device/Tessel_device.h"
#include "ui/uMainTessel.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <exception>

#include "ui/recording/SweepPlan.h"
#include "ui/recording/SweepTiming.h"
#include "ui/recording/VoltAmpPoint.h"
#include "ui/widgets/LedSlider.h"
#include "ui/widgets/ShadowButton.h"

namespace {

using namespace std::chrono_literals;
namespace rec = kelvara::recording;

// Longest stretch between two checks of the run flag and the countdown while events are processed.
constexpr std::chrono::milliseconds kCheckInterval = 50ms;

// Processes the window's events for `duration`. False when the application is leaving (its event
// loops refuse to run), so that the sweep stops instead of racing through its waits.
bool ProcessEventsFor(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    return loop.exec() != -1;
}

void PrepareChart(TfrmMainTessel& window) {
    TfrmChart* chart = window.Chart();
    if (chart == nullptr) return;
    chart->cbSource->setCurrentIndex(window.rbLoad->isChecked() ? 1 : 0);
    chart->cbSource->setEnabled(false);
    chart->HTMLabel1->clear();
    chart->Series1->clear();
    chart->SeriesT1->clear();
    chart->SetSweepLock(true);
    chart->SelectSource(window.rbGen->isChecked() ? rec::kSourceGen : rec::kSourceLoad);
    chart->show();
    chart->raise();
}

void MoveLoad(TfrmMainTessel& window, int position) {
    window.RSlider->setValue(position);
    window.RSliderChanged();
}

// Waits out the stabilisation time of one step; false when the run was stopped meanwhile.
bool WaitForStabilisation(QPointer<TfrmMainTessel>& window, int step) {
    const std::chrono::milliseconds second = rec::SweepSecond();
    const std::chrono::milliseconds check = std::min(kCheckInterval, std::max(second / 4, 1ms));
    QElapsedTimer started;
    started.start();
    long long elapsed = 0;
    while (window && rec::SweepKeepsWaiting(window->SweepRunning() != 0, window->edStabTime->value(), elapsed)) {
        if (TfrmChart* chart = window->Chart()) {
            const QString text =
                QString::fromStdString(rec::SweepWaitText(step, window->edStabTime->value() - elapsed));
            if (chart->HTMLabel1->text() != text) chart->HTMLabel1->setText(text);
        }
        const bool applicationGoesOn = ProcessEventsFor(check);
        if (!window) return false;
        if (!applicationGoesOn) window->SetSweepRunning(0);
        elapsed = rec::WholeSweepSeconds(std::chrono::milliseconds(started.elapsed()), second);
    }
    return window && window->SweepRunning() != 0;
}

void TakePoint(TfrmMainTessel& window) {
    const TTesselDevice* device = window.Device();
    if (device == nullptr) return;
    TfrmChart* chart = window.Chart();
    const int source = chart != nullptr                ? static_cast<int>(chart->SourceIndex())
                       : window.rbLoad->isChecked() ? static_cast<int>(rec::kSourceLoad)
                                                    : static_cast<int>(rec::kSourceGen);
    const rec::VoltAmpPoint point = rec::SweepPointFor(source, device->Values);
    if (chart) chart->AddPoint(point);
}

void RunSteps(QPointer<TfrmMainTessel>& window, int pointCount) {
    for (int step = 0; window && step < window->edPointsCount->value(); ++step) {
        MoveLoad(*window, rec::SweepLoadPosition(step, pointCount));
        if (!window || !WaitForStabilisation(window, step)) return;
        TakePoint(*window);
    }
}

void EndRun(TfrmMainTessel& window) {
    if (TfrmChart* chart = window.Chart()) {
        chart->HTMLabel1->clear();
        chart->SetSweepLock(false);
    }
    MoveLoad(window, 0);
    window.RSlider->setEnabled(true);
    window.SetSweepRunning(0);
    window.btVAX->setText(QStringLiteral("GO"));
}

}  // namespace

void TfrmMainTessel::btVAXClick() {
    SetSweepRunning(SweepRunning() == 0 ? 1 : 0);
    if (SweepRunning() == 0) {
        // A run is going on further up this thread's stack; it sees the cleared flag and ends.
        btVAX->setText(QStringLiteral("GO"));
        return;
    }

    QPointer<TfrmMainTessel> window(this);
    btVAX->setText(QStringLiteral("STOP"));
    PrepareChart(*this);
    if (TTesselDevice* device = Device()) device->SendCommand("16 0");
    const int pointCount = edPointsCount->value();
    RSlider->setEnabled(false);

    QString failure;
    if (pointCount < rec::kMinSweepPoints) {
        Dialogs().ShowError(this, QStringLiteral("The number of points must be at least %1.").arg(rec::kMinSweepPoints));
    } else {
        try {
            RunSteps(window, pointCount);
        } catch (const std::exception& e) {
            failure = QString::fromLocal8Bit(e.what());
        } catch (...) {
            failure = QStringLiteral("The sweep failed.");
        }
    }
    if (!window) return;
    EndRun(*this);
    if (!failure.isEmpty()) Dialogs().ShowError(this, failure);
}

void TfrmMainTessel::btChartClick() {
    TfrmChart* chart = Chart();
    if (chart == nullptr) return;
    chart->setWindowTitle(QLatin1String(TfrmChart::kCaption));
    chart->show();
    chart->raise();
    chart->activateWindow();
}
