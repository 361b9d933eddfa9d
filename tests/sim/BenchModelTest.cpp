// The bench's physics, seen through what the board reports: setpoint approach and drift, the
// generator's straight volt-ampere line with its power peak at the matched load, and heat flows
// that balance the electrical power.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BenchModel.h"

namespace km7240sim {
namespace {

BenchModel HeatedBench(double hot, double cold) {
    BenchModel bench;
    bench.SetTemperature(kHot, hot);
    bench.SetTemperature(kCold, cold);
    return bench;
}

TEST(BenchModel, RegulatorApproachesSetpointAndDriftsBackWhenStopped) {
    BenchModel bench;
    const double room = bench.Parameters().roomTemperature;
    bench.SetSetPoint(kHot, 150);
    bench.SetRegulator(kHot, true);
    bench.SetSetPoint(kCold, 10);
    bench.SetRegulator(kCold, true);
    EXPECT_EQ(bench.PidStatus(kHot), 0x01);

    // First order: one time constant covers 63 % of the way, five nearly all of it.
    bench.Advance(bench.Parameters().regulatorTimeConstant);
    EXPECT_NEAR(bench.Temperature(kHot), room + (150 - room) * (1 - std::exp(-1.0)), 1e-9);
    for (int i = 0; i < 100; ++i) bench.Advance(0.05);  // small steps land where one big one does
    EXPECT_NEAR(bench.Temperature(kHot), 150 + (room - 150) * std::exp(-1.0 - 5.0 / 3.0), 1e-9);
    bench.Advance(30);
    EXPECT_NEAR(bench.Temperature(kHot), 150, 0.01);
    EXPECT_NEAR(bench.Temperature(kCold), 10, 0.01);
    EXPECT_EQ(bench.PidStatus(kHot), 0x03);  // running and settled

    bench.SetRegulator(kHot, false);
    EXPECT_EQ(bench.PidStatus(kHot), 0x00);
    bench.Advance(bench.Parameters().driftTimeConstant);
    const double drifted = bench.Temperature(kHot);
    EXPECT_LT(drifted, 150);
    EXPECT_GT(drifted, room);
    bench.Advance(20 * bench.Parameters().driftTimeConstant);
    EXPECT_NEAR(bench.Temperature(kHot), room, 0.01);
    EXPECT_NEAR(bench.Temperature(kCold), 10, 0.01);  // still regulated
}

TEST(BenchModel, OpenCircuitVoltageFollowsTemperatureDifference) {
    BenchModel bench = HeatedBench(125, 25);
    const BenchReading r = bench.Read();
    EXPECT_DOUBLE_EQ(r.iGen, 0);
    EXPECT_NEAR(r.uGen, 127 * 0.0004 * 100, 1e-12);
    EXPECT_NEAR(r.uLoad, r.uGen, 1e-12);
    // The console's estimate U/(N x 0.0004) gives the difference back while no current flows.
    EXPECT_NEAR(r.uGen / (127 * 0.0004), 100, 1e-9);
}

TEST(BenchModel, LoadSweepDrawsStraightLineWithPowerPeakAtMatchedLoad) {
    BenchModel bench = HeatedBench(150, 20);
    const double rint = bench.Parameters().internalResistance;
    const double voc = bench.OpenCircuitVoltage();

    int bestLevel = 0, matchedLevel = 0;
    double bestPower = -1, closest = 1e9;
    for (int level = 0; level <= 255; ++level) {
        bench.SetLoadLevel(static_cast<std::uint8_t>(level));
        const BenchReading r = bench.Read();
        // Every point on UGen = Voc - Rint x I.
        EXPECT_NEAR(r.uGen, voc - rint * r.iGen, 1e-9) << level;
        EXPECT_NEAR(r.iLoad, r.iGen, 1e-12);
        // Heat in = heat out + electrical power at the terminals.
        EXPECT_NEAR(r.qHot - r.qCold, r.uGen * r.iGen, 1e-9) << level;
        const double power = r.uGen * r.iGen;
        if (power > bestPower) {
            bestPower = power;
            bestLevel = level;
        }
        if (level > 0 && std::fabs(bench.OuterResistance() - rint) < closest) {
            closest = std::fabs(bench.OuterResistance() - rint);
            matchedLevel = level;
        }
    }
    EXPECT_EQ(bestLevel, matchedLevel);
    EXPECT_GT(bestLevel, 10);   // the peak lies inside the sweep, not at one of its ends
    EXPECT_LT(bestLevel, 245);
    EXPECT_NEAR(bestPower, voc * voc / (4 * rint), 0.001 * bestPower);
}

TEST(BenchModel, LowCurrentRangeClipsAtItsFullScale) {
    BenchModel bench = HeatedBench(250, 5);
    bench.SetLoadLevel(255);
    const double current = bench.Read().iGen;
    ASSERT_GT(current, bench.Parameters().lowRangeFullScale);
    bench.SetLowCurrentRange(true);
    EXPECT_DOUBLE_EQ(bench.Read().iGen, bench.Parameters().lowRangeFullScale);
}

TEST(BenchModel, ModuleFollowsTheGeneratorEquationsInKelvin) {
    struct Case {
        double seebeck, resistance, tempco, conductance, hot, cold;
        int level;
    };
    const std::vector<Case> cases = {
        {0.0508, 1.5, 0.0, 0.8, 125, 25, 0},
        {0.0508, 1.5, 0.0, 0.8, 125, 25, 116},
        {0.045, 2.0, 0.004, 0.6, 200, 30, 255},
        {0.03, 0.8, -0.002, 1.2, 60, 10, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        BenchParameters p;
        p.seebeck = c.seebeck;
        p.internalResistance = c.resistance;
        p.resistanceTempco = c.tempco;
        p.thermalConductance = c.conductance;
        BenchModel bench(p);
        bench.SetTemperature(kHot, c.hot);
        bench.SetTemperature(kCold, c.cold);
        bench.SetLoadLevel(static_cast<std::uint8_t>(c.level));
        const BenchReading r = bench.Read();

        const double dT = c.hot - c.cold;
        const double th = c.hot + 273.15, tc = c.cold + 273.15;
        const double rNow = c.resistance * (1 + c.tempco * ((c.hot + c.cold) / 2 - 25));
        EXPECT_NEAR(bench.InternalResistance(), rNow, 1e-12);
        const double outer = c.level == 0 ? 0 : p.genShunt + p.loadShunt + 1.0 / (c.level * p.loadConductancePerStep);
        const double i = c.level == 0 ? 0 : c.seebeck * dT / (rNow + outer);
        EXPECT_NEAR(r.iGen, i, 1e-12);
        EXPECT_NEAR(r.uGen, c.seebeck * dT - i * rNow, 1e-12);
        EXPECT_NEAR(r.uLoad, r.uGen - i * p.genShunt, 1e-12);
        EXPECT_NEAR(r.qHot, c.conductance * dT + c.seebeck * th * i - i * i * rNow / 2, 1e-9);
        EXPECT_NEAR(r.qCold, c.conductance * dT + c.seebeck * tc * i + i * i * rNow / 2, 1e-9);
        EXPECT_NEAR(r.qHot - r.qCold, r.uGen * i, 1e-9) << "the heat balance is the electrical power";
    }
}

}  // namespace
}  // namespace km7240sim
