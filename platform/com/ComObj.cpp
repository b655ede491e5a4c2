/*
 * Implements the reference counting, error translation and IDispatch forwarding of the COM object
 * classes, and the factories that create those objects, register them with COM and write their
 * registry keys. A factory adds itself to its server when it is built and revokes and removes
 * itself when it is destroyed. CreateInstance makes an object through the creator, links it to the
 * factory and counts it with the server. SafeCallException and the IDispatch methods later read
 * the factory's error interface, program identifier and interface type information. The typed
 * factories fill the name, description, error interface and type information from the server's
 * type library in their constructors.
 */
#include "ComObj.h"

#include "ComServ.h"
#include "Registry.h"

namespace {

constexpr unsigned MB_OK_ = 0x0000, MB_ICONSTOP_ = 0x0010, MB_SETFOREGROUND_ = 0x10000;

AnsiString WithDot(AnsiString message)
{
    // Bytes are compared unsigned, so a message ending in a byte above '.' gets a full stop. For
    // example, "Failed" becomes "Failed.", while "Done." and a message ending in a space stay as
    // they are. An empty message stays empty.
    if (!message.empty() && uint8_t(message.back()) > uint8_t('.')) message += '.';
    return message;
}

void WriteKey(const AnsiString& key, const AnsiString& value)
{
    try {
        // A false result and an ERegistryException both end in the same EOleSysError, so callers
        // handle one exception type.
        if (!EnsureRegistryString(HKEY_CLASSES_ROOT, key, "", value)) RaiseRegistryError();
    } catch (const ERegistryException&) {
        RaiseRegistryError();
    }
}

// A key that is not there needs no deleting; one that stays, or a registry that cannot be read,
// is an error.
void DeleteKey(const AnsiString& key)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_CLASSES_ROOT);
    if (reg.DeleteKey(key)) return;
    AnsiString failure = RegistryFailure();
    // An access failure alone is not fatal: whether the key still exists decides. Any other
    // recorded failure throws even if the key appears gone.
    bool broken = !failure.empty() && !RegistryFailureIsAccess();
    if (broken || reg.KeyExists(key))
        throw EOleSysError("Error deleting system registry entry" + (failure.empty() ? "" : " in " + failure),
                           E_ACCESSDENIED);
}

} // namespace

void RaiseRegistryError()
{
    AnsiString failure = RegistryFailure();
    // For example, failure "X" gives "Error creating system registry entry in X", always with
    // E_ACCESSDENIED.
    throw EOleSysError("Error creating system registry entry" + (failure.empty() ? "" : " in " + failure), E_ACCESSDENIED);
}

HRESULT TComObject::ObjQueryInterface(REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = GetInterface(iid);
    // A reference is added only when GetInterface returns a pointer.
    if (!*object) return E_NOINTERFACE;
    ObjAddRef();
    return S_OK;
}

ULONG TComObject::ObjRelease()
{
    // The object deletes itself when the count reaches zero. Because FRefCount starts at 0, the
    // first ObjQueryInterface in CreateInstance takes the first reference.
    ULONG n = --FRefCount;
    if (n == 0) delete this;
    return n;
}

HRESULT TComObject::SafeCallException(const std::exception& e)
{
    HRESULT hr = E_UNEXPECTED;
    DWORD helpContext = 0;
    if (auto* ole = dynamic_cast<const EOleSysError*>(&e)) {
        // Only a failure code from an EOleSysError is passed on. A success code, or any other
        // exception, yields E_UNEXPECTED.
        if (FAILED(ole->ErrorCode())) hr = ole->ErrorCode();
        helpContext = DWORD(ole->HelpContext());
    }
    TErrorInfoData info;
    // Without a factory, the error information carries only the description and the help context.
    if (FFactory) {
        info.Guid = FFactory->ErrorIID();
        info.Source = AnsiToWide(FFactory->ProgID());
    }
    info.Description = AnsiToWide(e.what());
    info.HelpContext = helpContext;
    SetErrorInfoData(info);
    return hr;
}

HRESULT TAutoObject::DispGetTypeInfoCount(UINT* count)
{
    if (!count) return E_POINTER;
    *count = 1;
    return S_OK;
}

HRESULT TAutoObject::DispGetTypeInfo(UINT index, ITypeInfo** info)
{
    if (!info) return E_POINTER;
    *info = nullptr;
    // Only index 0 exists, matching the count of 1 given by DispGetTypeInfoCount.
    if (index != 0) return DISP_E_BADINDEX;
    // When the factory has no interface type information, each IDispatch method answers E_NOTIMPL.
    if (!Factory() || !Factory()->InterfaceTypeInfo()) return E_NOTIMPL;
    *info = Factory()->InterfaceTypeInfo();
    (*info)->AddRef();
    return S_OK;
}

HRESULT TAutoObject::DispGetIDsOfNames(OLECHAR** names, UINT count, DISPID* ids)
{
    if (!Factory() || !Factory()->InterfaceTypeInfo()) return E_NOTIMPL;
    return Factory()->InterfaceTypeInfo()->GetIDsOfNames(names, count, ids);
}

HRESULT TAutoObject::DispInvoke(void* self, DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excepInfo, UINT* argErr)
{
    if (!Factory() || !Factory()->InterfaceTypeInfo()) return E_NOTIMPL;
    // self is the Intf pointer passed by TAutoObjectImpl, so Invoke calls methods through that
    // interface's layout.
    return Factory()->InterfaceTypeInfo()->Invoke(self, id, flags, params, result, excepInfo, argErr);
}

TComObjectFactory::TComObjectFactory(TComServer* server, TComClassCreator creator, const CLSID& classID,
                                     const AnsiString& className, const AnsiString& description,
                                     TClassInstancing instancing)
    : FServer(server), FClassName(className), FDescription(description), FCreator(std::move(creator)),
      FClassID(classID), FInstancing(instancing)
{
    // The destructor revokes the class object before removing the factory from the server, so the
    // server's list does not keep a destroyed factory.
    FServer->AddFactory(this);
}

TComObjectFactory::~TComObjectFactory()
{
    RevokeClassObject();
    FServer->RemoveFactory(this);
}

AnsiString TComObjectFactory::ProgID() const
{
    ITypeLib* lib = FServer->TypeLib();
    // Without a type library the identifier is the bare class name; otherwise it is "<library
    // name>.<class name>".
    if (!lib) return FClassName;
    return DocumentedName(lib) + "." + FClassName;
}

HRESULT TComObjectFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    TComObject* obj = nullptr;
    try {
        obj = FCreator();
        obj->FFactory = this;
        FServer->CountObject();
        obj->Initialize();
    } catch (const std::exception& e) {
        // obj is still null if the creator threw, and deleting null does nothing. The message goes
        // to the server's MessageBox callback when one is set; the client gets only E_UNEXPECTED.
        delete obj;
        if (FServer->MessageBox) FServer->MessageBox(WithDot(e.what()), "ZAV Error", MB_OK_ | MB_ICONSTOP_ | MB_SETFOREGROUND_);
        return E_UNEXPECTED;
    }
    // This query takes the object's first reference. When it fails nothing holds the object, so it
    // is deleted here.
    HRESULT hr = obj->ObjQueryInterface(iid, object);
    if (FAILED(hr)) delete obj;
    return hr;
}

void TComObjectFactory::UpdateRegistry(bool doRegister)
{
    AnsiString clsid = GUIDToString(FClassID);
    AnsiString progID = ProgID();
    if (!doRegister) {
        // A key that is already missing is not an error (see DeleteKey), so unregistering twice
        // succeeds.
        DeleteKey("\\CLSID\\" + clsid);
        DeleteKey("\\" + progID);
        return;
    }
    AnsiString path = FServer->ServerFileName();
    // A path containing a space is quoted so that it reads as one command-line item.
    if (path.find(' ') != AnsiString::npos) path = "\"" + path + "\"";
    WriteKey("\\CLSID\\" + clsid, FDescription);
    WriteKey("\\CLSID\\" + clsid + "\\" + FServer->ServerKey(), path);
    WriteKey("\\CLSID\\" + clsid + "\\ProgID", progID);
    WriteKey("\\" + progID, FDescription);
    WriteKey("\\" + progID + "\\Clsid", clsid);
}

void TComObjectFactory::RegisterClassObject()
{
    // A second call does nothing until RevokeClassObject clears the flag.
    if (FRegistered) return;
    // Only ciMultiInstance registers for multiple use; ciSingleInstance and ciInternal both
    // register for single use.
    DWORD flags = FInstancing == ciMultiInstance ? REGCLS_MULTIPLEUSE : REGCLS_SINGLEUSE;
    // The thread's error information is cleared first, so only information left by this
    // registration is read on failure.
    SetErrorInfo(0, nullptr);
    HRESULT hr = CoRegisterClassObject(FClassID, this, CLSCTX_LOCAL_SERVER, flags, &FCookie);
    if (FAILED(hr)) {
        ComPtr<IErrorInfo> info;
        AnsiString text = GetErrorInfo(0, info.Out()) == S_OK ? WideToAnsi(ReadErrorInfo(info.Get()).Description) : "";
        // The registration's error description is used when one exists; otherwise the exception
        // carries the bare code.
        throw text.empty() ? EOleSysError(hr) : EOleSysError(text, hr);
    }
    FRegistered = true;
}

void TComObjectFactory::RevokeClassObject()
{
    if (!FRegistered) return;
    // The flag is cleared before revoking, so a later call or the destructor does not revoke
    // twice.
    FRegistered = false;
    CoRevokeClassObject(FCookie);
}

TTypedComObjectFactory::TTypedComObjectFactory(TComServer* server, TComClassCreator creator, const CLSID& classID,
                                               TClassInstancing instancing, const AnsiString& implClassName)
    : TComObjectFactory(server, std::move(creator), classID, "", "", instancing)
{
    ITypeLib* lib = server->TypeLib();
    // The base constructor has already added this factory to the server. If this constructor
    // throws, the base destructor runs and removes the factory again.
    if (!lib || FAILED(lib->GetTypeInfoOfGuid(classID, FClassInfo.Out())))
        throw EOleSysError(Format("Type information missing for class %s", {implClassName}), TYPE_E_ELEMENTNOTFOUND);
    // The coclass's name and description replace the empty ones given to the base.
    FClassName = DocumentedName(FClassInfo.Get(), &FDescription);
}

void TTypedComObjectFactory::UpdateRegistry(bool doRegister)
{
    TComObjectFactory::UpdateRegistry(doRegister);
    // Unregistering needs nothing more, because the base deletes the whole CLSID key.
    if (!doRegister) return;
    TLIBATTR* attr = nullptr;
    FServer->TypeLib()->GetLibAttr(&attr);
    AnsiString key = "\\CLSID\\" + GUIDToString(ClassID());
    // For example, major 1 and minor 0 give "1.0".
    WriteKey(key + "\\Version", Format("%d.%d", {int(attr->wMajorVerNum), int(attr->wMinorVerNum)}));
    WriteKey(key + "\\TypeLib", GUIDToString(attr->guid));
}

TAutoObjectFactory::TAutoObjectFactory(TComServer* server, TComClassCreator creator, const CLSID& classID,
                                       TClassInstancing instancing, const AnsiString& implClassName)
    : TTypedComObjectFactory(server, std::move(creator), classID, instancing, implClassName)
{
    TYPEATTR* attr = nullptr;
    FClassInfo->GetTypeAttr(&attr);
    // Only the first interface flagged as default is examined. It must be a dispinterface or a
    // dual interface, or construction fails.
    for (UINT i = 0; i < attr->cImplTypes; ++i) {
        int flags = 0;
        HREFTYPE ref;
        if (FAILED(FClassInfo->GetImplTypeFlags(i, &flags)) || !(flags & IMPLTYPEFLAG_FDEFAULT)) continue;
        ComPtr<ITypeInfo> intf;
        TYPEATTR* intfAttr = nullptr;
        if (FAILED(FClassInfo->GetRefTypeOfImplType(i, &ref)) || FAILED(FClassInfo->GetRefTypeInfo(ref, intf.Out())) ||
            FAILED(intf->GetTypeAttr(&intfAttr)) ||
            !(intfAttr->typekind == TKIND_DISPATCH || (intfAttr->wTypeFlags & TYPEFLAG_FDUAL)))
            throw EOleSysError(Format("Incorrect type information for class %s", {implClassName}), TYPE_E_ELEMENTNOTFOUND);
        // This GUID becomes the error interface, which GetInterface and InterfaceSupportsErrorInfo
        // then answer.
        FErrorIID = intfAttr->guid;
        FInterfaceTypeInfo = intf;
        return;
    }
    // Reached when no implemented interface is flagged default.
    throw EOleSysError(Format("Dispatch interface missing from class %s", {implClassName}), TYPE_E_ELEMENTNOTFOUND);
}
