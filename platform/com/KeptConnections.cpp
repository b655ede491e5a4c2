#include "KeptConnections.h"

#include "ComEndpoints.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

int ComPipelinedCallBoundMs = 5000;
int ComPipelinedSettleMs = 1000;

namespace {

// A thread reaches one server as a rule, a few when several run.
constexpr size_t MaxKept = 4;
// Where the object number sits in a Call frame: after the length and the op.
constexpr size_t CallObjectOffset = 5;

bool Refusal(HRESULT hr)
{
    return hr == CO_E_SERVER_STOPPING || hr == RPC_E_SERVER_DIED_DNE || hr == MK_E_UNAVAILABLE;
}

} // namespace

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
        bool AfterIdle;   // written after every earlier call had its answer
        int Answers = 0;
        HRESULT ObjectHr = S_OK;
    };
    // How the connection ended: by the server after serving what it read (an unanswered call
    // may have run), or with requests it never read.
    enum class TEnd { Open, Closed, Reset };

    pid_t Pid;
    TSocket Socket;
    Wire::TFrameBuffer Input;
    std::vector<uint8_t> Output;
    size_t OutputFrom = 0;
    uint64_t Written = 0, Queued = 0;
    std::deque<TSent> Sent;
    size_t PendingBytes = 0;
    uint32_t NextId = 1;   // the number the server gives the connection's next object
    bool Answered = false;   // has answered a call
    bool Refusing = false;   // refused a call: takes no more, and goes once answered
    TEnd End = TEnd::Open;

    bool Full() const
    {
        return !Sent.empty() && (Sent.size() >= MaxPendingCalls || PendingBytes >= MaxPendingBytes);
    }
    bool Done() const { return End != TEnd::Open || (Refusing && Sent.empty() && Output.empty()); }
    bool Usable() const { return End == TEnd::Open && !Refusing; }

    void Enqueue(Wire::Op objectRequest, TPipelinedCall call)
    {
        uint32_t id = NextId++;
        std::memcpy(call.Call.data() + CallObjectOffset, &id, sizeof id);
        Wire::TWriter request(objectRequest);
        request.Guid(call.Clsid);
        request.Guid(call.Iid);
        Wire::TWriter release(Wire::OpRelease);
        release.U32(id);
        size_t before = Output.size();
        const std::vector<uint8_t>& callFrame = call.Call;
        for (const std::vector<uint8_t>* frame : {&request.Frame(), &callFrame, &release.Frame()})
            Output.insert(Output.end(), frame->begin(), frame->end());
        size_t size = Output.size() - before;
        Queued += size;
        PendingBytes += size;
        bool afterIdle = Sent.empty() && Answered;
        Sent.push_back({std::move(call), Queued, size, afterIdle});
    }

    // Writes what the socket takes now.
    void Push(std::deque<TPipelinedCall>& heldBack)
    {
        while (End == TEnd::Open && OutputFrom < Output.size()) {
            ssize_t n = ::send(Socket.Fd(), Output.data() + OutputFrom, Output.size() - OutputFrom,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                OutputFrom += size_t(n);
                Written += uint64_t(n);
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                break;
            } else {
                // The server has gone: its answers to what it read are still to be taken.
                Read(heldBack);
                if (End == TEnd::Open) End = TEnd::Reset;
            }
        }
        // What went is dropped, so that a connection that never drains fully does not grow.
        if (OutputFrom == Output.size()) {
            Output.clear();
            OutputFrom = 0;
        } else if (OutputFrom >= Output.size() / 2) {
            Output.erase(Output.begin(), Output.begin() + std::ptrdiff_t(OutputFrom));
            OutputFrom = 0;
        }
    }

    // Takes the answers readable now; refused calls go to heldBack.
    void Read(std::deque<TPipelinedCall>& heldBack)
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
            Answer(hr, heldBack);
        }
    }

    // The object request's answer, then the call's: a failed object request still has its call
    // answered (RPC_E_DISCONNECTED), and the server then numbers objects one lower than this
    // connection does, so every later call there fails unserved and goes elsewhere.
    void Answer(HRESULT hr, std::deque<TPipelinedCall>& heldBack)
    {
        TSent& s = Sent.front();
        if (s.Answers++ == 0) {
            s.ObjectHr = hr;
            return;
        }
        Answered = true;
        bool unserved;
        if (FAILED(s.ObjectHr)) {
            Refusing = true;
            unserved = Refusal(s.ObjectHr);
        } else {
            unserved = Refusal(hr) || hr == RPC_E_DISCONNECTED;
            if (Refusal(hr)) Refusing = true;
        }
        if (unserved) {
            ++s.Call.Refusals;
            heldBack.push_back(std::move(s.Call));
        }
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
    // The thread ends: the answers still owed are waited for a while, and what was refused goes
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
    if (HasHeldBack()) {
        ResendHeldBack(*this, deadline);
        Settle(deadline);
    }
}

TKeptConnections::TKept* TKeptConnections::Find(pid_t pid)
{
    for (auto& k : FKept)
        if (k->Pid == pid) return k.get();
    return nullptr;
}

void TKeptConnections::Lose(TKept& kept)
{
    for (auto& s : kept.Sent) {
        bool whole = s.End <= kept.Written;
        // Read by a server that then closed in order: it may have run, so it is not sent again.
        if (whole && kept.End == TKept::TEnd::Closed) continue;
        // A kept connection the server closed for its silence just as this call went is no
        // refusal; a call that never went whole is none either.
        if (whole && !s.AfterIdle) ++s.Call.Refusals;
        FHeldBack.push_back(std::move(s.Call));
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
        k->Push(FHeldBack);
        k->Read(FHeldBack);
    }
    Sweep();
}

bool TKeptConnections::Reaches(pid_t pid)
{
    TKept* k = Find(pid);
    return k && k->Usable();
}

template <class F>
void TKeptConnections::Wait(TKept& kept, int64_t deadline, F&& done)
{
    while (!done() && kept.End == TKept::TEnd::Open) {
        // Answers are taken while waiting to write: a server whose answers nobody takes stops
        // reading this connection.
        pollfd p{kept.Socket.Fd(), short(POLLIN | (kept.Output.empty() ? 0 : POLLOUT)), 0};
        int n = ::poll(&p, 1, ComRemainingMs(deadline));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        kept.Push(FHeldBack);
        kept.Read(FHeldBack);
    }
}

void TKeptConnections::Settle(int64_t deadline)
{
    Sweep();
    for (auto& k : FKept) Wait(*k, deadline, [&] { return k->Sent.empty() && k->Output.empty(); });
    Sweep();
}

HRESULT TKeptConnections::Send(pid_t pid, Wire::Op objectRequest, std::optional<TPipelinedCall>& call,
                               int64_t deadline)
{
    if (!Reaches(pid)) return RPC_S_SERVER_UNAVAILABLE;
    // Order per thread: what other servers still owe is answered first.
    for (auto& k : FKept)
        if (k->Pid != pid) Wait(*k, deadline, [&] { return k->Sent.empty(); });
    Sweep();
    TKept* k = Find(pid);
    while (k && k->Usable() && (!FHeldBack.empty() || call)) {
        // At the bound, the call waits for answers.
        if (k->Full()) Wait(*k, deadline, [&] { return !k->Full(); });
        if (!k->Usable() || k->Full()) break;
        if (!FHeldBack.empty()) {
            TPipelinedCall again = std::move(FHeldBack.front());
            FHeldBack.pop_front();
            // Sent once more at most.
            if (again.Refusals <= 1) k->Enqueue(objectRequest, std::move(again));
        } else {
            k->Enqueue(objectRequest, std::move(*call));
            call.reset();
        }
        k->Push(FHeldBack);
    }
    if (k && k->Usable()) Wait(*k, deadline, [&] { return k->Output.empty(); });
    bool usable = k && k->Usable();
    Sweep();
    if (!usable) return RPC_E_SERVER_DIED_DNE;   // what it did not answer is held back
    return call || !Find(pid)->Output.empty() ? RPC_E_TIMEOUT : S_OK;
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
