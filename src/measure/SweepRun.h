#pragma once
// What one volt-ampere sweep records: every point with the whole value table at the moment it was
// taken, and what the run was asked for. The analysis, the CSV files, the chart window and the
// campaigns all work from these.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Advanced/Device/TelemetrySnapshot.h"
#include "measure/InstrumentUncertainty.h"

namespace kelvara::measure {

// Which circuit's voltage and current a run measures: GEN (UGen, IGen) or LOAD (ULoad, ILoad).
enum class Source : std::uint8_t { Gen, Load };

const char* SourceName(Source source);                       // "GEN", "LOAD"
std::optional<Source> SourceFromName(const std::string& name);  // exact "GEN" / "LOAD"

// Sample standard deviations over the telemetry lines a point averages; not a number when it has
// fewer than two lines (the scatter is then unknown, not zero).
struct PointSpread {
    double THot = NAN, TCold = NAN, dT = NAN, QHot = NAN, QCold = NAN;
    double UGen = NAN, IGen = NAN, ULoad = NAN, ILoad = NAN;
};

struct SweepPoint {
    int index = 0;                  // 0-based step of the run
    std::uint8_t loadLevel = 0;     // the load position sent for this step
    // The value table for the point: the newest line it is made of, with the temperatures, heat
    // flows, voltages and currents replaced by their means over its lines.
    TelemetrySnapshot values;
    int samples = 1;                // telemetry lines averaged
    PointSpread spread;
    double dTRatePerMin = NAN;      // K/min: over the steady-state window when the gate ran, else
                                    // over the lines averaged; not a number when it cannot be told
    bool settled = true;            // false: the steady-state gate gave up after its maximum wait
    double waitSeconds = 0;         // time waited for the point, stabilisation time included
};

// Voltage and current of a point at the run's source (volts, amperes).
double PointVolts(const SweepPoint& point, Source source);
double PointAmps(const SweepPoint& point, Source source);
// The module's own terminal voltage: UGen for GEN; for LOAD, ULoad read behind the GEN shunt,
// plus the drop over that shunt, ILoad * RGen (the board's "41" answer). A LOAD point without a
// usable RGen (not finite, or not above zero) keeps ULoad.
double ModuleVolts(const SweepPoint& point, Source source);
bool LoadCorrected(const SweepPoint& point, Source source);

// Their standard deviations over the point's lines (not a number with one line).
double PointVoltsSpread(const SweepPoint& point, Source source);
double PointAmpsSpread(const SweepPoint& point, Source source);

struct SweepRun {
    Source source = Source::Gen;
    int couples = 0;                // N as the operator gave it; 0: not given (no per-couple figure)
    double hotSetC = 0;             // setpoints when the run started (a campaign's step)
    double coldSetC = 0;
    std::vector<SweepPoint> points;
    InstrumentUncertainty uncertainty;   // what the operator entered for the bench's instruments
    double maxRateKPerMin = 0.1;         // the steady limit on dT's rate; a faster run is flagged
};

}  // namespace kelvara::measure
