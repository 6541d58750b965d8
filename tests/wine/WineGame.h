// The Win32 test game under Wine as the drivers see it: where it runs, Korvanta's keys on its
// display, and its record, read as the key messages and the buffered DirectInput keyboard records
// the game wrote from a given line on. The record's line format is described at the top of
// tests/windows/game/Game.cpp.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/support/VirtualTime.h"

namespace korvanta::test {

// A driver's fixture: the game's display and record from KORVANTA_GAME_DISPLAY and
// KORVANTA_GAME_RECORD, which scripts/test.d/52-wine-game sets; without them the test is skipped.
template <class Param>
class AtWineGame : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        const char* display = std::getenv("KORVANTA_GAME_DISPLAY");
        const char* record = std::getenv("KORVANTA_GAME_RECORD");
        if (!display || !record) GTEST_SKIP() << "no game: KORVANTA_GAME_DISPLAY and KORVANTA_GAME_RECORD unset";
        display_ = display;
        record_ = record;
    }

    // Korvanta's Linux key path on the game's display: XTest, its release timer on `time`.
    std::unique_ptr<platform::ShapedLinuxInput> keysAtGame(VirtualTime& time) const {
        return platform::createShapedLinuxInput({.clock = &time,
                                           .backend = platform::linux_keys::BackendChoice::XTest,
                                           .display = display_,
                                           .keyTimer = time.createTimer(kKeyTimerMs, false)});
    }

    std::string display_, record_;
};

// "msg down vk=0x73 scan=0x3e ext=0 repeat=0 count=1"
struct KeyMessage {
    std::string kind;  // down, up, sysdown, sysup
    unsigned vk = 0;
    bool extended = false;
    bool repeat = false;  // the key was already down
};

// "dinput down dik=0x3e seq=N"
struct DinputRecord {
    std::string kind;  // down, up
    unsigned dik = 0;
};

struct GameRecord {
    std::vector<KeyMessage> messages;
    std::vector<DinputRecord> dinput;
};

// How many lines the record has now: where a test's own events will begin.
std::size_t lineCount(const std::string& path);

// The key messages and DirectInput records in the lines from `from` on; other lines are skipped.
GameRecord readGameRecord(const std::string& path, std::size_t from);

// Reads the record until `complete` holds or 10 s have passed, then once more 300 ms later, so
// that anything the game hears beyond what the test expects shows up as a difference.
GameRecord awaitGameRecord(const std::string& path, std::size_t from,
                           const std::function<bool(const GameRecord&)>& complete);

}  // namespace korvanta::test
