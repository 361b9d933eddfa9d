/*
 * Derives Vmp and the fill factor from a run's fitted figures. When an input figure is absent,
 * that figure is returned unchanged, so its reason reaches the caller.
 */
#include "measure/MaximumPower.h"

namespace kelvara::measure {

Figure VmpOf(const RunResults& r) {
    if (!r.Uoc.has_value()) return r.Uoc;
    if (!r.IAtPmax.has_value()) return r.IAtPmax;
    return Figure::Of(*r.Uoc.value / 2);
}

Figure FillFactorOf(const RunResults& r) {
    // The three inputs are checked in this order, and the first absent one is returned with its
    // own reason.
    for (const Figure* needed : {&r.Uoc, &r.Isc, &r.PmaxMeasured})
        if (!needed->has_value()) return *needed;
    const double rectangle = *r.Uoc.value * *r.Isc.value;
    // Written as !(x > 0) so that a NaN product is also turned away before the division.
    if (!(rectangle > 0)) return Figure::Absent("Uoc*Isc <= 0");
    return Figure::Of(*r.PmaxMeasured.value / rectangle);
}

}  // namespace kelvara::measure
