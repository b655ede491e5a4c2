/*
 * Converts GUIDs to and from their braced text, and turns result codes into texts and exceptions:
 * OleCheck raises EOleSysError for any failing code, whose text comes from SysErrorMessage, or
 * from the code in hexadecimal when that has none.
 */
#include "ComTypes.h"

#include <cstdio>

AnsiString GUIDToString(const GUID& g)
{
    // Thirty-eight characters and the terminating zero fit, since every field is printed with a
    // fixed width.
    char buf[40];
    // Data1, Data2 and Data3 are printed as numbers and Data4 byte by byte in order, so the text
    // reads the same on any byte order.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                  unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Any other character, the dash included, gives -1, which makes the parse fail.
    return -1;
}

} // namespace

bool TryStringToGUID(const AnsiString& text, GUID& guid)
{
    AnsiString s = text;
    // Thirty-eight characters must be the braced form; once stripped it joins the bare form's
    // 36-character check, so a text with one brace alone fails on length.
    if (s.size() == 38) {
        if (s.front() != '{' || s.back() != '}') return false;
        s = s.substr(1, 36);
    }
    if (s.size() != 36) return false;
    uint8_t bytes[16];
    int n = 0;
    // The four dashes sit at fixed places and each other step reads two hex digits, so 32 digits
    // fill all 16 bytes and n never passes 16 for a 36-character input.
    for (size_t i = 0; i < s.size();) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (s[i] != '-') return false;
            ++i;
            continue;
        }
        int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[n++] = uint8_t(hi * 16 + lo);
        i += 2;
    }
    // The first three fields are read most significant byte first: for a text starting
    // "01234567-89AB-CDEF", Data1 is 0x01234567, Data2 0x89AB and Data3 0xCDEF.
    guid.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    guid.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    guid.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    // The last eight bytes are taken in text order, as GUIDToString prints them.
    std::memcpy(guid.Data4, bytes + 8, 8);
    return true;
}

GUID StringToGUID(const AnsiString& text)
{
    GUID g;
    if (!TryStringToGUID(text, g)) throw EConvertError("'" + text + "' is not a valid GUID value");
    return g;
}

AnsiString SysErrorMessage(HRESULT hr)
{
    // Only the codes listed have a text; any other, S_FALSE and CO_E_SERVER_STOPPING among them,
    // falls to the empty default.
    switch (hr) {
    case S_OK: return "The operation completed successfully.";
    case E_UNEXPECTED: return "Catastrophic failure";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_POINTER: return "Invalid pointer";
    case E_FAIL: return "Unspecified error";
    case E_OUTOFMEMORY: return "Not enough memory resources are available to complete this operation.";
    case E_INVALIDARG: return "The parameter is incorrect.";
    case E_ACCESSDENIED: return "Access is denied.";
    case CLASS_E_NOAGGREGATION: return "Class does not support aggregation (or class object is remote)";
    case CLASS_E_CLASSNOTAVAILABLE: return "ClassFactory cannot supply requested class";
    case REGDB_E_CLASSNOTREG: return "Class not registered";
    case CO_E_NOTINITIALIZED: return "CoInitialize has not been called.";
    case CO_E_SERVER_EXEC_FAILURE: return "Server execution failed";
    case CO_E_OBJNOTREG: return "Object is not registered";
    case CO_E_OBJISREG: return "Object is already registered";
    case MK_E_UNAVAILABLE: return "Operation unavailable";
    case RPC_E_DISCONNECTED: return "The object invoked has disconnected from its clients.";
    case RPC_E_TIMEOUT: return "This operation returned because the timeout period expired.";
    case RPC_E_INVALID_DATA: return "Received data is invalid.";
    case RPC_S_SERVER_UNAVAILABLE: return "The RPC server is unavailable.";
    case DISP_E_UNKNOWNINTERFACE: return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND: return "Member not found.";
    case DISP_E_PARAMNOTFOUND: return "Parameter not found.";
    case DISP_E_TYPEMISMATCH: return "Type mismatch.";
    case DISP_E_UNKNOWNNAME: return "Unknown name.";
    case DISP_E_NONAMEDARGS: return "No named arguments.";
    case DISP_E_BADVARTYPE: return "Bad variable type.";
    case DISP_E_EXCEPTION: return "Exception occurred.";
    case DISP_E_OVERFLOW: return "Out of present range.";
    case DISP_E_BADINDEX: return "Invalid index.";
    case DISP_E_BADPARAMCOUNT: return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL: return "Parameter not optional.";
    case TYPE_E_ELEMENTNOTFOUND: return "Element not found.";
    case TYPE_E_LIBNOTREGISTERED: return "Library not registered.";
    case TYPE_E_CANTLOADLIBRARY: return "Error loading type library/DLL.";
    case TYPE_E_INVDATAREAD: return "Error reading from a file.";
    case TYPE_E_REGISTRYACCESS: return "Error accessing the OLE registry.";
    default: return "";
    }
}

EOleSysError::EOleSysError(const AnsiString& message, HRESULT errorCode, int helpContext)
    : Exception(message), FErrorCode(errorCode), FHelpContext(helpContext)
{
}

namespace {

AnsiString OleErrorText(HRESULT hr)
{
    AnsiString text = SysErrorMessage(hr);
    // An empty text means the code is unknown: CO_E_SERVER_STOPPING, for one, becomes "OLE error
    // 80080008".
    return text.empty() ? Format("OLE error %.8X", {unsigned(hr)}) : text;
}

} // namespace

EOleSysError::EOleSysError(HRESULT errorCode) : EOleSysError(OleErrorText(errorCode), errorCode) {}

void OleCheck(HRESULT hr)
{
    // Only negative codes fail, so S_FALSE passes like S_OK.
    if (FAILED(hr)) throw EOleSysError(hr);
}
