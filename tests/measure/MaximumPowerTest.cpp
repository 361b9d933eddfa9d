// Vmp, Imp and the fill factor of sweeps of a module whose line is known: S = 0.05 V/K, R = 2 ohm
// at dT = 75 K give Uoc = 3.75 V, Isc = 1.875 A, so Vmp = 1.875 V at Imp = 0.9375 A.
#include "measure/MaximumPower.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "SyntheticRun.h"

namespace kelvara::measure {
namespace {

using synthetic::Currents;
using synthetic::Module;
using synthetic::Steady;
using synthetic::ToRun;

// One row of the table: the currents a sweep steps through and the three figures it should give,
// or, when they are absent, the reason each must report.
struct MppCase {
    const char* name;
    std::vector<double> amps;
    std::optional<double> vmp, imp, ff;   // none: absent
    const char* reason;                   // why, when absent
};

// Checks a Figure against a wanted value. With none wanted, it must be absent with exactly the
// given reason. Otherwise it must be present and within 1e-4 relative, or within 1e-4 absolute
// below 1.
void ExpectFigure(const Figure& figure, std::optional<double> want, const char* reason, const char* what) {
    SCOPED_TRACE(what);
    if (!want) {
        EXPECT_FALSE(figure.has_value());
        EXPECT_EQ(figure.reason, reason);
        return;
    }
    // The ASSERT ends this check before an absent value could be dereferenced, and the message
    // shows the reason it is absent.
    ASSERT_TRUE(figure.has_value()) << figure.reason;
    EXPECT_NEAR(*figure.value, *want, 1e-4 * std::max(1.0, *want));
}

TEST(MaximumPower, FromTheFittedLineAndTheMeasuredCurve) {
    const double uoc = 3.75, isc = 1.875;
    // 0.3 × 1.875 A = 0.5625 A, where the line gives 3.75 − 2 × 0.5625 = 2.625 V. The best
    // measured power is therefore 1.4766 W, and FF = 1.4766 / (3.75 × 1.875) = 0.21.
    const double short30 = 0.3 * isc;   // a sweep that stops at 30 % of Isc
    // The first case's FF is 1.875 V × 0.9375 A / (3.75 V × 1.875 A) = 0.25.
    const MppCase cases[] = {
        {"the sweep has a point at Isc/2: the curve fills a quarter", Currents(5, isc), uoc / 2, isc / 2, 0.25, ""},
        {"the sweep stops short of Isc/2: Vmp and Imp from the line, FF shows the shortfall", Currents(4, short30),
         uoc / 2, isc / 2, short30 * (uoc - 2 * short30) / (uoc * isc), ""},
        {"two currents make no line", {0, 0.5, 0.5, 0}, std::nullopt, std::nullopt, std::nullopt,
         "fewer than three distinct currents"},
        {"no points", {}, std::nullopt, std::nullopt, std::nullopt, "no points"},
    };
    for (const MppCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its points on the default module's line, so the fit and the measured
        // maximum are compared with the known Uoc and Isc.
        const RunResults results = AnalyzeRun(ToRun(Steady(Module{}, c.amps)));
        ExpectFigure(results.Vmp, c.vmp, c.reason, "Vmp");
        ExpectFigure(results.IAtPmax, c.imp, c.reason, "Imp");
        ExpectFigure(results.fillFactor, c.ff, c.reason, "FF");
    }
}

TEST(MaximumPower, AFillFactorNeedsUocIscAndAMeasuredPower) {
    RunResults r;
    r.Uoc = Figure::Of(2);
    r.Isc = Figure::Of(1);
    r.IAtPmax = Figure::Of(0.5);
    r.PmaxMeasured = Figure::Of(0.4);
    // FF = 0.4 / (2 × 1) = 0.2, and 1.0 V is where the line through Uoc = 2 V and Isc = 1 A stands
    // at Imp = 0.5 A.
    EXPECT_DOUBLE_EQ(*FillFactorOf(r).value, 0.2);
    EXPECT_DOUBLE_EQ(*VmpOf(r).value, 1.0);
    // An absent input passes its reason through unchanged.
    r.PmaxMeasured = Figure::Absent("non-finite input");
    EXPECT_EQ(FillFactorOf(r).reason, "non-finite input");
    r.PmaxMeasured = Figure::Of(0.4);
    r.Isc = Figure::Absent("R <= 0");
    r.IAtPmax = r.Isc;
    EXPECT_EQ(FillFactorOf(r).reason, "R <= 0");
    EXPECT_EQ(VmpOf(r).reason, "R <= 0");
    // Isc is present but zero, so the product in the denominator is zero and FF is refused with
    // its own reason instead of dividing.
    r.Isc = Figure::Of(0);
    EXPECT_EQ(FillFactorOf(r).reason, "Uoc*Isc <= 0");
    // IAtPmax is still absent with "R <= 0" here, so Uoc's reason is the one reported when both
    // inputs of Vmp are absent.
    r.Uoc = Figure::Absent("fewer than three distinct currents");
    EXPECT_EQ(VmpOf(r).reason, "fewer than three distinct currents");
}

}  // namespace
}  // namespace kelvara::measure
