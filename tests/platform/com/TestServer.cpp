// A local server for the COM tests: serves TestCalc objects from a poll loop and logs what
// arrives to the file named in $ZORVANE_TEST_LOG.

#include "ComSettings.h"
#include "ObjBase.h"
#include "PollWatch.h"
#include "TestAutomationObject.h"
#include "TestCalc.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// Shared by every object and main: the loop, main's quit flag, the depth of nested loops, and the
// flag that ends the innermost one.
TPollWatch Loop;
bool Quitting = false;
int Nesting = 0;
bool NestedDone = false;

void Log(const AnsiString& line)
{
    // The file is opened and closed for each line, so the tests can read it while the server runs;
    // with the variable unset, lines go to /dev/null.
    const char* path = std::getenv("ZORVANE_TEST_LOG");
    if (FILE* f = std::fopen(path ? path : "/dev/null", "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

class TTestCalc final : public TTestAutomationObject<TTestCalc, ITestCalc, IID_ITestCalc> {
public:
    TTestCalc()
    {
        RegisterActiveObject(static_cast<ITestCalc*>(this), CLSID_TestCalc, ACTIVEOBJECT_WEAK, &FCookie);
        Log("created");
    }
    ~TTestCalc()
    {
        RevokeActiveObject(FCookie, nullptr);
        Log("destroyed");
    }

    HRESULT Record(BSTR text, int32_t number, double value) override
    {
        AnsiString t = WideToAnsi(BSTRToWide(text));
        if (t == "end-nested") NestedDone = true;
        char v[64];
        // %.17g gives enough digits to read the same double back, while 2 still prints as "2" and
        // 1.25 as "1.25".
        std::snprintf(v, sizeof v, "%.17g", value);
        Log("record|" + t + "|" + IntToStr(number) + "|" + v + "|nesting " + IntToStr(Nesting));
        return S_OK;
    }
    HRESULT Fail(BSTR message) override
    {
        TErrorInfoData info;
        info.Guid = IID_ITestCalc;
        info.Source = u"TestServer.Calc";
        info.Description = BSTRToWide(message);
        info.HelpContext = 42;
        SetErrorInfoData(info);
        return E_UNEXPECTED;
    }
    HRESULT WaitNested() override
    {
        ++Nesting;
        NestedDone = false;
        // Serves further calls from inside this one until a Record of "end-nested" arrives or 20 s
        // pass; those calls log nesting 1.
        Loop.RunUntil([] { return NestedDone; }, 20000);
        --Nesting;
        return NestedDone ? S_OK : E_FAIL;
    }
    HRESULT Quit() override
    {
        // Only sets the flag; main's loop sees it after the current turn.
        Quitting = true;
        return S_OK;
    }

private:
    DWORD FCookie = 0;
};

class TTestCalcFactory final : public TSimpleUnknown<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer) return CLASS_E_NOAGGREGATION;
        // The object starts with one reference; QueryInterface adds one and Release drops the
        // creator's, so if QueryInterface fails the object is deleted again.
        auto* calc = new TTestCalc;
        HRESULT hr = calc->QueryInterface(iid, object);
        calc->Release();
        return hr;
    }
    HRESULT LockServer(int) override { return S_OK; }

protected:
    bool Answers(REFIID iid) const override { return iid == IID_IClassFactory; }
};

} // namespace

int main(int argc, char** argv)
{
    AnsiString args;
    bool exitAtStart = false;   // as a viewer without a display does
    for (int i = 1; i < argc; ++i) {
        AnsiString a = argv[i];
        args += " " + a;
        // 16 is the length of "--frame-timeout=".
        if (a.rfind("--frame-timeout=", 0) == 0) ComFrameTimeoutMs = std::atoi(a.c_str() + 16);
        exitAtStart |= a == "--exit-at-start";
    }
    if (exitAtStart) {
        // The start line is still written, then the process exits without registering its class.
        Log("start " + IntToStr(::getpid()) + args);
        return 1;
    }
    CoInitialize(nullptr);
    CoSetWatch(&Loop);
    auto* factory = new TTestCalcFactory;
    DWORD cookie = 0;
    HRESULT hr = CoRegisterClassObject(CLSID_TestCalc, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
    // The fixture reads the pid from this "start <pid>" line; " failed" marks a failed
    // registration.
    Log("start " + IntToStr(::getpid()) + args + (SUCCEEDED(hr) ? "" : " failed"));
    if (FAILED(hr)) return 1;
    if (TRemoteSettings remote = ReadRemoteSettings(); remote.Enabled)
        Log("remote " + IntToStr(SUCCEEDED(CoListenRemote(remote.Port, remote.SharedKey)) ? CoRemotePort() : -1));
    // The server ends on Quit or after two minutes, whichever comes first.
    Loop.RunUntil([] { return Quitting; }, 120000);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    Log("stop");
    return 0;
}
