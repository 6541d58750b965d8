#pragma once
// Starts a program on an X display, the way tests start the real application on their Xvfb:
//
//     const auto app = korvanta::test::spawnOnDisplay(KORVANTA_APP, xvfb.display(), log);
//     ASSERT_EQ(app.error, 0) << std::strerror(app.error);
//
// The program gets the test's environment without DISPLAY, QT_QPA_PLATFORM and WAYLAND_DISPLAY,
// plus DISPLAY=<display>, QT_QPA_PLATFORM=xcb and, unless set, KORVANTA_INSTANCE (one lock per
// test process), and no arguments. Its stdout and stderr go to
// the log file, which is truncated first. The caller ends and reaps the process.
#include <string>
#include <sys/types.h>

namespace korvanta::test {

struct Spawned {
    pid_t pid = -1;  // -1 when it did not start
    int error = 0;   // then posix_spawn's error number, for std::strerror
};

Spawned spawnOnDisplay(const std::string& program, const std::string& display, const std::string& log);

// A new, empty log file of this run's own in $TMPDIR (or /tmp), named <stem>-XXXXXX.log: a fixed
// name there may belong to another user's run, and the program could not open it.
std::string freshLogFile(const std::string& stem);

}  // namespace korvanta::test
