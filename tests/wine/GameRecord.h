// The Win32 test game's record as the Wine drivers read it: the key messages and the buffered
// DirectInput keyboard records the game wrote from a given line on. The line format is described
// at the top of tests/windows/game/Game.cpp.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvanta::test {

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
