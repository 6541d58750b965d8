#pragma once
// The function test: one step every 2 s, up to 6 and then 5, 6, 5 … without driving.
#include "core/GearModel.h"
#include "core/Timer.h"

namespace korvanta {

class FunctionTest {
public:
    FunctionTest(GearModel& model, Timer& Test, Timer& Wait4Leerlauf, Timer& check_GangDrinnen);
    FunctionTest(const FunctionTest&) = delete;
    FunctionTest& operator=(const FunctionTest&) = delete;

    void starten();  // menu Programm, Funktionstest, "starten"
    void beenden();  // menu Programm, Funktionstest, "beenden"
    void TestTimer();
    // Held while "Gang abgleichen" runs, whose shifts a step would cross: the steps wait and go on
    // from the gear they stood at when the hold ends.
    void hold(bool on);

private:
    bool running_ = false;  // between starten and beenden
    bool held_ = false;     // Test_ runs exactly while running_ and not held_
    GearModel& model_;
    Timer& Test_;
    Timer& Wait4Leerlauf_;
    Timer& check_GangDrinnen_;
};

}  // namespace korvanta
