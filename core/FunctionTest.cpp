#include "core/FunctionTest.h"

namespace korvanta {

FunctionTest::FunctionTest(GearModel& model, Timer& Test, Timer& Wait4Leerlauf,
                           Timer& check_GangDrinnen)
    : model_(model), Test_(Test), Wait4Leerlauf_(Wait4Leerlauf), check_GangDrinnen_(check_GangDrinnen) {
    Test_.setOnTimer([this] { TestTimer(); });
}

void FunctionTest::starten() {
    running_ = true;
    Test_.setEnabled(!held_);
    Wait4Leerlauf_.setEnabled(false);
    check_GangDrinnen_.setEnabled(false);
}

void FunctionTest::beenden() {
    running_ = false;
    Test_.setEnabled(false);
    Wait4Leerlauf_.setEnabled(true);
    // The neutral watch runs again: left off, neutral would never be registered for the rest of
    // the run and lever shifts to and from N would be lost.
    check_GangDrinnen_.setEnabled(true);
    model_.change([](GearState& s) {
        s.Testrun = false;
        s.notConnected = true;
        s.notConnected2 = true;
    });
}

void FunctionTest::hold(bool on) {
    held_ = on;
    Test_.setEnabled(running_ && !held_);
}

void FunctionTest::TestTimer() {
    // A step that ends with the shift action's error leaves the labels as they are.
    if (model_.state().akt_Gang != "6")
        model_.But_Hochschalten(ShiftOrigin::functionTest);
    else
        model_.But_Runterschalten(ShiftOrigin::functionTest);
    model_.change([](GearState& s) {
        s.notConnected = false;
        s.Connected = false;
        s.Testrun = true;
    });
}

}  // namespace korvanta
