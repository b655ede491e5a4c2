#pragma once
// Connections a client thread keeps to server processes from one call to the next, so that a
// call costs neither a connect nor the server an accept. Between calls they hold no object:
// each call asks for its object, calls it and releases it in one write.
//
// Calls are pipelined: a call is written and the thread goes on; the answers are read behind it
// (whatever is readable at the next call, and at the thread's end). A call stays pending until
// its answer came; one that did not run there (the server refused it, its object request failed
// or raced, or the connection ended with it unread) is held back, in the thread's order, and
// sent once more to the next server. Only a server's own refusal counts against a call.

#include "ComProxy.h"
#include "ObjBase.h"
#include "OutputQueue.h"

#include <deque>
#include <memory>
#include <optional>
#include <sys/types.h>

// A connection to the server process listening at socketPath, its peer checked; null when
// nobody accepts there (busy tells whether it is there but did not take the connection in time).
std::shared_ptr<TComConnection> ConnectProcess(const AnsiString& socketPath, int timeoutMs, bool* busy = nullptr);

// Whether process pid has ended or is ending: a killed process keeps its sockets for a moment
// while it exits, and what is sent to it then is lost with it.
bool ServerEnding(pid_t pid);
// A server that let a call's bound pass without taking it or answering is stalled for a while:
// calls then do not wait for it, until it answers again.
bool ServerStalled(pid_t pid);
void NoteServerStalled(pid_t pid);

// Bounds of what one thread has pending on one connection: at either, a call waits for answers.
constexpr size_t MaxPendingCalls = 256;
constexpr size_t MaxPendingBytes = 4u << 20;

// A call of the fast road, kept until answered: the object request is made anew for each server.
struct TPipelinedCall {
    CLSID Clsid;
    IID Iid;
    // The Call frame with object number 0; each send puts the number in front of the rest.
    std::shared_ptr<const std::vector<uint8_t>> Call;
    uint64_t Sequence = 0;   // its place among the thread's calls
    int Refusals = 0;   // by servers that were closing
    int Losses = 0;   // servers that ended with it written whole and unanswered
    bool ByCreate = false;   // the running object it was to borrow had gone: one is created
};

class TKeptConnections {
public:
    // This thread's connections to the servers of the runtime folder dir; those of another
    // folder, or inherited through a fork (the parent's too), are forgotten first, their
    // pending calls untouched.
    static TKeptConnections& ForThread(const AnsiString& dir);
    ~TKeptConnections();
    TKeptConnections(const TKeptConnections&) = delete;
    TKeptConnections& operator=(const TKeptConnections&) = delete;

    // Reads the answers already there, without waiting: calls that did not run are held back.
    // A connection whose descriptor is no longer its own is forgotten, never closed.
    void Collect();
    // Whether pid has a kept connection that takes calls.
    bool Reaches(pid_t pid);
    // Writes the held-back calls, then call if given (taken once it is queued), to process pid,
    // each asking for its object with objectRequest (Create or GetActive; Create for a call whose
    // running object had gone). S_OK once all are written whole. RPC_S_SERVER_UNAVAILABLE: pid
    // has no connection that takes calls. RPC_E_SERVER_DIED_DNE: the connection stopped taking
    // calls meanwhile, what it did not serve is held back. RPC_E_TIMEOUT: the deadline came
    // first; a call left untaken (at the bound of pending calls) is dropped, one queued goes out
    // behind the others at the next call.
    HRESULT Send(pid_t pid, Wire::Op objectRequest, std::optional<TPipelinedCall>& call, int64_t deadline);
    // Waits until every pending call is answered or the deadline passes.
    void Settle(int64_t deadline);
    // Settles, and sends what did not run on to the next server: the thread's end.
    void Finish(int64_t deadline);
    bool HasHeldBack() const { return !FHeldBack.empty(); }
    const TPipelinedCall* FirstHeldBack() const;
    // Keeps a connection made to pid in another way (a kept one of pid that takes calls stays
    // instead).
    void Adopt(pid_t pid, std::shared_ptr<TComConnection> connection);
    // Holds back a call that no connection took, numbered as the thread's next one when it has
    // no number yet: it goes out before any later call.
    void HoldBackNew(TPipelinedCall call);

private:
    TKeptConnections() = default;
    class TKept;
    TKept* Find(pid_t pid);
    // In the thread's order, whatever the order in which their connections gave them back.
    void HoldBack(TPipelinedCall call);
    // Holds back what an ended connection will never answer.
    void Lose(TKept& kept);
    // Drops ended connections, and those that take no more calls once they answered all.
    void Sweep();
    // Takes answers and writes until done() or the deadline.
    template <class F>
    void Wait(TKept& kept, int64_t deadline, F&& done);

    AnsiString FDir;
    unsigned FFork = 0;
    uint64_t FNextSequence = 1;
    std::vector<std::unique_ptr<TKept>> FKept;
    std::deque<TPipelinedCall> FHeldBack;
};

// Sends this thread's held-back calls to the server that now serves their class; activation
// knows how to reach it. Used at the thread's end.
void ResendHeldBack(TKeptConnections& kept, int64_t deadline);

// Bound of one pipelined call in all (connecting, starting a server, waiting at the bound of
// pending calls), and of what the thread's end waits for answers.
extern int ComPipelinedCallBoundMs;
extern int ComPipelinedSettleMs;
// How long a stalled server is not waited for.
extern int ComStalledBackoffMs;
