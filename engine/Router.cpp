#include "engine/Router.h"

namespace korvanta {

void Router::route(const Shift& shift) {
    const Gear lever = leverNow_();
    for (ShiftPolicy* policy : policies_)
        if (policy && policy->consider(shift, lever) != Verdict::pass) return;
    sink_.send(shift);
    if (sent_) sent_(shift);
}

void Router::leverMoved(Gear lever) {
    for (ShiftPolicy* policy : policies_)
        if (policy) policy->leverMoved(lever);
}

}  // namespace korvanta
