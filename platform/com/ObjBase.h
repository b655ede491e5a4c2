#pragma once
// The apartment, class objects, the running-object table and activation.

#include "OleAuto.h"

#include <functional>
#include <sys/types.h>
#include <vector>

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD ACTIVEOBJECT_STRONG = 0;
constexpr DWORD ACTIVEOBJECT_WEAK = 1;

// A single-threaded apartment on the calling thread: S_OK the first time, S_FALSE again.
HRESULT CoInitialize(void* reserved);
// The last call closes the server's sockets: clients' references are released, their
// connections closed.
void CoUninitialize();
bool CoIsInitialized();

// Class objects of a local server, found by clients through the runtime folder. Incoming
// requests are served by the watch's loop (CoSetWatch), never before it runs.
HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags, DWORD* cookie);
HRESULT CoRevokeClassObject(DWORD cookie);

// Weak entries do not keep the object alive; GetActiveObject finds entries of this computer only
// and never one of a process that has ended.
HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie);
HRESULT RevokeActiveObject(DWORD cookie, void* reserved);
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);
// The same, asking the object for iid in the same request: E_NOINTERFACE when the active object
// found first has no such interface.
HRESULT GetActiveObject(REFCLSID clsid, void* reserved, REFIID iid, void** object);

// A class object of this process, or one of a running local server, or the server started
// from HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32 with "-Embedding" (one start for racing
// clients), waited for at most ComStartTimeoutMs and not once it has ended. After a failed
// start, every client gives up at once for ComStartBackoffMs instead of starting it again.
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
extern int ComStartTimeoutMs;
extern int ComStartBackoffMs;

struct COSERVERINFO {
    DWORD dwReserved1;
    const OLECHAR* pwszName;
    void* pAuthInfo;
    DWORD dwReserved2;
};
struct MULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
};
namespace Wire {
class TWriter;
}
// The arguments of a call, written once the object's server is reached (so that a server's start
// does not count into what they tell): their count (u16) and values, as a Call frame carries them,
// straight into the frame that goes out.
using TCallArguments = std::function<void(Wire::TWriter&)>;
// The values the arguments write, for a call through an interface.
std::vector<TVariant> ReadCallArguments(const TCallArguments& arguments);
// One call of the virtual-table slot of an object of clsid: an active object's iid when one is
// registered, else a newly created one's. The object is asked for, called and released in one
// write, on a connection that the calling thread keeps to that server from call to call. The
// call is pipelined (KeptConnections.h): S_OK once it is written whole, its answer read behind
// it; a call that did not run there goes on, in order, to the next server. Within a few seconds
// in all (ComPipelinedCallBoundMs), whatever the server does. This process's own objects are
// called at once, with their result.
HRESULT CoCallActiveOrCreated(REFCLSID clsid, REFIID iid, int slot, const TCallArguments& arguments);

// With a server named other than this computer: over TCP to that computer's running viewer,
// proving the shared key of the settings (docs/protocol.md).
HRESULT CoCreateInstanceEx(REFCLSID clsid, IUnknown* outer, DWORD context, COSERVERINFO* server, DWORD count,
                           MULTI_QI* results);

// Serves remote clients on port (0 picks a free one) once they prove sharedKey; off until called.
HRESULT CoListenRemote(int port, const AnsiString& sharedKey);
int CoRemotePort();   // the port listened on, 0 when off

// Bounds of the server's patience with a client: a frame must be complete, and a connection
// that holds no object may stay silent, within ComFrameTimeoutMs; a remote peer's proof must
// arrive within that or 2 seconds, whichever is shorter.
extern int ComFrameTimeoutMs;
