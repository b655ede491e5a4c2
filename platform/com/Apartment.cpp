// The server side of the apartment: one socket per server process (and a TCP socket when remote
// serving is on), watched by the running message loop; every frame is served on this thread.

#include "ActiveFile.h"
#include "ComEndpoints.h"
#include "ComServerCore.h"
#include "ComSocket.h"
#include "ComWatch.h"
#include "Marshal.h"
#include "RemoteGate.h"
#include "Wire.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

int ComFrameTimeoutMs = 10000;

namespace {

IComWatch* Watch = nullptr;
thread_local int InitCount = 0;

// Local peers are this user's own: as many as the process has descriptors for, beyond a reserve
// for its own files. Remote peers that proved the key have a share of their own; those that
// have not are the remote gate's, off this thread, so that they crowd out neither keyed peers
// nor local clients.
constexpr size_t DescriptorReserve = 64;
constexpr size_t MaxRemoteConnections = 64;
constexpr size_t MaxUnproven = 1024;   // of the local share, at most an eighth
constexpr int ProofTimeoutMs = 2000;
constexpr int ReplyTimeoutMs = 5000;
constexpr int SweepIntervalMs = 1000;
constexpr size_t MaxReadPerWake = 4u << 20;

struct TExport {
    ComPtr<IUnknown> Object;
    IID Iid;
};

class TServerConnection;

class TServer {
public:
    DWORD AddClassObject(REFCLSID clsid, IUnknown* object);
    HRESULT RevokeClassObject(DWORD cookie);
    DWORD AddActiveObject(REFCLSID clsid, IUnknown* object, bool strong);
    HRESULT RevokeActiveObject(DWORD cookie);
    IUnknown* FindClassObject(REFCLSID clsid);
    IUnknown* FindActiveObject(REFCLSID clsid);
    HRESULT ListenRemote(int port, const AnsiString& key);
    int RemotePort() const { return FRemotePort; }
    void Close(TServerConnection* c);
    void Shutdown();
    bool Stopping() const { return FStopping; }
    // While frames are served, the entries' holding locks follow the objects only at the end, so
    // that an object asked for, called and released in one go costs no lock change.
    void BeginBatch() { ++FBatches; }
    void EndBatch();

private:
    void EnsureListening();
    void Accept(int listenFd);
    // Serves a new peer's connection from now on.
    void Admit(TSocket socket, bool remote);
    bool CloseLongestSilent();
    void TakeRemote();
    void Sweep();

    struct TClassEntry {
        CLSID Clsid;
        ComPtr<IUnknown> Object;
        std::shared_ptr<TActiveFile> Entry;   // class-{CLSID}-<pid>, while registered
    };
    struct TActiveEntry {
        CLSID Clsid;
        IUnknown* Object;   // weak entries do not count a reference
        bool Strong;
    };
    bool HasActive(REFCLSID clsid) const;
    TActiveFile* ActiveFile(REFCLSID clsid);
    void UpdateHolding();
    int FBatches = 0;
    TSocket FListener;
    std::unique_ptr<TRemoteGate> FGate;
    AnsiString FSocketPath;
    int FRemotePort = 0;
    std::map<int, std::shared_ptr<TServerConnection>> FConnections;
    size_t FLocalCount = 0, FRemoteCount = 0;
    size_t FMaxLocal = 0;
    bool FAcceptPaused = false;   // at the cap: new local clients wait in the queue
    bool FStopping = false;
    std::map<DWORD, TClassEntry> FClasses;
    std::map<DWORD, TActiveEntry> FActive;
    std::vector<TActiveFile> FActiveFiles;
    DWORD FNextCookie = 1;
};

// Every descriptor the system grants, so that clients holding objects never lock others out. A
// server started by a client inherits that client's limit, however low it set it: where the
// system lets the process go above it, it takes the system's own ceiling instead.
size_t RaiseDescriptorLimit()
{
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0) return 0;
    unsigned long ceiling = 0;
    if (FILE* f = std::fopen("/proc/sys/fs/nr_open", "re")) {
        if (std::fscanf(f, "%lu", &ceiling) != 1) ceiling = 0;
        std::fclose(f);
    }
    if (files.rlim_max != RLIM_INFINITY && ceiling > files.rlim_max) {
        rlimit wider{rlim_t(ceiling), rlim_t(ceiling)};
        if (::setrlimit(RLIMIT_NOFILE, &wider) == 0) files = wider;
    }
    if (files.rlim_cur != files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
        ::getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur == RLIM_INFINITY ? size_t(-1) / 2 : size_t(files.rlim_cur);
}

TServer& Server()
{
    static TServer s;
    return s;
}

class TServerConnection : public std::enable_shared_from_this<TServerConnection> {
public:
    // A remote peer comes from the remote gate, its key proved.
    TServerConnection(TSocket socket, bool remote)
        : FSocket(std::move(socket)), FRemote(remote), FLastActive(ComNowMs()), FSerial(NextSerial++)
    {
    }
    int Fd() const { return FSocket.Fd(); }
    bool Remote() const { return FRemote; }
    bool Expired(int64_t now) const;
    // Which of two fell silent first; of those silent since the same moment, the older one.
    bool SilentBefore(const TServerConnection& o) const
    {
        return FLastActive != o.FLastActive ? FLastActive < o.FLastActive : FSerial < o.FSerial;
    }
    // Between requests: no object held, nothing read or sent (the socket may hold more).
    bool Idle() const { return !FBusy && !FBlocked && FExports.empty() && FInput.Empty() && FOutput.empty(); }
    void Start();
    void OnReadable();
    // Serves what the client has sent so far, without waiting for more.
    void Drain();
    // Waits until the answers kept for the client have left, or the deadline.
    void FlushBefore(int64_t deadline);
    // Before a bound closes the connection: what the peer sent while this process was busy
    // elsewhere is read and served, and counts as in time. False when nothing had come.
    bool CatchUp();
    void Close();

private:
    // Appends what the socket holds to the input; false when the peer has closed its side.
    bool ReadAvailable(bool* gotAny = nullptr);
    void ProcessFrames();
    // A peer that closed is served to the end of what it sent, then its connection closes.
    void CloseIfDone();
    // Serves one frame; false closes the connection.
    bool Serve(const uint8_t* data, size_t size);
    bool ServeCreate(Wire::TReader& r);
    bool ServeQuery(Wire::TReader& r);
    bool ServeRelease(Wire::TReader& r);
    bool ServeCall(Wire::TReader& r);
    bool ServeInvoke(Wire::TReader& r);
    bool ServeGetIDs(Wire::TReader& r);
    bool ServeTypeInfoCount(Wire::TReader& r);
    bool ServeGetActive(Wire::TReader& r);
    // Answers with hr and, for a success, the new object's number.
    bool ReplyObject(HRESULT hr, const IID& iid, ComPtr<IUnknown> object);
    bool Reply(Wire::TWriter& w);
    // Sends what is kept. A peer that can no longer take answers still has what it sent served:
    // its answers are dropped from then on.
    void Flush();
    void OnWritable();
    void UpdateReading();
    void WriteResult(Wire::TWriter& w, HRESULT hr, const IID& iid, IUnknown* object);
    TExport* Find(uint32_t id);
    IDispatch* FindDispatch(uint32_t id, HRESULT& hr, ComPtr<IDispatch>& disp);

    TSocket FSocket;
    bool FRemote;
    int64_t FLastActive;
    uint64_t FSerial;   // in the order connections came
    static inline uint64_t NextSerial = 0;
    Wire::TFrameBuffer FInput;
    int64_t FDeadline = 0;   // 0: no frame pending
    // Answers not sent yet: those of the frames being served go in one send at the end; those
    // the client has not taken (FBlocked) hold its further frames back.
    std::vector<uint8_t> FOutput;
    size_t FOutputFrom = 0;
    int64_t FOutputSince = 0;
    bool FBlocked = false;
    bool FServing = false;
    bool FBusy = false;
    bool FPaused = false;   // not read until the running call ends
    bool FPeerClosed = false;   // the peer sent all it will send
    bool FPeerGone = false;   // the peer takes no answers
    bool FClosed = false;
    std::map<uint32_t, TExport> FExports;
    uint32_t FNextId = 1;
};

bool TServerConnection::Expired(int64_t now) const
{
    // A client that does not take its answers, a frame begun and not finished.
    if (FBlocked && now - FOutputSince > ReplyTimeoutMs) return true;
    if (FDeadline != 0 && now > FDeadline) return true;
    // Silence on a connection that holds nothing.
    return Idle() && now - FLastActive > ComFrameTimeoutMs;
}

void TServerConnection::Start()
{
    auto self = weak_from_this();
    Watch->Watch(Fd(), [self] {
        if (auto c = self.lock()) c->OnReadable();
    });
}

void TServerConnection::Close()
{
    if (FClosed) return;
    FClosed = true;
    if (Watch) Watch->Unwatch(Fd());
    // The client's references go with its connection; releasing may destroy objects, which
    // may call back into the server.
    auto exports = std::move(FExports);
    FExports.clear();
    exports.clear();
    FSocket.Close();
}

void TServerConnection::UpdateReading() { Watch->SetEnabled(Fd(), !FPaused && !FBlocked); }

void TServerConnection::OnReadable()
{
    if (FClosed) return;
    if (FBusy) {
        // A nested loop runs inside this client's call: its further frames wait for the call.
        FPaused = true;
        UpdateReading();
        return;
    }
    auto keep = shared_from_this();
    if (!ReadAvailable()) FPeerClosed = true;
    ProcessFrames();
    CloseIfDone();
}

void TServerConnection::CloseIfDone()
{
    // Every whole frame is served once nothing holds the input back; a partial one never ends.
    if (FPeerClosed && !FClosed && !FBusy && !FServing && !FBlocked) Server().Close(this);
}

bool TServerConnection::ReadAvailable(bool* gotAny)
{
    // Everything readable now, so that a client's pipelined frames are served in one go; a cap
    // keeps one fast client from holding the loop.
    uint8_t buf[65536];
    for (size_t taken = 0; taken < MaxReadPerWake;) {
        ssize_t n = ::recv(Fd(), buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return false;
        if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        FInput.Append(buf, size_t(n));
        if (gotAny) *gotAny = true;
        taken += size_t(n);
        if (size_t(n) < sizeof buf) break;
    }
    return true;
}

bool TServerConnection::CatchUp()
{
    if (FClosed || FBusy || FBlocked) return false;
    auto keep = shared_from_this();
    bool gotAny = false;
    bool open = ReadAvailable(&gotAny);
    if (open && !gotAny) return false;
    if (gotAny) {
        // The peer sent this in time; the bound starts again from when this process took it.
        FLastActive = ComNowMs();
        FDeadline = 0;
    }
    FPeerClosed |= !open;
    ProcessFrames();
    CloseIfDone();
    return true;
}

void TServerConnection::Drain()
{
    auto keep = shared_from_this();
    uint8_t buf[65536];
    for (ssize_t n; !FClosed && (n = ::recv(Fd(), buf, sizeof buf, MSG_DONTWAIT)) > 0;) FInput.Append(buf, size_t(n));
    ProcessFrames();
}

void TServerConnection::FlushBefore(int64_t deadline)
{
    auto keep = shared_from_this();
    while (!FClosed && FBlocked) {
        pollfd p{Fd(), POLLOUT, 0};
        int64_t left = deadline - ComNowMs();
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) return;
        OnWritable();
    }
}

// Frames served in one go: the running-object entries' holding locks are brought up to date at
// its end, before the answers leave.
class TBatch {
public:
    TBatch() { Server().BeginBatch(); }
    ~TBatch() { End(); }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;
    void End()
    {
        if (!FEnded) Server().EndBatch();
        FEnded = true;
    }

private:
    bool FEnded = false;
};

void TServerConnection::ProcessFrames()
{
    auto keep = shared_from_this();
    bool consumed = false;
    bool outer = !FServing;
    FServing = true;
    TBatch batch;
    while (!FClosed && !FBlocked) {
        Wire::TFrameBuffer::TState state = FInput.Next(Wire::MaxFrame);
        if (state == Wire::TFrameBuffer::Malformed) {
            batch.End();
            Flush();
            Server().Close(this);
            return;
        }
        if (state == Wire::TFrameBuffer::Incomplete) break;
        // The frame is served from its own copy: a nested loop may read more into the buffer.
        std::vector<uint8_t> frame(FInput.Payload(), FInput.Payload() + FInput.PayloadSize());
        FInput.Pop();
        consumed = true;
        FBusy = true;
        bool ok = false;
        try {
            ok = Serve(frame.data(), frame.size());
        } catch (const EWireError&) {
            ok = false;
        }
        FBusy = false;
        FLastActive = ComNowMs();
        if (FClosed) return;
        if (!ok) {
            batch.End();
            Flush();
            Server().Close(this);
            return;
        }
        if (FPaused) {
            FPaused = false;
            UpdateReading();
        }
    }
    batch.End();
    if (outer) {
        FServing = false;
        if (!FClosed) Flush();
    }
    // A started frame must be complete in time.
    if (FClosed) return;
    if (FInput.Empty()) FDeadline = 0;
    else if (consumed || FDeadline == 0) FDeadline = ComNowMs() + ComFrameTimeoutMs;
}

// Never waits: what the socket does not take now is kept and sent as it drains, and the
// connection's further frames wait meanwhile, so that a client that does not read its answers
// holds up nobody but itself. The answers to the frames served in one go leave together.
bool TServerConnection::Reply(Wire::TWriter& w)
{
    if (FPeerGone) return true;
    const auto& frame = w.Frame();
    FOutput.insert(FOutput.end(), frame.begin(), frame.end());
    if (!FServing) Flush();
    return true;
}

void TServerConnection::Flush()
{
    if (FOutputFrom == FOutput.size()) return;
    ssize_t n = ::send(Fd(), FOutput.data() + FOutputFrom, FOutput.size() - FOutputFrom, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        // The reader has gone (a program that ended at once): what it wrote is still in the
        // socket and is served; only its answers have nowhere to go.
        FPeerGone = true;
        FOutputFrom = FOutput.size();
    }
    if (n > 0) FOutputFrom += size_t(n);
    if (FOutputFrom == FOutput.size()) {
        FOutput.clear();
        FOutputFrom = 0;
        if (FBlocked) {
            FBlocked = false;
            Watch->WatchWritable(Fd(), nullptr);
            UpdateReading();
        }
        return;
    }
    if (!FBlocked) {
        FBlocked = true;
        FOutputSince = ComNowMs();
        auto self = weak_from_this();
        Watch->WatchWritable(Fd(), [self] {
            if (auto c = self.lock()) c->OnWritable();
        });
        UpdateReading();
    }
}

void TServerConnection::OnWritable()
{
    if (FClosed) return;
    auto keep = shared_from_this();
    Flush();
    if (FBlocked) return;
    ProcessFrames();
    CloseIfDone();
}

TExport* TServerConnection::Find(uint32_t id)
{
    auto it = FExports.find(id);
    return it == FExports.end() ? nullptr : &it->second;
}

IDispatch* TServerConnection::FindDispatch(uint32_t id, HRESULT& hr, ComPtr<IDispatch>& disp)
{
    TExport* e = Find(id);
    hr = e ? e->Object->QueryInterface(IID_IDispatch, disp.OutVoid()) : RPC_E_DISCONNECTED;
    return SUCCEEDED(hr) ? disp.Get() : nullptr;
}

// A failure goes back with the object's error information when it offers it for iid.
void TServerConnection::WriteResult(Wire::TWriter& w, HRESULT hr, const IID& iid, IUnknown* object)
{
    w.I32(hr);
    if (SUCCEEDED(hr)) return;
    ComPtr<IErrorInfo> info;
    ComPtr<ISupportErrorInfo> support;
    bool offers = object && SUCCEEDED(object->QueryInterface(IID_ISupportErrorInfo, support.OutVoid())) &&
                  support->InterfaceSupportsErrorInfo(iid) == S_OK;
    if (GetErrorInfo(0, info.Out()) == S_OK && offers) {
        w.U8(1);
        w.ErrorInfo(ReadErrorInfo(info.Get()));
    } else {
        w.U8(0);
    }
}

bool TServerConnection::ReplyObject(HRESULT hr, const IID& iid, ComPtr<IUnknown> object)
{
    if (FClosed) return true;
    Wire::TWriter w(Wire::OpReply);
    WriteResult(w, hr, iid, nullptr);
    if (SUCCEEDED(hr)) {
        uint32_t id = FNextId++;
        FExports[id] = {std::move(object), iid};
        w.U32(id);
    }
    return Reply(w);
}

bool TServerConnection::Serve(const uint8_t* data, size_t size)
{
    Wire::TReader r(data, size);
    uint8_t op = r.U8();
    switch (op) {
    case Wire::OpCreate: return ServeCreate(r);
    case Wire::OpQuery: return ServeQuery(r);
    case Wire::OpRelease: return ServeRelease(r);
    case Wire::OpCall: return ServeCall(r);
    case Wire::OpInvoke: return ServeInvoke(r);
    case Wire::OpGetIDs: return ServeGetIDs(r);
    case Wire::OpTypeInfoCount: return ServeTypeInfoCount(r);
    case Wire::OpGetActive: return ServeGetActive(r);
    default: return false;
    }
}

bool TServerConnection::ServeCreate(Wire::TReader& r)
{
    CLSID clsid = r.Guid();
    IID iid = r.Guid();
    r.ExpectEnd();
    ComPtr<IUnknown> classObject(Server().FindClassObject(clsid), false);
    ComPtr<IClassFactory> factory;
    HRESULT hr = Server().Stopping() ? CO_E_SERVER_STOPPING : REGDB_E_CLASSNOTREG;
    ComPtr<IUnknown> object;
    if (classObject) {
        hr = classObject->QueryInterface(IID_IClassFactory, factory.OutVoid());
        if (SUCCEEDED(hr)) hr = factory->CreateInstance(nullptr, iid, object.OutVoid());
    }
    return ReplyObject(hr, iid, std::move(object));
}

bool TServerConnection::ServeQuery(Wire::TReader& r)
{
    uint32_t id = r.U32();
    IID iid = r.Guid();
    r.ExpectEnd();
    TExport* e = Find(id);
    ComPtr<IUnknown> object;
    HRESULT hr = e ? e->Object->QueryInterface(iid, object.OutVoid()) : RPC_E_DISCONNECTED;
    return ReplyObject(hr, iid, std::move(object));
}

// One-way: no answer.
bool TServerConnection::ServeRelease(Wire::TReader& r)
{
    uint32_t id = r.U32();
    r.ExpectEnd();
    auto it = FExports.find(id);
    if (it != FExports.end()) {
        TExport gone = std::move(it->second);
        FExports.erase(it);
    }
    return true;
}

bool TServerConnection::ServeCall(Wire::TReader& r)
{
    uint32_t id = r.U32();
    uint16_t slot = r.U16();
    uint16_t count = r.U16();
    if (count > Wire::MaxArgs) return false;
    std::vector<TVariant> args(count);
    for (auto& a : args) r.Variant(a);
    r.ExpectEnd();
    TExport* e = Find(id);
    HRESULT hr = RPC_E_DISCONNECTED;
    ComPtr<IUnknown> object;
    IID iid = GUID_NULL;
    if (e) {
        object = e->Object;
        iid = e->Iid;
        const TInterfaceMarshaler* m = FindInterfaceMarshaler(iid);
        hr = E_NOTIMPL;
        if (m && slot < m->Stubs.size() && m->Stubs[slot]) {
            SetErrorInfo(0, nullptr);
            try {
                hr = m->Stubs[slot](object.Get(), args.data(), count);
            } catch (...) {
                hr = E_UNEXPECTED;
            }
            if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_BADPARAMCOUNT) hr = E_INVALIDARG;
        }
    }
    if (FClosed) return true;
    Wire::TWriter w(Wire::OpReply);
    WriteResult(w, hr, iid, object.Get());
    return Reply(w);
}

bool TServerConnection::ServeInvoke(Wire::TReader& r)
{
    uint32_t id = r.U32();
    DISPID dispid = r.I32();
    WORD flags = r.U16();
    uint16_t count = r.U16();
    if (count > Wire::MaxArgs) return false;
    std::vector<TVariant> args(count);
    for (auto& a : args) r.Variant(a);
    r.ExpectEnd();
    HRESULT hr;
    ComPtr<IDispatch> disp;
    TVariant result;
    EXCEPINFO excep{};
    UINT argErr = 0;
    if (FindDispatch(id, hr, disp)) {
        DISPPARAMS params{count ? static_cast<VARIANT*>(args.data()) : nullptr, nullptr, count, 0};
        try {
            hr = disp->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &excep, &argErr);
        } catch (...) {
            hr = E_UNEXPECTED;
        }
    }
    if (FClosed) {
        ClearExcepInfo(&excep);
        return true;
    }
    Wire::TWriter w(Wire::OpReply);
    w.I32(hr);
    try {
        Wire::TWriter probe(Wire::OpReply);
        probe.Variant(result);
        w.Variant(result);
    } catch (const EWireError&) {
        w.Variant(TVariant());
    }
    bool hasExcep = hr == DISP_E_EXCEPTION;
    w.U8(hasExcep);
    if (hasExcep) {
        w.U16(excep.wCode);
        w.I32(excep.scode);
        w.U32(excep.dwHelpContext);
        w.NullableText(excep.bstrSource);
        w.NullableText(excep.bstrDescription);
        w.NullableText(excep.bstrHelpFile);
    }
    ClearExcepInfo(&excep);
    w.U32(argErr);
    return Reply(w);
}

bool TServerConnection::ServeGetIDs(Wire::TReader& r)
{
    uint32_t id = r.U32();
    uint16_t count = r.U16();
    if (count == 0 || count > Wire::MaxArgs) return false;
    std::vector<WideString> names(count);
    for (auto& n : names) n = r.Text();
    r.ExpectEnd();
    std::vector<OLECHAR*> ptrs;
    for (auto& n : names) ptrs.push_back(n.data());
    std::vector<DISPID> ids(count, DISPID_UNKNOWN);
    HRESULT hr;
    ComPtr<IDispatch> disp;
    if (FindDispatch(id, hr, disp))
        hr = disp->GetIDsOfNames(GUID_NULL, ptrs.data(), count, LOCALE_USER_DEFAULT, ids.data());
    Wire::TWriter w(Wire::OpReply);
    w.I32(hr);
    for (DISPID d : ids) w.I32(d);
    return Reply(w);
}

bool TServerConnection::ServeTypeInfoCount(Wire::TReader& r)
{
    uint32_t id = r.U32();
    r.ExpectEnd();
    HRESULT hr;
    ComPtr<IDispatch> disp;
    UINT count = 0;
    if (FindDispatch(id, hr, disp)) hr = disp->GetTypeInfoCount(&count);
    Wire::TWriter w(Wire::OpReply);
    WriteResult(w, hr, IID_IDispatch, nullptr);
    if (SUCCEEDED(hr)) w.U32(count);
    return Reply(w);
}

bool TServerConnection::ServeGetActive(Wire::TReader& r)
{
    CLSID clsid = r.Guid();
    IID iid = r.Guid();
    r.ExpectEnd();
    ComPtr<IUnknown> object;
    HRESULT hr = MK_E_UNAVAILABLE;
    if (FRemote) hr = E_ACCESSDENIED;   // the table is this computer's only
    else if (Server().Stopping()) hr = MK_E_UNAVAILABLE;
    else if (ComPtr<IUnknown> found{Server().FindActiveObject(clsid), false})
        hr = found->QueryInterface(iid, object.OutVoid());
    return ReplyObject(hr, iid, std::move(object));
}

void TServer::EnsureListening()
{
    if (FListener.Valid()) return;
    if (!Watch) throw EOleSysError("No message loop watches the server's sockets", E_UNEXPECTED);
    size_t files = RaiseDescriptorLimit();
    FMaxLocal = files > 2 * DescriptorReserve + MaxRemoteConnections ? files - DescriptorReserve - MaxRemoteConnections
                                                                      : DescriptorReserve;
    FSocketPath = ProcessSocketPath(::getpid());
    FListener = ListenLocal(FSocketPath);
    SetNonBlocking(FListener.Fd(), true);
    int fd = FListener.Fd();
    Watch->Watch(fd, [this, fd] { Accept(fd); });
    Watch->SetTimer(SweepIntervalMs, [this] { Sweep(); });
}

void TServer::Accept(int listenFd)
{
    for (;;) {
        if (FLocalCount >= FMaxLocal && !CloseLongestSilent()) {
            // Clients wait their turn in the queue; a closing connection lets the next in.
            FAcceptPaused = true;
            Watch->SetEnabled(listenFd, false);
            return;
        }
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        // Non-blocking from the start: served by the loop, never waited on.
        TSocket s(::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!s.Valid()) return;
        // Local peers must be this user (remote peers prove the shared key at the gate).
        if (!PeerHasUid(s.Fd(), ::geteuid())) continue;
        ++FLocalCount;
        Admit(std::move(s), false);
    }
}

void TServer::Admit(TSocket socket, bool remote)
{
    auto c = std::make_shared<TServerConnection>(std::move(socket), remote);
    FConnections[c->Fd()] = c;
    c->Start();
    // A client sends its request right after connecting (or proving the key): served now, not a
    // loop later.
    c->OnReadable();
}

// Peers that proved the key at the gate, as many as the remote share has room for.
void TServer::TakeRemote()
{
    for (TSocket& peer : FGate->TakeProven()) {
        if (FRemoteCount >= MaxRemoteConnections) continue;
        ++FRemoteCount;
        Admit(std::move(peer), true);
    }
}

// At the descriptor limit the local connection silent longest that holds nothing (a kept
// connection between two messages) makes room, so that however low the limit, clients holding
// no object never lock others out; its client connects anew for its next request.
bool TServer::CloseLongestSilent()
{
    // Longest silent first; the socket is asked only of those, mostly the first.
    auto later = [](TServerConnection* a, TServerConnection* b) { return b->SilentBefore(*a); };
    std::vector<TServerConnection*> idle;
    for (auto& [fd, c] : FConnections)
        if (!c->Remote() && c->Idle()) idle.push_back(c.get());
    std::make_heap(idle.begin(), idle.end(), later);
    for (; !idle.empty(); idle.pop_back()) {
        std::pop_heap(idle.begin(), idle.end(), later);
        if (NothingToRead(idle.back()->Fd())) {
            Close(idle.back());
            return true;
        }
    }
    return false;
}

void TServer::Close(TServerConnection* c)
{
    auto it = FConnections.find(c->Fd());
    if (it == FConnections.end()) return;
    auto keep = it->second;
    FConnections.erase(it);
    --(keep->Remote() ? FRemoteCount : FLocalCount);
    keep->Close();
    if (FAcceptPaused && FLocalCount < FMaxLocal) {
        FAcceptPaused = false;
        Watch->SetEnabled(FListener.Fd(), true);
    }
}

void TServer::Sweep()
{
    int64_t now = ComNowMs();
    std::vector<std::shared_ptr<TServerConnection>> expired;
    for (auto& [fd, c] : FConnections)
        if (c->Expired(now)) expired.push_back(c);
    for (auto& c : expired)
        if (!c->CatchUp()) Close(c.get());
}

DWORD TServer::AddClassObject(REFCLSID clsid, IUnknown* object)
{
    EnsureListening();
    // The entry lets clients fall back on this process when the class file names another one
    // that has gone.
    AnsiString dir = ComRuntimeDir();
    auto entry = std::make_shared<TActiveFile>(clsid, ClassEntryPath(dir, clsid, ::getpid()));
    if (!WriteFileAtomic(ClassFilePath(dir, clsid), IntToStr(::getpid())))
        throw EOleSysError("Cannot register the class object", E_ACCESSDENIED);
    DWORD cookie = FNextCookie++;
    FClasses[cookie] = {clsid, ComPtr<IUnknown>(object), std::move(entry)};
    return cookie;
}

HRESULT TServer::RevokeClassObject(DWORD cookie)
{
    auto it = FClasses.find(cookie);
    if (it == FClasses.end()) return CO_E_OBJNOTREG;
    TClassEntry gone = std::move(it->second);
    FClasses.erase(it);
    gone.Entry.reset();
    // The class file passes to another process that registered the class and still runs.
    AnsiString owner, dir = ComRuntimeDir();
    AnsiString classFile = ClassFilePath(dir, gone.Clsid);
    if (!ReadSmallFile(classFile, owner) || owner != IntToStr(::getpid())) return S_OK;
    for (const auto& [pid, entry] : ListEntries(dir, ClassEntryPrefix(gone.Clsid)))
        if (pid != ::getpid() && ProbeActiveFile(entry) != TActiveState::Ended &&
            WriteFileAtomic(classFile, IntToStr(pid)))
            return S_OK;
    ::unlink(classFile.c_str());
    return S_OK;
}

bool TServer::HasActive(REFCLSID clsid) const
{
    for (auto& [k, e] : FActive)
        if (e.Clsid == clsid) return true;
    return false;
}

TActiveFile* TServer::ActiveFile(REFCLSID clsid)
{
    for (auto& f : FActiveFiles)
        if (f.Clsid() == clsid) return &f;
    return nullptr;
}

DWORD TServer::AddActiveObject(REFCLSID clsid, IUnknown* object, bool strong)
{
    EnsureListening();
    TActiveFile* file = ActiveFile(clsid);
    if (!file) file = &FActiveFiles.emplace_back(clsid);
    if (strong) object->AddRef();
    DWORD cookie = FNextCookie++;
    FActive[cookie] = {clsid, object, strong};
    if (FBatches == 0) UpdateHolding();
    return cookie;
}

HRESULT TServer::RevokeActiveObject(DWORD cookie)
{
    auto it = FActive.find(cookie);
    if (it == FActive.end()) return E_INVALIDARG;
    TActiveEntry gone = it->second;
    FActive.erase(it);
    if (FBatches == 0) UpdateHolding();
    if (gone.Strong) gone.Object->Release();
    return S_OK;
}

void TServer::UpdateHolding()
{
    for (auto& f : FActiveFiles) f.SetHolding(HasActive(f.Clsid()));
}

void TServer::EndBatch()
{
    if (--FBatches == 0) UpdateHolding();
}

IUnknown* TServer::FindClassObject(REFCLSID clsid)
{
    for (auto& [k, e] : FClasses)
        if (e.Clsid == clsid) {
            e.Object->AddRef();
            return e.Object.Get();
        }
    return nullptr;
}

IUnknown* TServer::FindActiveObject(REFCLSID clsid)
{
    for (auto& [k, e] : FActive)
        if (e.Clsid == clsid) {
            e.Object->AddRef();
            return e.Object;
        }
    return nullptr;
}

HRESULT TServer::ListenRemote(int port, const AnsiString& key)
{
    if (key.empty()) return E_ACCESSDENIED;   // never serve remote peers without a key
    EnsureListening();
    TSocket listener = ListenTcp(port);
    SetNonBlocking(listener.Fd(), true);
    FRemotePort = LocalPort(listener.Fd());
    size_t unproven = std::clamp<size_t>(FMaxLocal / 8, TRemoteGate::MaxUnprovenPerAddress, MaxUnproven);
    FMaxLocal -= unproven;
    FGate = std::make_unique<TRemoteGate>(std::move(listener), RemoteAuth::DeriveKey(key),
                                          std::min(ComFrameTimeoutMs, ProofTimeoutMs), unproven);
    Watch->Watch(FGate->ReadyFd(), [this] { TakeRemote(); });
    return S_OK;
}

void TServer::Shutdown()
{
    // Requests already sent are answered, refused by a closing program, rather than lost with
    // their connections: no client can connect any more, those waiting are taken in, and what
    // every client has sent is served.
    FStopping = true;
    if (FListener.Valid()) {
        ::unlink(FSocketPath.c_str());
        FAcceptPaused = false;
        Accept(FListener.Fd());
    }
    std::vector<std::shared_ptr<TServerConnection>> open;
    for (auto& [fd, c] : FConnections) open.push_back(c);
    for (auto& c : open) c->Drain();
    // The answers, refusals mostly, reach their clients before the connections close: a client
    // that never got one cannot tell a refused request from one that ran.
    int64_t flushDeadline = ComNowMs() + ReplyTimeoutMs;
    for (auto& c : open) c->FlushBefore(flushDeadline);
    auto connections = std::move(FConnections);
    FConnections.clear();
    FLocalCount = FRemoteCount = 0;
    for (auto& [fd, c] : connections) c->Close();
    for (auto& [k, e] : FActive)
        if (e.Strong) e.Object->Release();
    FActive.clear();
    FActiveFiles.clear();
    while (!FClasses.empty()) RevokeClassObject(FClasses.begin()->first);
    if (Watch) {
        if (FListener.Valid()) Watch->Unwatch(FListener.Fd());
        if (FGate) Watch->Unwatch(FGate->ReadyFd());
        Watch->SetTimer(0, nullptr);
    }
    if (FListener.Valid()) ::unlink(FSocketPath.c_str());
    FListener.Close();
    FGate.reset();
    FRemotePort = 0;
    FStopping = false;
}

// The failure's text stays with the thread as error information, for the caller to show.
template <class F>
HRESULT Guarded(F&& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        TErrorInfoData info;
        info.Description = AnsiToWide(e.what());
        SetErrorInfoData(info);
        auto* ole = dynamic_cast<const EOleSysError*>(&e);
        return ole ? ole->ErrorCode() : E_UNEXPECTED;
    }
}

} // namespace

void CoSetWatch(IComWatch* watch) { Watch = watch; }

HRESULT CoInitialize(void*) { return InitCount++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize()
{
    if (InitCount == 0) return;
    if (--InitCount == 0) Server().Shutdown();
}

bool CoIsInitialized() { return InitCount > 0; }

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD, DWORD* cookie)
{
    if (!classObject || !cookie) return E_INVALIDARG;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    if (!(context & CLSCTX_LOCAL_SERVER)) return E_INVALIDARG;
    return Guarded([&] {
        *cookie = Server().AddClassObject(clsid, classObject);
        return S_OK;
    });
}

HRESULT CoRevokeClassObject(DWORD cookie) { return Server().RevokeClassObject(cookie); }

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie)
{
    if (!object || !cookie) return E_INVALIDARG;
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    return Guarded([&] {
        *cookie = Server().AddActiveObject(clsid, object, flags == ACTIVEOBJECT_STRONG);
        return S_OK;
    });
}

HRESULT RevokeActiveObject(DWORD cookie, void*) { return Server().RevokeActiveObject(cookie); }

HRESULT CoListenRemote(int port, const AnsiString& sharedKey)
{
    if (!CoIsInitialized()) return CO_E_NOTINITIALIZED;
    return Guarded([&] { return Server().ListenRemote(port, sharedKey); });
}

int CoRemotePort() { return Server().RemotePort(); }

namespace ComServerCore {

IUnknown* FindClassObject(REFCLSID clsid) { return Server().FindClassObject(clsid); }
IUnknown* FindActiveObject(REFCLSID clsid) { return Server().FindActiveObject(clsid); }

} // namespace ComServerCore
