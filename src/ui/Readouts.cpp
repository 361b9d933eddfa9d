/*
 * Turns one BoardValues snapshot into the texts and visibility flags of the generator page's
 * readouts, formatting every number through FormatPattern with the given decimal separator. Power
 * and efficiency texts become kNoFigure when a current they rest on is below the threshold. The
 * efficiency labels' visibility flags are decided separately, on power and on the 100 % bound.
 */
#include "ui/Readouts.h"

#include <QLocale>
#include <cmath>

#include "platform/NumberFormat.h"

namespace {

QString Fixed(double v, const char* pattern, char sep) {
    return QString::fromStdString(kelvara::FormatPattern(v, pattern, sep));
}

const QString kDegreesC = QStringLiteral(" \u00B0C");

}  // namespace

// fabs of NaN compares false, so a NaN current never carries a figure.
bool CurrentCarriesFigure(float amperes) { return std::fabs(amperes) >= kPowerCurrentThresholdA; }

// The comparisons are strict and false for NaN, so a NaN power or efficiency hides the readout, as
// does exactly 100 %.
bool EfficiencyGenShown(float powerGen, float efficiencyGen) { return powerGen > 0.01 && efficiencyGen < 100; }

bool EfficiencyLoadShown(float powerLoad, float efficiencyLoad) { return powerLoad > 0.0005 && efficiencyLoad < 100; }

ReadoutTexts ComputeReadouts(const kelvara::measure::BoardValues& v, bool currentLevelLow, char sep) {
    ReadoutTexts t;
    t.T_HOT = Fixed(v.THot, "0.00", sep);
    t.W_HOT = Fixed(v.QHot, "0.000", sep);
    // A zero or missing sensor factor gives INF or NAN here, which is what the service user should see.
    t.V_HOT = QStringLiteral("V sensor: ") + Fixed(v.QHot / v.HotSensorFactor, "0.00", sep);
    t.T_COLD = Fixed(v.TCold, "0.00", sep);
    t.W_COLD = Fixed(v.QCold, "0.000", sep);
    t.V_COLD = QStringLiteral("V sensor: ") + Fixed(v.QCold / v.ColdSensorFactor, "0.00", sep);
    t.V_GEN = Fixed(v.UGen, "0.000", sep);
    t.lbDeltaT_GEN = Fixed(v.DeltaTGen, "0.0", sep) + kDegreesC;
    // Signed comparison: a current of -0.01 A is below 0.003 and also shows the temperature
    // difference.
    t.deltaTVisible = v.IGen < 0.003;
    // The low range shows milliamperes: 0.0123 A becomes "12.3".
    if (currentLevelLow) {
        t.I_GEN = Fixed(v.IGen * 1000.0f, "0.0", sep);
        t.I_LOAD = Fixed(v.ILoad * 1000.0f, "0.0", sep);
    } else {
        t.I_GEN = Fixed(v.IGen, "0.000", sep);
        t.I_LOAD = Fixed(v.ILoad, "0.000", sep);
    }
    t.milliVisible = currentLevelLow;
    t.V_LOAD = Fixed(v.ULoad, "0.000", sep);
    t.lbSetPointHot = Fixed(v.TSetPointHot, "0.00", sep) + kDegreesC;
    t.lbSetPointCold = Fixed(v.TSetPointCold, "0.00", sep) + kDegreesC;
    // GEN's power and efficiency rest on IGen; LOAD's power on ILoad, its efficiency on both.
    const bool genFigures = CurrentCarriesFigure(v.IGen);
    const bool loadFigures = CurrentCarriesFigure(v.ILoad);
    t.KPD_GEN = QStringLiteral("Efficiency: ") +
                (genFigures ? Fixed(v.EfficiencyGen, "0.0", sep) + QStringLiteral(" %") : kNoFigure);
    t.KPD_LOAD = QStringLiteral("Efficiency: ") +
                 (genFigures && loadFigures ? Fixed(v.EfficiencyLoad, "0.0", sep) + QStringLiteral(" %") : kNoFigure);
    t.POWER_GEN = QStringLiteral("Power: ") +
                  (genFigures ? Fixed(v.PowerGen * 1000.0f, "0.0", sep) + QStringLiteral(" mW") : kNoFigure);
    t.POWER_LOAD = QStringLiteral("Power: ") +
                   (loadFigures ? Fixed(v.PowerLoad * 1000.0f, "0.0", sep) + QStringLiteral(" mW") : kNoFigure);
    t.lbU1_LOAD = QStringLiteral("External ") + Fixed(v.Uext, "0.000", sep) + QStringLiteral(" V");
    t.lbU1_GEN = QStringLiteral("Output ") + Fixed(v.Uout, "0.000", sep) + QStringLiteral(" V");
    t.kpdGenVisible = EfficiencyGenShown(v.PowerGen, v.EfficiencyGen);
    t.kpdLoadVisible = EfficiencyLoadShown(v.PowerLoad, v.EfficiencyLoad);
    return t;
}

char UserDecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    // Only a single ASCII character can be returned as a char; a longer or non-ASCII separator
    // falls back to '.'.
    if (point.size() == 1 && point.at(0).unicode() < 0x80) return static_cast<char>(point.at(0).unicode());
    return '.';
}
