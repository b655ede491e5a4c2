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

} // namespace
