#pragma once
// The client side of out-of-process calls: a connection to a server process, remote interface
// pointers and the proxies that stand for them in the client.

#include "ComSocket.h"
#include "Marshal.h"
#include "Wire.h"

#include <array>
#include <initializer_list>
#include <memory>
#include <mutex>

// Bound for one call's answer; the server may be showing a modal window, so it is generous.
extern int ComCallTimeoutMs;

// While it lives, every blocking step of this thread's calls on connections (each write, each
// answer) and of remote activation (connect, the key's proof) ends by the deadline.
class TComCallDeadline {
public:
    explicit TComCallDeadline(int64_t deadline);
    ~TComCallDeadline();
    TComCallDeadline(const TComCallDeadline&) = delete;
    TComCallDeadline& operator=(const TComCallDeadline&) = delete;
    // timeoutMs, or what is left of this thread's deadline when that is less (at least 1).
    static int Bound(int timeoutMs);

private:
    int64_t FSaved;
};

class TComConnection {
public:
    explicit TComConnection(TSocket socket) : FSocket(std::move(socket)) {}
    // Sends the request and reads its answer (the payload after OpReply). Transport failures
    // give RPC_E_DISCONNECTED, RPC_E_TIMEOUT or RPC_E_INVALID_DATA and break the connection.
    HRESULT Request(Wire::TWriter& request, std::vector<uint8_t>& answer, int timeoutMs = ComCallTimeoutMs);
    // Sends the requests in one write and reads an answer for each of answers, in order (one-way
    // requests, having none, go last).
    HRESULT Request(std::initializer_list<Wire::TWriter*> requests, std::initializer_list<std::vector<uint8_t>*> answers,
                    int timeoutMs = ComCallTimeoutMs);
    // Request, then hands the answer to readAnswer; a malformed answer counts as invalid data.
    template <class F>
    HRESULT Exchange(Wire::TWriter& request, F&& readAnswer, int timeoutMs = ComCallTimeoutMs)
    {
        std::vector<uint8_t> answer;
        HRESULT hr = Request(request, answer, timeoutMs);
        if (FAILED(hr)) return hr;
        try {
            Wire::TReader r(answer.data() + 1, answer.size() - 1);
            return readAnswer(r);
        } catch (const EWireError&) {
            return RPC_E_INVALID_DATA;
        }
    }
    void Send(Wire::TWriter& message);   // no answer expected
    int Fd() const { return FSocket.Fd(); }
    // The socket of a connection that has carried nothing yet, for another owner.
    TSocket TakeSocket() { return std::move(FSocket); }

private:
    HRESULT Transfer(const std::vector<uint8_t>& bytes, std::vector<uint8_t>* const* answers, size_t count, int timeoutMs);
    std::mutex FLock;   // one request and its answer at a time
    TSocket FSocket;
    TFrameReader FReader;
    bool FBroken = false;
};

// An interface pointer held by a server for this client; the last owner releases it there.
class TRemoteObject {
public:
    TRemoteObject(std::shared_ptr<TComConnection> connection, uint32_t id, const IID& iid)
        : FConnection(std::move(connection)), FId(id), FIid(iid) {}
    ~TRemoteObject();
    TRemoteObject(const TRemoteObject&) = delete;
    TRemoteObject& operator=(const TRemoteObject&) = delete;

    const IID& Iid() const { return FIid; }
    // A virtual-table call; the error information of a failure becomes this thread's.
    HRESULT Call(int slot, VARIANT* args, UINT count);
    HRESULT Query(REFIID iid, void** object);
    HRESULT TypeInfoCount(UINT* count);
    HRESULT GetIDsOfNames(OLECHAR** names, UINT count, DISPID* ids);
    HRESULT Invoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr);

private:
    std::shared_ptr<TComConnection> FConnection;
    uint32_t FId;
    IID FIid;
};

// The proxy of an interface derived from IDispatch; typed proxies add their methods and send
// them with CallMethod.
template <class Intf>
class TDispatchProxy : public Intf {
public:
    explicit TDispatchProxy(std::shared_ptr<TRemoteObject> remote) : FRemote(std::move(remote)) {}
    virtual ~TDispatchProxy() = default;

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (!object) return E_POINTER;
        if (iid == IID_IUnknown || iid == FRemote->Iid() || (iid == IID_IDispatch && FRemote->Iid() != IID_IUnknown)) {
            *object = static_cast<Intf*>(this);
            AddRef();
            return S_OK;
        }
        return FRemote->Query(iid, object);
    }
    ULONG AddRef() override { return ++FRefCount; }
    ULONG Release() override
    {
        ULONG n = --FRefCount;
        if (n == 0) delete this;
        return n;
    }
    HRESULT GetTypeInfoCount(UINT* count) override { return FRemote->TypeInfoCount(count); }
    // Type information stays with the server; load the type library locally instead.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) override
    {
        return FRemote->GetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr) override
    {
        return FRemote->Invoke(id, flags, params, result, excepInfo, argErr);
    }

protected:
    template <class... A>
    HRESULT CallMethod(int slot, A... args)
    {
        std::array<VARIANT, sizeof...(A)> v{ToVariant(args)...};
        return FRemote->Call(slot, v.data(), UINT(v.size()));
    }

private:
    std::shared_ptr<TRemoteObject> FRemote;
    ULONG FRefCount = 1;
};

// A proxy for an interface pointer of the server: the registered typed proxy for iid, or an
// IDispatch proxy for IUnknown and IDispatch; null (and the reference released) otherwise.
IUnknown* MakeProxy(const std::shared_ptr<TComConnection>& connection, uint32_t id, REFIID iid);

// Reads an answer's result code and, for a failure that came with it, its error information.
HRESULT ReadResult(Wire::TReader& r);

// The request of a virtual-table call of object id; EWireError for an argument the wire does
// not carry.
void WriteCall(Wire::TWriter& w, uint32_t id, int slot, const VARIANT* args, UINT count);
