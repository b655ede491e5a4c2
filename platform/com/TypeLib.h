#pragma once
// Type libraries: the description a library is built from, its binary form (docs/protocol.md),
// and LoadTypeLib / RegisterTypeLib / UnRegisterTypeLib.

#include "OleAuto.h"

#include <string>
#include <vector>

ZORVANE_EXCEPTION_CLASS(ETypeLibError, Exception);

struct TTlbParam {
    AnsiString Name;
    VARTYPE Vt = VT_EMPTY;
    WORD Flags = PARAMFLAG_FIN;
};

struct TTlbFunc {
    AnsiString Name;
    MEMBERID Id = 0;
    INVOKEKIND InvKind = INVOKE_FUNC;
    CALLCONV CallConv = CC_STDCALL;
    int Slot = 0;   // index in the virtual table
    VARTYPE Result = VT_HRESULT;
    AnsiString HelpString;
    std::vector<TTlbParam> Params;
};

struct TTlbImpl {
    AnsiString TypeName;
    int Flags = 0;
};

struct TTlbConst {
    AnsiString Name;
    int32_t Value = 0;
};

struct TTlbType {
    TYPEKIND Kind = TKIND_INTERFACE;
    AnsiString Name;
    GUID Guid = GUID_NULL;
    WORD Major = 0, Minor = 0;
    WORD Flags = 0;
    AnsiString HelpString;
    DWORD HelpContext = 0;
    AnsiString BaseName;   // interfaces
    GUID BaseGuid = GUID_NULL;
    std::vector<TTlbFunc> Funcs;
    std::vector<TTlbImpl> Impls;     // coclasses
    std::vector<TTlbConst> Consts;   // enumerations
};

struct TTlbImport {
    AnsiString Name;
    GUID Guid = GUID_NULL;
    WORD Major = 0, Minor = 0;
};

struct TTypeLibData {
    AnsiString Name;
    GUID Guid = GUID_NULL;
    WORD Major = 0, Minor = 0;
    LCID Lcid = 0;
    SYSKIND SysKind = SYS_WIN32;
    WORD Flags = 0;
    AnsiString HelpString, HelpFile;
    DWORD HelpContext = 0;
    std::vector<TTlbImport> Imports;
    std::vector<TTlbType> Types;
};

// The description language, one statement a line ("#" starts a comment); ETypeLibError names
// the line of a mistake. See docs/protocol.md.
TTypeLibData ParseTypeLibDescription(const AnsiString& text);
std::string WriteTypeLibBinary(const TTypeLibData& lib);
TTypeLibData ReadTypeLibBinary(const std::string& bytes);   // ETypeLibError when malformed

// The name of a library (ITypeLib) or a type (ITypeInfo) from its documentation, with its help
// string into doc when asked.
template <class T>
AnsiString DocumentedName(T* item, AnsiString* doc = nullptr)
{
    BSTR name = nullptr, text = nullptr;
    item->GetDocumentation(-1, &name, doc ? &text : nullptr, nullptr, nullptr);
    AnsiString result = WideToAnsi(BSTRToWide(name));
    if (doc) *doc = WideToAnsi(BSTRToWide(text));
    SysFreeString(name);
    SysFreeString(text);
    return result;
}

// A type library object over the data; one reference for the caller.
ITypeLib* CreateTypeLib(TTypeLibData data);
// A type library file, or a program file carrying one as resource "TYPELIB" 1.
HRESULT LoadTypeLib(const OLECHAR* fileName, ITypeLib** lib);
// HKEY_CLASSES_ROOT\TypeLib\{LIBID}\<major.minor> and Interface\{IID} for each interface.
HRESULT RegisterTypeLib(ITypeLib* lib, const OLECHAR* fullPath, const OLECHAR* helpDir);
HRESULT UnRegisterTypeLib(REFIID libid, WORD major, WORD minor, LCID lcid, SYSKIND syskind);
