#include "measure/RowSampler.h"

namespace kelvara::measure {

bool RowSampler::Take(Clock::time_point arrived) {
    switch (selection_.kind) {
        case RowSelection::Kind::EveryLine:
            return true;
        case RowSelection::Kind::EveryNth: {
            const std::uint32_t n = selection_.every == 0 ? 1 : selection_.every;
            return seen_++ % n == 0;
        }
        case RowSelection::Kind::PerInterval:
            if (started_ && arrived < due_) return false;
            // The next due time keeps to the grid of the first row while lines come in steadily,
            // and restarts from this line after a gap.
            due_ = (started_ && arrived - due_ < selection_.interval) ? due_ + selection_.interval
                                                                        : arrived + selection_.interval;
            started_ = true;
            return true;
    }
    return true;
}

}  // namespace kelvara::measure
