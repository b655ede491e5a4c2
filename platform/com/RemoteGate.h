#pragma once
// Where remote peers come in: a thread of its own accepts them on the TCP listener, sends each
// its challenge and checks its proof of the shared key, so that peers that never prove it,
// however many and however fast they come, cost the apartment's thread nothing. Only peers
// that proved the key are handed over, welcomed and with nothing of theirs read beyond the proof.

#include "ComSocket.h"
#include "RemoteAuth.h"

#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

class TRemoteGate {
public:
    // At most maxUnproven peers wait for their proof, and this many of one address: a new one
    // beyond that closes the one waiting longest that has sent nothing yet, or itself when all
    // have begun their proof. Room for many, so that a keyed peer under a flood has time to
    // answer its challenge before it is the longest waiting.
    static constexpr size_t MaxUnprovenPerAddress = 4;
    // Taken in per wake-up, so that the gate also looks at the peers it has.
    static constexpr int AcceptsPerWake = 64;

    TRemoteGate(TSocket listener, const RemoteAuth::TKey& key, int proofTimeoutMs, size_t maxUnproven);
    ~TRemoteGate();   // stops the thread; peers still unproven are closed
    TRemoteGate(const TRemoteGate&) = delete;
    TRemoteGate& operator=(const TRemoteGate&) = delete;

    // Readable while proven peers wait to be taken.
    int ReadyFd() const { return FReady; }
    std::vector<TSocket> TakeProven();

private:
    struct TUnproven {
        TSocket Socket;
        AnsiString Address;
        RemoteAuth::TNonce Challenge{};
        std::vector<uint8_t> Input;   // of the proof frame, never past it
        int64_t Opened = 0;
        std::list<int>::iterator InOrder, InAddress;
    };
    void Run();
    // False when the process has run out of descriptors.
    bool AcceptSome();
    // Closes a waiting peer to make room for one more of address; false when none may go.
    bool MakeRoom(const AnsiString& address);
    // The first peer of those, in order, that has sent nothing; -1 when all have.
    int FirstSilent(const std::list<int>& peers) const;
    void OnReadable(int fd);
    void Drop(int fd);
    void Forget(std::map<int, TUnproven>::iterator it);   // its socket closes with it
    void CloseExpired(int64_t now);
    int NextTimeout(int64_t now) const;

    TSocket FListener;
    RemoteAuth::TKey FKey;
    int FProofTimeoutMs;
    size_t FMaxUnproven;
    int FEpoll = -1, FStop = -1, FReady = -1;
    // Gate thread only: the peers waiting, by descriptor, in the order they came, and of each
    // address in the order they came.
    std::map<int, TUnproven> FUnproven;
    std::list<int> FOrder;
    std::map<AnsiString, std::list<int>> FByAddress;
    std::mutex FLock;
    std::vector<TSocket> FProven;   // under FLock
    std::thread FThread;
};
