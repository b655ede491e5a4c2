// The client library in real processes: a plain C++ program traces into the stand-in viewer,
// started by activation, found through the running-object table or reached over loopback TCP.

#include "ClientFixture.h"

#include "ComSocket.h"
#include "Wire.h"
#include "SysServices.h"
#include "ZorvLink.h"

#include <map>
#include <poll.h>
#include <set>

TEST_F(ClientTest, FirstCallStartsTheViewerAndLaterCallsReachTheSameOne)
{
    RegisterViewer();
    double before = Now();
    ASSERT_EQ(Probe({"first"}), 0);
    ASSERT_EQ(Probe({"second", "--type=3"}), 0);
    double after = Now();

    auto traces = Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(ServerPids().size(), 1u);
    const TStoredTrace& t = traces[0];
    EXPECT_EQ(t.ClassName, "TProbeSender");
    EXPECT_EQ(t.MessageStr, "first");
    EXPECT_EQ(t.MessageType, mtInfo);
    EXPECT_EQ(t.MessageGroup, "Probe");
    EXPECT_EQ(t.ComputerName, ComputerName());
    EXPECT_EQ(t.MessageID, "UniqueStr_1");
    EXPECT_EQ(t.UnitFileName, "/src/probe.cpp");
    // The time is taken once the viewer runs, not before its start.
    EXPECT_GE(t.MessageDateTime, ViewerStartTime());
    EXPECT_GE(t.MessageDateTime, before);
    EXPECT_LE(traces[1].MessageDateTime, after);
    EXPECT_EQ(traces[1].MessageStr, "second");
    EXPECT_EQ(traces[1].MessageType, mtError);
}

// The traced program's streams, descriptors, folder and ignored signals stay its own: a
// program piped into another ends, and the viewer can be stopped.
TEST_F(ClientTest, AViewerStartedByActivationKeepsNothingOfTheClient)
{
    RegisterViewer();
    int out[2], extra[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(extra), 0);   // inherited by the probe, as a program's own descriptors are
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], 1);
    posix_spawn_file_actions_adddup2(&files, out[1], 2);
    posix_spawn_file_actions_addclose(&files, out[0]);
    auto previous = std::signal(SIGTERM, SIG_IGN);
    int rc = Run({TRACE_PROBE, "detached"}, {}, &files);
    std::signal(SIGTERM, previous);
    posix_spawn_file_actions_destroy(&files);
    ::close(out[1]);
    ::close(extra[1]);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(Traces().size(), 1u);

    // The probe's output ends with the probe: nobody else holds its pipe.
    char buf[256];
    pollfd p{out[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(::read(out[0], buf, sizeof buf), 0);
    ::close(out[0]);
    p = {extra[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    EXPECT_EQ(::read(extra[0], buf, sizeof buf), 0);
    ::close(extra[0]);

    int viewer = ServerPids().at(0);
    std::string proc = "/proc/" + std::to_string(viewer);
    for (int fd = 0; fd < 3; ++fd) EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/" + std::to_string(fd)), "/dev/null");
    EXPECT_EQ(std::filesystem::read_symlink(proc + "/cwd"), "/");
    EXPECT_NE(::getsid(viewer), ::getsid(0));
    EXPECT_NE(::getpgid(viewer), ::getpgid(0));
    ASSERT_EQ(::kill(viewer, SIGTERM), 0);
    auto ended = [&] {
        std::ifstream stat(proc + "/stat");
        std::string pid, name, state;
        return !(stat >> pid >> name >> state) || state == "Z";
    };
    for (int i = 0; i < 1000 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(ended());
}

TEST_F(ClientTest, ALongMessageArrivesWholeUpToTheBoundAndCutThereBeyondIt)
{
    RegisterViewer();
    const size_t bound = Wire::MaxTraceText;
    const size_t lengths[] = {600000, bound + 7};
    for (size_t length : lengths) ASSERT_EQ(Probe({"--length=" + std::to_string(length), "x"}), 0);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), std::size(lengths));
    for (size_t i = 0; i < traces.size(); ++i) {
        EXPECT_EQ(traces[i].MessageStr.size(), std::min(lengths[i], bound)) << lengths[i];
        EXPECT_EQ(traces[i].MessageStr.find_first_not_of('x'), std::string::npos);
    }
}

// Many threads tracing at once wait their turn; none of their messages is lost.
TEST_F(ClientTest, HundredsOfThreadsTracingAtOnceLoseNothing)
{
    RegisterViewer();
    const int threads = 250, count = 8;
    ASSERT_EQ(Probe({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count), "load"}), 0);
    std::set<std::string> texts;
    for (const auto& t : Traces()) texts.insert(t.MessageStr);
    EXPECT_EQ(texts.size(), size_t(threads * count));
    EXPECT_EQ(texts.count("load-249-7"), 1u);
    EXPECT_EQ(ServerPids().size(), 1u);
}

// Viewers that close while clients stream: every message in flight is refused or left unread,
// and the client sends it once more to the next viewer, so each one arrives exactly once.
TEST_F(ClientTest, MessagesInFlightWhenTheViewerClosesGoToTheNextViewer)
{
    RegisterViewer("--close-after=150");
    const int threads = 4, count = 100;
    ASSERT_EQ(Probe({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count), "flight"}), 0);
    std::map<std::string, int> arrived;
    for (const auto& t : Traces()) ++arrived[t.MessageStr];
    EXPECT_EQ(arrived.size(), size_t(threads * count));
    for (const auto& [text, times] : arrived) EXPECT_EQ(times, 1) << text;
    EXPECT_GE(CountLog("closed"), 1);
}

// The viewer whose object took this thread's last message, by the creations it logged.
int LastCreator(const std::vector<std::string>& log)
{
    int pid = 0;
    for (const auto& l : log)
        if (l.rfind("create ", 0) == 0) pid = std::atoi(l.c_str() + 7);
    return pid;
}

// This thread keeps its connection to the viewer from one message to the next; whatever became
// of that viewer meanwhile, the next message arrives once, at the viewer that serves the class.
TEST_F(ClientTest, AKeptConnectionFollowsTheViewerThatServesTheClass)
{
    enum TMeanwhile { Silence, Kill, Close, SecondViewer };
    struct Case {
        const char* Name;
        std::string Options;
        TMeanwhile Meanwhile;
        bool SameViewer;
    } cases[] = {
        // First, while this process looks at the folder for the first time: the first viewer is
        // started by hand, so the look names it until the second one takes its place.
        {"another viewer started by hand", "", SecondViewer, false},
        {"silent past the viewer's idle bound", "--idle-ms=100", Silence, true},
        {"viewer killed", "", Kill, false},
        {"viewer closed", "--close-after=1", Close, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Store());
        RegisterViewer(c.Options);
        if (c.Meanwhile == SecondViewer) StartViewer("");
        AddDebug(nullptr, std::string(c.Name) + " 1", mtInfo, "Probe", "UniqueStr_1", "/src/probe.cpp", "");
        int first = LastCreator(LogLines());
        ASSERT_GT(first, 0);
        switch (c.Meanwhile) {
        case Silence: std::this_thread::sleep_for(std::chrono::milliseconds(1600)); break;
        case Kill:
            ::kill(first, SIGKILL);
            WaitUntilGone(first);
            break;
        case Close: ASSERT_TRUE(WaitForLog("closed", 1)); break;
        case SecondViewer: StartViewer(""); break;
        }
        AddDebug(nullptr, std::string(c.Name) + " 2", mtInfo, "Probe", "UniqueStr_1", "/src/probe.cpp", "");
        auto traces = Traces();
        ASSERT_EQ(traces.size(), 2u);
        EXPECT_EQ(traces[1].MessageStr, std::string(c.Name) + " 2");
        int second = LastCreator(LogLines());
        EXPECT_EQ(second == first, c.SameViewer) << first << " " << second;
        for (int pid : ServerPids()) {
            ::kill(pid, SIGKILL);
            WaitUntilGone(pid);
        }
    }
}

// A child forked after a message makes connections of its own: parent and child trace at once,
// and each message arrives once.
TEST_F(ClientTest, AForkedChildTracesOnConnectionsOfItsOwn)
{
    RegisterViewer();
    const int count = 60;
    ASSERT_EQ(Probe({"fork", "--fork", "--count=" + std::to_string(count)}), 0);
    std::map<std::string, int> arrived;
    for (const auto& t : Traces()) ++arrived[t.MessageStr];
    EXPECT_EQ(arrived.size(), size_t(1 + 2 * count));
    for (const auto& [text, times] : arrived) EXPECT_EQ(times, 1) << text;
    EXPECT_EQ(arrived.count("fork-child-" + std::to_string(count - 1)), 1u);
    EXPECT_EQ(ServerPids().size(), 1u);
}

TEST_F(ClientTest, SenderAndTypeArriveAsGiven)
{
    RegisterViewer();
    struct Case {
        std::vector<std::string> Args;
        std::string ClassName;
        int MessageType;
    } cases[] = {
        {{"nil", "--nil"}, "", mtInfo},
        {{"general", "--type=0"}, "TProbeSender", mtGeneral},
        {{"warning", "--type=2", "--nil"}, "", mtWarning},
        {{"unknown type", "--type=9"}, "TProbeSender", 9},
        {{"negative type", "--type=-5"}, "TProbeSender", -5},
        {{"Grüße, 日本 ✓"}, "TProbeSender", mtInfo},
    };
    for (const auto& c : cases) ASSERT_EQ(Probe(c.Args), 0);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), std::size(cases));
    for (size_t i = 0; i < traces.size(); ++i) {
        SCOPED_TRACE(cases[i].Args[0]);
        EXPECT_EQ(traces[i].MessageStr, cases[i].Args[0]);
        EXPECT_EQ(traces[i].ClassName, cases[i].ClassName);
        EXPECT_EQ(traces[i].MessageType, cases[i].MessageType);
    }
}

TEST_F(ClientTest, AnObjectHeldByAnotherClientIsBorrowedElseOneIsCreated)
{
    RegisterViewer();
    {
        ComPtr<IZorvane> held = CoZorvane::Create();
        ASSERT_EQ(CountLog("create"), 1);
        ASSERT_EQ(Probe({"borrowed"}), 0);
        EXPECT_EQ(CountLog("create"), 1);
        ASSERT_EQ(Traces().size(), 1u);
    }
    // Released: the viewer runs on, but there is no object to find.
    ASSERT_EQ(Probe({"created"}), 0);
    EXPECT_EQ(CountLog("create"), 2);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].MessageStr, "created");
    EXPECT_EQ(ServerPids().size(), 1u);
}

TEST_F(ClientTest, AFoundObjectWithoutIZorvaneSendsNothingAndCreatesNothing)
{
    RegisterViewer("--foreign");
    StartViewer("--foreign");
    ASSERT_EQ(Probe({"lost"}), 0);
    EXPECT_EQ(CountLog("create"), 0);
    EXPECT_TRUE(Traces().empty());
}

TEST_F(ClientTest, WithoutAViewerToReachTheCallReturnsSilently)
{
    struct Case {
        const char* Name;
        std::string LocalServer;   // empty: not registered
    } cases[] = {
        {"not registered", ""},
        {"program missing", Scratch.Path("no-such-viewer")},
        {"program not a viewer", "/bin/true"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.LocalServer.empty()) RegisterLocalServer(CLASS_Zorvane, c.LocalServer);
        EXPECT_EQ(Probe({"nowhere"}), 0);
    }
}

TEST_F(ClientTest, AViewerThatFailsOrHangsUpMidCallLeavesTheCallerRunning)
{
    // --hangup ends the viewer inside AddTrace, so the answer never comes. --stop-reading shuts
    // the connection for reading while the object is made: a write after that would raise
    // SIGPIPE unless it asks not to (the message itself went with the creation request).
    for (std::string option : {"--fail", "--hangup", "--stop-reading"}) {
        SCOPED_TRACE(option);
        RegisterViewer(option);
        EXPECT_EQ(Probe({"refused"}), 0);
        if (option != "--stop-reading") {
            EXPECT_TRUE(Traces().empty());
        }
        for (int pid : ServerPids()) ::kill(pid, SIGKILL);
        std::filesystem::remove(Store());
    }
}

// A TCP port on which nobody listens.
int UnusedPort()
{
    TSocket s = ListenTcp(0);
    return LocalPort(s.Fd());
}

TEST_F(ClientTest, RemoteCallsReachAViewerOnLoopbackOnlyWithTheKey)
{
    std::string portFile = Scratch.Path("port");
    StartViewer("--remote-port-file=" + portFile, {"ZORVANE_TEST_REMOTE_KEY=right key"});
    int port = 0;
    std::ifstream(portFile) >> port;
    ASSERT_GT(port, 0);
    struct Case {
        const char* Message;
        int Port;
        std::string Key;
        bool Arrives;
    } cases[] = {
        {"with the key", port, "right key", true},
        {"wrong key", port, "wrong key", false},
        {"no key here", port, "", false},
        {"remote off at the viewer", UnusedPort(), "right key", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        WriteRemoteSettings(c.Port, c.Key);
        int traces = int(Traces().size());
        // 127.0.0.2 is loopback but not a name of this computer, so the call goes over TCP.
        ASSERT_EQ(Probe({c.Message, "--remote=127.0.0.2"}), 0);
        ASSERT_EQ(int(Traces().size()), traces + (c.Arrives ? 1 : 0));
        if (c.Arrives) {
            EXPECT_EQ(Traces().back().MessageStr, c.Message);
        }
    }
    EXPECT_EQ(CountLog("create"), 1);
}

TEST_F(ClientTest, ThreadsTraceAtOnceAndEveryMessageArrivesWhole)
{
    RegisterViewer();
    ASSERT_EQ(Probe({"t", "--threads=8", "--count=25"}), 0);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 200u);
    std::set<std::string> texts;
    for (const auto& t : traces) {
        texts.insert(t.MessageStr);
        EXPECT_EQ(t.ComputerName, ComputerName());
        EXPECT_EQ(t.ClassName, "TProbeSender");
    }
    EXPECT_EQ(texts.size(), 200u);
    EXPECT_EQ(ServerPids().size(), 1u);
}

TEST_F(ClientTest, TheCallersFloatingPointEnvironmentIsKept)
{
    RegisterViewer();
    // The probe unmasks traps and rounds downwards; it fails with 3 when the environment or its
    // exception flags differ after the calls.
    EXPECT_EQ(Probe({"fpu", "--fpu", "--count=3"}), 0);
    EXPECT_EQ(Traces().size(), 3u);
}
