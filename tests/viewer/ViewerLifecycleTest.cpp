// The real viewer program started and ended: what it keeps across restarts and what a signal
// leaves behind.

#include "ComFixture.h"
#include "Registry.h"
#include "ZorvaneX_TLB.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

class ViewerLifecycleTest : public ComTest {
protected:
    void TearDown() override
    {
        if (Viewer > 0) {
            ::kill(Viewer, SIGKILL);
            ::waitpid(Viewer, nullptr, 0);
        }
        ComTest::TearDown();
    }
    static pid_t Spawn(std::vector<std::string> args)
    {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
        return pid;
    }
    static int Run(std::vector<std::string> args)
    {
        pid_t pid = Spawn(std::move(args));
        int status = 0;
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Starts the viewer by hand and waits until its main window takes messages.
    void StartViewer()
    {
        Viewer = Spawn({ZORVANE_PROGRAM});
        ASSERT_GT(Viewer, 0);
        for (int i = 0; i < 1000 && !std::filesystem::exists(ClassFilePath(CLASS_Zorvane)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A call is served only once the window exists and the loop runs.
        ASSERT_EQ(Run({TRACE_CLIENT, "ready"}), 0);
    }
    // Sends the signal and waits for the viewer's own end; its exit status.
    int EndViewer(int signal)
    {
        ::kill(Viewer, signal);
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            if (::waitpid(Viewer, &status, WNOHANG) == Viewer) {
                Viewer = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    static AnsiString Stored(const AnsiString& key, const AnsiString& name)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly("\\SOFTWARE\\Varnox\\" + key)) return "<no key>";
        if (!reg.ValueExists(name)) return "<no value>";
        return reg.GetDataType(name) == rdInteger ? IntToStr(reg.ReadInteger(name)) : reg.ReadString(name);
    }
    static void Store(const AnsiString& key, const AnsiString& name, const AnsiString& value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Varnox\\" + key, true));
        reg.WriteString(name, value);
    }
    static int SubKeyCount(const AnsiString& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        TRegKeyInfo info;
        return reg.OpenKeyReadOnly("\\SOFTWARE\\Varnox\\" + key) && reg.GetKeyInfo(info) ? info.NumSubKeys : -1;
    }
    pid_t Viewer = 0;
};

// Stored marks numbered 0 and 2 are read as 0 and 1 (an empty one) and so written back: what the
// registry holds afterwards shows that the viewer read and saved them.
TEST_F(ViewerLifecycleTest, ASignalShutsTheViewerDownAsClosingTheWindowDoes)
{
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        Store("Zorvane\\KeyMarks\\0", "MeaningFullDesc", "first");
        Store("Zorvane\\KeyMarks\\2", "MeaningFullDesc", "beyond the count");
        Store("Zorvane\\MessageTracking\\Containing\\0", "TrackMessage", "Convert");
        StartViewer();
        pid_t pid = Viewer;
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(Stored("WindowPlacement\\Zorvane", "Form_Main : Left"), "<no key>") << signal;
        EXPECT_EQ(EndViewer(signal), 0) << signal;
        EXPECT_EQ(Stored("WindowPlacement\\Zorvane", "Form_Main : Left"), "157") << signal;
        EXPECT_EQ(Stored("Zorvane", "ExpertMode"), "0") << signal;
        EXPECT_EQ(SubKeyCount("Zorvane\\KeyMarks"), 2) << signal;
        EXPECT_EQ(Stored("Zorvane\\KeyMarks\\0", "MeaningFullDesc"), "first") << signal;
        EXPECT_EQ(Stored("Zorvane\\KeyMarks\\1", "MeaningFullDesc"), "") << signal;
        EXPECT_EQ(Stored("Zorvane\\MessageTracking\\Containing\\0", "TrackMessage"), "Convert") << signal;
        // Its class object and socket are gone, so the next client starts a new viewer.
        EXPECT_FALSE(std::filesystem::exists(ClassFilePath(CLASS_Zorvane))) << signal;
        EXPECT_FALSE(std::filesystem::exists(ProcessSocketPath(pid))) << signal;
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        reg.DeleteKey("\\SOFTWARE\\Varnox");
    }
}

// A second signal, also of another kind than the first, ends the viewer at once, before it has
// saved. Both wait while the viewer is stopped, so that the second one comes while the first is
// being served.
TEST_F(ViewerLifecycleTest, ASecondSignalOfAnyKindEndsTheViewerAtOnce)
{
    const std::pair<int, int> pairs[] = {{SIGTERM, SIGINT}, {SIGHUP, SIGTERM}, {SIGINT, SIGHUP}};
    for (auto [first, second] : pairs) {
        StartViewer();
        ASSERT_FALSE(HasFatalFailure());
        ::kill(Viewer, SIGSTOP);
        ::kill(Viewer, first);
        ::kill(Viewer, second);
        ::kill(Viewer, SIGCONT);
        int status = 0;
        ASSERT_EQ(::waitpid(Viewer, &status, 0), Viewer);
        Viewer = 0;
        EXPECT_TRUE(WIFSIGNALED(status) && (WTERMSIG(status) == first || WTERMSIG(status) == second))
            << first << " then " << second << ": status " << status;
        EXPECT_EQ(Stored("WindowPlacement\\Zorvane", "Form_Main : Left"), "<no key>") << first << " then " << second;
        std::filesystem::remove(ClassFilePath(CLASS_Zorvane));   // left by the killed viewer
    }
}

TEST_F(ViewerLifecycleTest, SettingsMarksAndTracksSurviveRestarts)
{
    Store("Zorvane\\KeyMarks\\0", "MeaningFullDesc", "where it starts");
    Store("Zorvane\\KeyMarks\\0", "Line Number", "3");
    Store("Zorvane\\KeyMarks\\0", "Unit Name", "/src/Unit 2.pas");
    Store("Zorvane\\KeyMarks\\0", "Description", "begin");
    Store("Zorvane\\MessageTracking\\Exact\\0", "TrackMessage", "Conversion OK");
    Store("Zorvane\\MessageTracking\\StartWith\\0", "TrackMessage", "Failed");
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Varnox\\Zorvane", true));
        reg.WriteInteger("ExpertMode", -1);
        reg.WriteInteger("ShowLineNums", 0);
    }
    for (int round = 0; round < 2; ++round) {
        StartViewer();
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(EndViewer(SIGTERM), 0) << round;
        EXPECT_EQ(Stored("Zorvane", "ExpertMode"), "-1") << round;
        EXPECT_EQ(Stored("Zorvane", "ShowLineNums"), "0") << round;
        EXPECT_EQ(SubKeyCount("Zorvane\\KeyMarks"), 1) << round;
        EXPECT_EQ(Stored("Zorvane\\KeyMarks\\0", "MeaningFullDesc"), "where it starts") << round;
        EXPECT_EQ(Stored("Zorvane\\KeyMarks\\0", "Line Number"), "3") << round;
        EXPECT_EQ(Stored("Zorvane\\KeyMarks\\0", "Unit Name"), "/src/Unit 2.pas") << round;
        EXPECT_EQ(Stored("Zorvane\\KeyMarks\\0", "Description"), "begin") << round;
        EXPECT_EQ(Stored("Zorvane\\MessageTracking\\Exact\\0", "TrackMessage"), "Conversion OK") << round;
        EXPECT_EQ(Stored("Zorvane\\MessageTracking\\StartWith\\0", "TrackMessage"), "Failed") << round;
        EXPECT_EQ(SubKeyCount("Zorvane\\MessageTracking\\Containing"), -1) << round;   // a kind without tracks has no key
    }
}

} // namespace
