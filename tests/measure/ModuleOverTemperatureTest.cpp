// module.csv against a module whose R, S and K change with temperature along known lines.
#include "measure/ModuleOverTemperature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kelvara::measure {
namespace {

// A step's results as an analysis would give them, at mean temperature tm (C).
RunResults Step(double tm, double uR = 0.001, double uS = 1e-5, double uK = 0.005) {
    RunResults r;
    r.Tm = Figure::Of(tm);
    r.R = Figure::Of(1.5 * (1 + 0.004 * (tm - 25)));
    r.S = Figure::Of(0.05 + 2e-5 * (tm - 25));
    r.K = Figure::Of(0.8 - 1e-3 * (tm - 25));
    r.ZT = Figure::Of(0.7 + 0.001 * tm);
    r.uR = Figure::Of(uR);
    r.uS = Figure::Of(uS);
    r.uK = Figure::Of(uK);
    r.uZT = Figure::Of(0.02);
    return r;
}

std::map<std::string, ModuleQuantity> ByName(const std::vector<ModuleQuantity>& rows) {
    std::map<std::string, ModuleQuantity> named;
    for (const auto& q : rows)
        if (q.quantity != "ZT") named[q.quantity] = q;
    return named;
}

TEST(ModuleOverTemperature, LinesThroughTheStepsGiveTheModulesCoefficients) {
    const auto rows = ModuleOverTemperature({Step(40), Step(55), Step(70), Step(85)});
    auto q = ByName(rows);
    const std::map<std::string, double> want = {{"R_25C", 1.5}, {"R_tc", 0.004}, {"S_25C", 0.05},
                                                {"S_tc", 2e-5}, {"K_25C", 0.8},  {"K_tc", -1e-3}};
    for (const auto& [name, value] : want) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(q[name].value.has_value()) << q[name].value.reason;
        EXPECT_NEAR(*q[name].value.value, value, 1e-9 + 1e-7 * std::fabs(value));
        ASSERT_TRUE(q[name].u.has_value());
        EXPECT_GT(*q[name].u.value, 0);
    }
    // Four steps with u(R) = 1 mO each, exactly on the line: u(R_25C) follows from the weights
    // alone, sqrt(sum(x^2) / (n sum(x^2) - sum(x)^2)) * u, x = Tm - 25.
    const double sx = 15 + 30 + 45 + 60, sxx = 225 + 900 + 2025 + 3600;
    EXPECT_NEAR(*q["R_25C"].u.value, 0.001 * std::sqrt(sxx / (4 * sxx - sx * sx)), 1e-9);
    int zt = 0;
    for (const auto& r : rows) zt += r.quantity == "ZT" ? 1 : 0;
    EXPECT_EQ(zt, 4);
}

TEST(ModuleOverTemperature, ScatterBeyondTheStepsUncertaintiesWidensTheLine) {
    std::vector<RunResults> steps = {Step(40), Step(55), Step(70), Step(85)};
    steps[1].R = Figure::Of(*steps[1].R.value + 0.01);  // ten times its u off the line
    steps[2].R = Figure::Of(*steps[2].R.value - 0.01);
    const auto tight = ByName(ModuleOverTemperature({Step(40), Step(55), Step(70), Step(85)}));
    const auto wide = ByName(ModuleOverTemperature(steps));
    EXPECT_GT(*wide.at("R_25C").u.value, 5 * *tight.at("R_25C").u.value);
}

TEST(ModuleOverTemperature, OneStepGivesNoLineAndTheFileSaysWhy) {
    const auto rows = ModuleOverTemperature({Step(40)});
    const std::string text = ModuleCsvText(rows);
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "quantity,value,u,unit,model");
    std::getline(in, line);
    EXPECT_EQ(line, "R_25C,,,ohm,R(Tm) = R_25C*(1 + R_tc*(Tm - 25 C)) (absent: fewer than two steps with it at distinct Tm)");
    std::string last;
    while (std::getline(in, line)) last = line;
    EXPECT_EQ(last, "ZT,0.74,0.02,1,S^2*Tm/(R*K) of step 1 at Tm = 40.00 C");
}

}  // namespace
}  // namespace kelvara::measure
