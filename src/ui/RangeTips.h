#pragma once
// Tooltips that tell the operator what a number entry takes: its unit and its range, read from
// the control itself so that they never disagree with what it accepts. A tooltip a control
// already has is kept, with the range added below it. Applied once, after the controls are built.
class QWidget;

namespace kelvara::ui {

// For the main window's spin boxes and the load slider, found by their object names.
void ApplyRangeTips(QWidget* window);

}  // namespace kelvara::ui
