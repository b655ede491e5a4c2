// The client library against the viewer's own automation class: a plain C++ program traces,
// the main window of the viewer (served in this process, on Qt's loop) files the message.

#include "SysServices.h"
#include "UiTestSupport.h"
#include "ViewerFixture.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

TEST_F(ViewerTest, AProgramTracingThroughTheLibraryReachesTheMainWindow)
{
    Create();   // serves the class object; the object made here is released at once
    pid_t pid;
    const char* argv[] = {TRACE_PROBE, "--type=3", "through the library", nullptr};
    ASSERT_EQ(posix_spawn(&pid, TRACE_PROBE, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    for (int i = 0; i < 2000 && ::waitpid(pid, &status, WNOHANG) == 0; ++i) {
        UiTest::Settle();
        ::usleep(5000);
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(Form->TraceList.Count(), 1);
    const TTraceInfo* t = Form->Traces(0);
    EXPECT_EQ(t->ClassName, "TProbeSender");
    EXPECT_EQ(t->MessageStr, "through the library");
    EXPECT_EQ(t->MessageType, 3);
    EXPECT_EQ(t->MessageGroup, "Probe");
    EXPECT_EQ(t->ComputerName, ComputerName());
    EXPECT_EQ(t->MessageID, "UniqueStr_1");
    EXPECT_EQ(t->UnitFileName, "/src/probe.cpp");
}
