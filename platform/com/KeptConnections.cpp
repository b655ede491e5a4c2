#include "KeptConnections.h"

#include "ComEndpoints.h"

#include <unistd.h>

namespace {

// A thread reaches one server as a rule, a few when several run.
constexpr size_t MaxKept = 4;

} // namespace

std::shared_ptr<TComConnection> ConnectProcess(const AnsiString& socketPath, bool* busy)
{
    // A busy or stopped server makes a client wait for its connection no longer than for an
    // answer; busy then tells that the server is there, so that no other is started.
    TSocket s = ConnectLocal(socketPath, ComCallTimeoutMs, busy);
    if (!s.Valid() || !PeerHasUid(s.Fd(), ::geteuid())) return nullptr;
    return std::make_shared<TComConnection>(std::move(s));
}

TKeptConnections& TKeptConnections::ForThread(const AnsiString& dir)
{
    thread_local TKeptConnections kept;
    if (kept.FDir != dir || kept.FFork != ComForkGeneration()) {
        kept.FKept.clear();
        kept.FDir = dir;
        kept.FFork = ComForkGeneration();
    }
    return kept;
}

TKeptConnections::TKept* TKeptConnections::Find(pid_t pid)
{
    for (auto& k : FKept)
        if (k.Pid == pid) return &k;
    return nullptr;
}

TKeptConnections::TKept& TKeptConnections::Keep(pid_t pid, std::shared_ptr<TComConnection> connection)
{
    Drop(pid);
    if (FKept.size() >= MaxKept) FKept.erase(FKept.begin());
    return FKept.emplace_back(TKept{pid, std::move(connection)});
}

void TKeptConnections::Adopt(pid_t pid, std::shared_ptr<TComConnection> connection) { Keep(pid, std::move(connection)); }

void TKeptConnections::Drop(pid_t pid)
{
    for (auto it = FKept.begin(); it != FKept.end(); ++it)
        if (it->Pid == pid) {
            FKept.erase(it);
            return;
        }
}

HRESULT TKeptConnections::RequestAndCall(pid_t pid, Wire::TWriter& request, int slot, const TCallArguments& arguments,
                                         HRESULT& callHr, int timeoutMs)
{
    for (;;) {
        TKept* kept = Find(pid);
        if (!kept) {
            auto c = ConnectProcess(ProcessSocketPath(FDir, pid));
            if (!c) return RPC_S_SERVER_UNAVAILABLE;
            kept = &Keep(pid, std::move(c));
        }
        bool reused = kept->Used;
        HRESULT hr = Exchange(*kept, request, slot, arguments, callHr, timeoutMs);
        if (hr == RPC_E_SERVER_DIED_DNE && reused) continue;   // dropped by Exchange: a new one
        return hr;
    }
}

HRESULT TKeptConnections::Exchange(TKept& kept, Wire::TWriter& request, int slot, const TCallArguments& arguments,
                                   HRESULT& callHr, int timeoutMs)
{
    uint32_t id = kept.NextId;
    Wire::TWriter call(Wire::OpCall);
    try {
        std::vector<TVariant> args = arguments();
        WriteCall(call, id, slot, args.data(), UINT(args.size()));
    } catch (const EWireError&) {
        return E_INVALIDARG;
    }
    Wire::TWriter release(Wire::OpRelease);
    release.U32(id);
    std::vector<uint8_t> objectAnswer, callAnswer;
    std::shared_ptr<TComConnection> connection = kept.Connection;
    HRESULT hr = connection->Request({&request, &call, &release}, {&objectAnswer, &callAnswer}, timeoutMs);
    if (FAILED(hr)) {
        Drop(kept.Pid);   // broken
        return hr;
    }
    kept.Used = true;
    try {
        Wire::TReader r(objectAnswer.data() + 1, objectAnswer.size() - 1);
        hr = ReadResult(r);
        if (FAILED(hr)) return hr;
        ++kept.NextId;
        Wire::TReader answer(callAnswer.data() + 1, callAnswer.size() - 1);
        callHr = ReadResult(answer);
        return S_OK;
    } catch (const EWireError&) {
        Drop(kept.Pid);
        return RPC_E_INVALID_DATA;
    }
}
