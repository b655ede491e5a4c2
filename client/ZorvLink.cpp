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

// A text of AddTrace: past the wire's bound it is cut there (never inside a surrogate pair)
// rather than lost.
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

// The eight values of AddTrace, the time taken now.
std::vector<TVariant> TraceArguments(const AnsiString& SenderClassName, const AnsiString& MessageStr,
                                     int32_t MessageType, const AnsiString& MessageGroup, const AnsiString& ComputerName,
                                     const AnsiString& MessageID, const AnsiString& UnitFileName)
{
    std::vector<TVariant> a;
    a.reserve(8);
    for (const AnsiString* text : {&SenderClassName, &MessageStr}) a.push_back(TVariant::Str(TraceText(*text)));
    a.push_back(TVariant::I4(MessageType));
    for (const AnsiString* text : {&MessageGroup, &ComputerName, &MessageID, &UnitFileName})
        a.push_back(TVariant::Str(TraceText(*text)));
    a.push_back(TVariant::R8(Now()));
    return a;
}

void AddDebug(const AnsiString& SenderClassName, const AnsiString& MessageStr, int32_t MessageType,
              const AnsiString& MessageGroup, const AnsiString& MessageID, const AnsiString& UnitFileName,
              const AnsiString& RemoteComputer)
{
    ComputerNameLength = sizeof ComputerNameBuffer;
    GetComputerNameA(ComputerNameBuffer, &ComputerNameLength);
    AnsiString computerName(ComputerNameBuffer, strnlen(ComputerNameBuffer, sizeof ComputerNameBuffer));
    // Made once the viewer is reached, so that a viewer's start is not counted into the message's time.
    auto arguments = [&] {
        return TraceArguments(SenderClassName, MessageStr, MessageType, MessageGroup, computerName, MessageID,
                              UnitFileName);
    };
    try {
        if (RemoteComputer.empty()) {
            // A running object is borrowed, else one created; each is asked for with the message in
            // one write. A found object without IZorvane sends nothing; no object is created instead.
            SafeCallCheck(CoCallActiveOrCreated(CLASS_Zorvane, IID_IZorvane, IZorvane_AddTrace_Slot, arguments));
        } else {
            ComPtr<IZorvane> zorvane = CoZorvane::CreateRemote(RemoteComputer);
            std::vector<TVariant> a = arguments();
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
