#pragma once
// The viewer's type library ZorvaneX as the client sees it: identifiers, the interface IZorvane
// with its typed proxy, and the creator class CoZorvane.

#include "ComProxy.h"
#include "Marshal.h"
#include "ObjBase.h"

#ifndef ZORVANE_MESSAGE_TYPES
#define ZORVANE_MESSAGE_TYPES
// The message types of the viewer's type library; the client unit declares the same.
enum MessageTypes { mtGeneral = 0, mtInfo = 1, mtWarning = 2, mtError = 3 };
#endif

constexpr GUID LIBID_ZorvaneX = {0xF278B7FE, 0x198C, 0x4C9F, {0x98, 0xEA, 0x3A, 0x6B, 0x5A, 0x9A, 0xA6, 0x98}};
constexpr IID IID_IZorvane = {0x1D01151C, 0x9BA3, 0x4AB7, {0x94, 0x0F, 0x16, 0x79, 0x23, 0x98, 0x8E, 0x5A}};
constexpr CLSID CLASS_Zorvane = {0xD313D124, 0x8BD2, 0x4CD0, {0xAE, 0xE6, 0xF2, 0xCE, 0xCB, 0x55, 0x9E, 0x0D}};

struct IZorvane : IDispatch {
    virtual HRESULT AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup,
                             BSTR ComputerName, BSTR MessageID, BSTR UnitFileName, double MessageDateTime) = 0;

protected:
    ~IZorvane() = default;
};
constexpr int IZorvane_AddTrace_Slot = 7;

class TZorvaneProxy final : public TDispatchProxy<IZorvane> {
public:
    using TDispatchProxy::TDispatchProxy;
    HRESULT AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                     BSTR MessageID, BSTR UnitFileName, double MessageDateTime) override
    {
        return CallMethod(IZorvane_AddTrace_Slot, ClassName, MessageStr, MessageType, MessageGroup, ComputerName,
                          MessageID, UnitFileName, MessageDateTime);
    }
};

// Both sides marshal AddTrace: the client through the proxy, a server through the stub.
inline const bool ZorvaneMarshalerRegistered = [] {
    RegisterInterface(IID_IZorvane, {Method_<&IZorvane::AddTrace>(IZorvane_AddTrace_Slot)},
                      [](const std::shared_ptr<TRemoteObject>& r) -> IUnknown* { return new TZorvaneProxy(r); });
    return true;
}();

// The class library's error for an object that lacks the asked-for interface.
ZORVANE_EXCEPTION_CLASS(EIntfCastError, Exception);

// Raises a failed call's result: EOleException with the server's error information when
// it sent some, else EOleSysError.
void SafeCallCheck(HRESULT hr);

class CoZorvane {
public:
    CoZorvane() = delete;
    // A Zorvane object of this computer: the running viewer's, or one the system starts.
    static ComPtr<IZorvane> Create();
    // A Zorvane object of the viewer on RemoteComputer; "DCOM not installed" when this computer
    // has no shared key for remote activation.
    static ComPtr<IZorvane> CreateRemote(const AnsiString& RemoteComputer);
};
