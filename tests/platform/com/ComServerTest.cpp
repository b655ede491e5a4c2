// The server object's count of created objects.

#include "ComServ.h"

#include <gtest/gtest.h>

namespace {

// Days of steady tracing create more than 2^31 objects; creation must never start failing.
TEST(ComServerCount, CountsPastTheLargest32BitNumber)
{
    const char* const argv[] = {"zorvane", "-Embedding"};
    TComServer server(2, argv);
    const int64_t past = int64_t(1) << 31;
    for (int64_t i = 0; i <= past; ++i) server.CountObject();
    EXPECT_EQ(server.ObjectCount(), past + 1);
    int asked = 0;
    server.MessageBox = [&](const AnsiString&, const AnsiString&, unsigned) { return ++asked, 7; };
    EXPECT_FALSE(server.CanTerminate());
    EXPECT_EQ(asked, 1);
}

} // namespace
