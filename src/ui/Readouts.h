#pragma once
// What the live readouts of the generator page show for one set of values: texts and the
// visibility rules of the derived readouts. Pure, so every rule is tested without a window.
#include <QString>

struct TTelemetryData;

struct ReadoutValues {
    float THot = 0, TCold = 0, QHot = 0, QCold = 0;
    float UGen = 0, ULoad = 0, IGen = 0, ILoad = 0;
    float TSetPointHot = 0, TSetPointCold = 0;
    float PowerGen = 0, PowerLoad = 0, EfficiencyGen = 0, EfficiencyLoad = 0;
    float Uout = 0, Uext = 0, DeltaTGen = 0;
    float HotSensorFactor = 0, ColdSensorFactor = 0;
};

// One read of the value table (no lock: two successive lines may mix, which the display accepts).
ReadoutValues SnapshotValues(const TTelemetryData& values);

struct ReadoutTexts {
    QString T_HOT, W_HOT, V_HOT, T_COLD, W_COLD, V_COLD, V_GEN, lbDeltaT_GEN, I_GEN, I_LOAD, V_LOAD;
    QString lbSetPointHot, lbSetPointCold, KPD_GEN, KPD_LOAD, POWER_GEN, POWER_LOAD, lbU1_LOAD, lbU1_GEN;
    bool deltaTVisible = false;   // lbDeltaT_GEN: only while (almost) no current flows
    bool milliVisible = false;    // VrMatrixLabel3/4: currents shown in milliamperes
    bool kpdGenVisible = false;
    bool kpdLoadVisible = false;
};

// currentLevelLow: the low current range is selected (cbCurrentLevel checked). decimalSeparator:
// the operator's own number format.
ReadoutTexts ComputeReadouts(const ReadoutValues& v, bool currentLevelLow, char decimalSeparator);

// The efficiency readouts make sense only with a measurable power and below 100 %; a NaN hides them.
bool EfficiencyGenShown(float powerGen, float efficiencyGen);
bool EfficiencyLoadShown(float powerLoad, float efficiencyLoad);

// The decimal separator of the operator's own number format (the default QLocale).
char UserDecimalSeparator();
