// The raised priority of the UI thread: what the user may have, he gets; what he may not, leaves
// the thread as it was. Each case runs on a thread of its own, so the test process stays as it is.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

#include "platform/qt/RaisedPriority.h"

namespace korvanta::platform {
namespace {

int niceOfThisThread() { return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid))); }

TEST(RaisedPriority, TheCallingThreadIsRaisedWhereAllowedAndLeftAsItWasWhereNot) {
    int before = 0, after = 0;
    RaisedPriority result;
    std::thread([&] {
        before = niceOfThisThread();
        result = raisePriority();
        after = niceOfThisThread();
    }).join();
    EXPECT_EQ(niceOfThisThread(), 0) << "only the calling thread is raised";
    if (result.raised) {
        EXPECT_LT(after, before) << result.how;
        EXPECT_GE(after, kRaisedNice) << "never above the raised level: " << result.how;
    } else {
        EXPECT_EQ(after, before) << result.how;
    }
    std::printf("priority: %s (nice %d → %d)\n", result.how.c_str(), before, after);
}

// A user whose RLIMIT_NICE allows no raise and who has no rtkit: nothing changes, nothing fails.
TEST(RaisedPriority, RefusedQuietly) {
    if (geteuid() == 0) GTEST_SKIP() << "root is never refused";
    rlimit none{0, 0};
    int before = 0, after = 0;
    std::thread([&] {
        ASSERT_EQ(setrlimit(RLIMIT_NICE, &none), 0);
        before = niceOfThisThread();
        raisePriority();
        after = niceOfThisThread();
    }).join();
    EXPECT_LE(after, before);
}

}  // namespace
}  // namespace korvanta::platform
