#pragma once
// The maximum-power point of a run's fitted line U = Uoc - R*I, and how much of the rectangle
// Uoc*Isc the measured power curve fills. Pure.
#include "measure/RunAnalysis.h"

namespace kelvara::measure {

// Vmp = Uoc/2, the line's voltage at Imp = Isc/2 (RunResults::IAtPmax), where Uoc*I - R*I^2 peaks.
// Absent, with the reason, when the line's Uoc or R is.
Figure VmpOf(const RunResults& results);

// FF = Pmax measured / (Uoc*Isc), Uoc and Isc from the fit. A module that follows the line and a
// sweep that reaches its maximum give 1/4; a curve that bends below the line, or a sweep that
// never reaches Isc/2, give less. Absent when Uoc, Isc or the measured Pmax is.
Figure FillFactorOf(const RunResults& results);

}  // namespace kelvara::measure
