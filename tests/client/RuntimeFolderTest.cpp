// Where clients and viewers meet: the runtime folder at any depth, its fallback when the session
// names none, and the entries of viewers that were killed.

#include "ClientFixture.h"

#include "ComSocket.h"
#include "ScopedEnv.h"

#include <sys/stat.h>

namespace {

int CountEntries(const std::string& dir, const std::string& prefix)
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

} // namespace

// Socket addresses hold about 100 bytes; a folder path far longer changes nothing.
TEST_F(ClientTest, ARuntimeFolderAtAnyDepthServesAsAShortOneDoes)
{
    std::string deep = RuntimeDir + "/" + std::string(120, 'd') + "/" + std::string(120, 'e');
    ScopedEnv folder("ZORVANE_RUNTIME_DIR", deep.c_str());
    RegisterViewer();
    ASSERT_EQ(Probe({"deep 1"}), 0);
    ASSERT_EQ(Probe({"deep 2"}), 0);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].MessageStr, "deep 2");
    EXPECT_EQ(ServerPids().size(), 1u);
    EXPECT_TRUE(std::filesystem::exists(ProcessSocketPath(deep, ServerPids().at(0))));
}

// Without a runtime folder from the session, the folder lies in the user's own cache folder,
// where no other user can make it first; a folder another user made under the old name in the
// temporary folder switches nothing off.
TEST_F(ClientTest, WithoutASessionFolderAnotherUsersFolderSwitchesNothingOff)
{
    std::string home = Scratch.Path("home");
    std::filesystem::create_directories(home);
    ScopedEnv session("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv own("ZORVANE_RUNTIME_DIR", nullptr);
    ScopedEnv cache("XDG_CACHE_HOME", nullptr);
    ScopedEnv homeFolder("HOME", home.c_str());
    // The squatter's folder, where it can be made (as root, given to another user).
    std::string squatted = (std::filesystem::temp_directory_path() / ("zorvane-" + std::to_string(::geteuid()))).string();
    bool made = ::geteuid() == 0 && ::mkdir(squatted.c_str(), 0777) == 0;
    if (made) {
        ASSERT_EQ(::chown(squatted.c_str(), 65534, 65534), 0);
    }

    std::string dir = ComRuntimeDirName();
    EXPECT_EQ(dir.rfind(home + "/.cache/zorvane/", 0), 0u) << dir;
    RegisterViewer();
    for (int i = 0; i < 5; ++i) ASSERT_EQ(Probe({"message " + std::to_string(i)}), 0);
    EXPECT_EQ(Traces().size(), 5u);
    struct stat st{};
    ASSERT_EQ(::lstat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    for (int pid : ServerPids()) {
        ::kill(pid, SIGKILL);
        WaitUntilGone(pid);
    }
    if (made) ::rmdir(squatted.c_str());
}

// Each viewer killed leaves its running-object entry behind; the next client finds it ended and
// removes it, so the entries do not pile up.
TEST_F(ClientTest, EntriesOfKilledViewersDoNotPileUp)
{
    RegisterViewer();
    const int kills = 5;
    for (int i = 0;; ++i) {
        ASSERT_EQ(Probe({"message " + std::to_string(i)}), 0);
        ASSERT_EQ(ServerPids().size(), size_t(i + 1));
        if (i == kills) break;
        int viewer = ServerPids().back();
        ::kill(viewer, SIGKILL);
        WaitUntilGone(viewer);
    }
    EXPECT_EQ(Traces().size(), size_t(kills + 1));
    EXPECT_EQ(CountEntries(RuntimeDir, "rot-"), 1);   // the running viewer's
    EXPECT_EQ(CountEntries(RuntimeDir, "class-" + GUIDToString(CLASS_Zorvane) + "-"), 1);
    EXPECT_EQ(CountEntries(RuntimeDir, "srv-"), 1);
}
