#pragma once
// A timer whose period is a whole number of another timer's periods, ticking in that timer's
// wake-up. Two independent timers of 10 and 20 ms share their wake-ups only while their phases
// agree; the first tick that comes a full period late restarts the late timer's phase in the
// toolkit, and from then on each wakes the process on its own (half again as many wake-ups).
// Ridden on the lead's tick, the follower can never drift away from it.
//
// Invariant: the follower ticks only within a tick of the lead, right after the lead's handler
// (so ties keep the lead first), on every `every`-th lead tick counted from its start; enabling
// a disabled follower starts a full period (exactly one when enabled from the lead's tick, at most
// one lead period more when enabled between two); while the lead is off, so is its beat.
#include <memory>
#include <utility>

#include "core/Timer.h"

namespace korvanta {

struct LeadAndFollower {
    std::unique_ptr<Timer> lead;      // behaves as the timer it was made from
    std::unique_ptr<Timer> follower;  // every `every`-th tick of the lead
};

LeadAndFollower shareTick(std::unique_ptr<Timer> lead, int every, bool followerEnabled);

}  // namespace korvanta
