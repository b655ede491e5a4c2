// Client and server in separate processes over the runtime folder's sockets.

#include "ComFixture.h"
#include "ComProxy.h"
#include "ComSocket.h"
#include "TestCalc.h"
#include "Wire.h"

#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <spawn.h>
#include <sys/wait.h>

// The process environment, handed to posix_spawn so that servers started by hand see the same
// variables as the test.
extern char** environ;

namespace {

class ComClientTest : public ComTest {
protected:
    // The base setup runs first; each test then starts with TEST_SERVER registered as the local
    // server of the test class, and some tests register a different command over it.
    void SetUp() override
    {
        ComTest::SetUp();
        RegisterLocalServer(CLSID_TestCalc, TEST_SERVER);
    }
    ComPtr<ITestCalc> Create()
    {
        ComPtr<ITestCalc> calc;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.OutVoid()), S_OK);
        return calc;
    }
    // The BSTR lives only for the call and is freed after it returns; n and v default to zero,
    // which shows in log lines as |0|0|.
    static HRESULT Record(ITestCalc* calc, const WideString& text, int32_t n = 0, double v = 0)
    {
        BSTR s = SysAllocWide(text);
        HRESULT hr = calc->Record(s, n, v);
        SysFreeString(s);
        return hr;
    }
};

TEST_F(ComClientTest, ActivationStartsTheServerWithEmbeddingAndCallsArrive)
{
    ComPtr<ITestCalc> calc = Create();
    ASSERT_TRUE(calc);
    EXPECT_EQ(Record(calc.Get(), u"Grüße", -7, 45000.25), S_OK);
    ASSERT_TRUE(WaitForLog("record", 1));
    // The search starts at index 6, past the leading start word, so the space it finds is the one
    // after the program path, and what follows must be only the -Embedding argument.
    EXPECT_EQ(LogLines()[0].substr(LogLines()[0].find(' ', 6)), " -Embedding");
    // Non-ASCII text, a negative integer and a fractional double all come back unchanged in the
    // server's log line.
    EXPECT_EQ(LogLines().back(), "record|Grüße|-7|45000.25|nesting 0");

    // A second client finds the running server.
    ComPtr<ITestCalc> second = Create();
    EXPECT_EQ(Record(second.Get(), u"again"), S_OK);
    // One start line for two activations means the second one reused the running server.
    EXPECT_EQ(CountLog("start"), 1);
}

TEST_F(ComClientTest, AddRefReleaseAndQueryInterfaceOnTheProxy)
{
    ComPtr<ITestCalc> calc = Create();
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
    ComPtr<IClassFactory> none;
    EXPECT_EQ(calc->QueryInterface(IID_IUnknown, unknown.OutVoid()), S_OK);
    EXPECT_EQ(calc->QueryInterface(IID_IDispatch, dispatch.OutVoid()), S_OK);
    // An interface the object lacks gives E_NOINTERFACE and leaves the out pointer empty.
    EXPECT_EQ(calc->QueryInterface(IID_IClassFactory, none.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
    unknown.Reset();
    dispatch.Reset();
    EXPECT_EQ(Record(calc.Get(), u"still there"), S_OK);
    calc.Reset();
    // The call just above shows the object outlives the released IUnknown and IDispatch
    // references; only releasing the last one, calc, destroys it.
    EXPECT_TRUE(WaitForLog("destroyed", 1));
}

// A C client calls through the table of function pointers, this first.
TEST_F(ComClientTest, RecordSitsInSlotSevenOfTheVirtualTable)
{
    ComPtr<ITestCalc> calc = Create();
    using RecordFn = HRESULT (*)(ITestCalc*, BSTR, int32_t, double);
    // The first word of a COM object points at its table. IUnknown fills slots 0 to 2 and
    // IDispatch slots 3 to 6, so slot 7 is the first method of ITestCalc.
    auto** vtable = *reinterpret_cast<void***>(calc.Get());
    BSTR text = SysAllocWide(u"by slot");
    EXPECT_EQ(reinterpret_cast<RecordFn>(vtable[7])(calc.Get(), text, 3, 1.5), S_OK);
    SysFreeString(text);
    ASSERT_TRUE(WaitForLog("record", 1));
    EXPECT_EQ(LogLines().back(), "record|by slot|3|1.5|nesting 0");
}

TEST_F(ComClientTest, TwoRacingClientsStartOneServer)
{
    HRESULT results[2] = {E_FAIL, E_FAIL};
    // Each thread initialises COM for itself. Each writes only its own entry in results, and both
    // are joined before the results are read.
    auto client = [&](int i) {
        CoInitialize(nullptr);
        ComPtr<ITestCalc> calc;
        results[i] = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.OutVoid());
        if (SUCCEEDED(results[i])) results[i] = Record(calc.Get(), u"racer");
        calc.Reset();
        CoUninitialize();
    };
    std::thread a(client, 0), b(client, 1);
    a.join();
    b.join();
    EXPECT_EQ(results[0], S_OK);
    EXPECT_EQ(results[1], S_OK);
    // Two activations racing from two threads must still lead to a single server start.
    EXPECT_EQ(CountLog("start"), 1);
    EXPECT_EQ(CountLog("record|racer"), 2);
}

// Two servers started by hand: the last one serves; when it goes, by closing or killed, the
// other one serves instead of a third being started, and the files of a killed one are removed.
TEST_F(ComClientTest, WhenTheServerOfTheClassGoesAnotherRunningOneServes)
{
    // A server started without -Embedding; the loop waits up to about five seconds until the class
    // file names this pid, which shows that the new server has taken over the class.
    auto startByHand = [&](int count) {
        pid_t pid;
        const char* argv[] = {TEST_SERVER, nullptr};
        EXPECT_EQ(posix_spawn(&pid, TEST_SERVER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        EXPECT_TRUE(WaitForLog("start", count));
        AnsiString named;
        for (int i = 0; i < 500 && !(ReadSmallFile(ClassFilePath(CLSID_TestCalc), named) && named == IntToStr(pid)); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return pid;
    };
    pid_t first = startByHand(1), second = startByHand(2);
    ComPtr<ITestCalc> calc = Create();
    ASSERT_TRUE(calc);
    // The class file names the server started last, so Quit reaches the second one.
    EXPECT_EQ(calc->Quit(), S_OK);   // the second one closes
    calc.Reset();
    int status;
    // Waiting for the second server to exit makes sure the next activation cannot find it.
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    calc = Create();
    ASSERT_TRUE(calc);
    EXPECT_EQ(Record(calc.Get(), u"to the first"), S_OK);
    // Still two starts: the activation went to the first server instead of starting another.
    EXPECT_EQ(CountLog("start"), 2);

    // The third server is killed by SIGKILL, so it cannot remove its own files. The class file
    // still names it, and the next activation must fall back to the first server, remove the dead
    // one's socket and name the first again.
    pid_t third = startByHand(3);
    ::kill(third, SIGKILL);
    ASSERT_EQ(::waitpid(third, &status, 0), third);
    calc = Create();
    EXPECT_EQ(Record(calc.Get(), u"still the first"), S_OK);
    EXPECT_EQ(CountLog("start"), 3);
    EXPECT_FALSE(std::filesystem::exists(ProcessSocketPath(third)));
    AnsiString named;
    ASSERT_TRUE(ReadSmallFile(ClassFilePath(CLSID_TestCalc), named));
    EXPECT_EQ(named, IntToStr(first));
    calc.Reset();
    ::kill(first, SIGKILL);
    ::waitpid(first, &status, 0);
}

// The quoted program path holds a blank, so the quotes keep it as one word; the argument after it
// reaches the server, followed by the -Embedding that activation adds.
TEST_F(ComClientTest, ProgramPathWithABlankIsQuotedInLocalServer32)
{
    std::filesystem::create_directories(Scratch.Path("with blank"));
    std::string copy = Scratch.Path("with blank/test server");
    std::filesystem::copy_file(TEST_SERVER, copy);
    RegisterLocalServer(CLSID_TestCalc, "\"" + copy + "\" --frame-timeout=9000");
    ComPtr<ITestCalc> calc = Create();
    ASSERT_TRUE(calc);
    EXPECT_EQ(Record(calc.Get(), u"blank"), S_OK);
    EXPECT_NE(LogLines()[0].find(" --frame-timeout=9000 -Embedding"), std::string::npos);
}

TEST_F(ComClientTest, TheServerCommandIsNeverGivenToAShell)
{
    std::string marker = Scratch.Path("marker");
    // The semicolon and $( ) must reach the server as plain arguments: no marker file appears, and
    // the text shows up unchanged in the log before -Embedding.
    RegisterLocalServer(CLSID_TestCalc, AnsiString(TEST_SERVER) + " ;touch " + marker + " $(touch " + marker + ")");
    ComPtr<ITestCalc> calc = Create();
    ASSERT_TRUE(calc);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_NE(LogLines()[0].find(" ;touch " + marker + " $(touch " + marker + ") -Embedding"), std::string::npos);
}

TEST_F(ComClientTest, ActivationFailures)
{
    struct Case {
        const char* Name;
        AnsiString Command;
        HRESULT Expected;
    };
    // An empty command counts as not registered; a path that does not exist and a file that cannot
    // run both fail to start, and in every case the out pointer stays empty.
    const Case cases[] = {
        {"not registered", "", REGDB_E_CLASSNOTREG},
        {"missing program", "/nonexistent/zorvane-server", CO_E_SERVER_EXEC_FAILURE},
        {"not a program", "/dev/null", CO_E_SERVER_EXEC_FAILURE},
    };
    for (const auto& c : cases) {
        RegisterLocalServer(CLSID_TestCalc, c.Command);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.OutVoid()),
                  c.Expected)
            << c.Name;
        EXPECT_FALSE(object) << c.Name;
    }
    ComPtr<IUnknown> object;
    // A non-null outer unknown asks for aggregation, which a local server activation refuses with
    // CLASS_E_NOAGGREGATION.
    IUnknown* outer = reinterpret_cast<IUnknown*>(this);
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, outer, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.OutVoid()),
              CLASS_E_NOAGGREGATION);
    // Without COM initialised, activation fails with CO_E_NOTINITIALIZED; initialising again puts
    // the thread back as the test found it.
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.OutVoid()),
              CO_E_NOTINITIALIZED);
    CoInitialize(nullptr);
}

// The registry file holds the shared key and names the programs that activation runs.
TEST_F(ComClientTest, TheRegistryFileIsPrivateAndOnlyAPrivateOneStartsAServer)
{
    std::string file = Scratch.Path("registry.db");
    // Whichever of the registry and SQLite's -wal and -shm files exist must be readable and
    // writable by the owner alone.
    for (const std::string& f : {file, file + "-wal", file + "-shm"}) {
        struct stat st;
        if (::stat(f.c_str(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 0777, 0600u) << f;
        }
    }
    struct Case {
        const char* Name;
        mode_t Mode;
        uid_t Owner;
        const char* Suffix = "";   // SQLite's files beside the registry count as the registry
        HRESULT Result = E_ACCESSDENIED;
    };
    // A registry with a planted write-ahead log is not even read: its class is not found.
    const Case cases[] = {
        {"written by others", 0666, ::geteuid()},
        {"written by the group", 0620, ::geteuid()},
        {"another user's", 0600, ::geteuid() == 0 ? 65534 : ::geteuid()},
        {"another user's write-ahead log", 0666, ::geteuid() == 0 ? 65534 : ::geteuid(), "-wal", REGDB_E_CLASSNOTREG},
        {"a write-ahead log others may write", 0666, ::geteuid(), "-wal", REGDB_E_CLASSNOTREG},
    };
    for (const auto& c : cases) {
        // Without root a file cannot be given to another uid, so an owner-only mode with the same
        // owner would be a private registry and prove nothing.
        if (c.Owner == ::geteuid() && c.Mode == 0600) continue;   // not root: cannot give a file away
        std::string target = file + c.Suffix;
        // A -wal file is made empty when it does not exist yet, so that its mode and owner can be
        // set.
        if (!std::filesystem::exists(target)) std::ofstream{target};
        ASSERT_EQ(::chmod(target.c_str(), c.Mode), 0);
        ASSERT_EQ(::chown(target.c_str(), c.Owner, gid_t(-1)), 0);
        ComPtr<IUnknown> object;
        EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.OutVoid()),
                  c.Result)
            << c.Name;
        // SQLite gives the files it makes beside the registry the registry's mode (and, as root,
        // its owner); they count as the registry.
        for (const std::string& f : {file, file + "-wal", file + "-shm"}) {
            ::chown(f.c_str(), ::geteuid(), gid_t(-1));
            ::chmod(f.c_str(), 0600);
        }
    }
    // None of the refused registries started a server; with the files private again, activation
    // works.
    EXPECT_EQ(CountLog("start"), 0);
    EXPECT_TRUE(Create());
}

// A registered program that cannot serve (a viewer without a display) is noticed as it ends,
// and is not started again by every call for a while.
TEST_F(ComClientTest, AServerThatEndsAtStartIsNoticedAndNotStartedAgainForAWhile)
{
    // --exit-at-start makes the server end at once. Shortening the pause after a failed start to
    // 1000 ms keeps the test short; the value is put back below.
    RegisterLocalServer(CLSID_TestCalc, AnsiString(TEST_SERVER) + " --exit-at-start");
    int savedBackoff = ComStartBackoffMs;
    ComStartBackoffMs = 1000;
    auto create = [] {
        ComPtr<IUnknown> object;
        return CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.OutVoid());
    };
    int64_t started = ComNowMs();
    EXPECT_EQ(create(), CO_E_SERVER_EXEC_FAILURE);
    // The failure must come well within the start timeout, which shows it was noticed as the child
    // ended rather than by waiting the timeout out.
    EXPECT_LT(ComNowMs() - started, ComStartTimeoutMs / 2);
    // Three more activations inside the pause fail without starting anything, so the start count
    // stays at one.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(create(), CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(CountLog("start"), 1);
    // Once the while is over, a working program is started again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    RegisterLocalServer(CLSID_TestCalc, TEST_SERVER);
    EXPECT_TRUE(Create());
    ComStartBackoffMs = savedBackoff;
    EXPECT_EQ(CountLog("start"), 2);
}

TEST_F(ComClientTest, AServerThatNeverAnswersTimesOut)
{
    // A listener that accepts nothing and says nothing, registered as the class's server.
    TIdleProcess server;
    // TIdleProcess gives the pid of a live process that is not a server. A socket that listens but
    // never accepts is put at that pid's socket path, and the class file names the pid, so
    // activation connects and then hears nothing.
    const int fakePid = server.Pid();
    TSocket silent = ListenLocal(ProcessSocketPath(fakePid));
    ASSERT_TRUE(WriteFileAtomic(ClassFilePath(CLSID_TestCalc), std::to_string(fakePid)));
    int savedCall = ComCallTimeoutMs, savedStart = ComStartTimeoutMs;
    // With both timeouts cut to 300 ms, activation gives RPC_E_TIMEOUT and no object; the old
    // values are put back before any check can stop the test.
    ComCallTimeoutMs = ComStartTimeoutMs = 300;
    ComPtr<ITestCalc> calc;
    HRESULT hr = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.OutVoid());
    ComCallTimeoutMs = savedCall;
    ComStartTimeoutMs = savedStart;
    EXPECT_EQ(hr, RPC_E_TIMEOUT);
    EXPECT_FALSE(calc);
}

// A stopped server's queue of new connections fills up; its callers wait no longer than for an
// answer, and start no second server meanwhile.
TEST_F(ComClientTest, ConnectingToAServerThatAcceptsNothingHasATimeBound)
{
    TIdleProcess server;
    const int fakePid = server.Pid();
    std::string path = ProcessSocketPath(fakePid);
    TSocket stopped(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strcpy(a.sun_path, path.c_str());
    ASSERT_EQ(::bind(stopped.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // A backlog of 0 keeps the queue short; non-blocking connects fill it until one is refused,
    // and fewer than 16 successes prove it is full.
    ASSERT_EQ(::listen(stopped.Fd(), 0), 0);
    std::vector<TSocket> queued;
    for (int i = 0; i < 16; ++i) {
        TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (::connect(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) break;
        queued.push_back(std::move(s));
    }
    ASSERT_LT(queued.size(), 16u);
    ASSERT_TRUE(WriteFileAtomic(ClassFilePath(CLSID_TestCalc), std::to_string(fakePid)));
    int savedCall = ComCallTimeoutMs;
    ComCallTimeoutMs = 300;
    ComPtr<ITestCalc> calc;
    HRESULT hr = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.OutVoid());
    ComCallTimeoutMs = savedCall;
    EXPECT_EQ(hr, RPC_E_TIMEOUT);
    // The timeout applies to the connect itself, and a server that merely stops accepting is not
    // replaced by a new one.
    EXPECT_EQ(CountLog("start"), 0);
}

TEST_F(ComClientTest, AFailedCallBringsItsErrorInfoBack)
{
    ComPtr<ITestCalc> calc = Create();
    BSTR message = SysAllocWide(u"Integer overflow");
    // Fail returns E_UNEXPECTED and leaves error info on the server side, which travels back with
    // the reply.
    EXPECT_EQ(calc->Fail(message), E_UNEXPECTED);
    SysFreeString(message);
    ComPtr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.Out()), S_OK);
    TErrorInfoData d = ReadErrorInfo(info.Get());
    EXPECT_EQ(d.Guid, IID_ITestCalc);
    EXPECT_EQ(d.Source, u"TestServer.Calc");
    EXPECT_EQ(d.Description, u"Integer overflow");
    EXPECT_EQ(d.HelpContext, 42u);
    // Handed over once; a successful call leaves none behind.
    EXPECT_EQ(GetErrorInfo(0, info.Out()), S_FALSE);
    EXPECT_EQ(Record(calc.Get(), u"fine"), S_OK);
    EXPECT_EQ(GetErrorInfo(0, info.Out()), S_FALSE);
}

// GetActiveObject finds the object only while a client holds a reference; once the last one goes
// and the server logs destroyed, it reports MK_E_UNAVAILABLE even though the server still runs.
TEST_F(ComClientTest, GetActiveObjectFindsAnObjectOnlyWhileAClientHoldsOne)
{
    ComPtr<ITestCalc> holder = Create();
    ComPtr<IUnknown> active;
    ASSERT_EQ(GetActiveObject(CLSID_TestCalc, nullptr, active.Out()), S_OK);
    ComPtr<ITestCalc> borrowed;
    ASSERT_EQ(active->QueryInterface(IID_ITestCalc, borrowed.OutVoid()), S_OK);
    EXPECT_EQ(Record(borrowed.Get(), u"borrowed"), S_OK);
    active.Reset();
    borrowed.Reset();
    holder.Reset();
    ASSERT_TRUE(WaitForLog("destroyed", 1));
    // The server still runs, but no object is alive.
    EXPECT_EQ(GetActiveObject(CLSID_TestCalc, nullptr, active.Out()), MK_E_UNAVAILABLE);
    EXPECT_EQ(CountLog("start"), 1);
}

TEST_F(ComClientTest, GetActiveObjectAsksForTheInterfaceInItsRequest)
{
    ComPtr<ITestCalc> holder = Create();
    ComPtr<ITestCalc> borrowed;
    // This overload asks the server for the interface directly; an interface the object lacks
    // gives E_NOINTERFACE and an empty pointer.
    ASSERT_EQ(GetActiveObject(CLSID_TestCalc, nullptr, IID_ITestCalc, borrowed.OutVoid()), S_OK);
    EXPECT_EQ(Record(borrowed.Get(), u"borrowed"), S_OK);
    ComPtr<IClassFactory> none;
    EXPECT_EQ(GetActiveObject(CLSID_TestCalc, nullptr, IID_IClassFactory, none.OutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(none);
}

TEST_F(ComClientTest, AnEntryOfAnEndedProcessIsNeverReturned)
{
    ComPtr<ITestCalc> holder = Create();
    int pid = ServerPids().at(0);
    std::string entry = ActiveFilePath(CLSID_TestCalc, pid);
    ASSERT_TRUE(std::filesystem::exists(entry));
    ::kill(pid, SIGKILL);
    // After SIGKILL the loop waits up to about five seconds until the server's socket refuses
    // connections, so the process has surely ended.
    for (int i = 0; i < 500 && ConnectLocal(ProcessSocketPath(pid)).Valid(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ComPtr<IUnknown> active;
    // The ended process's entry is not returned, and the lookup removes its file.
    EXPECT_EQ(GetActiveObject(CLSID_TestCalc, nullptr, active.Out()), MK_E_UNAVAILABLE);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_EQ(Record(holder.Get(), u"gone"), RPC_E_SERVER_DIED_DNE);   // never read: it did not run
}

TEST_F(ComClientTest, ACallIsServedWhileTheServerWaitsInANestedLoop)
{
    ComPtr<ITestCalc> first = Create();
    HRESULT nested = E_FAIL;
    // The waiter thread creates a second object, hence two created lines, and calls WaitNested,
    // which keeps the server in a nested loop; the pause gives it time to enter.
    std::thread waiter([&] {
        CoInitialize(nullptr);
        ComPtr<ITestCalc> calc;
        if (SUCCEEDED(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.OutVoid())))
            nested = calc->WaitNested();
        calc.Reset();
        CoUninitialize();
    });
    ASSERT_TRUE(WaitForLog("created", 2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // This call must be served inside that nested loop, logged with nesting 1, and the waiter is
    // expected to finish after it.
    EXPECT_EQ(Record(first.Get(), u"end-nested"), S_OK);
    waiter.join();
    EXPECT_EQ(nested, S_OK);
    EXPECT_EQ(CountLog("record|end-nested|0|0|nesting 1"), 1);
}

TEST_F(ComClientTest, AClientsReferencesGoWhenItsConnectionCloses)
{
    ComPtr<ITestCalc> keep = Create();
    // The forked child activates an object and exits without releasing it. The server must drop
    // that reference when the connection closes, logging destroyed, while the parent's object goes
    // on serving.
    pid_t child = ::fork();
    if (child == 0) {
        ComPtr<ITestCalc> calc;
        HRESULT hr = CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, calc.OutVoid());
        ::_exit(SUCCEEDED(hr) ? 0 : 1);   // no Release: the process just ends
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(WaitForLog("created", 2));
    EXPECT_TRUE(WaitForLog("destroyed", 1));
    EXPECT_EQ(Record(keep.Get(), u"kept"), S_OK);
}

// Raw frames at the server's socket.
class ComRefusalTest : public ComClientTest {
protected:
    // Connects straight to the first server's own socket, past any proxy, so tests can write
    // frames byte by byte.
    TSocket Raw()
    {
        TSocket s = ConnectLocal(ProcessSocketPath(ServerPids().at(0)));
        EXPECT_TRUE(s.Valid());
        return s;
    }
    // The server closed the connection (end of stream) within the time given.
    static bool ClosedByServer(int fd, int timeoutMs)
    {
        uint8_t b;
        return !ReadExact(fd, &b, 1, timeoutMs);
    }
};

TEST_F(ComRefusalTest, MalformedFramesCloseThatConnectionOnly)
{
    ComPtr<ITestCalc> calc = Create();
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
    };
    // A frame is a four-byte length with only its lowest byte set, so payloads stay under 256
    // bytes; frame({0x77}) gives 1, 0, 0, 0, 0x77.
    auto frame = [](std::vector<uint8_t> payload) {
        std::vector<uint8_t> f(4 + payload.size(), 0);
        f[0] = uint8_t(payload.size());
        std::copy(payload.begin(), payload.end(), f.begin() + 4);
        return f;
    };
    const Case cases[] = {
        {"oversized", {0x01, 0x00, 0x00, 0x10}},   // 256 MiB + 1
        {"empty", {0, 0, 0, 0}},
        {"unknown operation", frame({0x77})},
        {"truncated call", frame({Wire::OpCall, 1, 0})},
        {"bad variant type", frame({Wire::OpCall, 1, 0, 0, 0, 7, 0, 1, 0, 0x24, 0})},
        {"trailing bytes", frame({Wire::OpRelease, 1, 0, 0, 0, 9})},
        {"proof on a local socket", frame({Wire::OpProof, 1, 2, 3})},
    };
    // Each malformed frame goes on its own connection; the server closes that one, and calc's
    // connection still serves afterwards.
    for (const auto& c : cases) {
        TSocket s = Raw();
        ASSERT_TRUE(WriteAll(s.Fd(), c.Bytes.data(), c.Bytes.size(), 1000)) << c.Name;
        EXPECT_TRUE(ClosedByServer(s.Fd(), 5000)) << c.Name;
        EXPECT_EQ(Record(calc.Get(), u"still serving"), S_OK) << c.Name;
    }
}

TEST_F(ComRefusalTest, AStalledFrameDoesNotStopOthersAndTimesOut)
{
    RegisterLocalServer(CLSID_TestCalc, AnsiString(TEST_SERVER) + " --frame-timeout=300");
    ComPtr<ITestCalc> calc = Create();
    TSocket s = Raw();
    // The header promises 100 bytes of payload but only one follows. With a 300 ms frame timeout,
    // calc's call must still be answered meanwhile, and the stalled connection is then closed.
    const uint8_t partial[] = {100, 0, 0, 0, Wire::OpCall};
    ASSERT_TRUE(WriteAll(s.Fd(), partial, sizeof partial, 1000));
    EXPECT_EQ(Record(calc.Get(), u"not blocked"), S_OK);
    EXPECT_TRUE(ClosedByServer(s.Fd(), 5000));
}

TEST_F(ComRefusalTest, CallsThatDoNotFitTheMethodAreRefusedAndTheConnectionServesOn)
{
    ComPtr<ITestCalc> calc = Create();
    TSocket s = Raw();
    auto request = [&](Wire::TWriter& w, std::vector<uint8_t>& answer) {
        const auto& f = w.Frame();
        ASSERT_TRUE(WriteAll(s.Fd(), f.data(), f.size(), 1000));
        ASSERT_EQ(ReadFrame(s.Fd(), answer, 5000), TReadResult::Ok);
        ASSERT_EQ(answer[0], Wire::OpReply);
    };
    // OpCreate carries the class and interface GUIDs; the reply holds an HRESULT and then the new
    // object's id, which the cases below call.
    Wire::TWriter create(Wire::OpCreate);
    create.Guid(CLSID_TestCalc);
    create.Guid(IID_ITestCalc);
    std::vector<uint8_t> answer;
    request(create, answer);
    Wire::TReader r(answer.data() + 1, answer.size() - 1);
    ASSERT_EQ(r.I32(), S_OK);
    uint32_t id = r.U32();

    struct Case {
        const char* Name;
        uint32_t Object;
        uint16_t Slot;
        std::vector<TVariant> Args;
        HRESULT Expected;
    };
    // A call frame holds the object id, the slot, the argument count and the variants. Wrong
    // counts or types give E_INVALIDARG, slots outside the class's own methods give E_NOTIMPL, and
    // an unknown id gives RPC_E_DISCONNECTED; the same connection answers every case, and only the
    // fitting call reaches the log.
    const Case cases[] = {
        {"too few arguments", id, 7, {TVariant::Str(u"x"), TVariant::I4(1)}, E_INVALIDARG},
        {"text for a number", id, 7, {TVariant::Str(u"x"), TVariant::Str(u"1"), TVariant::R8(1)}, E_INVALIDARG},
        {"no such slot", id, 99, {}, E_NOTIMPL},
        {"IDispatch slot", id, 4, {}, E_NOTIMPL},
        {"unknown object", id + 100, 7, {}, RPC_E_DISCONNECTED},
        {"fits", id, 7, {TVariant::Str(u"raw"), TVariant::I4(5), TVariant::R8(2.5)}, S_OK},
    };
    for (const auto& c : cases) {
        Wire::TWriter w(Wire::OpCall);
        w.U32(c.Object);
        w.U16(c.Slot);
        w.U16(uint16_t(c.Args.size()));
        for (const auto& a : c.Args) w.Variant(a);
        request(w, answer);
        Wire::TReader reply(answer.data() + 1, answer.size() - 1);
        EXPECT_EQ(reply.I32(), c.Expected) << c.Name;
    }
    EXPECT_EQ(LogLines().back(), "record|raw|5|2.5|nesting 0");
}

// Silent connections that hold nothing are closed; connections holding objects are kept, and
// however many there are, other clients are still served.
TEST_F(ComRefusalTest, IdleConnectionsCloseAndHoldersLockNobodyOut)
{
    RegisterLocalServer(CLSID_TestCalc, AnsiString(TEST_SERVER) + " --frame-timeout=300");
    ComPtr<ITestCalc> calc = Create();
    std::vector<TSocket> idle, holders;
    // Fifty raw connections that never send anything, then 300 that each create an object and keep
    // it.
    for (int i = 0; i < 50; ++i) idle.push_back(Raw());
    Wire::TWriter create(Wire::OpCreate);
    create.Guid(CLSID_TestCalc);
    create.Guid(IID_ITestCalc);
    const auto& request = create.Frame();
    std::vector<uint8_t> answer;
    for (int i = 0; i < 300; ++i) {
        holders.push_back(Raw());
        ASSERT_TRUE(WriteAll(holders.back().Fd(), request.data(), request.size(), 1000));
        ASSERT_EQ(ReadFrame(holders.back().Fd(), answer, 5000), TReadResult::Ok) << i;
    }
    EXPECT_TRUE(Create());
    EXPECT_EQ(Record(calc.Get(), u"among holders"), S_OK);
    // With the frame timeout at 300 ms, the silent connections are closed; polling with a zero
    // timeout shows nothing readable on the first holder, so it is still open.
    for (auto& s : idle) EXPECT_TRUE(ClosedByServer(s.Fd(), 5000));
    pollfd p{holders.front().Fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0);
}

TEST_F(ComRefusalTest, AClientThatDoesNotReadItsAnswersHoldsUpNobodyElse)
{
    ComPtr<ITestCalc> calc = Create();
    Wire::TWriter ask(Wire::OpTypeInfoCount);
    ask.U32(12345);
    const auto& one = ask.Frame();
    std::vector<uint8_t> many;
    // Three thousand copies of a small request for object 12345, sent on four connections that
    // never read, so the replies pile up on the server's side.
    for (int i = 0; i < 3000; ++i) many.insert(many.end(), one.begin(), one.end());
    std::vector<TSocket> deaf;
    for (int i = 0; i < 4; ++i) {
        deaf.push_back(Raw());
        ASSERT_TRUE(WriteAll(deaf.back().Fd(), many.data(), many.size(), 5000));
    }
    int saved = ComCallTimeoutMs;
    ComCallTimeoutMs = 2000;
    // With a two-second timeout, calc's call and a new activation must still get through.
    EXPECT_EQ(Record(calc.Get(), u"not held up"), S_OK);
    EXPECT_TRUE(Create());
    ComCallTimeoutMs = saved;
}

TEST(ComPeerCheck, APeerOfAnotherUserIsRefused)
{
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // On a socket pair the peer is this process, so only this uid matches; a pipe is not a socket,
    // so its peer cannot be checked and it is refused.
    EXPECT_TRUE(PeerHasUid(fds[0], ::geteuid()));
    EXPECT_FALSE(PeerHasUid(fds[0], ::geteuid() + 1));
    ::close(fds[0]);
    ::close(fds[1]);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    EXPECT_FALSE(PeerHasUid(pipeFds[0], ::geteuid()));   // not a socket: cannot tell, refused
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(ComRuntimeFolder, OnlyAFolderPrivateToThisUserIsUsed)
{
    ScratchFolder scratch;
    std::string fresh = scratch.Path("a/b/run");
    // A missing folder is made along with its parents, and ends up with owner-only access.
    EnsurePrivateDir(fresh);
    struct stat st;
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::string open = scratch.Path("open");
    ::mkdir(open.c_str(), 0755);
    ::chmod(open.c_str(), 0755);
    // A folder others can read is refused, and so is a symlink, even one that points at a private
    // folder.
    EXPECT_THROW(EnsurePrivateDir(open), EOleSysError);
    std::string link = scratch.Path("link");
    ::symlink(fresh.c_str(), link.c_str());
    EXPECT_THROW(EnsurePrivateDir(link), EOleSysError);
}

} // namespace
