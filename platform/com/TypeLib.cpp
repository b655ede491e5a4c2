/*
 * Turns a line-based text description of a type library into TTypeLibData, and converts that data
 * to and from a compact binary form. Tokens splits each line, and TParser applies one statement
 * per line to the library or the type most recently opened, then numbers interface methods by
 * vtable slot. WriteTypeLibBinary and ReadTypeLibBinary walk the same fixed field order through
 * TOut and TIn, so a field added to one must be added to the other at the same place. The reader
 * checks the marker, the format number and every count against the bytes left, and rejects
 * trailing data.
 */
#include "TypeLib.h"

#include "Classes.h"

#include <cstring>
#include <map>

namespace {

// ---- description language ----

struct TVarTypeName {
    const char* Name;
    VARTYPE Vt;
};
// Names are compared case-sensitively, and several spellings map to one type, such as I4 and long
// to VT_I4.
constexpr TVarTypeName VarTypeNames[] = {
    {"BSTR", VT_BSTR}, {"I4", VT_I4}, {"long", VT_I4}, {"int", VT_INT}, {"I2", VT_I2}, {"short", VT_I2},
    {"R8", VT_R8}, {"double", VT_R8}, {"R4", VT_R4}, {"float", VT_R4}, {"DATE", VT_DATE},
    {"VARIANT_BOOL", VT_BOOL}, {"UI1", VT_UI1}, {"byte", VT_UI1}, {"HRESULT", VT_HRESULT}, {"void", VT_VOID},
    {"VARIANT", VT_VARIANT}, {"IDispatch", VT_DISPATCH}, {"IUnknown", VT_UNKNOWN},
};

// Whitespace separates tokens, and # starts a comment, also right after a token: version 1.0#x
// gives version and 1.0. A double-quoted text is one token with its quotes kept, spaces and #
// inside included; Quoted strips the quotes later. An unclosed quote fails with the line number.
std::vector<AnsiString> Tokens(const AnsiString& line, int lineNo)
{
    std::vector<AnsiString> out;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        if (line[i] == '#') break;
        if (line[i] == '"') {
            size_t end = line.find('"', i + 1);
            if (end == AnsiString::npos) throw ETypeLibError("Line " + IntToStr(lineNo) + ": unclosed quote");
            out.push_back(line.substr(i, end - i + 1));
            i = end + 1;
            continue;
        }
        size_t end = line.find_first_of(" \t\r#", i);
        if (end == AnsiString::npos) end = line.size();
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

// Keeps the library being built, whether statements still apply to the library itself, the current
// line number and the current line's tokens. Each statement works on the library or on the last
// type pushed, so a type's properties must follow its opening line.
class TParser {
public:
    TTypeLibData Parse(const AnsiString& text)
    {
        int lineNo = 0;
        for (const AnsiString& line : SplitLines(text)) {
            ++lineNo;
            FLine = lineNo;
            FTok = Tokens(line, lineNo);
            if (!FTok.empty()) Statement();
        }
        // A description with no library statement is rejected, even if it is otherwise empty.
        if (FLib.Name.empty()) Fail("no library statement");
        // Slots follow declaration order after the base interface's slots: the second method of an
        // interface based on IDispatch gets 8, otherwise 4. These numbers pick the stub in
        // TTypeInfoObject::Invoke and give its vtable offsets.
        for (auto& t : FLib.Types)
            if (t.Kind == TKIND_INTERFACE)
                for (size_t i = 0; i < t.Funcs.size(); ++i) t.Funcs[i].Slot = (t.BaseName == "IDispatch" ? 7 : 3) + int(i);
        return FLib;
    }

private:
    [[noreturn]] void Fail(const AnsiString& what) const
    {
        throw ETypeLibError("Line " + IntToStr(FLine) + ": " + what);
    }
    const AnsiString& Arg(size_t i) const
    {
        // Errors name the statement word, so a missing value reads as that statement needing more
        // values.
        if (i >= FTok.size()) Fail("'" + FTok[0] + "' needs more values");
        return FTok[i];
    }
    AnsiString Quoted(size_t i) const
    {
        const AnsiString& t = Arg(i);
        // Only the leading quote is checked; the last character is dropped as the closing one.
        if (t.size() < 2 || t.front() != '"') Fail("a text in double quotes is expected");
        return t.substr(1, t.size() - 2);
    }
    GUID Guid(size_t i) const
    {
        GUID g;
        if (!TryStringToGUID(Arg(i), g)) Fail("'" + Arg(i) + "' is not a GUID");
        return g;
    }
    int32_t Int(size_t i) const
    {
        AnsiString t = Arg(i);
        // A 0x prefix is rewritten to the $ form before conversion, so 0x10 is read as
        // hexadecimal; plain decimal text passes unchanged.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = "$" + t.substr(2);
        int32_t v;
        if (!TryStrToInt(t, v)) Fail("'" + Arg(i) + "' is not a number");
        return v;
    }
    void Version(WORD& major, WORD& minor, size_t i) const
    {
        const AnsiString& t = Arg(i);
        size_t dot = t.find('.');
        int32_t a, b;
        // Both parts must be present and within 0 to 65535: 1.2 gives 1 and 2, while 1 or 70000.0
        // fail.
        if (dot == AnsiString::npos || !TryStrToInt(t.substr(0, dot), a) || !TryStrToInt(t.substr(dot + 1), b) || a < 0 ||
            b < 0 || a > 65535 || b > 65535)
            Fail("'" + t + "' is not a version");
        major = WORD(a);
        minor = WORD(b);
    }
    VARTYPE Type(size_t i) const
    {
        for (const auto& n : VarTypeNames)
            if (Arg(i) == n.Name) return n.Vt;
        Fail("unknown type '" + Arg(i) + "'");
    }
    // Statements that belong to a type fail here when no type has been opened yet.
    TTlbType& Current()
    {
        if (FLib.Types.empty()) Fail("'" + FTok[0] + "' outside a type");
        return FLib.Types.back();
    }
    // Opening a type ends the library section, so library-only words such as lcid or importlib
    // after the first type fall through to the not-expected error.
    void NewType(TYPEKIND kind)
    {
        if (FLib.Name.empty()) Fail("a type before the library statement");
        TTlbType t;
        t.Kind = kind;
        t.Name = Arg(1);
        t.Guid = Guid(2);
        FLib.Types.push_back(t);
        FInLibrary = false;
    }
    void Statement()
    {
        const AnsiString& w = FTok[0];
        if (w == "library") {
            if (!FLib.Name.empty()) Fail("a second library statement");
            FLib.Name = Arg(1);
            FLib.Guid = Guid(2);
            FInLibrary = true;
        } else if (w == "interface") {
            NewType(TKIND_INTERFACE);
        } else if (w == "coclass") {
            NewType(TKIND_COCLASS);
        } else if (w == "enum") {
            NewType(TKIND_ENUM);
        } else if (w == "version") {
            // Before the first type, version, helpstring and helpcontext set the library's values;
            // afterwards they set the current type's values.
            if (FInLibrary) Version(FLib.Major, FLib.Minor, 1);
            else Version(Current().Major, Current().Minor, 1);
        } else if (w == "helpstring") {
            (FInLibrary ? FLib.HelpString : Current().HelpString) = Quoted(1);
        } else if (w == "helpfile" && FInLibrary) {
            FLib.HelpFile = Quoted(1);
        } else if (w == "helpcontext") {
            (FInLibrary ? FLib.HelpContext : Current().HelpContext) = DWORD(Int(1));
        } else if (w == "lcid" && FInLibrary) {
            FLib.Lcid = LCID(Int(1));
        } else if (w == "syskind" && FInLibrary) {
            const AnsiString& k = Arg(1);
            // An unknown name maps to SYS_MAC here and is then rejected by the check below, which
            // aborts the parse.
            FLib.SysKind = k == "win16" ? SYS_WIN16 : k == "win32" ? SYS_WIN32 : k == "win64" ? SYS_WIN64 : SYS_MAC;
            if (k != "win16" && k != "win32" && k != "win64" && k != "mac") Fail("unknown system '" + k + "'");
        } else if (w == "libflags" && FInLibrary) {
            FLib.Flags = WORD(Int(1));
        } else if (w == "importlib" && FInLibrary) {
            TTlbImport imp;
            imp.Name = Arg(1);
            imp.Guid = Guid(2);
            Version(imp.Major, imp.Minor, 3);
            FLib.Imports.push_back(imp);
        } else if (w == "flags" && !FInLibrary) {
            // Each word after flags adds its bit, so flags dual hidden sets both; repeating a word
            // changes nothing.
            static const std::map<AnsiString, WORD> names = {
                {"cancreate", TYPEFLAG_FCANCREATE}, {"hidden", TYPEFLAG_FHIDDEN}, {"dual", TYPEFLAG_FDUAL},
                {"oleautomation", TYPEFLAG_FOLEAUTOMATION}, {"dispatchable", TYPEFLAG_FDISPATCHABLE}};
            for (size_t i = 1; i < FTok.size(); ++i) {
                auto it = names.find(FTok[i]);
                if (it == names.end()) Fail("unknown flag '" + FTok[i] + "'");
                Current().Flags |= it->second;
            }
        } else if (w == "base" && Current().Kind == TKIND_INTERFACE) {
            // The word is tested before Current(), so only a base line outside any type fails
            // there. A second base line replaces the first, and the name also decides slot
            // numbering and cImplTypes.
            Current().BaseName = Arg(1);
            Current().BaseGuid = Guid(2);
        } else if (w == "method" && Current().Kind == TKIND_INTERFACE) {
            // Expected form: method Name id N, optionally followed by stdcall or cdecl; without
            // either, CallConv keeps its default.
            TTlbFunc f;
            f.Name = Arg(1);
            if (Arg(2) != "id") Fail("'id' expected after the method's name");
            f.Id = Int(3);
            if (FTok.size() > 4) {
                if (Arg(4) == "stdcall") f.CallConv = CC_STDCALL;
                else if (Arg(4) == "cdecl") f.CallConv = CC_CDECL;
                else Fail("unknown calling convention '" + Arg(4) + "'");
            }
            Current().Funcs.push_back(f);
        } else if (w == "param" && Current().Kind == TKIND_INTERFACE && !Current().Funcs.empty()) {
            // A param line attaches to the last method of the current interface, so parameters
            // must follow their method. The trailing words in, out and optional combine as flags.
            TTlbParam p;
            p.Name = Arg(1);
            p.Vt = Type(2);
            p.Flags = 0;
            for (size_t i = 3; i < FTok.size(); ++i) {
                if (FTok[i] == "in") p.Flags |= PARAMFLAG_FIN;
                else if (FTok[i] == "out") p.Flags |= PARAMFLAG_FOUT;
                else if (FTok[i] == "optional") p.Flags |= PARAMFLAG_FOPT;
                else Fail("unknown parameter flag '" + FTok[i] + "'");
            }
            Current().Funcs.back().Params.push_back(p);
        } else if (w == "implements" && Current().Kind == TKIND_COCLASS) {
            // Only the word default is accepted after the type name; without it, Flags keeps its
            // default.
            TTlbImpl impl;
            impl.TypeName = Arg(1);
            if (FTok.size() > 2) {
                if (Arg(2) != "default") Fail("unknown implementation flag '" + Arg(2) + "'");
                impl.Flags = IMPLTYPEFLAG_FDEFAULT;
            }
            Current().Impls.push_back(impl);
        } else if (w == "const" && Current().Kind == TKIND_ENUM) {
            // A const line takes a name and a number, with hexadecimal allowed through Int.
            Current().Consts.push_back({Arg(1), Int(2)});
        } else {
            Fail("'" + w + "' is not expected here");
        }
    }

    TTypeLibData FLib;
    bool FInLibrary = false;
    int FLine = 0;
    std::vector<AnsiString> FTok;
};

// ---- binary form ----

constexpr char Magic[4] = {'Z', 'T', 'L', 'B'};
constexpr uint16_t FormatVersion = 1;

// TOut appends each value's in-memory bytes, so integers are stored in the host's byte order.
// Strings are a 32-bit length followed by the bytes, with no terminator.
class TOut {
public:
    void U16(uint16_t v) { Raw(&v, 2); }
    void U32(uint32_t v) { Raw(&v, 4); }
    void Str(const AnsiString& s)
    {
        U32(uint32_t(s.size()));
        Raw(s.data(), s.size());
    }
    void Guid(const GUID& g) { Raw(&g, sizeof g); }
    void Raw(const void* p, size_t n) { FBytes.append(static_cast<const char*>(p), n); }
    std::string FBytes;
};

// TIn reads from a string it only refers to, so that string must outlive the reader. Every read
// checks the bytes left first and throws ETypeLibError when they are too few; FPos never passes
// the end, so the subtraction cannot wrap.
class TIn {
public:
    explicit TIn(const std::string& b) : FBytes(b) {}
    void Raw(void* p, size_t n)
    {
        if (FBytes.size() - FPos < n) throw ETypeLibError("Truncated type library");
        std::memcpy(p, FBytes.data() + FPos, n);
        FPos += n;
    }
    uint16_t U16()
    {
        uint16_t v;
        Raw(&v, 2);
        return v;
    }
    uint32_t U32()
    {
        uint32_t v;
        Raw(&v, 4);
        return v;
    }
    // Rejects a count whose items could not fit in the bytes left, given each item's smallest
    // encoded size. For a count of 2 with 12 bytes left at 8 bytes each, 12 / 8 = 1 < 2, so it
    // throws before any item is read.
    uint32_t Count(size_t minItemSize)
    {
        uint32_t n = U32();
        if (minItemSize && n > (FBytes.size() - FPos) / minItemSize) throw ETypeLibError("Truncated type library");
        return n;
    }
    AnsiString Str()
    {
        // Counting with item size 1 bounds the string length by the bytes left, so the
        // construction that follows never reads past the end.
        uint32_t n = Count(1);
        AnsiString s(FBytes.data() + FPos, n);
        FPos += n;
        return s;
    }
    GUID Guid()
    {
        GUID g;
        Raw(&g, sizeof g);
        return g;
    }
    bool AtEnd() const { return FPos == FBytes.size(); }

private:
    const std::string& FBytes;
    size_t FPos = 0;
};

} // namespace

TTypeLibData ParseTypeLibDescription(const AnsiString& text) { return TParser().Parse(text); }

// The field order here is the format itself; ReadTypeLibBinary reads the same order, and it checks
// FormatVersion against the value written here.
std::string WriteTypeLibBinary(const TTypeLibData& lib)
{
    TOut o;
    o.Raw(Magic, 4);
    o.U16(FormatVersion);
    o.Str(lib.Name);
    o.Guid(lib.Guid);
    o.U16(lib.Major);
    o.U16(lib.Minor);
    o.U32(lib.Lcid);
    o.U32(lib.SysKind);
    o.U16(lib.Flags);
    o.Str(lib.HelpString);
    o.Str(lib.HelpFile);
    o.U32(lib.HelpContext);
    // Each list is preceded by its count as 32 bits, which the reader bounds through Count.
    o.U32(uint32_t(lib.Imports.size()));
    for (const auto& i : lib.Imports) {
        o.Str(i.Name);
        o.Guid(i.Guid);
        o.U16(i.Major);
        o.U16(i.Minor);
    }
    o.U32(uint32_t(lib.Types.size()));
    for (const auto& t : lib.Types) {
        o.U32(t.Kind);
        o.Str(t.Name);
        o.Guid(t.Guid);
        o.U16(t.Major);
        o.U16(t.Minor);
        o.U16(t.Flags);
        o.Str(t.HelpString);
        o.U32(t.HelpContext);
        o.Str(t.BaseName);
        o.Guid(t.BaseGuid);
        o.U32(uint32_t(t.Funcs.size()));
        for (const auto& f : t.Funcs) {
            o.Str(f.Name);
            o.U32(uint32_t(f.Id));
            o.U32(f.InvKind);
            o.U32(f.CallConv);
            // Slot and result are each stored in 16 bits.
            o.U16(uint16_t(f.Slot));
            o.U16(f.Result);
            o.Str(f.HelpString);
            o.U32(uint32_t(f.Params.size()));
            for (const auto& p : f.Params) {
                o.Str(p.Name);
                o.U16(p.Vt);
                o.U16(p.Flags);
            }
        }
        o.U32(uint32_t(t.Impls.size()));
        for (const auto& i : t.Impls) {
            o.Str(i.TypeName);
            o.U32(uint32_t(i.Flags));
        }
        o.U32(uint32_t(t.Consts.size()));
        for (const auto& c : t.Consts) {
            o.Str(c.Name);
            o.U32(uint32_t(c.Value));
        }
    }
    return o.FBytes;
}

// The sizes passed to Count are lower bounds on one encoded item. For example, an import is at
// least a 4-byte length, a 16-byte GUID and two 16-bit version numbers, 24 bytes in all.
TTypeLibData ReadTypeLibBinary(const std::string& bytes)
{
    TIn in(bytes);
    char magic[4];
    in.Raw(magic, 4);
    if (std::memcmp(magic, Magic, 4) != 0) throw ETypeLibError("Not a type library");
    // Any format number other than FormatVersion is rejected before the rest is read.
    if (in.U16() != FormatVersion) throw ETypeLibError("Unknown type library format");
    TTypeLibData lib;
    lib.Name = in.Str();
    lib.Guid = in.Guid();
    lib.Major = in.U16();
    lib.Minor = in.U16();
    lib.Lcid = in.U32();
    lib.SysKind = SYSKIND(in.U32());
    lib.Flags = in.U16();
    lib.HelpString = in.Str();
    lib.HelpFile = in.Str();
    lib.HelpContext = in.U32();
    for (uint32_t n = in.Count(24); n > 0; --n) {
        TTlbImport i;
        i.Name = in.Str();
        i.Guid = in.Guid();
        i.Major = in.U16();
        i.Minor = in.U16();
        lib.Imports.push_back(i);
    }
    for (uint32_t n = in.Count(40); n > 0; --n) {
        TTlbType t;
        t.Kind = TYPEKIND(in.U32());
        t.Name = in.Str();
        t.Guid = in.Guid();
        t.Major = in.U16();
        t.Minor = in.U16();
        t.Flags = in.U16();
        t.HelpString = in.Str();
        t.HelpContext = in.U32();
        t.BaseName = in.Str();
        t.BaseGuid = in.Guid();
        for (uint32_t f = in.Count(24); f > 0; --f) {
            TTlbFunc fn;
            fn.Name = in.Str();
            fn.Id = MEMBERID(in.U32());
            fn.InvKind = INVOKEKIND(in.U32());
            fn.CallConv = CALLCONV(in.U32());
            fn.Slot = in.U16();
            fn.Result = in.U16();
            fn.HelpString = in.Str();
            for (uint32_t p = in.Count(8); p > 0; --p) {
                TTlbParam pa;
                pa.Name = in.Str();
                pa.Vt = in.U16();
                pa.Flags = in.U16();
                fn.Params.push_back(pa);
            }
            t.Funcs.push_back(fn);
        }
        for (uint32_t i = in.Count(8); i > 0; --i) {
            TTlbImpl impl;
            impl.TypeName = in.Str();
            impl.Flags = int(in.U32());
            t.Impls.push_back(impl);
        }
        for (uint32_t c = in.Count(8); c > 0; --c) {
            TTlbConst k;
            k.Name = in.Str();
            k.Value = int32_t(in.U32());
            t.Consts.push_back(k);
        }
        lib.Types.push_back(t);
    }
    // Data past the last type is rejected, so a binary must end exactly where its contents do.
    if (!in.AtEnd()) throw ETypeLibError("Unexpected data after the type library");
    return lib;
}
