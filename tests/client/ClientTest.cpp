// The client library in real processes: a plain C++ program traces into the stand-in viewer,
// started by activation, found through the running-object table or reached over loopback TCP.

#include "ClientFixture.h"

#include "ActiveFile.h"
#include "ComEndpoints.h"
#include "ComSocket.h"
#include "Wire.h"
#include "SysServices.h"
#include "KeptConnections.h"
#include "ZorvLink.h"

#include <map>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/un.h>

TEST_F(ClientTest, FirstCallStartsTheViewerAndLaterCallsReachTheSameOne)
{
    RegisterViewer();
    double before = Now();
    ASSERT_EQ(Probe({"first"}), 0);
    ASSERT_EQ(Probe({"second", "--type=3"}), 0);
    double after = Now();

    auto traces = TracesOnceStored(2);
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
    ASSERT_EQ(TracesOnceStored(1).size(), 1u);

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
    auto traces = TracesOnceStored(int(std::size(lengths)));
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
    for (const auto& t : TracesOnceStored(threads * count)) texts.insert(t.MessageStr);
    EXPECT_EQ(texts.size(), size_t(threads * count));
    EXPECT_EQ(texts.count("load-249-7"), 1u);
    EXPECT_EQ(ServerPids().size(), 1u);
}

// Viewers that close while clients stream: every message in flight is refused or left unread,
// and the client sends it once more to the next viewer, so each one arrives exactly once.
TEST_F(ClientTest, MessagesInFlightWhenTheViewerClosesGoToTheNextViewer)
{
    // The next viewer runs on: a message is sent once more, to one viewer.
    RegisterViewer("--close-after=150 --only-first");
    const int threads = 8, count = 100;
    ASSERT_EQ(Probe({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count), "flight"}), 0);
    std::map<std::string, int> arrived;
    for (const auto& t : TracesOnceStored(threads * count)) ++arrived[t.MessageStr];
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
        // The call returns once its message is written; the viewer stores it behind.
        ASSERT_TRUE(WaitForLog("trace|", 1));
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
        ASSERT_TRUE(WaitForLog("trace|", 2));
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
    for (const auto& t : TracesOnceStored(1 + 2 * count)) ++arrived[t.MessageStr];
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
    auto traces = TracesOnceStored(int(std::size(cases)));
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
        // Stored after its object was found or created.
        ASSERT_EQ(TracesOnceStored(1).size(), 1u);
        EXPECT_EQ(CountLog("create"), 1);
    }
    // Released: the viewer runs on, but there is no object to find once it has taken the release
    // in (its running-object entry shows no object).
    auto holding = [] {
        for (const auto& [pid, entry] : ListEntries(ComRuntimeDir(), ActiveFilePrefix(CLASS_Zorvane)))
            if (ProbeActiveFile(entry) == TActiveState::Holding) return true;
        return false;
    };
    for (int waited = 0; waited < 10000 && holding(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(holding());
    ASSERT_EQ(Probe({"created"}), 0);
    auto traces = TracesOnceStored(2);
    EXPECT_EQ(CountLog("create"), 2);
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
    int port = StartRemoteViewer("right key");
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
    auto traces = TracesOnceStored(200);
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
    EXPECT_EQ(TracesOnceStored(3).size(), 3u);
}

// The address of the Unix socket at path.
sockaddr_un UnixAddress(const AnsiString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// A call returns once its message is written whole, and what is written survives the sender:
// a program killed right after its calls returned, or one that simply exits, delivers them all,
// even to a viewer that refuses them while it closes (they go to the next viewer).
TEST_F(ClientTest, WhatACallHandedOverArrivesThoughTheProgramEndsAtOnce)
{
    struct Case {
        const char* Name;
        std::string ViewerOptions;
        std::vector<std::string> ProbeOptions;
        int ExitCode;
        int Count;
    } cases[] = {
        {"killed by SIGKILL right after its calls", "", {"--kill"}, 128 + SIGKILL, 3},
        {"exits at once", "", {}, 0, 50},
        // The next viewer runs on: a message two closing viewers refused would go no further.
        {"exits at once while its viewer closes", "--close-after=5 --only-first", {}, 0, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Store());
        RegisterViewer(c.ViewerOptions);
        std::vector<std::string> args = c.ProbeOptions;
        args.push_back("--count=" + std::to_string(c.Count));
        args.push_back("end");
        EXPECT_EQ(Probe(args), c.ExitCode);
        std::map<std::string, int> arrived;
        for (const auto& t : TracesOnceStored(c.Count)) ++arrived[t.MessageStr];
        EXPECT_EQ(arrived.size(), size_t(c.Count));
        for (const auto& [text, times] : arrived) EXPECT_EQ(times, 1) << text;
        for (int pid : ServerPids()) {
            ::kill(pid, SIGKILL);
            WaitUntilGone(pid);
        }
    }
}

// Eight threads streaming: each thread's messages arrive in its order, none lost, none twice.
TEST_F(ClientTest, EightThreadsStreamingKeepTheirOrderWithoutGapOrDuplicate)
{
    RegisterViewer();
    const int threads = 8, count = 100000;
    ASSERT_EQ(Probe({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count), "stream"}), 0);
    auto sequences = SequencesByThread(TracesOnceStored(threads * count), "stream");
    ASSERT_EQ(sequences.size(), size_t(threads));
    for (const auto& [thread, seq] : sequences) {
        ASSERT_EQ(seq.size(), size_t(count)) << thread;
        for (int n = 0; n < count; ++n) ASSERT_EQ(seq[size_t(n)], n) << thread;
    }
}

// A stopped viewer holds each call no longer than the call's bound; once it runs again, what
// was queued meanwhile arrives in order behind what went before.
TEST_F(ClientTest, AStoppedViewerHoldsEachCallOnlyForTheBoundAndOrderHolds)
{
    RegisterViewer();
    SendTrace("held-0");
    ASSERT_TRUE(WaitForLog("trace|", 1));
    ASSERT_EQ(ServerPids().size(), 1u);
    int viewer = ServerPids()[0];
    ::kill(viewer, SIGSTOP);
    // Large enough that the socket fills after a few.
    const std::string big(100000, 'x');
    const int count = 8;
    int64_t longest = 0;
    {
        TCallBound bound(300);
        for (int n = 1; n <= count; ++n) {
            int64_t started = ComNowMs();
            SendTrace("held-" + std::to_string(n) + "-" + big);
            longest = std::max(longest, ComNowMs() - started);
        }
    }
    ::kill(viewer, SIGCONT);
    // The bound, and time to spare for a loaded machine.
    EXPECT_LT(longest, 300 + 3000);
    SendTrace("held-after");
    // What is still queued goes out at this thread's next call or its end; the test ends it here.
    TKeptConnections::ForThread(ComRuntimeDir()).Finish(ComNowMs() + 60000);
    auto traces = TracesOnceStored(count + 2);
    std::string stored;
    for (const auto& t : traces) stored += t.MessageStr.substr(0, 10) + " ";
    ASSERT_EQ(traces.size(), size_t(count + 2)) << stored;
    EXPECT_EQ(traces[0].MessageStr, "held-0");
    for (int n = 1; n <= count; ++n)
        EXPECT_EQ(traces[size_t(n)].MessageStr, "held-" + std::to_string(n) + "-" + big) << n;
    EXPECT_EQ(traces.back().MessageStr, "held-after");
}

// A registered viewer that hangs before it serves holds the first call only for the call's
// bound; it is ended, and the clients back off instead of starting another.
TEST_F(ClientTest, AViewerThatNeverServesIsEndedAndTheClientsBackOff)
{
    RegisterViewer("--hang");
    int64_t took = 0;
    {
        TCallBound bound(1000);
        int64_t started = ComNowMs();
        SendTrace("never");
        took = ComNowMs() - started;
        SendTrace("backing off");
    }
    EXPECT_LT(took, 1000 + 3000);
    ASSERT_TRUE(WaitForLog("hung ", 1));
    EXPECT_EQ(CountLog("hung "), 1);
    int hung = 0;
    for (const auto& l : LogLines())
        if (l.rfind("hung ", 0) == 0) hung = std::atoi(l.c_str() + 5);
    ASSERT_GT(hung, 0);
    WaitUntilGone(hung);
    std::ifstream stat("/proc/" + std::to_string(hung) + "/stat");
    std::string id, name, state;
    EXPECT_TRUE(!(stat >> id >> name >> state) || state == "Z") << state;
}

// A frame whose rest arrived in time, while the viewer was busy in another client's call past
// the frame bound, is served: the bound measures the sender, not the viewer's own delay.
TEST_F(ClientTest, AFrameTheBusyViewerReadsLateIsServed)
{
    // Busy past the frame bound and past the viewer's sweep of its connections.
    StartViewer("--idle-ms=150 --busy-ms=1100");
    ASSERT_EQ(ServerPids().size(), 1u);
    TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address = UnixAddress(ProcessSocketPath(ComRuntimeDir(), ServerPids()[0]));
    ASSERT_EQ(::connect(s.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::vector<uint8_t> frame = CreateRequest();
    ASSERT_TRUE(WriteAll(s.Fd(), frame.data(), 5, 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SendTrace("busy");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(WriteAll(s.Fd(), frame.data() + 5, frame.size() - 5, 1000));
    std::vector<uint8_t> answer;
    ASSERT_EQ(ReadFrame(s.Fd(), answer, 10000), TReadResult::Ok);
    ASSERT_EQ(answer[0], Wire::OpReply);
    Wire::TReader r(answer.data() + 1, answer.size() - 1);
    EXPECT_EQ(r.I32(), S_OK);
}

// A server whose queue of new connections is full holds a call only for the call's bound, and
// no other server is started meanwhile.
TEST_F(ClientTest, AFullListenQueueHoldsACallOnlyForTheBound)
{
    RegisterViewer();
    // The class file names a process that runs but never takes its connections.
    TIdleProcess server;
    const pid_t named = server.Pid();
    AnsiString dir = ComRuntimeDir();
    ASSERT_TRUE(WriteFileAtomic(ClassFilePath(dir, CLASS_Zorvane), IntToStr(named)));
    TSocket listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address = UnixAddress(ProcessSocketPath(dir, named));
    ASSERT_EQ(::bind(listener.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Fd(), 0), 0);
    // Fills the queue: further connects wait.
    std::vector<TSocket> waiting;
    for (int i = 0; i < 4; ++i) {
        TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        ::connect(s.Fd(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        waiting.push_back(std::move(s));
    }
    // The first call waits out the bound; the server stays stalled a while, so the next ones
    // do not wait for it again.
    int64_t took = 0;
    {
        TCallBound bound(500);
        int64_t started = ComNowMs();
        for (int n = 0; n < 8; ++n) SendTrace("queued");
        took = ComNowMs() - started;
    }
    EXPECT_LT(took, 2 * 500 + 3000);
    EXPECT_EQ(CountLog("start "), 0);
}

// A program that closes descriptors behind the library's back and opens files of its own: the
// library neither reads nor closes them, and every message still arrives.
TEST_F(ClientTest, DescriptorsClosedBehindTheLibrarysBackAreNotUsed)
{
    RegisterViewer();
    const int count = 9;
    EXPECT_EQ(Probe({"--close-fds", "--count=" + std::to_string(count), "fds"}), 0);
    std::set<std::string> texts;
    for (const auto& t : TracesOnceStored(count + 1)) texts.insert(t.MessageStr);
    EXPECT_EQ(texts.size(), size_t(count + 1));
}

// Long messages into a viewer busy past the frame bound in other clients' calls: the bound
// measures the sender, never the viewer's own delay, and nothing sent whole is lost.
TEST_F(ClientTest, LongMessagesIntoABusyViewerAreNeverLost)
{
    // Each call waits for the viewer's work on the others' messages: that fits well within a
    // call's bound on a loaded machine too.
    RegisterViewer("--idle-ms=150 --busy-ms=300");
    const int threads = 4, count = 1;
    ASSERT_EQ(Probe({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count),
                     "--length=1048576", "long"}),
              0);
    EXPECT_EQ(TracesOnceStored(threads * count).size(), size_t(threads * count));
}
