// The port object of a shift action is freed on every path, also when the conversion error
// leaves the action: no allocation made during the action outlives it. Counts every global
// operator new and delete of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "output/ConvertError.h"
#include "output/ShiftActions.h"
#include "tests/support/VirtualTime.h"
#include "tests/support/output/RecordingInput.h"
#include "tests/support/output/ScriptedComm.h"
#include "tests/support/output/SteppingClock.h"

namespace {
std::atomic<long long> liveAllocations{0};

void* countedAllocate(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (!p) throw std::bad_alloc();
    ++liveAllocations;
    return p;
}
void countedRelease(void* p) noexcept {
    if (!p) return;
    --liveAllocations;
    std::free(p);
}
}  // namespace

// The replacements pair malloc with free by design; GCC sees new paired with free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) { return countedAllocate(size); }
void operator delete(void* p) noexcept { countedRelease(p); }
void operator delete(void* p, std::size_t) noexcept { countedRelease(p); }
#pragma GCC diagnostic pop

namespace korvanta {
namespace {

class AllocationBalance : public ::testing::Test {
protected:
    test::VirtualTime time;
    test::SteppingClock clock{time};
    test::RecordingInput input{time};
    test::ScriptedComm comm;
    DefaultEmulationSettings settings;
    ShiftActions actions{settings, input, comm, clock, 0x1};

    void SetUp() override {
        settings.arduino = true;
        settings.dinput = settings.postKey = settings.keybd = settings.postMessage = false;
        comm.calls.reserve(256);
        comm.tx.reserve(16);
    }
};

TEST_F(AllocationBalance, ThePortObjectIsFreedWhenTheConversionErrorLeavesTheAction) {
    settings.comPort = "";
    bool thrown = false;
    const long long before = liveAllocations.load();
    try {
        actions.hoch_action();
    } catch (const ConvertError&) {
        thrown = true;
    }
    const long long after = liveAllocations.load();  // the error object is gone by now
    EXPECT_TRUE(thrown);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(input.calls().empty());
}

TEST_F(AllocationBalance, ThePortObjectIsFreedAfterASendAndAfterAFailedOpen) {
    settings.comPort = "3";
    actions.hoch_action();  // the scripted comm's own tables grow once
    comm.calls.clear();
    comm.tx.clear();
    comm.failNext(test::CommOp::CreateFileW, test::ScriptedComm::ERROR_FILE_NOT_FOUND);

    const long long before = liveAllocations.load();
    actions.runter_action();  // the open fails
    actions.hoch_action();
    EXPECT_TRUE(comm.open.empty());
    comm.calls.clear();  // what the scripted comm recorded, not the action's
    const long long after = liveAllocations.load();
    EXPECT_EQ(after, before);
    EXPECT_EQ(comm.tx, std::vector<std::uint8_t>{0x70});
}

}  // namespace
}  // namespace korvanta
