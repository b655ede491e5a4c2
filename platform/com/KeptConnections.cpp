#include "KeptConnections.h"

#include "ComEndpoints.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int ComPipelinedCallBoundMs = 5000;
int ComPipelinedSettleMs = 1000;
int ComStalledBackoffMs = 10000;

namespace {

// A thread reaches one server as a rule, a few when several run.
constexpr size_t MaxKept = 4;
// Where the object number sits in a Call frame: after the length and the op.
constexpr size_t CallObjectOffset = 5;
constexpr size_t CallHeadSize = CallObjectOffset + 4;
// A larger Call frame is sent from its own buffer rather than copied.
constexpr size_t CopiedFrameSize = 1u << 16;
// A call that every server it reached ended with: it goes no further.
constexpr int MaxLosses = 3;

// Stalled servers of this process, each until when it is not waited for.
std::mutex StalledLock;
std::map<pid_t, int64_t> Stalled;
std::atomic<size_t> StalledCount{0};

void NoteServerAnswered(pid_t pid)
{
    if (StalledCount.load(std::memory_order_relaxed) == 0) return;
    std::lock_guard<std::mutex> guard(StalledLock);
    Stalled.erase(pid);
    StalledCount = Stalled.size();
}

} // namespace

bool ServerEnding(pid_t pid)
{
    // Without /proc nothing is known of other processes: none counts as ended.
    static const bool procMounted = ::access("/proc/self/stat", R_OK) == 0;
    if (!procMounted) return false;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ESRCH;
    char text[1024];
    ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return n == 0 || errno == ESRCH;
    text[n] = 0;
    // After the name: the state, then ppid, pgrp, session, tty and tpgid, then the flags; an
    // exiting process is flagged before it closes its descriptors.
    const char* afterName = std::strrchr(text, ')');
    char state = 0;
    unsigned flags = 0;
    if (!afterName || std::sscanf(afterName + 1, " %c %*d %*d %*d %*d %*d %u", &state, &flags) != 2) return false;
    constexpr unsigned Exiting = 0x4;
    return state == 'Z' || state == 'X' || (flags & Exiting) != 0;
}

bool ServerStalled(pid_t pid)
{
    if (StalledCount.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> guard(StalledLock);
    auto it = Stalled.find(pid);
    if (it == Stalled.end()) return false;
    if (ComNowMs() < it->second) return true;
    Stalled.erase(it);
    StalledCount = Stalled.size();
    return false;
}

void NoteServerStalled(pid_t pid)
{
    std::lock_guard<std::mutex> guard(StalledLock);
    Stalled[pid] = ComNowMs() + ComStalledBackoffMs;
    StalledCount = Stalled.size();
}

std::shared_ptr<TComConnection> ConnectProcess(const AnsiString& socketPath, int timeoutMs, bool* busy)
{
    // A busy or stopped server makes a client wait for its connection no longer than the call
    // may take; busy then tells that the server is there, so that no other is started.
    TSocket s = ConnectLocal(socketPath, std::max(timeoutMs, 1), busy);
    if (!s.Valid() || !PeerHasUid(s.Fd(), ::geteuid())) return nullptr;
    return std::make_shared<TComConnection>(std::move(s));
}

// One kept connection: the bytes not written yet, and the calls written (or being written) whose
// answers have not all come, oldest first.
class TKeptConnections::TKept {
public:
    TKept(pid_t pid, TSocket socket) : Pid(pid), Socket(std::move(socket)) {}

    struct TSent {
        TPipelinedCall Call;
        uint64_t End;   // the stream offset just past its frames
        size_t Size;
        Wire::Op Request;
        int Answers = 0;
        HRESULT ObjectHr = S_OK;
    };
    // How the connection ended: by the server after serving what it read (an unanswered call
    // may have run), or with requests it never read.
    enum class TEnd { Open, Closed, Reset };

    pid_t Pid;
    TSocket Socket;
    Wire::TFrameBuffer Input;
    TOutputQueue Output;
    uint64_t Written = 0, Queued = 0;
    std::deque<TSent> Sent;
    size_t PendingBytes = 0;
    uint32_t NextId = 1;   // the number the server gives the connection's next object
    // Takes no more calls: its server is closing, or numbers objects otherwise than this end.
    bool Retiring = false;
    TEnd End = TEnd::Open;

    bool Full() const
    {
        return !Sent.empty() && (Sent.size() >= MaxPendingCalls || PendingBytes >= MaxPendingBytes);
    }
    bool Done() const { return End != TEnd::Open || (Retiring && Sent.empty() && Output.Empty()); }
    bool Usable() const { return End == TEnd::Open && !Retiring; }

    void Enqueue(Wire::Op objectRequest, TPipelinedCall call)
    {
        uint32_t id = NextId++;
        Wire::Op op = call.ByCreate ? Wire::OpCreate : objectRequest;
        Wire::TWriter request(op);
        request.Guid(call.Clsid);
        request.Guid(call.Iid);
        Wire::TWriter release(Wire::OpRelease);
        release.U32(id);
        const std::vector<uint8_t>& requestFrame = request.Frame();
        const std::vector<uint8_t>& callFrame = *call.Call;
        const std::vector<uint8_t>& releaseFrame = release.Frame();
        Output.Append(requestFrame.data(), requestFrame.size());
        uint8_t head[CallHeadSize];
        std::memcpy(head, callFrame.data(), CallObjectOffset);
        std::memcpy(head + CallObjectOffset, &id, sizeof id);
        Output.Append(head, CallHeadSize);
        if (callFrame.size() <= CopiedFrameSize) Output.Append(callFrame.data() + CallHeadSize, callFrame.size() - CallHeadSize);
        else Output.AppendShared(call.Call, CallHeadSize);
        Output.Append(releaseFrame.data(), releaseFrame.size());
        size_t size = requestFrame.size() + callFrame.size() + releaseFrame.size();
        Queued += size;
        PendingBytes += size;
        Sent.push_back({std::move(call), Queued, size, op});
    }

    // Writes what the socket takes now.
    void Push(TKeptConnections& owner)
    {
        while (End == TEnd::Open && !Output.Empty()) {
            ssize_t n = Output.SendTo(Socket.Fd());
            if (n > 0) {
                Written += uint64_t(n);
            } else if (n == 0) {
                break;
            } else {
                // The server has gone: its answers to what it read are still to be taken.
                Read(owner);
                if (End == TEnd::Open) End = TEnd::Reset;
            }
        }
    }

    // Takes the answers readable now; calls that did not run are held back.
    void Read(TKeptConnections& owner)
    {
        uint8_t buf[65536];
        while (End == TEnd::Open) {
            ssize_t n = ::recv(Socket.Fd(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                Input.Append(buf, size_t(n));
                if (size_t(n) < sizeof buf) break;
            } else if (n == 0) {
                End = TEnd::Closed;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            } else {
                End = errno == ECONNRESET ? TEnd::Reset : TEnd::Closed;
            }
        }
        bool answered = false;
        for (;;) {
            Wire::TFrameBuffer::TState state = Input.Next(Wire::MaxFrame);
            if (state == Wire::TFrameBuffer::Incomplete) break;
            if (state == Wire::TFrameBuffer::Malformed || Sent.empty() || Input.PayloadSize() < 5 ||
                Input.Payload()[0] != Wire::OpReply) {
                End = TEnd::Closed;   // not a server of this protocol: nothing more is believed
                break;
            }
            int32_t hr;
            std::memcpy(&hr, Input.Payload() + 1, sizeof hr);
            Input.Pop();
            Answer(hr, owner);
            answered = true;
        }
        if (answered) NoteServerAnswered(Pid);
    }

    // The object request's answer, then the call's. After a failed object request the server
    // numbers objects one lower than this end, so every later call here is answered
    // RPC_E_DISCONNECTED unserved: the connection takes no more, and those calls go on.
    void Answer(HRESULT hr, TKeptConnections& owner)
    {
        TSent& s = Sent.front();
        if (s.Answers++ == 0) {
            s.ObjectHr = hr;
            if (FAILED(hr)) Retiring = true;
            return;
        }
        TPipelinedCall& call = s.Call;
        bool again = false;
        if (s.ObjectHr == CO_E_SERVER_STOPPING || hr == CO_E_SERVER_STOPPING) {
            // The server's own refusal: it is closing.
            ++call.Refusals;
            Retiring = true;
            again = true;
        } else if (FAILED(s.ObjectHr)) {
            // A running object gone between the look and the request is no refusal: the call goes
            // on by Create. Any other failure (no IZorvane there) is the call's answer.
            again = s.Request == Wire::OpGetActive && s.ObjectHr != E_NOINTERFACE;
            call.ByCreate = again;
        } else {
            again = hr == RPC_E_DISCONNECTED;   // numbered after a failed request: it never ran
        }
        if (again) owner.HoldBack(std::move(call));
        PendingBytes -= std::min<size_t>(PendingBytes, s.Size);
        Sent.pop_front();
    }
};

TKeptConnections& TKeptConnections::ForThread(const AnsiString& dir)
{
    thread_local TKeptConnections kept;
    if (kept.FFork != ComForkGeneration()) {
        // The parent's connections and calls are the parent's: this process neither reads nor
        // writes them, and closes only its own copies of the descriptors.
        kept.FKept.clear();
        kept.FHeldBack.clear();
        kept.FFork = ComForkGeneration();
    }
    if (kept.FDir != dir) {
        kept.Settle(ComNowMs() + ComPipelinedSettleMs);
        kept.FKept.clear();
        kept.FDir = dir;
    }
    return kept;
}

TKeptConnections::~TKeptConnections()
{
    // The thread ends: the answers still owed are waited for a while, and what did not run goes
    // to the next server, so that a program that traces and ends at once loses nothing to a
    // closing viewer. A forked copy's calls are its parent's.
    if (FFork != ComForkGeneration()) return;
    try {
        Finish(ComNowMs() + ComPipelinedSettleMs);
    } catch (...) {
        // Tracing never disturbs the thread's end.
    }
}

void TKeptConnections::Finish(int64_t deadline)
{
    Settle(deadline);
    // A few rounds: what the next server refuses or loses in turn goes on once more.
    for (int round = 0; round < 3 && HasHeldBack() && ComNowMs() < deadline; ++round) {
        ResendHeldBack(*this, deadline);
        Settle(deadline);
    }
}

TKeptConnections::TKept* TKeptConnections::Find(pid_t pid)
{
    for (auto& k : FKept)
        if (k->Pid == pid && k->Usable()) return k.get();
    return nullptr;
}

void TKeptConnections::HoldBack(TPipelinedCall call)
{
    auto at = FHeldBack.end();
    while (at != FHeldBack.begin() && std::prev(at)->Sequence > call.Sequence) --at;
    FHeldBack.insert(at, std::move(call));
}

void TKeptConnections::HoldBackNew(TPipelinedCall call)
{
    if (call.Sequence == 0) call.Sequence = FNextSequence++;
    HoldBack(std::move(call));
}

void TKeptConnections::Lose(TKept& kept)
{
    if (kept.Sent.empty()) return;
    // A server that ended answers nothing it read; one that lives and closed in order served
    // what it read (an unanswered call may have run), and a reset means it never read the rest.
    bool ended = kept.End != TKept::TEnd::Open && ServerEnding(kept.Pid);
    for (auto& s : kept.Sent) {
        bool whole = s.End <= kept.Written;
        if (whole && !ended && kept.End != TKept::TEnd::Reset) continue;
        if (whole && ended && ++s.Call.Losses > MaxLosses) continue;
        HoldBack(std::move(s.Call));
    }
    kept.Sent.clear();
}

void TKeptConnections::Sweep()
{
    for (auto it = FKept.begin(); it != FKept.end();) {
        TKept& k = **it;
        if (!k.Done()) {
            ++it;
            continue;
        }
        Lose(k);
        it = FKept.erase(it);
    }
}

void TKeptConnections::Collect()
{
    for (auto& k : FKept) {
        if (k->End == TKept::TEnd::Open && !k->Socket.Owned()) {
            // The program closed it behind the library's back: what went whole reached the server.
            k->Socket.Forget();
            k->End = TKept::TEnd::Closed;
            continue;
        }
        k->Push(*this);
        k->Read(*this);
    }
    Sweep();
}

bool TKeptConnections::Reaches(pid_t pid) { return Find(pid) != nullptr; }

template <class F>
void TKeptConnections::Wait(TKept& kept, int64_t deadline, F&& done)
{
    while (!done() && kept.End == TKept::TEnd::Open) {
        // Answers are taken while waiting to write: a server whose answers nobody takes stops
        // reading this connection.
        pollfd p{kept.Socket.Fd(), short(POLLIN | (kept.Output.Empty() ? 0 : POLLOUT)), 0};
        int n = ::poll(&p, 1, ComRemainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        kept.Push(*this);
        kept.Read(*this);
    }
}

void TKeptConnections::Settle(int64_t deadline)
{
    Sweep();
    for (auto& k : FKept) Wait(*k, deadline, [&] { return k->Sent.empty() && k->Output.Empty(); });
    Sweep();
}

HRESULT TKeptConnections::Send(pid_t pid, Wire::Op objectRequest, std::optional<TPipelinedCall>& call,
                               int64_t deadline)
{
    TKept* k = Find(pid);
    if (!k) return RPC_S_SERVER_UNAVAILABLE;
    // A stalled server is not waited for: what it has room for goes, the rest is not taken.
    if (ServerStalled(pid)) deadline = ComNowMs();
    if (call && call->Sequence == 0) call->Sequence = FNextSequence++;
    // Order per thread: what other connections still owe is answered first.
    for (auto& other : FKept)
        if (other.get() != k) Wait(*other, deadline, [&] { return other->Sent.empty(); });
    Sweep();
    k = Find(pid);
    while (k && k->Usable() && (!FHeldBack.empty() || call)) {
        // At the bound, the call waits for answers.
        if (k->Full()) Wait(*k, deadline, [&] { return !k->Full() || !k->Usable(); });
        if (!k->Usable() || k->Full()) break;
        if (!FHeldBack.empty()) {
            TPipelinedCall again = std::move(FHeldBack.front());
            FHeldBack.pop_front();
            // Refused by two closing servers: it goes no further.
            if (again.Refusals <= 1) k->Enqueue(objectRequest, std::move(again));
        } else {
            k->Enqueue(objectRequest, std::move(*call));
            call.reset();
        }
        k->Push(*this);
    }
    if (k && k->Usable()) Wait(*k, deadline, [&] { return k->Output.Empty() || !k->Usable(); });
    bool usable = k && k->Usable();
    bool unsent = k && !k->Output.Empty();
    Sweep();
    if (!usable) return RPC_E_SERVER_DIED_DNE;   // what it did not answer is held back
    if (call || unsent) {
        NoteServerStalled(pid);
        return RPC_E_TIMEOUT;
    }
    return S_OK;
}

void TKeptConnections::Adopt(pid_t pid, std::shared_ptr<TComConnection> connection)
{
    Sweep();
    if (Find(pid)) return;   // a kept one stays, with its calls in order
    if (FKept.size() >= MaxKept) {
        TKept& oldest = *FKept.front();
        Wait(oldest, ComNowMs() + ComPipelinedSettleMs, [&] { return oldest.Sent.empty(); });
        Lose(oldest);
        FKept.erase(FKept.begin());
    }
    FKept.push_back(std::make_unique<TKept>(pid, connection->TakeSocket()));
}

const TPipelinedCall* TKeptConnections::FirstHeldBack() const
{
    return FHeldBack.empty() ? nullptr : &FHeldBack.front();
}
