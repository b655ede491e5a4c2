/*
 * Tests the tick-count and computer-name hooks of SysServices: a test installs a replacement
 * function, and TearDown passes nullptr to both setters so the system functions return.
 */
#include "SysServices.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

class SysServicesHooks : public ::testing::Test {
protected:
    void TearDown() override {
        // Resets even after a failed test, so no hook reaches the next one.
        SetTickCountFunction(nullptr);
        SetComputerNameFunction(nullptr);
    }
};

TEST_F(SysServicesHooks, TickCountHookReplacesAndRestoresTheClock) {
    SetTickCountFunction([] { return DWORD(0xFFFFFFF0u); });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    SetTickCountFunction(nullptr);
    DWORD a = GetTickCount();
    Sleep(20);
    DWORD elapsed = GetTickCount() - a;   // unsigned difference survives a wrap
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 60000u);
}

TEST_F(SysServicesHooks, ComputerNameIntoBuffers) {
    SetComputerNameFunction([] { return AnsiString("BUILDBOX"); });
    EXPECT_EQ(ComputerName(), "BUILDBOX");

    char buffer[256];
    DWORD size = sizeof buffer;
    ASSERT_TRUE(GetComputerNameA(buffer, &size));
    EXPECT_STREQ(buffer, "BUILDBOX");
    // On success the size is the name's length, 8, without the zero byte.
    EXPECT_EQ(size, 8u);

    // Exactly the name's length leaves no room for the zero byte.
    char small[8];
    std::memset(small, 'x', sizeof small);
    size = sizeof small;
    EXPECT_FALSE(GetComputerNameA(small, &size));
    // On failure the size reports the room needed: 8 characters plus the zero byte is 9.
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(small[0], 'x');   // untouched
    EXPECT_FALSE(GetComputerNameA(buffer, nullptr));
}

TEST_F(SysServicesHooks, SystemComputerNameIsTheHostName) {
    char host[256] = {};
    // Passing one byte less keeps the initializer's last zero, so host stays terminated even if
    // the name is cut.
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    EXPECT_EQ(ComputerName(), host);
}

}  // namespace
