/*
 * Tests ParseProgramOptions, which takes the argument list without a program name and reports a
 * problem through the error string it is given; an empty error means the parse succeeded. The
 * tests cover three paths: a full list lands in the simulator, fault and program fields; module
 * and thermal values land in the bench parameters; each bad list gives a one-line reason.
 */
#include <gtest/gtest.h>

#include "ProgramOptions.h"

namespace km7240sim {
namespace {

TEST(ProgramOptions, ReadsEveryOption) {
    std::string error;
    // Value options take the next argument, and flags such as --quiet stand alone; --location
    // "0x114" and --error-code "1F" are both read as hex, which gives 0x114 and 0x1F (31).
    const ProgramOptions o = ParseProgramOptions(
        {"--description", "KM7240 B", "--serial", "SIM9", "--location", "0x114", "--seed", "42",
         "--noise", "0", "--run-regulators", "--command-log", "/tmp/c.log", "--control", "/tmp/s",
         "--unplug-after", "2.5", "--replug-after", "1", "--no-echo", "--no-prompt",
         "--echo-delay", "600", "--error-code", "1F", "--garbage", "5", "--overlong", "2000",
         "--entry-timeout", "0", "--answer-delay", "0", "--ports-dir", "/tmp/p", "--quiet",
         "--telemetry-off-after", "4", "--stall-after", "3.5", "--stall-for", "2"},
        &error);
    // ASSERT stops the test here on a parse failure instead of reporting every field below as
    // wrong.
    ASSERT_EQ(error, "");
    EXPECT_EQ(o.simulator.description, "KM7240 B");
    EXPECT_EQ(o.simulator.serial, "SIM9");
    EXPECT_EQ(o.simulator.location, 0x114u);
    EXPECT_EQ(o.simulator.seed, 42u);
    EXPECT_EQ(o.simulator.noise, 0);
    EXPECT_TRUE(o.simulator.runRegulators);
    EXPECT_EQ(o.commandLogPath, "/tmp/c.log");
    EXPECT_EQ(o.controlSocketPath, "/tmp/s");
    // An exact comparison is sound because 2.5 and 1.0 are exact in binary.
    EXPECT_EQ(o.unplugAfterSeconds, 2.5);
    EXPECT_EQ(o.replugAfterSeconds, 1.0);
    EXPECT_TRUE(o.simulator.faults.noEcho);
    EXPECT_TRUE(o.simulator.faults.noPrompt);
    EXPECT_EQ(o.simulator.faults.echoDelayMs, 600);
    EXPECT_EQ(o.simulator.faults.errorCode, 0x1F);
    EXPECT_EQ(o.simulator.faults.garbageBytes, 5);
    EXPECT_EQ(o.simulator.faults.overlongFrame, 2000);
    // Zero is accepted for the entry timeout and the answer delay, unlike --seebeck 0 or
    // --regulator-tau 0, which the refusal cases below reject.
    EXPECT_EQ(o.simulator.entryTimeoutMs, 0);
    EXPECT_EQ(o.simulator.answerDelayMs, 0);
    EXPECT_EQ(o.simulator.portsDirectory, "/tmp/p");
    EXPECT_TRUE(o.quiet);
    EXPECT_EQ(o.telemetryOffAfterSeconds, 4.0);
    EXPECT_EQ(o.stallAfterSeconds, 3.5);
    EXPECT_EQ(o.stallSeconds, 2.0);
}

TEST(ProgramOptions, ModuleAndThermalSettings) {
    std::string error;
    ProgramOptions o = ParseProgramOptions({"--seebeck", "0.045", "--resistance", "2.25", "--resistance-tempco",
                                            "0.004", "--conductance", "0.65", "--regulator-tau", "0.5", "--drift-tau",
                                            "8"},
                                           &error);
    ASSERT_EQ(error, "");
    // EXPECT_DOUBLE_EQ allows a few units of rounding, since values such as 0.045 have no exact
    // binary form.
    EXPECT_DOUBLE_EQ(o.simulator.bench.seebeck, 0.045);
    EXPECT_DOUBLE_EQ(o.simulator.bench.internalResistance, 2.25);
    EXPECT_DOUBLE_EQ(o.simulator.bench.resistanceTempco, 0.004);
    EXPECT_DOUBLE_EQ(o.simulator.bench.thermalConductance, 0.65);
    EXPECT_DOUBLE_EQ(o.simulator.bench.regulatorTimeConstant, 0.5);
    EXPECT_DOUBLE_EQ(o.simulator.bench.driftTimeConstant, 8);

    // Assigning a fresh parse shows --fast-thermal alone changes the time constants from the
    // defaults.
    o = ParseProgramOptions({"--fast-thermal"}, &error);
    ASSERT_EQ(error, "");
    // Only bounds are checked: a regulator constant of at most 0.5 and a drift constant below the
    // default, so the exact fast values may change without breaking this test.
    EXPECT_LE(o.simulator.bench.regulatorTimeConstant, 0.5);
    EXPECT_LT(o.simulator.bench.driftTimeConstant, BenchParameters{}.driftTimeConstant);
    // Defaults: the 127-couple module.
    EXPECT_NEAR(BenchParameters{}.seebeck / 127, 0.0004, 1e-12);
}

// Each case holds one faulty list and its exact message: a missing value gives "<option> needs a
// value", and a rejected value gives "bad value for <option>: <text>" (zero, negative, nan, inf,
// non-numeric, or a tempco of 0.5).
TEST(ProgramOptions, RefusesBadInputWithAReason) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--bogus"}, "unknown option: --bogus"},
        {{"--serial"}, "--serial needs a value"},
        {{"--location", "12ab"}, "bad value for --location: 12ab"},
        {{"--unplug-after", "-1"}, "bad value for --unplug-after: -1"},
        {{"--error-code", "0"}, "bad value for --error-code: 0"},
        {{"--noise", "nan"}, "bad value for --noise: nan"},
        {{"--seebeck", "0"}, "bad value for --seebeck: 0"},
        {{"--resistance", "-1.5"}, "bad value for --resistance: -1.5"},
        {{"--resistance-tempco", "0.5"}, "bad value for --resistance-tempco: 0.5"},
        {{"--conductance", "inf"}, "bad value for --conductance: inf"},
        {{"--regulator-tau", "0"}, "bad value for --regulator-tau: 0"},
        {{"--drift-tau", "x"}, "bad value for --drift-tau: x"},
        {{"--telemetry-off-after", "soon"}, "bad value for --telemetry-off-after: soon"},
        {{"--stall-for", "-2"}, "bad value for --stall-for: -2"},
    };
    for (const auto& c : cases) {
        // A fresh string for each case keeps one case's message from showing up in the next case's
        // check.
        std::string error;
        // The returned options are ignored; only the reason matters here.
        ParseProgramOptions(c.arguments, &error);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace km7240sim
