// Type library and type information objects over a library's data; Invoke calls the method
// through the interface's registered stub after checking and converting the arguments.

#include "Marshal.h"
#include "Registry.h"
#include "Resource.h"
#include "TypeLib.h"

#include <fstream>
#include <memory>

namespace {

using TLibRef = std::shared_ptr<const TTypeLibData>;

// Writes the text as a newly allocated wide string only when the out pointer is given, and returns
// S_OK in every case. As a result, the GetDocumentation methods that end with it succeed even when
// the caller asks for no help file.
HRESULT OutText(const AnsiString& text, BSTR* out)
{
    if (out) *out = SysAllocWide(AnsiToWide(text));
    return S_OK;
}

class TTypeLibObject;

// Serves one type of the shared library data, chosen by its index in Types. The constructor builds
// FUNCDESC and VARDESC copies up front, so the getters can hand out pointers into the object's own
// storage. Those pointers stay valid only while the object lives.
class TTypeInfoObject final : public TSimpleUnknown<ITypeInfo> {
public:
    TTypeInfoObject(TLibRef lib, UINT index);

    // No copy is made: the caller gets the address of FAttr, which the constructor fills once.
    HRESULT GetTypeAttr(TYPEATTR** attr) override { return attr ? (*attr = &FAttr, S_OK) : E_POINTER; }
    HRESULT GetFuncDesc(UINT index, FUNCDESC** desc) override
    {
        if (!desc) return E_POINTER;
        // Indexes follow the order of Funcs in the library data, because FFuncs is built from it
        // one to one.
        if (index >= FFuncs.size()) return TYPE_E_ELEMENTNOTFOUND;
        *desc = &FFuncs[index];
        return S_OK;
    }
    HRESULT GetVarDesc(UINT index, VARDESC** desc) override
    {
        if (!desc) return E_POINTER;
        if (index >= FVars.size()) return TYPE_E_ELEMENTNOTFOUND;
        *desc = &FVars[index];
        return S_OK;
    }
    // Fills the function's name first, then its parameter names in declaration order, stopping at
    // maxNames. For a method with three parameters and maxNames 2, the result is the name and the
    // first parameter, with count 2. Only functions are searched, so a constant's id is not found.
    HRESULT GetNames(MEMBERID id, BSTR* names, UINT maxNames, UINT* count) override
    {
        if (!names || !count) return E_POINTER;
        *count = 0;
        const TTlbFunc* f = FindFunc(id);
        if (!f) return TYPE_E_ELEMENTNOTFOUND;
        if (maxNames > 0) names[(*count)++] = SysAllocWide(AnsiToWide(f->Name));
        for (const auto& p : f->Params)
            if (*count < maxNames) names[(*count)++] = SysAllocWide(AnsiToWide(p.Name));
        return S_OK;
    }
    // The reference handed out is the position in the library's Types of the first type whose name
    // matches the implemented type's name. GetRefTypeInfo takes that same index back.
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override
    {
        if (!ref) return E_POINTER;
        const TTlbType& t = Type();
        if (index >= t.Impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        for (size_t i = 0; i < FLib->Types.size(); ++i)
            if (FLib->Types[i].Name == t.Impls[index].TypeName) {
                *ref = HREFTYPE(i);
                return S_OK;
            }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetImplTypeFlags(UINT index, int* flags) override
    {
        if (!flags) return E_POINTER;
        if (index >= Type().Impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *flags = Type().Impls[index].Flags;
        return S_OK;
    }
    HRESULT GetIDsOfNames(OLECHAR** names, UINT count, MEMBERID* ids) override;
    HRESULT Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                   UINT* argErr) override;
    HRESULT GetDocumentation(MEMBERID id, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        // The id -1 asks for the type itself rather than one of its functions.
        if (id == -1) {
            OutText(Type().Name, name);
            OutText(Type().HelpString, doc);
            if (helpContext) *helpContext = Type().HelpContext;
            return OutText(FLib->HelpFile, helpFile);
        }
        const TTlbFunc* f = FindFunc(id);
        if (!f) return TYPE_E_ELEMENTNOTFOUND;
        OutText(f->Name, name);
        OutText(f->HelpString, doc);
        // Functions carry no help context in the library data, so zero is reported.
        if (helpContext) *helpContext = 0;
        return OutText(FLib->HelpFile, helpFile);
    }
    HRESULT GetRefTypeInfo(HREFTYPE ref, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        // A reference is a type index, so any value below the type count is accepted.
        if (ref >= FLib->Types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = new TTypeInfoObject(FLib, ref);
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** lib, UINT* index) override;

protected:
    bool Answers(REFIID iid) const override { return iid == IID_ITypeInfo; }

private:
    // FIndex must be below the type count; each creator checks this before constructing.
    const TTlbType& Type() const { return FLib->Types[FIndex]; }
    // Returns the first function with the id; later functions with the same id are never seen
    // here.
    const TTlbFunc* FindFunc(MEMBERID id) const
    {
        for (const auto& f : Type().Funcs)
            if (f.Id == id) return &f;
        return nullptr;
    }

    // Shared ownership keeps the library data alive while any type info or library object made
    // from it remains, including objects created from each other.
    TLibRef FLib;
    UINT FIndex;
    TYPEATTR FAttr{};
    std::vector<FUNCDESC> FFuncs;
    // Holds each function's ELEMDESC array. The lprgelemdescParam pointers in FFuncs point into
    // these inner vectors, so the vectors must not be changed after the constructor.
    std::vector<std::vector<ELEMDESC>> FParams;
    std::vector<VARDESC> FVars;
};

// Wraps the shared library data as an ITypeLib. Library attributes are copied into FAttr once at
// construction, and each type request builds a new TTypeInfoObject over the same data.
class TTypeLibObject final : public TSimpleUnknown<ITypeLib> {
public:
    explicit TTypeLibObject(TLibRef lib) : FLib(std::move(lib))
    {
        FAttr.guid = FLib->Guid;
        FAttr.lcid = FLib->Lcid;
        FAttr.syskind = FLib->SysKind;
        FAttr.wMajorVerNum = FLib->Major;
        FAttr.wMinorVerNum = FLib->Minor;
        FAttr.wLibFlags = FLib->Flags;
    }
    UINT GetTypeInfoCount() override { return UINT(FLib->Types.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index >= FLib->Types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *info = new TTypeInfoObject(FLib, index);
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* kind) override
    {
        if (!kind) return E_POINTER;
        if (index >= FLib->Types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = FLib->Types[index].Kind;
        return S_OK;
    }
    // Linear search; the first type with the GUID is returned through GetTypeInfo, which also
    // applies its bounds check.
    HRESULT GetTypeInfoOfGuid(REFIID guid, ITypeInfo** info) override
    {
        if (!info) return E_POINTER;
        *info = nullptr;
        for (size_t i = 0; i < FLib->Types.size(); ++i)
            if (FLib->Types[i].Guid == guid) return GetTypeInfo(UINT(i), info);
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** attr) override { return attr ? (*attr = &FAttr, S_OK) : E_POINTER; }
    HRESULT GetDocumentation(int index, BSTR* name, BSTR* doc, DWORD* helpContext, BSTR* helpFile) override
    {
        // Index -1 describes the library itself; any other negative index is not found.
        if (index == -1) {
            OutText(FLib->Name, name);
            OutText(FLib->HelpString, doc);
            if (helpContext) *helpContext = FLib->HelpContext;
            return OutText(FLib->HelpFile, helpFile);
        }
        if (index < 0 || size_t(index) >= FLib->Types.size()) return TYPE_E_ELEMENTNOTFOUND;
        const TTlbType& t = FLib->Types[index];
        OutText(t.Name, name);
        OutText(t.HelpString, doc);
        if (helpContext) *helpContext = t.HelpContext;
        return OutText(FLib->HelpFile, helpFile);
    }

protected:
    bool Answers(REFIID iid) const override { return iid == IID_ITypeLib; }

private:
    TLibRef FLib;
    TLIBATTR FAttr{};
};

TTypeInfoObject::TTypeInfoObject(TLibRef lib, UINT index) : FLib(std::move(lib)), FIndex(index)
{
    const TTlbType& t = Type();
    FAttr.guid = t.Guid;
    FAttr.lcid = FLib->Lcid;
    FAttr.typekind = t.Kind;
    FAttr.cFuncs = WORD(t.Funcs.size());
    FAttr.cVars = WORD(t.Consts.size());
    // An interface counts one implemented type when it names a base and none otherwise. Other
    // kinds count their implements entries, so a coclass with two entries reports 2.
    FAttr.cImplTypes = WORD(t.Kind == TKIND_INTERFACE ? (t.BaseName.empty() ? 0 : 1) : t.Impls.size());
    FAttr.wTypeFlags = t.Flags;
    FAttr.wMajorVerNum = t.Major;
    FAttr.wMinorVerNum = t.Minor;
    // The vtable size counts the base slots, 7 after IDispatch or 3 otherwise, plus one per
    // function, at 4 bytes each. An IDispatch-based interface with two functions gives (7 + 2) * 4
    // = 36.
    int slots = t.Kind == TKIND_INTERFACE ? (t.BaseName == "IDispatch" ? 7 : 3) + int(t.Funcs.size()) : 0;
    FAttr.cbSizeVft = WORD(slots * 4);
    // FParams is sized before the loop, so each inner vector stays in place while FFuncs grows and
    // the stored data() pointers remain valid.
    FParams.resize(t.Funcs.size());
    for (size_t i = 0; i < t.Funcs.size(); ++i) {
        const TTlbFunc& f = t.Funcs[i];
        for (const auto& p : f.Params) FParams[i].push_back({p.Vt, p.Flags});
        FUNCDESC d{};
        d.memid = f.Id;
        d.invkind = f.InvKind;
        d.callconv = f.CallConv;
        d.cParams = int16_t(f.Params.size());
        // The offset uses the slot the parser numbered, at 4 bytes each, matching cbSizeVft. The
        // first method of an IDispatch-based interface sits at slot 7, offset 28.
        d.oVft = int16_t(f.Slot * 4);
        d.elemdescFunc = {f.Result, 0};
        d.lprgelemdescParam = FParams[i].data();
        FFuncs.push_back(d);
    }
    // Each enum constant becomes a variable carrying the constant's value, with id 0x40000000 plus
    // its position, so the third constant gets 0x40000002.
    for (size_t i = 0; i < t.Consts.size(); ++i) FVars.push_back({MEMBERID(0x40000000 + i), t.Consts[i].Value});
}

HRESULT TTypeInfoObject::GetContainingTypeLib(ITypeLib** lib, UINT* index)
{
    // Each call makes a new library object over the same data; index reports this type's position
    // in it.
    if (lib) *lib = new TTypeLibObject(FLib);
    if (index) *index = FIndex;
    return S_OK;
}

// names[0] is the member, looked up case-insensitively among functions; a later function with the
// same name replaces an earlier match. Each further name maps to the position of the matching
// parameter, so for Add(a, b) the names Add and b give the function's id and 1. All ids start as
// DISPID_UNKNOWN, so unmatched names keep it, and the call returns DISP_E_UNKNOWNNAME while still
// filling the rest.
HRESULT TTypeInfoObject::GetIDsOfNames(OLECHAR** names, UINT count, MEMBERID* ids)
{
    if (!names || !ids) return E_POINTER;
    if (count == 0) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    const TTlbFunc* found = nullptr;
    AnsiString name = WideToAnsi(names[0]);
    for (const auto& f : Type().Funcs)
        if (SameText(f.Name, name)) found = &f;
    if (!found) return DISP_E_UNKNOWNNAME;
    ids[0] = found->Id;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        AnsiString pname = WideToAnsi(names[i]);
        for (size_t p = 0; p < found->Params.size(); ++p)
            if (SameText(found->Params[p].Name, pname)) ids[i] = MEMBERID(p);
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

// The member is chosen by id and by overlap of flags with its invoke kind, with the last match
// winning. Arguments must be positional and exactly as many as declared, optional parameters
// included. The call goes through the stub registered for this interface's GUID at the function's
// slot, so an interface without a registered marshaler cannot be invoked.
HRESULT TTypeInfoObject::Invoke(void* instance, MEMBERID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excepInfo, UINT* argErr)
{
    if (!instance || !params) return E_INVALIDARG;
    const TTlbFunc* f = nullptr;
    for (const auto& fn : Type().Funcs)
        if (fn.Id == id && (flags & fn.InvKind)) f = &fn;
    if (!f) return DISP_E_MEMBERNOTFOUND;
    if (params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    if (params->cArgs != f->Params.size()) return DISP_E_BADPARAMCOUNT;
    const TInterfaceMarshaler* m = FindInterfaceMarshaler(Type().Guid);
    if (!m || size_t(f->Slot) >= m->Stubs.size() || !m->Stubs[f->Slot]) return DISP_E_MEMBERNOTFOUND;
    // The caller passes arguments last first; the method takes them in declaration order.
    UINT n = params->cArgs;
    std::vector<TVariant> args(n);
    // Each argument is converted to its declared type; with three arguments, args[0] comes from
    // rgvarg[2]. On failure, argErr reports the position in rgvarg, which is the caller's own
    // order.
    for (UINT i = 0; i < n; ++i) {
        HRESULT hr = VariantChangeType(&args[i], &params->rgvarg[n - 1 - i], 0, f->Params[i].Vt);
        if (FAILED(hr)) {
            if (argErr) *argErr = n - 1 - i;
            return hr;
        }
    }
    // Clearing the error info first means any error object found after a failed call was set
    // during that call.
    SetErrorInfo(0, nullptr);
    HRESULT hr = m->Stubs[f->Slot](instance, args.data(), n);
    if (SUCCEEDED(hr)) {
        if (result) VariantClear(result);
        return S_OK;
    }
    // Exception details are filled from the error info the stub left, or from the system text for
    // the HRESULT when there is none. DISP_E_EXCEPTION is returned for any failure either way.
    if (excepInfo) {
        std::memset(excepInfo, 0, sizeof *excepInfo);
        excepInfo->scode = hr;
        ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.Out()) == S_OK) {
            TErrorInfoData d = ReadErrorInfo(info.Get());
            excepInfo->bstrSource = SysAllocWide(d.Source);
            excepInfo->bstrDescription = SysAllocWide(d.Description);
            excepInfo->bstrHelpFile = SysAllocWide(d.HelpFile);
            excepInfo->dwHelpContext = d.HelpContext;
        } else {
            excepInfo->bstrDescription = SysAllocWide(AnsiToWide(SysErrorMessage(hr)));
        }
    }
    return DISP_E_EXCEPTION;
}

// Major 1 and minor 0 give "1.0".
AnsiString VersionText(WORD major, WORD minor) { return IntToStr(major) + "." + IntToStr(minor); }

AnsiString LibKey(REFIID libid) { return "\\TypeLib\\" + GUIDToString(libid); }
AnsiString LibVersionKey(REFIID libid, WORD major, WORD minor) { return LibKey(libid) + "\\" + VersionText(major, minor); }

// The key below a library version that holds the file's path for one locale and system.
AnsiString LibFileKey(const AnsiString& versionKey, LCID lcid, SYSKIND syskind)
{
    // The locale is written in hexadecimal, so 0x409 becomes "409". Any system kind other than
    // win64 and win16, mac included, is stored under win32.
    const char* sys = syskind == SYS_WIN64 ? "win64" : syskind == SYS_WIN16 ? "win16" : "win32";
    return versionKey + "\\" + Format("%x", {unsigned(lcid)}) + "\\" + sys;
}

// An empty name writes the key's default value; all keys go under HKEY_CLASSES_ROOT.
bool WriteDefault(const AnsiString& key, const AnsiString& value, const AnsiString& name = "")
{
    return EnsureRegistryString(HKEY_CLASSES_ROOT, key, name, value);
}

// Only interfaces marked dual, OLE automation or dispatchable get an entry under Interface.
bool IsAutomationInterface(const TTlbType& t)
{
    return t.Kind == TKIND_INTERFACE && (t.Flags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE));
}

// The library's data behind an ITypeLib of this layer, read through its own interface.
bool LibraryInterfaces(ITypeLib* lib, std::vector<std::pair<GUID, AnsiString>>& out)
{
    // A failed GetTypeInfo stops the walk and returns false with out partly filled. Only Kind and
    // Flags of a temporary type are set, just enough for IsAutomationInterface.
    for (UINT i = 0; i < lib->GetTypeInfoCount(); ++i) {
        ComPtr<ITypeInfo> info;
        if (FAILED(lib->GetTypeInfo(i, info.Out()))) return false;
        TYPEATTR* attr = nullptr;
        info->GetTypeAttr(&attr);
        TTlbType t;
        t.Kind = attr->typekind;
        t.Flags = attr->wTypeFlags;
        if (IsAutomationInterface(t)) out.push_back({attr->guid, DocumentedName(info.Get())});
    }
    return true;
}

} // namespace

// The data is moved into a shared const object, so every type info and library object created from
// this library reads the same unchanging data.
ITypeLib* CreateTypeLib(TTypeLibData data)
{
    return new TTypeLibObject(std::make_shared<const TTypeLibData>(std::move(data)));
}

// A file starting with the bytes ZTLB is read whole as a binary library. Anything else, including
// a file shorter than four bytes, is treated as a program, and its TYPELIB resource 1 is read
// instead. A binary that fails to parse gives TYPE_E_INVDATAREAD and leaves *lib null.
HRESULT LoadTypeLib(const OLECHAR* fileName, ITypeLib** lib)
{
    if (!fileName || !lib) return E_POINTER;
    *lib = nullptr;
    AnsiString path = WideToAnsi(fileName);
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) return TYPE_E_CANTLOADLIBRARY;
        char head[4] = {};
        in.read(head, 4);
        if (in && std::memcmp(head, "ZTLB", 4) == 0) {
            // The stream is rewound because the marker is part of the binary form, which
            // ReadTypeLibBinary checks again.
            in.seekg(0);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        } else if (!ReadResource(path, "TYPELIB", 1, bytes)) {
            return TYPE_E_CANTLOADLIBRARY;
        }
    }
    try {
        *lib = CreateTypeLib(ReadTypeLibBinary(bytes));
        return S_OK;
    } catch (const ETypeLibError&) {
        return TYPE_E_INVDATAREAD;
    }
}

HRESULT RegisterTypeLib(ITypeLib* lib, const OLECHAR* fullPath, const OLECHAR* helpDir)
{
    if (!lib || !fullPath) return E_INVALIDARG;
    try {
        TLIBATTR* attr = nullptr;
        lib->GetLibAttr(&attr);
        AnsiString libDoc;
        AnsiString libName = DocumentedName(lib, &libDoc);
        AnsiString path = WideToAnsi(fullPath);
        // Without helpDir, the folder is the path up to and including its last slash, so
        // /opt/app/lib.tlb gives /opt/app/. A path without a slash gives an empty folder, because
        // npos + 1 wraps to 0.
        AnsiString folder = helpDir ? WideToAnsi(helpDir) : path.substr(0, path.find_last_of('/') + 1);
        AnsiString version = LibVersionKey(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum);
        // The version key's default text is the documentation string when present, else the
        // library name. The && chain stops at the first failed write, and keys written before it
        // stay in place.
        bool ok = WriteDefault(version, libDoc.empty() ? libName : libDoc) &&
                  WriteDefault(LibFileKey(version, attr->lcid, attr->syskind), path) &&
                  WriteDefault(version + "\\FLAGS", IntToStr(attr->wLibFlags)) &&
                  WriteDefault(version + "\\HELPDIR", folder);
        std::vector<std::pair<GUID, AnsiString>> interfaces;
        ok = ok && LibraryInterfaces(lib, interfaces);
        // Each automation interface gets its name, a fixed proxy/stub class, and the library's
        // GUID and version under its TypeLib key; one failed write skips every write after it.
        for (const auto& [iid, iname] : interfaces) {
            AnsiString key = "\\Interface\\" + GUIDToString(iid);
            ok = ok && WriteDefault(key, iname) &&
                 WriteDefault(key + "\\ProxyStubClsid32", "{00020424-0000-0000-C000-000000000046}") &&
                 WriteDefault(key + "\\TypeLib", GUIDToString(attr->guid)) &&
                 WriteDefault(key + "\\TypeLib", VersionText(attr->wMajorVerNum, attr->wMinorVerNum), "Version");
        }
        return ok ? S_OK : TYPE_E_REGISTRYACCESS;
    } catch (const Exception&) {
        return TYPE_E_REGISTRYACCESS;
    }
}

// Interface keys are found by loading the file registered for this locale and system. If that file
// is gone or unreadable, the interface keys are left in place and only the version key is removed.
// The library's own key is deleted only when no other version remains below it.
HRESULT UnRegisterTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        AnsiString version = LibVersionKey(libid, major, minor);
        // Nothing is removed when this version was never registered.
        if (!reg.KeyExists(version)) return TYPE_E_LIBNOTREGISTERED;
        // The interfaces are those of the registered file, when it can still be read.
        AnsiString path;
        if (reg.OpenKeyReadOnly(LibFileKey(version, lcid, syskind))) path = reg.ReadString("");
        reg.CloseKey();
        ComPtr<ITypeLib> lib;
        std::vector<std::pair<GUID, AnsiString>> interfaces;
        if (!path.empty() && SUCCEEDED(LoadTypeLib(AnsiToWide(path).c_str(), lib.Out()))) LibraryInterfaces(lib.Get(), interfaces);
        for (const auto& iface : interfaces) reg.DeleteKey("\\Interface\\" + GUIDToString(iface.first));
        reg.DeleteKey(version);
        if (reg.OpenKeyReadOnly(LibKey(libid)) && !reg.HasSubKeys()) {
            reg.CloseKey();
            reg.DeleteKey(LibKey(libid));
        }
        return S_OK;
    } catch (const Exception&) {
        return TYPE_E_REGISTRYACCESS;
    }
}
