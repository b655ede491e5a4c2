#pragma once
// The language run time's basic services: 8-bit strings, exceptions with the run time's texts,
// the one integer parse, Format, overflow-checked 32-bit arithmetic and wide-string conversions.

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>

using AnsiString = std::string;   // 8-bit text, UTF-8 as the system code page
using WideString = std::u16string;

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : FMessage(std::move(message)) {}
    const AnsiString& Message() const { return FMessage; }
    void SetMessage(AnsiString message) { FMessage = std::move(message); }
    const char* what() const noexcept override { return FMessage.c_str(); }
    virtual AnsiString ClassName() const { return "Exception"; }

private:
    AnsiString FMessage;
};

#define ZORVANE_EXCEPTION_CLASS(Name, Base)                                  \
    class Name : public Base {                                               \
    public:                                                                  \
        using Base::Base;                                                    \
        AnsiString ClassName() const override { return #Name; }              \
    }

ZORVANE_EXCEPTION_CLASS(EConvertError, Exception);
ZORVANE_EXCEPTION_CLASS(EListError, Exception);
ZORVANE_EXCEPTION_CLASS(ERangeError, Exception);
ZORVANE_EXCEPTION_CLASS(EIntOverflow, Exception);
ZORVANE_EXCEPTION_CLASS(EInOutError, Exception);
ZORVANE_EXCEPTION_CLASS(EFOpenError, Exception);
ZORVANE_EXCEPTION_CLASS(EFCreateError, Exception);
ZORVANE_EXCEPTION_CLASS(EInvalidOperation, Exception);

// Raise the run time's standard errors.
[[noreturn]] void RaiseListIndexError(int index);   // "List index out of bounds (%d)"
[[noreturn]] void RaiseRangeError();                // "Range check error"
[[noreturn]] void RaiseIntOverflow();               // "Integer overflow"

// A value Format can place: %d/%u/%x take integers, %s texts, %f/%g/%e numbers.
using TVarRec = std::variant<int64_t, AnsiString, double>;
struct FormatArg {
    TVarRec Value;
    FormatArg(int v) : Value(int64_t(v)) {}
    FormatArg(unsigned v) : Value(int64_t(v)) {}
    FormatArg(long v) : Value(int64_t(v)) {}
    FormatArg(unsigned long v) : Value(int64_t(v)) {}
    FormatArg(long long v) : Value(int64_t(v)) {}
    FormatArg(unsigned long long v) : Value(int64_t(v)) {}
    FormatArg(double v) : Value(v) {}
    FormatArg(const char* v) : Value(AnsiString(v)) {}
    FormatArg(const AnsiString& v) : Value(v) {}
};
// Placeholders: %[-][width][.prec](d|u|x|X|s|f|g|e) and %%. A mismatch raises EConvertError.
AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args);

// Strings, 1-based as the run time counts them.
// Copy clamps: an index below 1 counts as 1, past the end gives the empty text, a negative count
// gives the empty text, a count past the end stops at the end.
AnsiString Copy(const AnsiString& s, int index, int count);
// Position (from 1) of the first occurrence of sub in s; 0 when absent or when sub is empty.
int Pos(const AnsiString& sub, const AnsiString& s);
int Length(const AnsiString& s);  // raises EIntOverflow past 2^31-1 bytes
AnsiString UpperCase(const AnsiString& s);   // a to z only
AnsiString LowerCase(const AnsiString& s);   // A to Z only
int CompareStr(const AnsiString& a, const AnsiString& b);   // unsigned bytes: <0, 0, >0
int CompareText(const AnsiString& a, const AnsiString& b);  // CompareStr of the upper-cased texts
bool SameText(const AnsiString& a, const AnsiString& b);
AnsiString Trim(const AnsiString& s);        // drops leading and trailing characters <= ' '
AnsiString TrimLeft(const AnsiString& s);
AnsiString TrimRight(const AnsiString& s);

// The one integer parse: leading blanks (code 32) skipped, then either an optional sign and
// decimal digits in the 32-bit signed range, or "$" and up to FFFFFFFF hexadecimal digits
// (taken as the 32-bit pattern), and nothing after.
bool TryStrToInt(const AnsiString& s, int32_t& value);
int32_t StrToInt(const AnsiString& s);   // raises EConvertError "'%s' is not a valid integer value"
int32_t StrToIntDef(const AnsiString& s, int32_t def);
AnsiString IntToStr(int64_t value);
AnsiString IntToHex(uint64_t value, int digits);

// Overflow-checked 32-bit arithmetic: raise EIntOverflow instead of wrapping.
int32_t CheckedAdd(int32_t a, int32_t b);
int32_t CheckedSub(int32_t a, int32_t b);
int32_t CheckedMul(int32_t a, int32_t b);
inline void CheckedInc(int32_t& v, int32_t by = 1) { v = CheckedAdd(v, by); }
inline void CheckedDec(int32_t& v, int32_t by = 1) { v = CheckedSub(v, by); }
// A 64-bit size or index narrowed to 32 bits, raising ERangeError when it does not fit.
int32_t CheckedNarrow(int64_t v);

// Conversions between the system code page (UTF-8) and wide strings. Invalid UTF-8 bytes and
// unpaired surrogates become U+FFFD each; the rest of the text is kept.
WideString AnsiToWide(const AnsiString& s);
AnsiString WideToAnsi(std::u16string_view s);
// How many characters below 0x80 the text begins with, looked at a word at a time: such a run is
// the same text in both encodings.
size_t AsciiRun(std::string_view s);
size_t AsciiRun(std::u16string_view s);
