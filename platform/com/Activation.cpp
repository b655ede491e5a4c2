// Finding and starting servers: CoCreateInstance, CoCreateInstanceEx and GetActiveObject.

#include "ActiveFile.h"
#include "ComEndpoints.h"
#include "ComProxy.h"
#include "ComServerCore.h"
#include "ComSettings.h"
#include "FolderLook.h"
#include "KeptConnections.h"
#include "RegistryDatabase.h"
#include "RemoteAuth.h"
#include "SysServices.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <optional>
#include <thread>
#include <unistd.h>

int ComStartTimeoutMs = 30000;
int ComStartBackoffMs = 10000;

namespace {

constexpr int RemoteConnectTimeoutMs = 10000;

// A process whose entry shows it has ended leaves its socket behind; both go.
void RemoveEnded(const AnsiString& dir, pid_t pid, const AnsiString& entry)
{
    ::unlink(ProcessSocketPath(dir, pid).c_str());
    ::unlink(entry.c_str());
}

// The running server process that registered clsid's class object: the one the class file
// names, or, when that one has gone, another that registered it and still runs (the class
// file then names it). server tells which process it is.
std::shared_ptr<TComConnection> ConnectClass(REFCLSID clsid, int timeoutMs, bool* busy = nullptr, pid_t* server = nullptr)
{
    if (busy) *busy = false;
    AnsiString text;
    int32_t named = 0;
    AnsiString dir = ComRuntimeDir();
    AnsiString classFile = ClassFilePath(dir, clsid);
    bool hasFile = ReadSmallFile(classFile, text) && TryStrToInt(text, named) && named > 0;
    if (server) *server = named;
    // A process that is ending still takes connections for a moment; what they carry dies with it.
    if (hasFile && !ServerEnding(named))
        if (auto c = ConnectProcess(ProcessSocketPath(dir, named), timeoutMs, busy); c || (busy && *busy)) return c;
    std::vector<pid_t> running;
    for (const auto& [pid, entry] : ListEntries(dir, ClassEntryPrefix(clsid))) {
        if (ProbeActiveFile(entry) == TActiveState::Ended) RemoveEnded(dir, pid, entry);
        else if (pid != named && !ServerEnding(pid)) running.push_back(pid);
    }
    for (pid_t pid : running)
        if (auto c = ConnectProcess(ProcessSocketPath(dir, pid), timeoutMs, busy)) {
            WriteFileAtomic(classFile, IntToStr(pid));
            if (server) *server = pid;
            return c;
        }
    return nullptr;
}

HRESULT CreateOn(const std::shared_ptr<TComConnection>& connection, REFCLSID clsid, REFIID iid, void** object)
{
    Wire::TWriter w(Wire::OpCreate);
    w.Guid(clsid);
    w.Guid(iid);
    uint32_t id = 0;
    HRESULT hr = connection->Exchange(
        w,
        [&](Wire::TReader& r) {
            HRESULT h = ReadResult(r);
            if (SUCCEEDED(h)) id = r.U32();
            return h;
        },
        std::max(ComCallTimeoutMs, ComStartTimeoutMs));
    if (FAILED(hr)) return hr;
    *object = MakeProxy(connection, id, iid);
    return *object ? S_OK : E_NOINTERFACE;
}

// In the server's process before exec: nothing of the client stays with it but its
// environment: standard streams on /dev/null, the root folder, default signals, no other
// descriptor. Async-signal-safe calls only, as the client may have threads.
void DetachFromClient(long maxFd)
{
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &byDefault, nullptr);
    int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3 && null >= 0; ++fd) ::dup2(null, fd);
    if (null > 2) ::close(null);
    if (::chdir("/") != 0) {
        // The root folder is always there; the program runs on where it stands otherwise.
    }
    // Closed at exec, so that the pipe reporting a failed exec still works until then.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
        for (long fd = 3; fd < maxFd; ++fd) ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
}

// Starts the program detached from this process (its own session, reaped at once), from an
// argument vector without a shell. The server's pid, or -1 when it could not be executed.
pid_t StartDetached(const std::vector<AnsiString>& args)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    long maxFd = ::sysconf(_SC_OPEN_MAX);
    // The intermediate process reports the server's pid, the server a failed exec's errno.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (child == 0) {
        ::setsid();
        pid_t server = ::fork();
        if (server == 0) {
            DetachFromClient(maxFd);
            ::execv(argv[0], argv.data());
            int err = errno;
            ssize_t ignored = ::write(report[1], &err, sizeof err);
            (void)ignored;
            ::_exit(127);
        }
        ssize_t ignored = ::write(report[1], &server, sizeof server);
        (void)ignored;
        ::_exit(server < 0 ? 1 : 0);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Ends once the server runs its program or has failed to.
    int32_t words[2] = {-1, 0};
    size_t got = 0;
    while (got < sizeof words) {
        ssize_t n = ::read(report[0], reinterpret_cast<char*>(words) + got, sizeof words - got);
        if (n > 0) got += size_t(n);
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(report[0]);
    bool started = WIFEXITED(status) && WEXITSTATUS(status) == 0 && got == sizeof(pid_t);
    return started ? pid_t(words[0]) : -1;
}

// Tells when a started server has ended, so that a program that exits is not waited for.
class TServerProcess {
public:
    explicit TServerProcess(pid_t pid) : FPid(pid), FFd(int(::syscall(SYS_pidfd_open, pid, 0))) {}
    ~TServerProcess()
    {
        if (FFd >= 0) ::close(FFd);
    }
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;
    // Waits up to ms; false once the process has ended.
    bool WaitRunning(int ms) const
    {
        if (FFd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            return ::kill(FPid, 0) == 0;
        }
        pollfd p{FFd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 0;
    }
    // A started server that never served in time goes, so that no hung copy stays behind.
    void Kill() const
    {
        if (FFd < 0 || ::syscall(SYS_pidfd_send_signal, FFd, SIGKILL, nullptr, 0) != 0) ::kill(FPid, SIGKILL);
    }

private:
    pid_t FPid;
    int FFd;
};

// Holds the class's start lock; the lock file's descriptor is not inherited by the server. The
// file keeps the time of the last failed start, so that every client backs off for a while.
class TStartLock {
public:
    TStartLock(REFCLSID clsid, int64_t deadline)
    {
        FFd = ::open(ClassLockPath(clsid).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (FFd >= 0 && !FLocked) {
            FLocked = ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
            if (!FLocked && ComNowMs() > deadline) break;
            if (!FLocked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~TStartLock()
    {
        if (FFd >= 0) ::close(FFd);
    }
    bool Locked() const { return FLocked; }
    bool FailedLately() const
    {
        char text[32] = {};
        if (::pread(FFd, text, sizeof text - 1, 0) <= 0) return false;
        int64_t since = ComNowMs() - std::strtoll(text, nullptr, 10);
        return since >= 0 && since < ComStartBackoffMs;
    }
    void NoteStart(bool failed) const
    {
        AnsiString text = failed ? IntToStr(ComNowMs()) : AnsiString();
        if (::ftruncate(FFd, 0) == 0 && !text.empty() && ::pwrite(FFd, text.data(), text.size(), 0) < 0) {
            // Without the note the next client simply tries again.
        }
    }

private:
    int FFd = -1;
    bool FLocked = false;
};

// Starts clsid's server and waits until the deadline for it to serve. A server that has not
// registered its class object by then is killed, and the start counts as failed: every client
// backs off.
std::shared_ptr<TComConnection> StartServer(REFCLSID clsid, HRESULT& hr, int64_t deadline, pid_t* server = nullptr)
{
    TStartLock lock(clsid, deadline);
    if (!lock.Locked()) {
        hr = RPC_E_TIMEOUT;
        return nullptr;
    }
    // Another client may have started it while this one waited for the lock.
    bool busy = false;
    if (auto c = ConnectClass(clsid, ComRemainingMs(deadline), &busy, server)) return c;
    hr = busy ? RPC_E_TIMEOUT : CO_E_SERVER_EXEC_FAILURE;
    if (busy) return nullptr;
    if (lock.FailedLately()) return nullptr;
    std::vector<AnsiString> args = SplitServerCommand(LocalServerCommand(clsid));
    if (args.empty()) {
        hr = REGDB_E_CLASSNOTREG;
        return nullptr;
    }
    // A program planted by another user is never run.
    if (!RegistryFileIsPrivate()) {
        hr = E_ACCESSDENIED;
        return nullptr;
    }
    args.push_back("-Embedding");
    if (pid_t pid = StartDetached(args); pid > 0) {
        TServerProcess started(pid);
        bool running = true;
        for (; running && ComNowMs() < deadline; running = started.WaitRunning(10))
            if (auto c = ConnectClass(clsid, ComRemainingMs(deadline), nullptr, server)) {
                lock.NoteStart(false);
                return c;
            }
        // One that registered its class object serves others, however slowly: it stays.
        if (running && ::access(ClassEntryPath(ComRuntimeDir(), clsid, pid).c_str(), F_OK) != 0) started.Kill();
    }
    lock.NoteStart(true);
    return nullptr;
}

HRESULT CreateLocal(REFCLSID clsid, DWORD context, REFIID iid, void** object)
{
    if (ComPtr<IUnknown> own{ComServerCore::FindClassObject(clsid), false}) {
        ComPtr<IClassFactory> factory;
        HRESULT hr = own->QueryInterface(IID_IClassFactory, factory.OutVoid());
        return SUCCEEDED(hr) ? factory->CreateInstance(nullptr, iid, object) : hr;
    }
    if (!(context & CLSCTX_LOCAL_SERVER)) return REGDB_E_CLASSNOTREG;
    // A server that is closing refuses, or goes before reading the request: the next one, found
    // or started, is asked once more.
    HRESULT hr = RPC_E_TIMEOUT;
    for (int attempt = 0; attempt < 2; ++attempt) {
        bool busy = false;
        auto c = ConnectClass(clsid, ComCallTimeoutMs, &busy);
        if (!c && !busy) c = StartServer(clsid, hr, ComNowMs() + ComStartTimeoutMs);
        if (!c) return hr;
        hr = CreateOn(c, clsid, iid, object);
        if (hr != CO_E_SERVER_STOPPING && hr != RPC_E_SERVER_DIED_DNE) return hr;
    }
    return hr;
}

bool IsThisComputer(const OLECHAR* name)
{
    if (!name || !*name) return true;
    AnsiString n = WideToAnsi(name);
    return SameText(n, ComputerName()) || SameText(n, "localhost") || n == "127.0.0.1" || n == "::1";
}

HRESULT ConnectRemote(const AnsiString& host, std::shared_ptr<TComConnection>& connection)
{
    TRemoteSettings settings = ReadRemoteSettings();
    if (settings.SharedKey.empty()) return E_ACCESSDENIED;
    TSocket s = ConnectTcp(host, settings.Port, TComCallDeadline::Bound(RemoteConnectTimeoutMs));
    if (!s.Valid()) return RPC_S_SERVER_UNAVAILABLE;
    std::vector<uint8_t> frame;
    if (ReadFrame(s.Fd(), frame, TComCallDeadline::Bound(RemoteConnectTimeoutMs)) != TReadResult::Ok ||
        frame.size() != 1 + RemoteAuth::NonceSize ||
        frame[0] != Wire::OpChallenge)
        return RPC_S_SERVER_UNAVAILABLE;
    RemoteAuth::TNonce challenge;
    std::memcpy(challenge.data(), frame.data() + 1, challenge.size());
    RemoteAuth::TProof proof = RemoteAuth::Prove(RemoteAuth::DeriveKey(settings.SharedKey), challenge);
    Wire::TWriter w(Wire::OpProof);
    w.Bytes(proof.data(), proof.size());
    const auto& out = w.Frame();
    if (!WriteAll(s.Fd(), out.data(), out.size(), TComCallDeadline::Bound(RemoteConnectTimeoutMs))) return E_ACCESSDENIED;
    if (ReadFrame(s.Fd(), frame, TComCallDeadline::Bound(RemoteConnectTimeoutMs)) != TReadResult::Ok || frame.size() != 1 ||
        frame[0] != Wire::OpWelcome)
        return E_ACCESSDENIED;
    connection = std::make_shared<TComConnection>(std::move(s));
    return S_OK;
}

} // namespace

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    try {
        return CreateLocal(clsid, context, iid, object);
    } catch (const EOleSysError& e) {
        return e.ErrorCode();
    }
}

HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results)
{
    if (!results || count == 0) return E_INVALIDARG;
    for (DWORD i = 0; i < count; ++i) {
        results[i].pItf = nullptr;
        results[i].hr = E_NOINTERFACE;
    }
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    ComPtr<IUnknown> first;
    HRESULT hr;
    if (!server || IsThisComputer(server->pwszName)) {
        hr = CoCreateInstance(clsid, nullptr, context, *results[0].pIID, first.OutVoid());
    } else if (!(context & CLSCTX_REMOTE_SERVER)) {
        hr = REGDB_E_CLASSNOTREG;
    } else {
        std::shared_ptr<TComConnection> connection;
        try {
            hr = ConnectRemote(WideToAnsi(server->pwszName), connection);
            if (SUCCEEDED(hr)) hr = CreateOn(connection, clsid, *results[0].pIID, first.OutVoid());
        } catch (const EOleSysError& e) {
            hr = e.ErrorCode();
        }
    }
    if (FAILED(hr)) {
        results[0].hr = hr;
        return hr;
    }
    int got = 0;
    for (DWORD i = 0; i < count; ++i) {
        results[i].hr = first->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr)) ++got;
    }
    return got == int(count) ? S_OK : got > 0 ? MakeHResult(0x00040012) /* CO_S_NOTALLINTERFACES */ : E_NOINTERFACE;
}

HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object)
{
    return GetActiveObject(clsid, reserved, IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT GetActiveObject(REFCLSID clsid, void*, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    if (ComPtr<IUnknown> own{ComServerCore::FindActiveObject(clsid), false}) return own->QueryInterface(iid, object);
    try {
        AnsiString dir = ComRuntimeDir();
        for (const auto& [pid, entry] : ListEntries(dir, ActiveFilePrefix(clsid))) {
            if (pid == ::getpid()) continue;
            TActiveState state = ProbeActiveFile(entry);
            if (state == TActiveState::Idle) continue;
            auto c = state == TActiveState::Ended ? nullptr : ConnectProcess(ProcessSocketPath(dir, pid), ComCallTimeoutMs);
            if (!c) {
                // The process has ended: its entry goes.
                if (state != TActiveState::Holding) ::unlink(entry.c_str());
                continue;
            }
            Wire::TWriter w(Wire::OpGetActive);
            w.Guid(clsid);
            w.Guid(iid);
            std::vector<uint8_t> answer;
            if (FAILED(c->Request(w, answer))) continue;
            Wire::TReader r(answer.data() + 1, answer.size() - 1);
            HRESULT hr = ReadResult(r);
            // The first active object found answers, with the interface or without it.
            if (hr == E_NOINTERFACE) return hr;
            if (FAILED(hr)) continue;
            *object = MakeProxy(c, r.U32(), iid);
            return *object ? S_OK : E_NOINTERFACE;
        }
    } catch (const Exception&) {
        return MK_E_UNAVAILABLE;
    }
    return MK_E_UNAVAILABLE;
}

namespace {

// This process's own objects, or a call that is not to go by the fast road: obtained first,
// then called through the interface.
HRESULT CallThroughInterface(REFCLSID clsid, REFIID iid, int slot, const TCallArguments& arguments)
{
    ComPtr<IUnknown> object;
    HRESULT hr = GetActiveObject(clsid, nullptr, iid, object.OutVoid());
    if (hr == E_NOINTERFACE) return hr;
    if (hr != S_OK) hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, iid, object.OutVoid());
    if (FAILED(hr)) return hr;
    const TInterfaceMarshaler* m = FindInterfaceMarshaler(iid);
    if (!m || slot >= int(m->Stubs.size()) || !m->Stubs[slot]) return E_NOTIMPL;
    std::vector<TVariant> args = ReadCallArguments(arguments);
    return m->Stubs[slot](object.Get(), args.data(), UINT(args.size()));
}

} // namespace

namespace {

// Connections a call may see end before it gives up for now.
constexpr int MaxRoutes = 8;

// The server a pipelined call of clsid goes to, and how it asks for its object there: the first
// process with an active object of the class, else the class's server as last seen, else one
// found or started. Its connection is kept; RPC_S_SERVER_UNAVAILABLE when none could be reached.
HRESULT Route(TKeptConnections& kept, const TFolderLook& look, REFCLSID clsid, pid_t& pid, Wire::Op& op,
              int64_t deadline)
{
    auto reached = [&](pid_t p) {
        if (kept.Reaches(p)) return S_OK;
        // Nothing is sent to a server that has ended, though its socket may still take it.
        if (ServerEnding(p)) return RPC_S_SERVER_UNAVAILABLE;
        bool busy = false;
        // A server whose queue stayed full for a whole call is not waited for again a while.
        int wait = ServerStalled(p) ? 0 : ComRemainingMs(deadline);
        auto c = ConnectProcess(ProcessSocketPath(look.Dir(), p), wait, &busy);
        if (!c && busy) NoteServerStalled(p);
        if (!c) return busy ? RPC_E_TIMEOUT : RPC_S_SERVER_UNAVAILABLE;
        kept.Adopt(p, std::move(c));
        return S_OK;
    };
    for (const auto& entry : look.Active()) {
        if (entry.Pid == ComProcessId() || !EntryHolds(entry.Fd)) continue;
        pid = entry.Pid;
        op = Wire::OpGetActive;
        if (HRESULT hr = reached(pid); hr != RPC_S_SERVER_UNAVAILABLE) return hr;
    }
    op = Wire::OpCreate;
    pid = look.ClassPid();
    if (pid > 0 && pid != ComProcessId())
        if (HRESULT hr = reached(pid); hr != RPC_S_SERVER_UNAVAILABLE) return hr;
    HRESULT hr = RPC_E_TIMEOUT;
    bool busy = false;
    auto c = ConnectClass(clsid, ComRemainingMs(deadline), &busy, &pid);
    if (!c && !busy) c = StartServer(clsid, hr, deadline, &pid);
    if (!c) return hr;
    kept.Adopt(pid, std::move(c));
    return S_OK;
}

// Sends what the thread holds back, then the call makeCall makes when given, to the server
// routed to; a server lost meanwhile passes them on to the next one, routed anew, within the
// deadline. A call that no connection took by then goes at the thread's next call.
HRESULT SendPipelined(TKeptConnections& kept, std::shared_ptr<const TFolderLook> look, REFCLSID clsid,
                      const std::function<std::optional<TPipelinedCall>()>& makeCall, int64_t deadline)
{
    std::optional<TPipelinedCall> call;
    bool made = !makeCall;
    HRESULT hr = RPC_E_TIMEOUT;
    for (int attempt = 0; attempt < MaxRoutes && ComNowMs() < deadline; ++attempt) {
        if (attempt > 0) look = LookAtRuntimeFolder(clsid);
        pid_t pid = 0;
        Wire::Op op = Wire::OpCreate;
        hr = Route(kept, *look, clsid, pid, op, deadline);
        if (FAILED(hr)) return hr;
        // Made once the server is reached, so that a server's start is not counted into it.
        if (!made) {
            made = true;
            call = makeCall();
            if (!call) return E_INVALIDARG;
        }
        hr = kept.Send(pid, op, call, deadline);
        if (hr != RPC_E_SERVER_DIED_DNE && hr != RPC_S_SERVER_UNAVAILABLE) return hr;
    }
    if (call) kept.HoldBackNew(std::move(*call));
    return hr;
}

} // namespace

void ResendHeldBack(TKeptConnections& kept, int64_t deadline)
{
    if (const TPipelinedCall* first = kept.FirstHeldBack()) {
        CLSID clsid = first->Clsid;
        SendPipelined(kept, LookAtRuntimeFolder(clsid), clsid, nullptr, deadline);
    }
}

std::vector<TVariant> ReadCallArguments(const TCallArguments& arguments)
{
    Wire::TWriter w(Wire::OpCall);
    arguments(w);
    const std::vector<uint8_t>& frame = w.Frame();
    Wire::TReader r(frame.data() + 5, frame.size() - 5);
    std::vector<TVariant> args(r.U16());
    for (auto& a : args) r.Variant(a);
    return args;
}

HRESULT CoCallActiveOrCreated(REFCLSID clsid, REFIID iid, int slot, const TCallArguments& arguments)
{
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    ComPtr<IUnknown> ownActive{ComServerCore::FindActiveObject(clsid), false};
    ComPtr<IUnknown> ownClass{ComServerCore::FindClassObject(clsid), false};
    if (ownActive || ownClass) return CallThroughInterface(clsid, iid, slot, arguments);
    try {
        int64_t deadline = ComNowMs() + ComPipelinedCallBoundMs;
        std::shared_ptr<const TFolderLook> look = LookAtRuntimeFolder(clsid);
        TKeptConnections& kept = TKeptConnections::ForThread(look->Dir());
        kept.Collect();
        auto makeCall = [&]() -> std::optional<TPipelinedCall> {
            // Written once, straight into the frame that goes out.
            Wire::TWriter w(Wire::OpCall);
            try {
                w.U32(0);
                w.U16(uint16_t(slot));
                arguments(w);
                return TPipelinedCall{clsid, iid, std::make_shared<const std::vector<uint8_t>>(w.TakeFrame())};
            } catch (const EWireError&) {
                return std::nullopt;
            }
        };
        return SendPipelined(kept, std::move(look), clsid, makeCall, deadline);
    } catch (const EOleSysError& e) {
        return e.ErrorCode();
    }
}
