// The real viewer program, started offscreen by activation or with its switches.

#include "ComFixture.h"
#include "ComSocket.h"
#include "WriteProtection.h"
#include "ZorvaneX_TLB.h"

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>

// environ is handed to posix_spawn so each started program inherits this process's environment
// unchanged.
extern char** environ;

namespace {

// Fixture for tests that run the viewer and its client as separate programs, then check what they
// leave behind: registry values read through TRegistry, the class-object file that names the
// serving viewer, and command lines read from /proc.
class ViewerProcessTest : public ComTest {
protected:
    // A viewer started by activation runs on after its clients are gone, so teardown kills
    // whichever viewer the class-object file names before the base fixture cleans up; without it
    // that viewer would outlive the test.
    void TearDown() override
    {
        if (int pid = ViewerPid(); pid > 0) ::kill(pid, SIGKILL);
        ComTest::TearDown();
    }
    // Runs a program to its end, its standard error into errors when given; its exit code.
    static int Run(std::vector<std::string> args, const std::string& errors = "")
    {
        // Each argv entry points into a string of args, which is taken by value so those strings
        // live until posix_spawn returns; the trailing nullptr ends the array.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 of the child is opened on the file and truncated, so each run's stderr
        // replaces the last run's; with no name given the child inherits stderr.
        if (!errors.empty()) posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        pid_t pid;
        // argv[0] also serves as the path, and posix_spawn does not search PATH, so programs are
        // given by full path.
        int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // A failed spawn gives -1, the same value as a child ended by a signal, so a test
        // expecting 0 or 1 fails in either case.
        if (spawned != 0) return -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static std::string FileText(const std::string& name)
    {
        // Reads every byte; a missing file gives an empty string, and a later find on it then
        // fails with the empty text shown.
        std::ifstream in(name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static AnsiString ClassesRootValue(const AnsiString& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        // "<no key>" marks a missing key, so the comparison fails with a readable value instead of
        // comparing against an empty string.
        if (!reg.OpenKeyReadOnly(key)) return "<no key>";
        return reg.ReadString("");
    }
    static bool KeyExists(const AnsiString& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        return reg.KeyExists(key);
    }
    // The viewer that registered the class object, or 0.
    static int ViewerPid()
    {
        AnsiString text;
        int32_t pid = 0;
        // The class-object file holds the serving viewer's pid as text; if the file is absent or
        // its text is not a number, pid stays 0.
        if (ReadSmallFile(ClassFilePath(CLASS_Zorvane), text)) TryStrToInt(text, pid);
        return pid;
    }
    static std::string CommandLine(int pid)
    {
        // cmdline holds each argument followed by a NUL, so turning every NUL into a blank gives
        // "prog -Embedding " with a trailing blank, which is the form the tests expect.
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        std::string s(std::istreambuf_iterator<char>(in), {});
        for (char& c : s)
            if (c == 0) c = ' ';
        return s;
    }
    static void WriteMachineKey()
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Opening with create set makes the key if it is absent, so the registry file has content
        // before a case write-protects it.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox", true));
        reg.WriteString("x", "y");
    }
    static const AnsiString Clsid;
};
// Key path of the class under HKEY_CLASSES_ROOT, used as the prefix for its subkeys.
const AnsiString ViewerProcessTest::Clsid = "\\CLSID\\{D313D124-8BD2-4CD0-AEE6-F2CECB559E0D}";

TEST_F(ViewerProcessTest, RegServerWritesTheKeysAndUnregServerDeletesThem)
{
    // Switches are accepted with - or / and in any case; each registration is checked in full, so
    // registering over an existing registration must also succeed.
    for (const char* sw : {"-regserver", "/REGSERVER", "-RegServer"}) {
        ASSERT_EQ(Run({ZORVANE_PROGRAM, sw}), 0) << sw;
        // A registration run ends without serving, so no class-object file names a viewer.
        EXPECT_EQ(ViewerPid(), 0) << "no class object after " << sw;
        EXPECT_EQ(ClassesRootValue(Clsid), "ZorvaneObject");
        EXPECT_EQ(ClassesRootValue(Clsid + "\\LocalServer32"), ZORVANE_PROGRAM);
        EXPECT_EQ(ClassesRootValue(Clsid + "\\ProgID"), "ZorvaneX.Zorvane");
        EXPECT_EQ(ClassesRootValue(Clsid + "\\Version"), "1.0");
        EXPECT_EQ(ClassesRootValue(Clsid + "\\TypeLib"), "{F278B7FE-198C-4C9F-98EA-3A6B5A9AA698}");
        EXPECT_EQ(ClassesRootValue("\\ZorvaneX.Zorvane"), "ZorvaneObject");
        EXPECT_EQ(ClassesRootValue("\\ZorvaneX.Zorvane\\Clsid"), "{D313D124-8BD2-4CD0-AEE6-F2CECB559E0D}");
        EXPECT_EQ(ClassesRootValue("\\TypeLib\\{F278B7FE-198C-4C9F-98EA-3A6B5A9AA698}\\1.0"), "ZorvaneX Library");
        EXPECT_EQ(ClassesRootValue("\\TypeLib\\{F278B7FE-198C-4C9F-98EA-3A6B5A9AA698}\\1.0\\409\\win32"), ZORVANE_PROGRAM);
        EXPECT_EQ(ClassesRootValue("\\Interface\\{1D01151C-9BA3-4AB7-940F-167923988E5A}"), "IZorvane");
    }
    ASSERT_EQ(Run({ZORVANE_PROGRAM, "/unregserver"}), 0);
    // After unregistration none of the four root keys remains.
    for (const char* key : {"\\CLSID\\{D313D124-8BD2-4CD0-AEE6-F2CECB559E0D}", "\\ZorvaneX.Zorvane",
                            "\\TypeLib\\{F278B7FE-198C-4C9F-98EA-3A6B5A9AA698}",
                            "\\Interface\\{1D01151C-9BA3-4AB7-940F-167923988E5A}"})
        EXPECT_FALSE(KeyExists(key)) << key;
    // Deleting what is not there is no error.
    EXPECT_EQ(Run({ZORVANE_PROGRAM, "-UNREGSERVER"}), 0);
}

TEST_F(ViewerProcessTest, AClientStartsTheViewerWithEmbeddingThroughBothWaysOfCalling)
{
    ASSERT_EQ(Run({ZORVANE_PROGRAM, "/regserver"}), 0);
    // No viewer is running yet, so this client's call makes activation start one, which ViewerPid
    // then finds.
    EXPECT_EQ(Run({TRACE_CLIENT, "by table"}), 0);
    int pid = ViewerPid();
    ASSERT_GT(pid, 0);
    // Activation starts the program stored in LocalServer32 and passes -Embedding.
    EXPECT_EQ(CommandLine(pid), std::string(ZORVANE_PROGRAM) + " -Embedding ");
    EXPECT_EQ(Run({TRACE_CLIENT, "--dispatch", "late bound", "3"}), 0);
    // A type argument that is not a number makes the client exit with 1, while the viewer keeps
    // serving.
    EXPECT_EQ(Run({TRACE_CLIENT, "--dispatch", "bad type", "three"}), 1);
    // The viewer the client started runs on after its clients are gone.
    EXPECT_EQ(ViewerPid(), pid);
    EXPECT_TRUE(ConnectLocal(ProcessSocketPath(pid)).Valid());
}

// Releases travel one way: a look-up made at once may come before the viewer served one.
bool NoActiveZorvane()
{
    // Polls up to 200 times, 10 ms apart (about 2 s), for GetActiveObject to report
    // MK_E_UNAVAILABLE; false if an active object stays that long.
    for (int i = 0; i < 200; ++i) {
        ComPtr<IUnknown> active;
        if (GetActiveObject(CLASS_Zorvane, nullptr, active.Out()) == MK_E_UNAVAILABLE) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(ViewerProcessTest, GetActiveObjectFindsAZorvaneOnlyWhileAClientHoldsOne)
{
    ASSERT_EQ(Run({ZORVANE_PROGRAM, "/regserver"}), 0);
    // A client that has already exited must leave no active object behind.
    ASSERT_EQ(Run({TRACE_CLIENT, "start it"}), 0);
    EXPECT_TRUE(NoActiveZorvane());
    ComPtr<IUnknown> active;
    ComPtr<IZorvane> holder;
    ASSERT_EQ(CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_LOCAL_SERVER, IID_IZorvane, holder.OutVoid()), S_OK);
    ASSERT_EQ(GetActiveObject(CLASS_Zorvane, nullptr, active.Out()), S_OK);
    ComPtr<IZorvane> borrowed;
    ASSERT_EQ(active->QueryInterface(IID_IZorvane, borrowed.OutVoid()), S_OK);
    BSTR text = SysAllocWide(u"borrowed");
    // The interface found through the active-object look-up reaches the same viewer and accepts a
    // call.
    EXPECT_EQ(borrowed->AddTrace(nullptr, text, mtWarning, nullptr, nullptr, nullptr, nullptr, 45000.0), S_OK);
    SysFreeString(text);
    // All three references are dropped, and the active entry must then go away; NoActiveZorvane
    // waits because releases arrive one way.
    active.Reset();
    borrowed.Reset();
    holder.Reset();
    EXPECT_TRUE(NoActiveZorvane());
}

TEST_F(ViewerProcessTest, AProgramPathWithABlankIsQuotedAndStillStarts)
{
    std::filesystem::create_directories(Scratch.Path("with blank"));
    std::string copy = Scratch.Path("with blank/zorvane");
    std::filesystem::copy_file(ZORVANE_PROGRAM, copy);
    ASSERT_EQ(Run({copy, "-regserver"}), 0);
    // A path with a blank is stored in quotes, whereas the first test expects a path without
    // blanks stored bare.
    EXPECT_EQ(ClassesRootValue(Clsid + "\\LocalServer32"), "\"" + copy + "\"");
    EXPECT_EQ(Run({TRACE_CLIENT, "from the copy"}), 0);
    // The started command line shows the path unquoted, since cmdline separates arguments by NUL.
    EXPECT_EQ(CommandLine(ViewerPid()), copy + " -Embedding ");
}

TEST_F(ViewerProcessTest, EmbeddingWithRegServerRegistersAndRunsOn)
{
    pid_t pid;
    const char* argv[] = {ZORVANE_PROGRAM, "-Embedding", "/REGSERVER", nullptr};
    // Spawned directly and not waited on, so the viewer keeps running while the test checks it.
    ASSERT_EQ(posix_spawn(&pid, ZORVANE_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    bool serving = false;
    // Waits up to 1000 × 10 ms for the class-object file to name this very pid.
    for (int i = 0; i < 1000 && !serving; ++i) {
        serving = ViewerPid() == pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(serving);
    EXPECT_EQ(ClassesRootValue(Clsid + "\\LocalServer32"), ZORVANE_PROGRAM);
    EXPECT_EQ(Run({TRACE_CLIENT, "to the running viewer"}), 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// A registry that cannot take the registration: a viewer started for a switch or by activation
// says on stderr which file failed and why, and ends at once instead of waiting on a box.
TEST_F(ViewerProcessTest, ARegistryThatCannotBeWrittenIsNamedOnStderr)
{
    // The expected error messages name this file as the registry.
    const std::string registry = Scratch.Path("registry.db");
    // spoil prepares the file and cause is text that stderr must contain; an empty cause matches
    // any text, since find of "" gives 0; protect makes the file read-only after spoiling.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* cause;
        bool protect = false;
    } cases[] = {
        {"random bytes", [&] { std::ofstream(registry, std::ios::binary) << std::string(5000, '\x5a'); },
         "file is not a database"},
        {"truncated",
         [&] {
             // An ASSERT inside the lambda returns only from the lambda, so a failed registration
             // does not stop the case.
             ASSERT_EQ(Run({ZORVANE_PROGRAM, "-RegServer"}), 0);
             std::filesystem::resize_file(registry, 2000);
         },
         "database disk image is malformed"},
        {"write-protected", [&] { WriteMachineKey(); }, "", true},
    };
    for (const Case& c : cases) {
        // Each case starts without a registry file.
        std::filesystem::remove(registry);
        c.spoil();
        std::optional<WriteProtection> protection;
        // Where the file cannot be made unwritable, the case is skipped; the optional keeps the
        // protection alive through the inner loop and lifts it at the end of each pass.
        if (c.protect && !protection.emplace(registry).Applied()) continue;
        for (const char* sw : {"-RegServer", "-Embedding"}) {
            std::string errors = Scratch.Path("errors.txt");
            // Both a registration switch and activation must exit with 1 instead of running on.
            EXPECT_EQ(Run({ZORVANE_PROGRAM, sw}, errors), 1) << c.what << " " << sw;
            std::string text = FileText(errors);
            // The message must name the program, the action and the registry path, followed by ":
            // " and the cause.
            EXPECT_NE(text.find("zorvane: Error creating system registry entry in " + registry + ": "), std::string::npos)
                << c.what << " " << sw << ": " << text;
            EXPECT_NE(text.find(c.cause), std::string::npos) << c.what << ": " << text;
        }
    }
}

// An unregistration whose keys stay, or that cannot read the registry, fails and says why.
TEST_F(ViewerProcessTest, AnUnregistrationThatCannotBeDoneFails)
{
    const std::string registry = Scratch.Path("registry.db");
    struct Case {
        const char* what;
        bool protect;
        bool spoil;
        const char* cause;
    } cases[] = {
        {"write-protected", true, false, ""},
        {"random bytes", false, true, "file is not a database"},
    };
    for (const Case& c : cases) {
        // Each case first registers, so there are keys to delete.
        ASSERT_EQ(Run({ZORVANE_PROGRAM, "-RegServer"}), 0) << c.what;
        if (c.spoil) std::ofstream(registry, std::ios::binary) << std::string(5000, '\x5a');
        std::optional<WriteProtection> protection;
        if (c.protect && !protection.emplace(registry).Applied()) continue;
        std::string errors = Scratch.Path("errors.txt");
        EXPECT_EQ(Run({ZORVANE_PROGRAM, "-UnregServer"}, errors), 1) << c.what;
        std::string text = FileText(errors);
        EXPECT_NE(text.find("zorvane: Error deleting system registry entry in " + registry + ": "), std::string::npos)
            << c.what << ": " << text;
        EXPECT_NE(text.find(c.cause), std::string::npos) << c.what << ": " << text;
        // A file that is only protected still reads, and the registration in it must be unchanged.
        if (!c.spoil) {
            EXPECT_EQ(ClassesRootValue(Clsid + "\\ProgID"), "ZorvaneX.Zorvane") << c.what;
        }
        // The protection is lifted before removal so the file can be deleted and the next case
        // starts afresh.
        protection.reset();
        std::filesystem::remove(registry);
    }
    // Nothing to delete in a registry that is not there is no error.
    EXPECT_EQ(Run({ZORVANE_PROGRAM, "-UnregServer"}), 0);
}

// Once the registration is in place, a registry this user may not write no longer stops the
// viewer: activation starts it and it serves.
TEST_F(ViewerProcessTest, ARegisteredViewerStartsOnARegistryItMayNotWrite)
{
    ASSERT_EQ(Run({ZORVANE_PROGRAM, "-RegServer"}), 0);
    WriteProtection protection(Scratch.Path("registry.db"));
    // Skipped rather than failed where the platform cannot make a file unwritable.
    if (!protection.Applied()) GTEST_SKIP() << "cannot make a file unwritable here";
    EXPECT_EQ(Run({TRACE_CLIENT, "read-only"}), 0);
    EXPECT_GT(ViewerPid(), 0);
}

} // namespace
