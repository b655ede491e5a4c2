// What a running-object entry's locks tell another reader, within one process: the locks belong
// to the open file, so a second open of it sees them as another process would.

#include "ActiveFile.h"
#include "ComFixture.h"
#include "TestCalc.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

class ActiveFileTest : public ComTest {
protected:
    AnsiString Entry() const { return ActiveFilePath(CLSID_TestCalc, ::getpid()); }
};

TEST_F(ActiveFileTest, LocksTellWhetherTheProcessRunsAndHoldsObjects)
{
    {
        TActiveFile file(CLSID_TestCalc);
        EXPECT_EQ(ProbeActiveFile(Entry()), TActiveState::Idle);
        file.SetHolding(true);
        EXPECT_EQ(ProbeActiveFile(Entry()), TActiveState::Holding);
        file.SetHolding(true);
        file.SetHolding(false);
        EXPECT_EQ(ProbeActiveFile(Entry()), TActiveState::Idle);
        TActiveFile moved(std::move(file));
        moved.SetHolding(true);
        EXPECT_EQ(ProbeActiveFile(Entry()), TActiveState::Holding);
    }
    EXPECT_FALSE(std::filesystem::exists(Entry()));
}

TEST_F(ActiveFileTest, AnUnlockedEntryIsLeftOverFromAnEndedProcess)
{
    int fd = ::open(Entry().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(ProbeActiveFile(Entry()), TActiveState::Ended);
    EXPECT_EQ(ProbeActiveFile(Entry() + "-missing"), TActiveState::Unknown);
}

// An ended process's entry goes; a running one's stays, and so does a new entry that took the
// name after the ended one was opened.
TEST_F(ActiveFileTest, OnlyTheEntryOfAnEndedProcessIsRemoved)
{
    auto openEntry = [&] { return ::open(Entry().c_str(), O_RDONLY | O_CLOEXEC); };
    {
        TActiveFile running(CLSID_TestCalc);
        int fd = openEntry();
        EXPECT_FALSE(RemoveIfEnded(Entry(), fd));
        ::close(fd);
        EXPECT_TRUE(std::filesystem::exists(Entry()));
    }
    int left = ::open(Entry().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);   // unlocked: ended
    ASSERT_GE(left, 0);
    int fd = openEntry();
    {
        TActiveFile successor(CLSID_TestCalc);   // renamed over the name
        EXPECT_FALSE(RemoveIfEnded(Entry(), fd));
        EXPECT_EQ(ProbeActiveFile(Entry()), TActiveState::Idle);
    }
    ::close(fd);
    ::close(left);
    left = ::open(Entry().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    fd = openEntry();
    EXPECT_TRUE(RemoveIfEnded(Entry(), fd));
    EXPECT_FALSE(std::filesystem::exists(Entry()));
    ::close(fd);
    ::close(left);
}

} // namespace
