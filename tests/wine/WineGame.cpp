/*
 * Reads a text log that the game may still be appending to: each read opens the file afresh and
 * parses it from the top, so nothing is kept between calls and a caller marks its place by a line
 * count taken beforehand.
 */
#include "tests/wine/WineGame.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvanta::test {
namespace {

// The value of a "name=value" field among a line's words, or "" when the line has none.
std::string field(const std::vector<std::string>& words, const std::string& name) {
    // The "=" belongs to the prefix, so a longer name that begins alike does not match.
    for (const std::string& w : words)
        if (w.rfind(name + "=", 0) == 0) return w.substr(name.size() + 1);
    return {};
}

}  // namespace

std::size_t lineCount(const std::string& path) {
    std::ifstream in(path);
    std::size_t n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

GameRecord readGameRecord(const std::string& path, std::size_t from) {
    std::ifstream in(path);
    GameRecord r;
    std::size_t at = 0;
    for (std::string line; std::getline(in, line); ++at) {
        if (at < from) continue;
        std::istringstream words(line);
        std::string ms, source, kind;
        words >> ms >> source >> kind;
        std::vector<std::string> rest;
        for (std::string w; words >> w;) rest.push_back(w);
        // A message without a key code is skipped here, since stoul throws on an empty string.
        if (source == "msg" && !field(rest, "vk").empty()) {
            r.messages.push_back({kind, static_cast<unsigned>(std::stoul(field(rest, "vk"), nullptr, 16)),
                                  field(rest, "ext") == "1", field(rest, "repeat") == "1"});
        } else if (source == "dinput" && (kind == "down" || kind == "up") && !field(rest, "dik").empty()) {
            r.dinput.push_back({kind, static_cast<unsigned>(std::stoul(field(rest, "dik"), nullptr, 16))});
        }
    }
    return r;
}

GameRecord awaitGameRecord(const std::string& path, std::size_t from,
                           const std::function<bool(const GameRecord&)>& complete) {
    using namespace std::chrono_literals;
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (complete(readGameRecord(path, from))) break;
        std::this_thread::sleep_for(20ms);
    }
    // Reached after a timeout too: the caller gets whatever was recorded, with no sign that
    // `complete` never held.
    std::this_thread::sleep_for(300ms);
    return readGameRecord(path, from);
}

}  // namespace korvanta::test
