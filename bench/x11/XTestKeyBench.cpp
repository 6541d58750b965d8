// What one keybd_event press and release costs through the XTest backend, on a private Xvfb.
// Prints figures only.
//   BM_XTestPressRelease          the two calls as the shift action makes them (each flushes)
//   BM_XTestPressReleaseDelivered the same until a focused X client window has read both events
//   BM_XTestPressOfHeldKey        one press of a key already held: the event alone, without the
//                                 per-key auto-repeat switch that a first press and its release add
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>

#include "platform/InputApi.h"
#include "tests/support/linux/ShapedLinuxInput.h"
#include "tests/support/x11/FocusedKeyWindow.h"
#include "tests/support/x11/XvfbServer.h"

namespace {

using namespace korvanta;
using platform::KEYEVENTF_KEYUP;
using platform::VK_F4;

test::XvfbServer* xvfb = nullptr;

std::unique_ptr<platform::ShapedLinuxInput> xtestInput() {
    return platform::createShapedLinuxInput(
        {.backend = platform::linux_keys::BackendChoice::XTest, .display = xvfb->display()});
}

void BM_XTestPressRelease(benchmark::State& state) {
    auto input = xtestInput();
    for (auto _ : state) {
        input->keybd_event(VK_F4, 0x3E, 0);
        input->keybd_event(VK_F4, 0x3E, KEYEVENTF_KEYUP);
    }
}
BENCHMARK(BM_XTestPressRelease);

void BM_XTestPressReleaseDelivered(benchmark::State& state) {
    test::FocusedKeyWindow window(xvfb->display());
    auto input = xtestInput();
    int expected = 0;
    for (auto _ : state) {
        input->keybd_event(VK_F4, 0x3E, 0);
        input->keybd_event(VK_F4, 0x3E, KEYEVENTF_KEYUP);
        ++expected;
        if (!window.waitUntil([&] { return window.releases(70) >= expected; }, std::chrono::seconds(5))) {
            state.SkipWithError("the window did not see the release within 5 s");
            break;
        }
        if (window.events().size() > 4096) {
            window.clear();
            expected = 0;
        }
    }
}
BENCHMARK(BM_XTestPressReleaseDelivered);

void BM_XTestPressOfHeldKey(benchmark::State& state) {
    auto input = xtestInput();
    input->keybd_event(0, 0x3E, 0);  // held, as after the "DirectX Input" press of a shift
    for (auto _ : state) input->keybd_event(VK_F4, 0x3E, 0);
    input->keybd_event(0, 0x3E, KEYEVENTF_KEYUP);
}
BENCHMARK(BM_XTestPressOfHeldKey);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    try {
        test::XvfbServer server;
        xvfb = &server;
        std::printf("Xvfb on %s\n", server.display().c_str());
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        xvfb = nullptr;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_x11_keys: %s\n", e.what());
        return 1;
    }
    return 0;
}
