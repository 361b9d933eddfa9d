/*
 * For each entry of a fixed table, finds the window's control by object name and, if it is a spin
 * box or any slider, adds a line "what: min to max unit" to its tooltip from the bounds the
 * control holds at that moment. A missing control or one of another type is passed over.
 */
#include "ui/RangeTips.h"

#include <QAbstractSlider>
#include <QSpinBox>
#include <QWidget>

namespace kelvara::ui {
namespace {

struct Tip {
    const char* control;
    const char* what;
    const char* unit;  // "" for a count
};

constexpr Tip kTips[] = {
    {"edStabTime", "stabilization time after each load step", " s"},
    {"edPointsCount", "points of the sweep", ""},
    {"edMaxWait", "longest wait for steady state per point", " s"},
    {"edTelemetryPeriod", "telemetry period, in the board's period units", ""},
    {"RSlider", "electronic load level (0: off)", ""},
};

void Set(QWidget* control, const Tip& tip, int min, int max) {
    // The unit is appended as is, so it carries its own leading space: a range of 1 to 600 on
    // edStabTime gives "stabilization time after each load step: 1 to 600 s".
    const QString range = QStringLiteral("%1: %2 to %3%4").arg(QLatin1String(tip.what)).arg(min).arg(max).arg(QLatin1String(tip.unit));
    const QString own = control->toolTip();
    // Each call adds another range line, so it is applied only once.
    control->setToolTip(own.isEmpty() ? range : own + QStringLiteral("\n") + range);
}

}  // namespace

void ApplyRangeTips(QWidget* window) {
    for (const Tip& tip : kTips) {
        QWidget* control = window->findChild<QWidget*>(QLatin1String(tip.control));
        // findChild gives null when no control has the name, and qobject_cast of null is null, so
        // both branches are skipped.
        if (auto* box = qobject_cast<QSpinBox*>(control)) Set(box, tip, box->minimum(), box->maximum());
        else if (auto* slider = qobject_cast<QAbstractSlider*>(control)) Set(slider, tip, slider->minimum(), slider->maximum());
    }
}

}  // namespace kelvara::ui
