#pragma once
// A small dual interface for the COM tests, with its typed proxy and stubs.

#include "ComProxy.h"
#include "Marshal.h"

constexpr CLSID CLSID_TestCalc = {0x5A1E0C11, 0x3B7D, 0x4E21, {0x9C, 0x4F, 0x21, 0x6B, 0x0D, 0x3A, 0x77, 0x10}};
constexpr IID IID_ITestCalc = {0x5A1E0C12, 0x3B7D, 0x4E21, {0x9C, 0x4F, 0x21, 0x6B, 0x0D, 0x3A, 0x77, 0x10}};

struct ITestCalc : IDispatch {
    // Appends "text|number|value" to the server's log.
    virtual HRESULT Record(BSTR text, int32_t number, double value) = 0;   // slot 7
    // Fails with E_UNEXPECTED and error information carrying message.
    virtual HRESULT Fail(BSTR message) = 0;                                // slot 8
    // Runs a nested loop (as a modal window would) until a Record of "end-nested" arrives.
    virtual HRESULT WaitNested() = 0;                                      // slot 9
    // Ends the server's loop.
    virtual HRESULT Quit() = 0;                                            // slot 10

protected:
    ~ITestCalc() = default;
};

class TTestCalcProxy final : public TDispatchProxy<ITestCalc> {
public:
    using TDispatchProxy::TDispatchProxy;
    HRESULT Record(BSTR text, int32_t number, double value) override { return CallMethod(7, text, number, value); }
    HRESULT Fail(BSTR message) override { return CallMethod(8, message); }
    HRESULT WaitNested() override { return CallMethod(9); }
    HRESULT Quit() override { return CallMethod(10); }
};

inline const bool TestCalcMarshalerRegistered = [] {
    RegisterInterface(IID_ITestCalc,
                      {Method_<&ITestCalc::Record>(7), Method_<&ITestCalc::Fail>(8),
                       Method_<&ITestCalc::WaitNested>(9), Method_<&ITestCalc::Quit>(10)},
                      [](const std::shared_ptr<TRemoteObject>& r) -> IUnknown* { return new TTestCalcProxy(r); });
    return true;
}();
