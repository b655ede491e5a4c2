#pragma once
// The class library's COM server classes: TComObject, TTypedComObject, TAutoObject and their
// factories. A concrete automation class derives from TAutoObjectImpl<its interface>.

#include "Classes.h"
#include "ObjBase.h"
#include "TypeLib.h"

#include <functional>
#include <vector>

class TComServer;
class TComObjectFactory;

enum TClassInstancing { ciInternal, ciSingleInstance, ciMultiInstance };

class TComObject : public TObject {
public:
    TComObject() = default;
    ~TComObject() override = default;
    AnsiString ClassName() const override { return "TComObject"; }

    // Called once while a client's creation request builds the object; the base does nothing.
    virtual void Initialize() {}

    HRESULT ObjQueryInterface(REFIID iid, void** object);
    ULONG ObjAddRef() { return ++FRefCount; }
    ULONG ObjRelease();
    TComObjectFactory* Factory() const { return FFactory; }

    // The result and error information of an exception raised inside a method: the code of an
    // EOleSysError with a failure code, else E_UNEXPECTED; the error information names the
    // factory's error interface, the program identifier as source and the message.
    virtual HRESULT SafeCallException(const std::exception& e);
    // Runs a method body, turning what it raises into SafeCallException's result.
    template <class F>
    HRESULT SafeCall(F&& body)
    {
        try {
            body();
            return S_OK;
        } catch (const std::exception& e) {
            return SafeCallException(e);
        }
    }

protected:
    // The interface pointer this object gives for iid, or null.
    virtual void* GetInterface(REFIID iid) = 0;

private:
    friend class TComObjectFactory;
    ULONG FRefCount = 0;
    TComObjectFactory* FFactory = nullptr;
};

class TTypedComObject : public TComObject {
public:
    AnsiString ClassName() const override { return "TTypedComObject"; }
};

// IDispatch answered from the factory's type information of the class's interface.
class TAutoObject : public TTypedComObject {
public:
    AnsiString ClassName() const override { return "TAutoObject"; }

protected:
    HRESULT DispGetTypeInfoCount(UINT* count);
    HRESULT DispGetTypeInfo(UINT index, ITypeInfo** info);
    HRESULT DispGetIDsOfNames(OLECHAR** names, UINT count, DISPID* ids);
    HRESULT DispInvoke(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                       UINT* argErr);
};

// Gives an automation class its interface Intf (derived from IDispatch) with error information.
template <class Intf>
class TAutoObjectImpl : public TAutoObject, public Intf, public ISupportErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override { return ObjQueryInterface(iid, object); }
    ULONG AddRef() override { return ObjAddRef(); }
    ULONG Release() override { return ObjRelease(); }
    HRESULT InterfaceSupportsErrorInfo(REFIID iid) override;
    HRESULT GetTypeInfoCount(UINT* count) override { return DispGetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID, ITypeInfo** info) override { return DispGetTypeInfo(index, info); }
    HRESULT GetIDsOfNames(REFIID, OLECHAR** names, UINT count, LCID, DISPID* ids) override
    {
        return DispGetIDsOfNames(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr) override
    {
        return DispInvoke(static_cast<Intf*>(this), id, flags, params, result, excepInfo, argErr);
    }

protected:
    void* GetInterface(REFIID iid) override;
};

using TComClassCreator = std::function<TComObject*()>;

// "Error creating system registry entry", naming the registry file and the cause when known.
[[noreturn]] void RaiseRegistryError();

// The class object of one class: builds its objects and writes its registry keys.
class TComObjectFactory : public TSimpleUnknown<IClassFactory> {
public:
    TComObjectFactory(TComServer* server, TComClassCreator creator, const CLSID& classID,
                      const AnsiString& className, const AnsiString& description, TClassInstancing instancing);
    ~TComObjectFactory() override;

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
    HRESULT LockServer(int) override { return S_OK; }

    const CLSID& ClassID() const { return FClassID; }
    const AnsiString& ClassName() const { return FClassName; }
    const AnsiString& Description() const { return FDescription; }
    AnsiString ProgID() const;
    // The interface named in error information and answered for IDispatch.
    const IID& ErrorIID() const { return FErrorIID; }
    ITypeInfo* InterfaceTypeInfo() const { return FInterfaceTypeInfo.Get(); }

    virtual void UpdateRegistry(bool doRegister);
    void RegisterClassObject();
    void RevokeClassObject();

protected:
    bool Answers(REFIID iid) const override { return iid == IID_IClassFactory; }
    TComServer* FServer;
    IID FErrorIID = GUID_NULL;
    ComPtr<ITypeInfo> FInterfaceTypeInfo;
    AnsiString FClassName, FDescription;

private:
    TComClassCreator FCreator;
    CLSID FClassID;
    TClassInstancing FInstancing;
    DWORD FCookie = 0;
    bool FRegistered = false;
};

// Takes the class's name and description from its coclass entry in the server's type library.
class TTypedComObjectFactory : public TComObjectFactory {
public:
    // implClassName names the implementing class in the errors of a type library that does
    // not describe it.
    TTypedComObjectFactory(TComServer* server, TComClassCreator creator, const CLSID& classID,
                           TClassInstancing instancing, const AnsiString& implClassName);
    void UpdateRegistry(bool doRegister) override;

protected:
    ComPtr<ITypeInfo> FClassInfo;
};

// Finds the class's default dispatch interface for IDispatch and error information.
class TAutoObjectFactory : public TTypedComObjectFactory {
public:
    TAutoObjectFactory(TComServer* server, TComClassCreator creator, const CLSID& classID,
                       TClassInstancing instancing, const AnsiString& implClassName);
};

template <class Intf>
HRESULT TAutoObjectImpl<Intf>::InterfaceSupportsErrorInfo(REFIID iid)
{
    return Factory() && iid == Factory()->ErrorIID() ? S_OK : S_FALSE;
}

template <class Intf>
void* TAutoObjectImpl<Intf>::GetInterface(REFIID iid)
{
    if (iid == IID_IUnknown || iid == IID_IDispatch || (Factory() && iid == Factory()->ErrorIID()))
        return static_cast<Intf*>(this);
    if (iid == IID_ISupportErrorInfo) return static_cast<ISupportErrorInfo*>(this);
    return nullptr;
}
