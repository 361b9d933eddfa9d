#pragma once
// What the live readouts of the generator page show for one set of values: texts and the
// visibility rules of the derived readouts. Pure, so every rule is tested without a window.
#include <QString>

#include "measure/BenchSnapshot.h"
#include "measure/FigureThreshold.h"

struct ReadoutTexts {
    QString T_HOT, W_HOT, V_HOT, T_COLD, W_COLD, V_COLD, V_GEN, lbDeltaT_GEN, I_GEN, I_LOAD, V_LOAD;
    QString lbSetPointHot, lbSetPointCold, KPD_GEN, KPD_LOAD, POWER_GEN, POWER_LOAD, lbU1_LOAD, lbU1_GEN;
    bool deltaTVisible = false;   // lbDeltaT_GEN: only while (almost) no current flows
    bool milliVisible = false;    // VrMatrixLabel3/4: currents shown in milliamperes
    bool kpdGenVisible = false;
    bool kpdLoadVisible = false;
};

// Below this current (A, either sign) a power or an efficiency is the quotient of noise: the
// readouts that rest on that current show kNoFigure instead of a number (the trends leave a gap).
inline constexpr float kPowerCurrentThresholdA = kelvara::measure::kPowerCurrentThresholdA;
inline const QString kNoFigure = QStringLiteral("\u2014");

// True when a power or efficiency computed with current `amperes` may be shown as a number (not
// below the threshold, not NaN).
bool CurrentCarriesFigure(float amperes);

// v: one read of the value table (the session's Values()). currentLevelLow: the low current range is
// selected (cbCurrentLevel checked). decimalSeparator: the operator's own number format.
ReadoutTexts ComputeReadouts(const kelvara::measure::BoardValues& v, bool currentLevelLow, char decimalSeparator);

// The efficiency readouts make sense only with a measurable power and below 100 %; a NaN hides them.
bool EfficiencyGenShown(float powerGen, float efficiencyGen);
bool EfficiencyLoadShown(float powerLoad, float efficiencyLoad);

// The decimal separator of the operator's own number format (the default QLocale).
char UserDecimalSeparator();
