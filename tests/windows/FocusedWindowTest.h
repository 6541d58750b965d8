#pragma once
// A fixture for tests over the user32 backend: a test window that has the keyboard focus, and no
// test key left down afterwards.
#include <gtest/gtest.h>

#include <memory>

#include "platform/windows/Win32.h"
#include "tests/windows/ShapedWin32Input.h"
#include "tests/windows/Win32Probe.h"

namespace korvanta::wintest {

class FocusedWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.valid());
        ASSERT_TRUE(window.focused()) << "the test window did not get the keyboard focus";
    }
    void TearDown() override { releaseTestKeys(); }
    std::unique_ptr<platform::InputApi> input = createShapedWin32Input();
    TestWindow window;
};

}  // namespace korvanta::wintest
