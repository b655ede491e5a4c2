/*
 * Lets IZorvane be called across processes. TZorvaneProxy sends AddTrace by its slot number
 * through CallMethod. The marshaller registered at start-up pairs that slot with
 * IZorvane::AddTrace and builds a proxy for each remote object.
 */
#pragma once
// The C++ side of the type library ZorvaneX (ZorvaneX.tld): identifiers, enumerations, the
// interface IZorvane laid out as its virtual table, and its marshalling.

#include "ComProxy.h"
#include "Marshal.h"

constexpr GUID LIBID_ZorvaneX = {0xF278B7FE, 0x198C, 0x4C9F, {0x98, 0xEA, 0x3A, 0x6B, 0x5A, 0x9A, 0xA6, 0x98}};
constexpr IID IID_IZorvane = {0x1D01151C, 0x9BA3, 0x4AB7, {0x94, 0x0F, 0x16, 0x79, 0x23, 0x98, 0x8E, 0x5A}};
constexpr CLSID CLASS_Zorvane = {0xD313D124, 0x8BD2, 0x4CD0, {0xAE, 0xE6, 0xF2, 0xCE, 0xCB, 0x55, 0x9E, 0x0D}};

enum MessageTypes : int32_t { mtGeneral = 0, mtInfo = 1, mtWarning = 2, mtError = 3 };
enum MessageGroups : int32_t { mgRed = 0, mgBlue = 1, mgGreen = 2, mgLime = 3, mgYellow = 4 };

// QueryInterface, AddRef, Release, GetTypeInfoCount, GetTypeInfo, GetIDsOfNames, Invoke, AddTrace.
struct IZorvane : IDispatch {
    virtual HRESULT AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup,
                             BSTR ComputerName, BSTR MessageID, BSTR UnitFileName, double MessageDateTime) = 0;

protected:
    ~IZorvane() = default;
};
// The slot is AddTrace's zero-based place in the table: the seven inherited methods take 0 to 6.
constexpr int IZorvane_AddTraceSlot = 7;

class TZorvaneProxy final : public TDispatchProxy<IZorvane> {
public:
    using TDispatchProxy::TDispatchProxy;
    HRESULT AddTrace(BSTR ClassName, BSTR MessageStr, int32_t MessageType, BSTR MessageGroup, BSTR ComputerName,
                     BSTR MessageID, BSTR UnitFileName, double MessageDateTime) override
    {
        // Every argument goes by slot, so this number must match the one registered below.
        return CallMethod(IZorvane_AddTraceSlot, ClassName, MessageStr, MessageType, MessageGroup, ComputerName,
                          MessageID, UnitFileName, MessageDateTime);
    }
};

// The inline variable is initialised once during static initialisation, which registers the
// interface before main runs.
inline const bool IZorvaneMarshalerRegistered = [] {
    RegisterInterface(IID_IZorvane, {Method_<&IZorvane::AddTrace>(IZorvane_AddTraceSlot)},
                      [](const std::shared_ptr<TRemoteObject>& r) -> IUnknown* { return new TZorvaneProxy(r); });
    return true;
}();
