#pragma once
// COM's basic types: GUID, HRESULT and the result codes this layer returns, with their texts.

#include "SysUtils.h"

#include <cstdint>
#include <cstring>

using HRESULT = int32_t;
using ULONG = uint32_t;
using DWORD = uint32_t;
using LCID = uint32_t;
using DISPID = int32_t;
using MEMBERID = int32_t;

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
inline bool operator<(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in upper case.
AnsiString GUIDToString(const GUID& guid);
// Accepts the braced form (braces optional), any letter case; false for anything else.
bool TryStringToGUID(const AnsiString& text, GUID& guid);
GUID StringToGUID(const AnsiString& text);   // EConvertError "'%s' is not a valid GUID value"

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
constexpr HRESULT MakeHResult(uint32_t code) { return HRESULT(code); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_UNEXPECTED = MakeHResult(0x8000FFFF);
constexpr HRESULT E_NOTIMPL = MakeHResult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHResult(0x80004002);
constexpr HRESULT E_POINTER = MakeHResult(0x80004003);
constexpr HRESULT E_FAIL = MakeHResult(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = MakeHResult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHResult(0x80070057);
constexpr HRESULT E_ACCESSDENIED = MakeHResult(0x80070005);
constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHResult(0x80040110);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHResult(0x80040111);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHResult(0x80040154);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHResult(0x800401F0);
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = MakeHResult(0x80080005);
// The server is closing and refused the call; another server may take it.
constexpr HRESULT CO_E_SERVER_STOPPING = MakeHResult(0x80080008);
constexpr HRESULT CO_E_OBJNOTREG = MakeHResult(0x800401FB);
constexpr HRESULT CO_E_OBJISREG = MakeHResult(0x800401FC);
constexpr HRESULT MK_E_UNAVAILABLE = MakeHResult(0x800401E3);
constexpr HRESULT RPC_E_DISCONNECTED = MakeHResult(0x80010108);
// The server went away without reading the request: the call did not run.
constexpr HRESULT RPC_E_SERVER_DIED_DNE = MakeHResult(0x80010012);
constexpr HRESULT RPC_E_TIMEOUT = MakeHResult(0x8001011F);
constexpr HRESULT RPC_E_INVALID_DATA = MakeHResult(0x8001000F);
constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = MakeHResult(0x800706BA);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHResult(0x80020001);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHResult(0x80020003);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHResult(0x80020004);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHResult(0x80020005);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHResult(0x80020006);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHResult(0x80020007);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHResult(0x80020008);
constexpr HRESULT DISP_E_EXCEPTION = MakeHResult(0x80020009);
constexpr HRESULT DISP_E_OVERFLOW = MakeHResult(0x8002000A);
constexpr HRESULT DISP_E_BADINDEX = MakeHResult(0x8002000B);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHResult(0x8002000E);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHResult(0x8002000F);
constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = MakeHResult(0x8002802B);
constexpr HRESULT TYPE_E_LIBNOTREGISTERED = MakeHResult(0x8002801D);
constexpr HRESULT TYPE_E_CANTLOADLIBRARY = MakeHResult(0x80029C4A);
constexpr HRESULT TYPE_E_INVDATAREAD = MakeHResult(0x80028018);
constexpr HRESULT TYPE_E_REGISTRYACCESS = MakeHResult(0x8002801C);

// The system's message for a result code; empty for a code it has no text for.
AnsiString SysErrorMessage(HRESULT hr);

// A failed COM call as an exception: the result code and the system's text for it.
class EOleSysError : public Exception {
public:
    EOleSysError(const AnsiString& message, HRESULT errorCode, int helpContext = 0);
    explicit EOleSysError(HRESULT errorCode);   // the system's text, or "OLE error %.8X"
    HRESULT ErrorCode() const { return FErrorCode; }
    int HelpContext() const { return FHelpContext; }
    AnsiString ClassName() const override { return "EOleSysError"; }

private:
    HRESULT FErrorCode;
    int FHelpContext;
};

// A failed call that came with error information from the object.
class EOleException : public EOleSysError {
public:
    EOleException(const AnsiString& message, HRESULT errorCode, const AnsiString& source,
                  const AnsiString& helpFile, int helpContext)
        : EOleSysError(message, errorCode, helpContext), FSource(source), FHelpFile(helpFile) {}
    const AnsiString& Source() const { return FSource; }
    const AnsiString& HelpFile() const { return FHelpFile; }
    AnsiString ClassName() const override { return "EOleException"; }

private:
    AnsiString FSource, FHelpFile;
};

// Raises EOleSysError for a failure result.
void OleCheck(HRESULT hr);
