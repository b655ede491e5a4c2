// AddDebug: obtain a Zorvane object, send one message, release the object. Every failure is
// swallowed, so tracing never disturbs the traced program.

#include "ZorvLink.h"

#include "DateTime.h"
#include "SysServices.h"
#include "Wire.h"
#include "ZorvaneX_TLB.h"

#include <cfenv>
#include <cstring>

namespace {

// Per thread, so that threads tracing at once share no buffer; zero-filled at start, and a
// failed query sends what the buffer held before.
thread_local char ComputerNameBuffer[256] = {};
thread_local DWORD ComputerNameLength = 0;

// A wide-string argument of AddTrace, freed with the call. A text past the wire's bound is cut
// there (never inside a surrogate pair) rather than lost.
WideString TraceText(const AnsiString& text)
{
    WideString wide = AnsiToWide(text);
    if (wide.size() > Wire::MaxTraceText) {
        size_t keep = Wire::MaxTraceText;
        if (wide[keep - 1] >= 0xD800 && wide[keep - 1] < 0xDC00) --keep;
        wide.resize(keep);
    }
    return wide;
}

class TWideArg {
public:
    explicit TWideArg(const AnsiString& text) : FValue(SysAllocWide(TraceText(text))) {}
    ~TWideArg() { SysFreeString(FValue); }
    TWideArg(const TWideArg&) = delete;
    TWideArg& operator=(const TWideArg&) = delete;
    BSTR Get() const { return FValue; }

private:
    BSTR FValue;
};

// The caller's floating-point environment is its own: Pascal programs unmask the invalid,
// zero-divide and overflow traps. The call runs with the default environment (all masked,
// round to nearest) and gives the caller's back untouched, its exception flags included.
class TCallerFpuEnvironment {
public:
    TCallerFpuEnvironment()
    {
        std::fegetenv(&FSaved);
        std::fesetenv(FE_DFL_ENV);
    }
    ~TCallerFpuEnvironment() { std::fesetenv(&FSaved); }
    TCallerFpuEnvironment(const TCallerFpuEnvironment&) = delete;
    TCallerFpuEnvironment& operator=(const TCallerFpuEnvironment&) = delete;

private:
    std::fenv_t FSaved;
};

AnsiString Text(const char* s) { return s ? AnsiString(s) : AnsiString(); }

void AddDebug(const AnsiString& SenderClassName, const AnsiString& MessageStr, int32_t MessageType,
              const AnsiString& MessageGroup, const AnsiString& MessageID, const AnsiString& UnitFileName,
              const AnsiString& RemoteComputer)
{
    ComputerNameLength = sizeof ComputerNameBuffer;
    GetComputerNameA(ComputerNameBuffer, &ComputerNameLength);
    ComPtr<IZorvane> zorvane;
    try {
        if (RemoteComputer.empty()) {
            // A found object without IZorvane sends nothing; no object is created instead.
            HRESULT hr = GetActiveObject(CLASS_Zorvane, nullptr, IID_IZorvane, zorvane.OutVoid());
            // IZorvane is asked for with the creation, which spares the server a second request.
            if (hr != S_OK && hr != E_NOINTERFACE)
                OleCheck(CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                          IID_IZorvane, zorvane.OutVoid()));
        } else {
            zorvane = CoZorvane::CreateRemote(RemoteComputer);
        }
        if (zorvane) {
            // Taken now, so that a viewer's start is not counted into the message's time.
            TDateTime T = Now();
            TWideArg className(SenderClassName), messageStr(MessageStr), messageGroup(MessageGroup),
                computerName(AnsiString(ComputerNameBuffer, strnlen(ComputerNameBuffer, sizeof ComputerNameBuffer))),
                messageID(MessageID), unitFileName(UnitFileName);
            auto send = [&] {
                return zorvane->AddTrace(className.Get(), messageStr.Get(), MessageType, messageGroup.Get(),
                                         computerName.Get(), messageID.Get(), unitFileName.Get(), T);
            };
            HRESULT hr = send();
            // A viewer that is closing refused the message, or went before reading it: it goes
            // once more, to the next viewer.
            if ((hr == CO_E_SERVER_STOPPING || hr == RPC_E_SERVER_DIED_DNE) && RemoteComputer.empty()) {
                zorvane.Reset();
                hr = CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IZorvane,
                                      zorvane.OutVoid());
                if (SUCCEEDED(hr)) hr = send();
            }
            SafeCallCheck(hr);
        }
    } catch (const Exception&) {
        // Failed activation, "DCOM not installed", a missing interface, a failed AddTrace.
    }
}

} // namespace

extern "C" void ZorvLink_AddDebug(const char* ClassName, const char* MessageStr, int32_t MessageType,
                                  const char* MessageGroup, const char* MessageID, const char* UnitFileName,
                                  const char* RemoteComputer)
{
    TCallerFpuEnvironment fpu;
    try {
        // The library keeps its own apartment on every thread that traces; it is never closed,
        // as it holds nothing.
        if (!CoIsInitialized()) CoInitialize(nullptr);
        AddDebug(Text(ClassName), Text(MessageStr), MessageType, Text(MessageGroup), Text(MessageID),
                 Text(UnitFileName), Text(RemoteComputer));
    } catch (...) {
        // No exception crosses into a caller that may not even know C++ exceptions.
    }
}
