// A stand-in viewer for the client tests: a local (and, when asked, remote) server of the class
// Zorvane whose objects append every AddTrace to the store file named by --store=<file>.
// Options: --foreign registers, as the running Zorvane object, one that has no IZorvane;
// --hangup ends the process inside AddTrace; --stop-reading shuts down reading on the client's
// connection while creating an object, so that the client's next write meets a closed peer;
// --fail makes AddTrace fail with error information; --close-after=N closes the viewer after N
// messages, refusing those that arrive while it closes, as the viewer does once its window is gone
// (with --only-first, only a viewer started before any began to close does so);
// --remote-port-file=<file> serves remote clients proving $ZORVANE_TEST_REMOTE_KEY and writes
// the port there; --idle-ms=N closes connections holding nothing after N ms of silence (and
// bounds a frame's arrival as much); --busy-ms=N (or --busy-us=N) spends N ms (µs) in each AddTrace, as a
// viewer busy painting; --hang logs "hung <pid>" and never serves.
// Each creation is stored as "create <pid>"; closing as "closing <pid>", then "closed <pid>".

#include "PollWatch.h"
#include "TestAutomationObject.h"
#include "ZorvaneX_TLB.h"

#include "DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

TPollWatch Loop;
AnsiString StorePath = "/dev/null";
bool HangUp = false;
bool StopReading = false;
bool Fail = false;
int CloseAfter = 0;
int BusyUs = 0;
int Stored = 0;
bool Closing = false;

// Connected sockets (not the listening one) stop receiving: the peer's writes fail with EPIPE.
void StopReadingClients()
{
    for (int fd = 3; fd < 1024; ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && !listening)
            ::shutdown(fd, SHUT_RD);
    }
}

void Store(const AnsiString& line)
{
    if (FILE* f = std::fopen(StorePath.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

AnsiString Text(BSTR s) { return WideToAnsi(BSTRToWide(s)); }

class TZorvane final : public TTestAutomationObject<TZorvane, IZorvane, IID_IZorvane> {
public:
    TZorvane()
    {
        RegisterActiveObject(static_cast<IZorvane*>(this), CLASS_Zorvane, ACTIVEOBJECT_WEAK, &FCookie);
        Store("create " + IntToStr(::getpid()));
        if (StopReading) StopReadingClients();
    }
    ~TZorvane() { RevokeActiveObject(FCookie, nullptr); }

    HRESULT AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                     BSTR MessageID, BSTR UnitFileName, double MessageDateTime) override
    {
        if (HangUp) ::_exit(0);
        if (Closing) {
            TErrorInfoData info;
            info.Description = u"The main window is closed";
            SetErrorInfoData(info);
            return CO_E_SERVER_STOPPING;
        }
        if (BusyUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(BusyUs));
        if (Fail) {
            TErrorInfoData info;
            info.Guid = IID_IZorvane;
            info.Source = u"ZorvaneX.Zorvane";
            info.Description = u"Refused";
            SetErrorInfoData(info);
            return E_UNEXPECTED;
        }
        // Exact, so that the tests compare the very times taken.
        char date[64];
        std::snprintf(date, sizeof date, "%.17g", MessageDateTime);
        Store("trace|" + Text(ClassName) + "|" + Text(MessageStr) + "|" + IntToStr(MessageType) + "|" +
              Text(MessageGroup) + "|" + Text(ComputerName) + "|" + Text(MessageID) + "|" + Text(UnitFileName) + "|" +
              date);
        ++Stored;
        return S_OK;
    }

private:
    DWORD FCookie = 0;
};

// An object that a client can find as the running Zorvane but that answers no IZorvane.
class TForeign final : public TSimpleUnknown<IUnknown> {
protected:
    bool Answers(REFIID) const override { return false; }
};

class TZorvaneFactory final : public TSimpleUnknown<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* zorvane = new TZorvane;
        HRESULT hr = zorvane->QueryInterface(iid, object);
        zorvane->Release();
        return hr;
    }
    HRESULT LockServer(int) override { return S_OK; }

protected:
    bool Answers(REFIID iid) const override { return iid == IID_IClassFactory; }
};

// Whether a viewer of this store began to close before: noted before its first refusal, so that
// a viewer started because of that refusal knows.
bool AlreadyClosed()
{
    std::ifstream in(StorePath);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("closing ", 0) == 0) return true;
    return false;
}

AnsiString Option(const AnsiString& arg, const AnsiString& name)
{
    return arg.rfind(name, 0) == 0 ? arg.substr(name.size()) : AnsiString();
}

} // namespace

int main(int argc, char** argv)
{
    AnsiString portFile;
    bool foreign = false;
    for (int i = 1; i < argc; ++i) {
        AnsiString a = argv[i];
        if (!Option(a, "--store=").empty()) StorePath = Option(a, "--store=");
        if (!Option(a, "--remote-port-file=").empty()) portFile = Option(a, "--remote-port-file=");
        foreign |= a == "--foreign";
        HangUp |= a == "--hangup";
        StopReading |= a == "--stop-reading";
        Fail |= a == "--fail";
        if (!Option(a, "--close-after=").empty()) CloseAfter = std::atoi(Option(a, "--close-after=").c_str());
        if (!Option(a, "--idle-ms=").empty()) ComFrameTimeoutMs = std::atoi(Option(a, "--idle-ms=").c_str());
        if (!Option(a, "--busy-ms=").empty()) BusyUs = 1000 * std::atoi(Option(a, "--busy-ms=").c_str());
        if (!Option(a, "--busy-us=").empty()) BusyUs = std::atoi(Option(a, "--busy-us=").c_str());
        if (a == "--only-first" && AlreadyClosed()) CloseAfter = 0;
        if (a == "--hang") {
            Store("hung " + IntToStr(::getpid()));
            for (;;) ::pause();
        }
    }
    CoInitialize(nullptr);
    CoSetWatch(&Loop);
    auto* factory = new TZorvaneFactory;
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(CLASS_Zorvane, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    ComPtr<IUnknown> foreignObject{new TForeign, false};
    DWORD foreignCookie = 0;
    if (foreign) RegisterActiveObject(foreignObject.Get(), CLASS_Zorvane, ACTIVEOBJECT_WEAK, &foreignCookie);
    if (!portFile.empty()) {
        const char* key = std::getenv("ZORVANE_TEST_REMOTE_KEY");
        if (SUCCEEDED(hr)) hr = CoListenRemote(0, key ? key : "");
        if (FILE* f = std::fopen(portFile.c_str(), "w")) {
            std::fprintf(f, "%d\n", CoRemotePort());
            std::fclose(f);
        }
    }
    char now[64];
    std::snprintf(now, sizeof now, "%.17g", Now());
    Store("start " + IntToStr(::getpid()) + " " + now + (SUCCEEDED(hr) ? "" : " failed"));
    if (FAILED(hr)) return 1;
    // Servers started by activation outlive the test that started them; this bounds them.
    Loop.RunUntil([] { return CloseAfter > 0 && Stored >= CloseAfter; }, 300000);
    Closing = true;
    Store("closing " + IntToStr(::getpid()));
    if (foreign) RevokeActiveObject(foreignCookie, nullptr);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    Store("closed " + IntToStr(::getpid()));
    return 0;
}
