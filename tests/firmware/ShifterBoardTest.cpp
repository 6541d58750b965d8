// The shifter's real HEX file on an emulated ATmega32U4: what a PC would read from the board's
// keyboard and game controller when Korvanta writes shift bytes to its serial port.
#include "EmulatedBoard.h"
#include "ShiftBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kKeyboardId = 2;
constexpr uint8_t kControllerId = 3;
constexpr double kPollMs = 1.0;
constexpr double kShiftMs = shift_bytes::kHoldMs + shift_bytes::kGapMs;

struct Press {
  std::string what;  // "F4", "F3", "button 1" …
  double downMs;
  double upMs;  // infinity while still down
};

// What a report holds down, by name. Axes off the centre count too: they must never move.
std::set<std::string> heldBy(const EmulatedBoard::Report& r) {
  std::set<std::string> held;
  if (r.id == kKeyboardId) {
    for (int bit = 0; bit < 8; ++bit) {
      if (r.data.at(0) & (1 << bit)) held.insert("modifier " + std::to_string(bit));
    }
    for (size_t i = 2; i < r.data.size(); ++i) {
      const uint8_t usage = r.data[i];
      if (usage == 0x3D) held.insert("F4");
      else if (usage == 0x3C) held.insert("F3");
      else if (usage != 0) held.insert("key " + std::to_string(usage));
    }
  } else if (r.id == kControllerId) {
    for (int bit = 0; bit < 8; ++bit) {
      if (r.data.at(0) & (1 << bit)) held.insert("button " + std::to_string(bit + 1));
    }
    if (r.data.at(1) != 0) held.insert("X axis off centre");
    if (r.data.at(2) != 0) held.insert("Y axis off centre");
  }
  return held;
}

// The presses in the reports from index `from` on, as a host that starts with nothing down
// sees them.
std::vector<Press> pressesIn(const std::vector<EmulatedBoard::Report>& reports, size_t from) {
  std::map<uint8_t, std::set<std::string>> state;
  std::vector<Press> presses;
  for (size_t i = from; i < reports.size(); ++i) {
    const auto& r = reports[i];
    const auto before = state[r.id];
    const auto now = heldBy(r);
    for (const auto& name : now) {
      if (!before.contains(name)) {
        presses.push_back({name, r.atMs, std::numeric_limits<double>::infinity()});
      }
    }
    for (const auto& name : before) {
      if (now.contains(name)) continue;
      for (auto& p : presses) {
        if (p.what == name && std::isinf(p.upMs)) p.upMs = r.atMs;
      }
    }
    state[r.id] = now;
  }
  return presses;
}

// How many presses of `what` a game sees that reads the input every `periodMs`, first at
// `phaseMs`: it sees a press when a read finds the key down after a read that found it up.
int pressesSeen(const std::vector<Press>& presses, const std::string& what, double periodMs,
                double phaseMs, double endMs) {
  int seen = 0;
  bool wasDown = false;
  for (double t = phaseMs; t < endMs; t += periodMs) {
    bool down = false;
    for (const auto& p : presses) down |= p.what == what && p.downMs <= t && t < p.upMs;
    seen += down && !wasDown;
    wasDown = down;
  }
  return seen;
}

void printPresses(const std::vector<Press>& presses) {
  for (size_t i = 0; i < presses.size(); ++i) {
    std::printf("  %-8s pressed at %8.1f ms, held %5.1f ms", presses[i].what.c_str(),
                presses[i].downMs, presses[i].upMs - presses[i].downMs);
    if (i + 1 < presses.size()) {
      std::printf(", then %5.1f ms up", presses[i + 1].downMs - presses[i].upMs);
    }
    std::printf("\n");
  }
}

class ShifterBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_THROW(board.enumerate());
    board.run(50);
  }

  // Sends the bytes, runs the board until it is done with them and returns the presses read.
  std::vector<Press> shift(std::string_view bytes, double runMs) {
    const size_t mark = board.reports().size();
    board.sendSerial(bytes);
    sentMs = board.nowMs();
    board.run(runMs);
    return pressesIn(board.reports(), mark);
  }

  EmulatedBoard board{SHIFTER_HEX};
  double sentMs = 0;
};

TEST_F(ShifterBoard, EnumeratesAsSerialPortKeyboardAndControllerWithNothingDown) {
  std::vector<std::pair<int, int>> found;  // (usage, report id) of Generic Desktop collections
  for (const auto& c : board.collections()) {
    if (c.usagePage == 0x01) found.emplace_back(c.usage, c.reportId);
  }
  const std::pair<int, int> keyboard{0x06, kKeyboardId}, joystick{0x04, kControllerId};
  EXPECT_NE(std::find(found.begin(), found.end(), keyboard), found.end()) << "no keyboard";
  EXPECT_NE(std::find(found.begin(), found.end(), joystick), found.end()) << "no joystick";
  // Once configured, the board tells the host that no key and no button is down.
  std::set<uint8_t> idleIds;
  for (const auto& r : board.reports()) {
    EXPECT_TRUE(heldBy(r).empty()) << "report " << int(r.id) << " holds something";
    idleIds.insert(r.id);
  }
  EXPECT_EQ(idleIds, (std::set<uint8_t>{kKeyboardId, kControllerId}));
  std::printf("  VBUS ioctl answered %d\n", board.vbusResult());
}

TEST_F(ShifterBoard, EachShiftByteGivesOnePressHeldForTheHoldTime) {
  const struct {
    char byte;
    const char* what;
  } cases[] = {
      {shift_bytes::kKeyUp, "F4"},
      {shift_bytes::kKeyDown, "F3"},
      {shift_bytes::kButtonUp, "button 1"},
      {shift_bytes::kButtonDown, "button 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("byte ") + c.byte);
    const auto presses = shift(std::string(1, c.byte), 3 * kShiftMs);
    std::printf("'%c':\n", c.byte);
    printPresses(presses);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_EQ(presses[0].what, c.what);
    EXPECT_LE(presses[0].downMs - sentMs, 3 * kPollMs) << "the press comes late";
    const double held = presses[0].upMs - presses[0].downMs;
    EXPECT_GE(held, shift_bytes::kHoldMs - kPollMs);
    EXPECT_LE(held, shift_bytes::kHoldMs + 2 * kPollMs);
  }
}

TEST_F(ShifterBoard, OtherBytesPressNothingAndLeaveTheBoardWorking) {
  const size_t mark = board.reports().size();
  static constexpr char kOthers[] = "xqnNuUdD01 \r\n\x00\x7f\xff";
  board.sendSerial({kOthers, sizeof kOthers - 1});
  board.run(5 * kShiftMs);
  EXPECT_EQ(board.reports().size(), mark) << "a byte that is not a shift byte sent a report";
  const auto presses = shift("p", 2 * kShiftMs);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].what, "F4");
}

TEST_F(ShifterBoard, BurstGivesSeparatePressesThatEveryFrameReaderSees) {
  // Two packets back to back: the second waits until the board has read the first.
  const size_t mark = board.reports().size();
  board.sendSerial("ppmmPPMM");
  board.sendSerial("pm");
  const double startMs = board.nowMs();
  board.run(12 * kShiftMs);
  const auto presses = pressesIn(board.reports(), mark);
  std::printf("burst \"ppmmPPMM\" + \"pm\":\n");
  printPresses(presses);

  std::vector<std::string> order;
  for (const auto& p : presses) order.push_back(p.what);
  EXPECT_EQ(order, (std::vector<std::string>{"F4", "F4", "F3", "F3", "button 1", "button 1",
                                             "button 2", "button 2", "F4", "F3"}));
  for (const auto& p : presses) {
    EXPECT_LE(p.upMs - p.downMs, shift_bytes::kHoldMs + 2 * kPollMs) << p.what;
  }
  // Games at 30 and 60 frames per second, reading at every phase of their frame.
  const std::pair<const char*, int> expected[] = {{"F4", 3}, {"F3", 3}, {"button 1", 2},
                                                   {"button 2", 2}};
  const double endMs = board.nowMs();
  for (const double periodMs : {1000.0 / 30, 1000.0 / 60}) {
    for (double phase = 0; phase < periodMs; phase += 0.25) {
      for (const auto& [what, count] : expected) {
        ASSERT_EQ(pressesSeen(presses, what, periodMs, startMs + phase, endMs), count)
            << what << " read every " << periodMs << " ms from phase " << phase << " ms";
      }
    }
  }
}

TEST_F(ShifterBoard, AfterAResetNothingIsDown) {
  for (const char byte : {shift_bytes::kKeyUp, shift_bytes::kButtonUp}) {
    SCOPED_TRACE(std::string("reset while the press of ") + byte + " is held");
    const auto held = shift(std::string(1, byte), shift_bytes::kHoldMs / 2);
    ASSERT_EQ(held.size(), 1u);
    ASSERT_TRUE(std::isinf(held[0].upMs)) << "the press should still be held";

    board.reset();
    const size_t mark = board.reports().size();
    ASSERT_NO_THROW(board.enumerate());
    board.run(3 * kShiftMs);
    std::set<uint8_t> idleIds;
    for (size_t i = mark; i < board.reports().size(); ++i) {
      EXPECT_TRUE(heldBy(board.reports()[i]).empty());
      idleIds.insert(board.reports()[i].id);
    }
    EXPECT_EQ(idleIds, (std::set<uint8_t>{kKeyboardId, kControllerId}));
    EXPECT_TRUE(pressesIn(board.reports(), mark).empty());
    std::printf("reset while %s was held: %zu reports after the new enumeration\n",
                held[0].what.c_str(), board.reports().size() - mark);

    // The serial line works again from the first byte on.
    const auto after = shift(std::string(1, shift_bytes::kKeyDown), 2 * kShiftMs);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].what, "F3");
  }
}

}  // namespace
