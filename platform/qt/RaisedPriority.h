#pragma once
// A higher scheduling priority for the thread that reads the lever and sends the keys, so that a
// game that takes every core does not make a shift wait for its turn. Only what the desktop
// allows a normal user: a nice level within RLIMIT_NICE, else rtkit's high priority on Linux; the
// above-normal priority class on Windows. Never a real-time class: the thread sleeps between
// timer ticks and does a few microseconds of work per tick, and at a raised nice level the
// scheduler still gives every other program its share, so it cannot starve the desktop.
#include <string>

namespace korvanta::platform {

inline constexpr int kRaisedNice = -10;

struct RaisedPriority {
    bool raised = false;
    std::string how;  // "nice -10", "rtkit nice -10", "ABOVE_NORMAL_PRIORITY_CLASS", or why not
};

// Raises the calling thread (the UI thread); quietly stays as it is where that is refused.
RaisedPriority raisePriority();

}  // namespace korvanta::platform
