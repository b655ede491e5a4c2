// AddDebug: obtain a Zorvane object, send one message, release the object. Every failure is
// swallowed, so tracing never disturbs the traced program.

#include "ZorvLink.h"

#include "DateTime.h"
#include "KeptConnections.h"
#include "SysServices.h"
#include "Wire.h"
#include "ZorvaneX_TLB.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <string_view>

namespace {

// Per thread, so that threads tracing at once share no buffer; zero-filled at start, and a
// failed query sends what the buffer held before.
thread_local char ComputerNameBuffer[256] = {};
thread_local DWORD ComputerNameLength = 0;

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

std::string_view Text(const char* s) { return s ? std::string_view(s) : std::string_view(); }

// The eight values of AddTrace, the time taken now, written straight into the call's frame:
// each text converted once, and past the wire's bound cut there (never inside a surrogate pair)
// rather than lost.
void WriteTraceArguments(Wire::TWriter& w, std::string_view SenderClassName, std::string_view MessageStr,
                         int32_t MessageType, std::string_view MessageGroup, std::string_view ComputerName,
                         std::string_view MessageID, std::string_view UnitFileName)
{
    size_t bytes = 64;
    for (std::string_view text : {SenderClassName, MessageStr, MessageGroup, ComputerName, MessageID, UnitFileName})
        bytes += 8 + 2 * std::min<size_t>(text.size(), Wire::MaxTraceText);
    w.Reserve(bytes);
    w.U16(8);
    for (std::string_view text : {SenderClassName, MessageStr}) w.BstrFromAnsi(text.data(), text.size(), Wire::MaxTraceText);
    w.Variant(TVariant::I4(MessageType));
    for (std::string_view text : {MessageGroup, ComputerName, MessageID, UnitFileName})
        w.BstrFromAnsi(text.data(), text.size(), Wire::MaxTraceText);
    w.Variant(TVariant::R8(Now()));
}

void AddDebug(std::string_view SenderClassName, std::string_view MessageStr, int32_t MessageType,
              std::string_view MessageGroup, std::string_view MessageID, std::string_view UnitFileName,
              std::string_view RemoteComputer)
{
    ComputerNameLength = sizeof ComputerNameBuffer;
    GetComputerNameA(ComputerNameBuffer, &ComputerNameLength);
    std::string_view computerName(ComputerNameBuffer, strnlen(ComputerNameBuffer, sizeof ComputerNameBuffer));
    // Written once the viewer is reached, so that a viewer's start is not counted into the message's time.
    auto arguments = [&](Wire::TWriter& w) {
        WriteTraceArguments(w, SenderClassName, MessageStr, MessageType, MessageGroup, computerName, MessageID,
                            UnitFileName);
    };
    try {
        if (RemoteComputer.empty()) {
            // A running object is borrowed, else one created; each is asked for with the message in
            // one write. A found object without IZorvane sends nothing; no object is created instead.
            SafeCallCheck(CoCallActiveOrCreated(CLASS_Zorvane, IID_IZorvane, IZorvane_AddTrace_Slot, arguments));
        } else {
            // The same bound in all as the local road's, whatever the other computer does.
            TComCallDeadline bound(ComNowMs() + ComPipelinedCallBoundMs);
            ComPtr<IZorvane> zorvane = CoZorvane::CreateRemote(AnsiString(RemoteComputer));
            std::vector<TVariant> a = ReadCallArguments(arguments);
            SafeCallCheck(zorvane->AddTrace(a[0].bstrVal, a[1].bstrVal, a[2].lVal, a[3].bstrVal, a[4].bstrVal,
                                            a[5].bstrVal, a[6].bstrVal, a[7].dblVal));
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
