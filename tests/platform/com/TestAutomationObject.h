#pragma once
// The IUnknown, ISupportErrorInfo and empty IDispatch of a test server's object that implements
// the dual interface Intf (identified by Iid) through its virtual table only.

#include "OleAuto.h"

template <class Derived, class Intf, const IID& Iid>
class TTestAutomationObject : public Intf, public ISupportErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == Iid) *object = static_cast<Intf*>(this);
        else if (iid == IID_ISupportErrorInfo) *object = static_cast<ISupportErrorInfo*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++FRefs; }
    ULONG Release() override
    {
        ULONG n = --FRefs;
        if (n == 0) delete static_cast<Derived*>(this);
        return n;
    }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override { return iid == Iid ? S_OK : S_FALSE; }
    HRESULT GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return DISP_E_BADINDEX; }
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return DISP_E_MEMBERNOTFOUND;
    }

private:
    ULONG FRefs = 1;   // the creator's reference
};
