/*
 * Turns one parsed telemetry value list into the atomic value table. ApplyTelemetry checks the
 * list length against the mask, stamps the capture time, stores each field the mask selects and
 * zero for the rest. ComputeDerived then recomputes the powers, efficiencies and output voltages
 * from the stored singles. Snapshot reads every field once into plain values for readers on other
 * threads.
 */
#include "Advanced/Device/TelemetryData.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

constexpr std::uint16_t kPidStatusBit = 0x0200;
constexpr std::uint16_t kSetPointBit = 0x0400;

// Truncates toward zero and keeps the low bits of the target's width, the way an integer field of
// the board wraps. NaN, the infinities and values beyond the 64-bit range have no integer part to
// keep and give 0.
template <typename T>
T TruncateToWidth(double v) {
    const double whole = std::trunc(v);
    // The negated comparison also rejects NaN, and the 2^63 bound keeps the int64 cast defined.
    // Example: -1.7 truncates to -1, becomes all ones through uint64, and a uint16 target keeps
    // 65535; 70000.9 into uint16 keeps 4464.
    if (!(std::fabs(whole) < 0x1p63)) return 0;
    return static_cast<T>(static_cast<std::uint64_t>(static_cast<std::int64_t>(whole)));
}

std::size_t ValuesNeeded(std::uint16_t mask) {
    // Time, then one value per set bit among the nine singles (bits 0 to 8), then TelemetryMask
    // and DeviceStatus. For example, mask 0x0603 needs 1+2+2+2+2 = 9 values.
    std::size_t n = 1 + static_cast<std::size_t>(std::popcount(static_cast<unsigned>(mask & 0x01FF))) + 2;
    if (mask & kPidStatusBit) n += 2;
    if (mask & kSetPointBit) n += 2;
    return n;
}

}  // namespace

float kelvara::ToSingle(double v) {
    // FLT_MAX plus half its ulp (2^104 at that exponent) is the first double that rounds to
    // infinity instead of FLT_MAX. Casting a value at or beyond it would be undefined, so it is
    // mapped to an infinity here.
    constexpr double kOverflowsSingle = static_cast<double>(FLT_MAX) + 0x1p103;  // half an ulp above
    if (std::isfinite(v) && std::fabs(v) >= kOverflowsSingle) return v > 0 ? INFINITY : -INFINITY;
    return static_cast<float>(v);
}

using kelvara::ToSingle;

TTelemetryData::TTelemetryData()
    : RGen(std::bit_cast<float>(std::uint32_t{0x3EA636EA})),    // 0.324637711 ohm
      RLoad(std::bit_cast<float>(std::uint32_t{0x3E9F8DB1})) {}  // 0.311627895 ohm

void TTelemetryData::ApplyTelemetry(const std::vector<double>& values, std::uint16_t mask) {
    // A short list is rejected before anything, even the capture stamp, is written, so the table
    // keeps the previous line intact.
    if (values.size() < ValuesNeeded(mask)) return;
    Captured.store(std::chrono::system_clock::now().time_since_epoch().count(), kRelaxed);

    // k is the index of the last value consumed. values[0] is Time, so the first selected single
    // is at index 1.
    std::size_t k = 0;
    Time.store(TruncateToWidth<std::uint32_t>(values[0]), kRelaxed);

    A<float>* const singles[] = {&THot, &TCold, &QHot, &QCold, &UGen, &ULoad, &IGen, &ILoad, &UInput};
    std::uint16_t bit = 0x0001;
    // The array order follows the mask bits, from THot at 0x0001 to UInput at 0x0100. A field the
    // mask leaves out is set to 0 and does not keep the previous line's value.
    for (A<float>* field : singles) {
        if (mask & bit) {
            ++k;
            field->store(ToSingle(values[k]), kRelaxed);
        } else {
            field->store(0.0f, kRelaxed);
        }
        bit = static_cast<std::uint16_t>(bit << 1);
    }

    // The PID statuses, then the set points, follow the singles. Each pair sits at k+1 and k+2
    // after whatever came before it.
    if (mask & kPidStatusBit) {
        PidStatusHot.store(TruncateToWidth<std::uint8_t>(values[k + 1]), kRelaxed);
        PidStatusCold.store(TruncateToWidth<std::uint8_t>(values[k + 2]), kRelaxed);
        k += 2;
    } else {
        PidStatusHot.store(0, kRelaxed);
        PidStatusCold.store(0, kRelaxed);
    }

    if (mask & kSetPointBit) {
        TSetPointHot.store(ToSingle(values[k + 1]), kRelaxed);
        TSetPointCold.store(ToSingle(values[k + 2]), kRelaxed);
        k += 2;
    } else {
        TSetPointHot.store(0.0f, kRelaxed);
        TSetPointCold.store(0.0f, kRelaxed);
    }

    // The mask and status always close the list. With mask 0x0001 the values are Time, THot, mask
    // and status, at indices 0 to 3.
    TelemetryMask.store(TruncateToWidth<std::uint16_t>(values[k + 1]), kRelaxed);
    DeviceStatus.store(TruncateToWidth<std::uint16_t>(values[k + 2]), kRelaxed);

    ComputeDerived();
}

// Products and quotients are formed in double, like the wide intermediates the board's figures were
// first computed with, and rounded once when stored. A zero divisor yields an infinity or NaN,
// which the readouts print as such; the floating-point environment masks every exception.
void TTelemetryData::ComputeDerived() {
    const double uGen = UGen.load(kRelaxed);
    const double iGen = IGen.load(kRelaxed);
    const double uLoad = ULoad.load(kRelaxed);
    const double iLoad = ILoad.load(kRelaxed);
    const double qCold = QCold.load(kRelaxed);

    // Efficiency as a percentage of QCold. For example, UGen 2 V, IGen 1.5 A and QCold 30 give 10.
    EfficiencyGen.store(ToSingle(std::fabs(uGen * iGen / qCold * 100.0)), kRelaxed);

    // The rounded single Uout is reused below, so EfficiencyLoad, PowerGen and DeltaTGen all see
    // the same value as the readout.
    const float uOut = ToSingle(uGen - iGen * static_cast<double>(RGen.load(kRelaxed)));
    Uout.store(uOut, kRelaxed);
    Uext.store(ToSingle(uLoad - iLoad * static_cast<double>(RLoad.load(kRelaxed))), kRelaxed);

    EfficiencyLoad.store(ToSingle(std::fabs((uLoad * iLoad) / (iGen * uOut) * 100.0)), kRelaxed);
    PowerGen.store(ToSingle(iGen * uOut), kRelaxed);
    PowerLoad.store(ToSingle(iLoad * uLoad), kRelaxed);

    // N counts thermocouples; the board's divisor reads it as unsigned.
    const double n = static_cast<std::uint32_t>(N.load(kRelaxed));
    // With N 127 the divisor is 0.0508, so an Uout of 1.016 V gives 20.
    DeltaTGen.store(ToSingle(uOut / (n * 0.0004)), kRelaxed);
}

kelvara::TelemetrySnapshot TTelemetryData::Snapshot() const {
    kelvara::TelemetrySnapshot s;
    s.Time = Time.load(kRelaxed);
    s.THot = THot.load(kRelaxed);
    s.TCold = TCold.load(kRelaxed);
    s.QHot = QHot.load(kRelaxed);
    s.QCold = QCold.load(kRelaxed);
    s.UGen = UGen.load(kRelaxed);
    s.ULoad = ULoad.load(kRelaxed);
    s.IGen = IGen.load(kRelaxed);
    s.ILoad = ILoad.load(kRelaxed);
    s.UInput = UInput.load(kRelaxed);
    s.TSetPointHot = TSetPointHot.load(kRelaxed);
    s.TSetPointCold = TSetPointCold.load(kRelaxed);
    s.N = N.load(kRelaxed);
    s.PowerGen = PowerGen.load(kRelaxed);
    s.PowerLoad = PowerLoad.load(kRelaxed);
    s.EfficiencyGen = EfficiencyGen.load(kRelaxed);
    s.EfficiencyLoad = EfficiencyLoad.load(kRelaxed);
    s.Uout = Uout.load(kRelaxed);
    s.Uext = Uext.load(kRelaxed);
    s.DeltaTGen = DeltaTGen.load(kRelaxed);
    s.RGen = RGen.load(kRelaxed);
    s.RLoad = RLoad.load(kRelaxed);
    s.HotSensorFactor = HotSensorFactor.load(kRelaxed);
    s.ColdSensorFactor = ColdSensorFactor.load(kRelaxed);
    s.LoadLevel = LoadLevel.load(kRelaxed);
    s.PidStatusHot = PidStatusHot.load(kRelaxed);
    s.PidStatusCold = PidStatusCold.load(kRelaxed);
    s.DeviceStatus = DeviceStatus.load(kRelaxed);
    s.TelemetryMask = TelemetryMask.load(kRelaxed);
    // Captured holds raw system_clock ticks, which are rebuilt into a time_point; 0 gives the
    // epoch.
    s.Captured = std::chrono::system_clock::time_point(std::chrono::system_clock::duration(Captured.load(kRelaxed)));
    return s;
}
