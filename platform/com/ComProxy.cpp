/*
 * Client side of calls to objects in another process. Proxies pass their methods to a
 * TRemoteObject, which encodes each request with Wire::TWriter and exchanges it over a shared
 * TComConnection. A connection serialises transfers with a lock and marks itself broken on the
 * first write, read or reply-type failure; after that every request fails at once. Waits are
 * bounded by an optional per-thread deadline, which TComCallDeadline sets for its lifetime and
 * then restores. Replies are decoded into HRESULTs, output values and the thread's error
 * information.
 */
#include "ComProxy.h"

#include <algorithm>

// Default call timeout in milliseconds, which is two minutes.
int ComCallTimeoutMs = 120000;

namespace {
thread_local int64_t CallDeadline = 0;   // 0: none
}

// The enclosing deadline is saved here and restored by the destructor, so deadlines nest by scope.
TComCallDeadline::TComCallDeadline(int64_t deadline) : FSaved(CallDeadline) { CallDeadline = deadline; }
TComCallDeadline::~TComCallDeadline() { CallDeadline = FSaved; }

int TComCallDeadline::Bound(int timeoutMs)
{
    if (CallDeadline == 0) return timeoutMs;
    // For example, a 5000 ms timeout with 300 ms left gives 300. A deadline already past still
    // gives 1 ms rather than zero or a negative wait.
    return std::max(1, std::min(timeoutMs, ComRemainingMs(CallDeadline)));
}

HRESULT TComConnection::Request(Wire::TWriter& request, std::vector<uint8_t>& answer, int timeoutMs)
{
    std::vector<uint8_t>* answers[] = {&answer};
    return Transfer(request.Frame(), answers, 1, timeoutMs);
}

HRESULT TComConnection::Request(std::initializer_list<Wire::TWriter*> requests,
                                std::initializer_list<std::vector<uint8_t>*> answers, int timeoutMs)
{
    // All frames go out in one write, and the answers are then read in order, one per answer
    // pointer.
    std::vector<uint8_t> bytes;
    for (Wire::TWriter* r : requests) {
        const auto& frame = r->Frame();
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    return Transfer(bytes, answers.begin(), answers.size(), timeoutMs);
}

HRESULT TComConnection::Transfer(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* const* answers, size_t count,
                                 int timeoutMs)
{
    std::lock_guard<std::mutex> guard(FLock);
    // Once broken, a connection is never used again.
    if (FBroken) return RPC_E_DISCONNECTED;
    // A server that closed before reading the request never ran it: the caller may send it again.
    if (!WriteAll(FSocket.Fd(), bytes.data(), bytes.size(), TComCallDeadline::Bound(timeoutMs))) {
        FBroken = true;
        // Any other write failure, timeouts included, gives RPC_E_DISCONNECTED.
        return errno == EPIPE || errno == ECONNRESET ? RPC_E_SERVER_DIED_DNE : RPC_E_DISCONNECTED;
    }
    for (size_t i = 0; i < count; ++i) {
        // Each answer gets its own bound, so without a deadline the total wait for several answers
        // can exceed timeoutMs.
        TReadResult r = FReader.Read(FSocket.Fd(), *answers[i], TComCallDeadline::Bound(timeoutMs));
        if (r != TReadResult::Ok) {
            FBroken = true;
            switch (r) {
            case TReadResult::TimedOut: return RPC_E_TIMEOUT;
            case TReadResult::Closed: return RPC_E_DISCONNECTED;
            // A reset after earlier answers arrived gives RPC_E_DISCONNECTED, since those answers
            // show that requests ran.
            case TReadResult::Reset: return i == 0 ? RPC_E_SERVER_DIED_DNE : RPC_E_DISCONNECTED;
            default: return RPC_E_INVALID_DATA;
            }
        }
        // Every answer must start with the reply opcode; anything else breaks the connection.
        if ((*answers[i])[0] != Wire::OpReply) {
            FBroken = true;
            return RPC_E_INVALID_DATA;
        }
    }
    return S_OK;
}

void TComConnection::Send(Wire::TWriter& message)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (FBroken) return;
    const auto& frame = message.Frame();
    // A one-way message with no answer. It waits at most 5 s, or less under a deadline, and a
    // failure only marks the connection broken.
    if (!WriteAll(FSocket.Fd(), frame.data(), frame.size(), TComCallDeadline::Bound(5000))) FBroken = true;
}

HRESULT ReadResult(Wire::TReader& r)
{
    HRESULT hr = r.I32();
    if (FAILED(hr)) {
        // A flag byte says whether error information follows. Otherwise the thread's information
        // is cleared, so no stale error is reported.
        if (r.U8()) SetErrorInfoData(r.ErrorInfo());
        else SetErrorInfo(0, nullptr);
    }
    return hr;
}

TRemoteObject::~TRemoteObject()
{
    // The last object of a connection closes it, which releases the reference just as well.
    if (FConnection.use_count() == 1) return;
    Wire::TWriter w(Wire::OpRelease);
    w.U32(FId);
    FConnection->Send(w);
}

void WriteCall(Wire::TWriter& w, uint32_t id, int slot, const VARIANT* args, UINT count)
{
    // Call turns this into E_INVALIDARG.
    if (count > Wire::MaxArgs) throw EWireError("Too many arguments");
    w.U32(id);
    w.U16(uint16_t(slot));
    w.U16(uint16_t(count));
    for (UINT i = 0; i < count; ++i) w.Variant(args[i]);
    w.Frame();
}

HRESULT TRemoteObject::Call(int slot, VARIANT* args, UINT count)
{
    Wire::TWriter w(Wire::OpCall);
    try {
        WriteCall(w, FId, slot, args, count);
    } catch (const EWireError&) {
        return E_INVALIDARG;
    }
    // Cleared before the exchange, so only information from this reply remains afterwards.
    SetErrorInfo(0, nullptr);
    return FConnection->Exchange(w, [](Wire::TReader& r) { return ReadResult(r); });
}

HRESULT TRemoteObject::Query(REFIID iid, void** object)
{
    *object = nullptr;
    // An interface with no marshaler, other than IDispatch, is refused locally without a round
    // trip.
    if (!FindInterfaceMarshaler(iid) && iid != IID_IDispatch) return E_NOINTERFACE;
    Wire::TWriter w(Wire::OpQuery);
    w.U32(FId);
    w.Guid(iid);
    uint32_t id = 0;
    HRESULT hr = FConnection->Exchange(w, [&](Wire::TReader& r) {
        HRESULT h = ReadResult(r);
        if (SUCCEEDED(h)) id = r.U32();
        return h;
    });
    if (FAILED(hr)) return hr;
    *object = MakeProxy(FConnection, id, iid);
    return *object ? S_OK : E_NOINTERFACE;
}

HRESULT TRemoteObject::TypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    Wire::TWriter w(Wire::OpTypeInfoCount);
    w.U32(FId);
    return FConnection->Exchange(w, [&](Wire::TReader& r) {
        HRESULT h = ReadResult(r);
        *count = SUCCEEDED(h) ? r.U32() : 0;
        return h;
    });
}

HRESULT TRemoteObject::GetIDsOfNames(OLECHAR** names, UINT count, DISPID* ids)
{
    if (!names || !ids) return E_POINTER;
    // An empty or oversized name list is refused before anything is sent.
    if (count == 0 || count > Wire::MaxArgs) return E_INVALIDARG;
    Wire::TWriter w(Wire::OpGetIDs);
    w.U32(FId);
    w.U16(uint16_t(count));
    for (UINT i = 0; i < count; ++i) {
        uint32_t n = 0;
        while (names[i][n]) ++n;
        w.Text(names[i], n);
    }
    return FConnection->Exchange(w, [&](Wire::TReader& r) {
        HRESULT h = r.I32();
        // One id is read for every name, whatever the result code.
        for (UINT i = 0; i < count; ++i) ids[i] = r.I32();
        return h;
    });
}

HRESULT TRemoteObject::Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                              UINT* argErr)
{
    if (!params) return E_POINTER;
    // Named arguments are not supported.
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    if (params->cArgs > Wire::MaxArgs) return DISP_E_BADPARAMCOUNT;
    Wire::TWriter w(Wire::OpInvoke);
    try {
        w.U32(FId);
        w.I32(id);
        w.U16(flags);
        w.U16(uint16_t(params->cArgs));
        for (UINT i = 0; i < params->cArgs; ++i) w.Variant(params->rgvarg[i]);
        w.Frame();
    } catch (const EWireError&) {
        // Raised when an argument cannot be encoded on the wire.
        return DISP_E_BADVARTYPE;
    }
    return FConnection->Exchange(w, [&](Wire::TReader& r) {
        HRESULT h = r.I32();
        TVariant value;
        r.Variant(value);
        if (r.U8()) {
            EXCEPINFO e{};
            e.wCode = r.U16();
            e.scode = r.I32();
            e.dwHelpContext = r.U32();
            e.bstrSource = r.NullableText();
            e.bstrDescription = r.NullableText();
            e.bstrHelpFile = r.NullableText();
            // The exception information goes to the caller when asked for; otherwise its strings
            // are freed here.
            if (excepInfo) *excepInfo = e;
            else ClearExcepInfo(&e);
        }
        UINT err = r.U32();
        if (argErr) *argErr = err;
        // The decoded value is copied into result only when the caller passed one.
        if (result) VariantCopy(result, &value);
        return h;
    });
}

IUnknown* MakeProxy(const std::shared_ptr<TComConnection>& connection, uint32_t id, REFIID iid)
{
    auto remote = std::make_shared<TRemoteObject>(connection, id, iid);
    // IUnknown and IDispatch get the generic dispatch proxy. Any other interface needs a marshaler
    // with a Proxy, or the result is null, which Query turns into E_NOINTERFACE.
    if (iid == IID_IUnknown || iid == IID_IDispatch) return new TDispatchProxy<IDispatch>(remote);
    const TInterfaceMarshaler* m = FindInterfaceMarshaler(iid);
    return m && m->Proxy ? m->Proxy(remote) : nullptr;
}
