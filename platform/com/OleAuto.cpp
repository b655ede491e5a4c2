/*
 * BSTR storage, VARIANT lifetime and conversion between numeric, boolean and string VARIANTs. A
 * BSTR is one malloc block whose byte length sits just before the returned pointer.
 * VariantChangeType reads the source into a TNumber, range-checks it for the target type and
 * replaces dest only on success.
 */
#include "OleAuto.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <new>

// A BSTR points just past a 32-bit byte length and is followed by a zero character.
BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Longer strings are refused with null, the same result as a failed malloc, so callers test
    // one value.
    if (length > (UINT_MAX - 8) / 2) return nullptr;
    // One block holds the prefix, the characters and a terminator; with 2-byte characters, length
    // 3 takes 4 + 4 * 2 = 12 bytes.
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (size_t(length) + 1) * sizeof(OLECHAR)));
    if (!block) return nullptr;
    *block = length * uint32_t(sizeof(OLECHAR));
    BSTR s = reinterpret_cast<BSTR>(block + 1);
    if (text) std::memcpy(s, text, size_t(length) * sizeof(OLECHAR));
    else std::memset(s, 0, size_t(length) * sizeof(OLECHAR));
    s[length] = 0;
    return s;
}

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text) return nullptr;
    UINT n = 0;
    while (text[n]) ++n;
    return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR text)
{
    if (text) std::free(reinterpret_cast<uint32_t*>(text) - 1);
}

UINT SysStringLen(BSTR text) { return text ? reinterpret_cast<uint32_t*>(text)[-1] / sizeof(OLECHAR) : 0; }

BSTR SysAllocWide(const WideString& text)
{
    BSTR s = SysAllocStringLen(text.data(), UINT(text.size()));
    // Throws instead of returning null, so TVariant::Str and VariantChangeType need no check.
    if (!s) throw std::bad_alloc();
    return s;
}

WideString BSTRToWide(BSTR text) { return text ? WideString(text, SysStringLen(text)) : WideString(); }

void VariantInit(VARIANT* v)
{
    std::memset(v, 0, sizeof *v);
    v->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* v)
{
    if (!v) return E_INVALIDARG;
    switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_UNKNOWN:
        if (v->punkVal) v->punkVal->Release();
        break;
    case VT_DISPATCH:
        if (v->pdispVal) v->pdispVal->Release();
        break;
    default: break;
    }
    // Resetting to VT_EMPTY makes a second clear do nothing.
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* dest, const VARIANT* source)
{
    if (!dest || !source) return E_INVALIDARG;
    if (dest == source) return S_OK;
    // The copy is made in full before dest is cleared, so on E_OUTOFMEMORY dest keeps its old
    // value.
    VARIANT copy = *source;
    if (copy.vt == VT_BSTR && copy.bstrVal) {
        copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (copy.vt == VT_UNKNOWN && copy.punkVal) {
        copy.punkVal->AddRef();
    } else if (copy.vt == VT_DISPATCH && copy.pdispVal) {
        copy.pdispVal->AddRef();
    }
    VariantClear(dest);
    *dest = copy;
    return S_OK;
}

namespace {

bool IsIntegerType(VARTYPE vt)
{
    switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8: case VT_BOOL: case VT_ERROR:
        return true;
    default: return false;
    }
}

// The value as a number: integers exactly (within 64 bits), floating values as doubles.
struct TNumber {
    bool IsFloat;
    int64_t Int;
    uint64_t UInt;   // set for VT_UI8 values above INT64_MAX
    bool Big;
    double Float;
};

HRESULT ReadNumber(const VARIANT& v, TNumber& n)
{
    n = {false, 0, 0, false, 0.0};
    switch (v.vt) {
    case VT_EMPTY: return S_OK;
    case VT_I1: n.Int = v.cVal; return S_OK;
    case VT_UI1: n.Int = v.bVal; return S_OK;
    case VT_I2: n.Int = v.iVal; return S_OK;
    case VT_UI2: n.Int = v.uiVal; return S_OK;
    case VT_I4: case VT_INT: case VT_ERROR: n.Int = v.lVal; return S_OK;
    case VT_UI4: case VT_UINT: n.Int = v.ulVal; return S_OK;
    case VT_I8: n.Int = v.llVal; return S_OK;
    case VT_UI8:
        if (v.ullVal > uint64_t(INT64_MAX)) {
            n.Big = true;
            n.UInt = v.ullVal;
        } else {
            n.Int = int64_t(v.ullVal);
        }
        return S_OK;
    case VT_BOOL: n.Int = v.boolVal ? -1 : 0; return S_OK;
    case VT_R4: n.IsFloat = true; n.Float = v.fltVal; return S_OK;
    case VT_R8: case VT_DATE: n.IsFloat = true; n.Float = v.dblVal; return S_OK;
    case VT_BSTR: {
        // Text that is empty after trimming is a mismatch, not 0.
        AnsiString text = Trim(WideToAnsi(BSTRToWide(v.bstrVal)));
        if (text.empty()) return DISP_E_TYPEMISMATCH;
        errno = 0;
        char* end = nullptr;
        // Whole decimal integers are tried first: " 42 " gives 42, while "1e3" stops at e and is
        // read by strtod as the double 1000.
        long long i = std::strtoll(text.c_str(), &end, 10);
        if (*end == 0) {
            // An integer text beyond 64 bits, such as "99999999999999999999", is an overflow
            // rather than being read as a double.
            if (errno == ERANGE) return DISP_E_OVERFLOW;
            n.Int = i;
            return S_OK;
        }
        double d = std::strtod(text.c_str(), &end);
        // Rejects trailing text, NaN and infinities, including "inf" and "1e999", which strtod
        // returns as infinite.
        if (*end != 0 || !std::isfinite(d)) return DISP_E_TYPEMISMATCH;
        n.IsFloat = true;
        n.Float = d;
        return S_OK;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Floating values go to integers rounded half to even, as automation does.
HRESULT ToInteger(const TNumber& n, int64_t lo, int64_t hi, int64_t& out)
{
    // Values above INT64_MAX fit no range asked for here; VariantChangeType keeps them for VT_UI8
    // before reaching this.
    if (n.Big) return DISP_E_OVERFLOW;
    if (n.IsFloat) {
        if (!std::isfinite(n.Float)) return DISP_E_OVERFLOW;
        // With the default rounding mode, 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
        double r = std::nearbyint(n.Float);
        // The rounded value is checked: for VT_UI1, 255.4 gives 255, but 255.5 rounds to 256 and
        // overflows.
        if (r < double(lo) || r > double(hi)) return DISP_E_OVERFLOW;
        out = int64_t(r);
        return S_OK;
    }
    if (n.Int < lo || n.Int > hi) return DISP_E_OVERFLOW;
    out = n.Int;
    return S_OK;
}

double ToDouble(const TNumber& n) { return n.IsFloat ? n.Float : n.Big ? double(n.UInt) : double(n.Int); }

AnsiString NumberText(const VARIANT& v, const TNumber& n)
{
    if (v.vt == VT_BOOL) return v.boolVal ? "True" : "False";
    if (n.Big) return std::to_string(n.UInt);
    if (!n.IsFloat) return std::to_string(n.Int);
    char buf[64];
    // Fifteen significant digits: 0.1 gives "0.1" and 1e20 gives "1e+20".
    std::snprintf(buf, sizeof buf, "%.15g", n.Float);
    return buf;
}

} // namespace

HRESULT VariantChangeType(VARIANT* dest, const VARIANT* source, WORD, VARTYPE vt)
{
    if (!dest || !source) return E_INVALIDARG;
    if (source->vt == vt) return VariantCopy(dest, source);
    bool toFloat = vt == VT_R8 || vt == VT_DATE || vt == VT_R4;
    // Only integer, boolean, floating and string targets are handled; others fail before the
    // source is read.
    if (vt != VT_BSTR && !toFloat && !IsIntegerType(vt)) return DISP_E_TYPEMISMATCH;
    TNumber n;
    HRESULT hr = ReadNumber(*source, n);
    if (FAILED(hr)) return hr;
    TVariant out;
    out.vt = vt;
    if (vt == VT_BSTR) {
        // An empty variant becomes an empty string rather than "0".
        out.bstrVal = source->vt == VT_EMPTY ? SysAllocStringLen(nullptr, 0) : SysAllocWide(AnsiToWide(NumberText(*source, n)));
    } else if (toFloat) {
        double d = ToDouble(n);
        if (vt == VT_R4) {
            // Finite values beyond the float range overflow: 1e39 fails while 1e38 fits.
            if (std::isfinite(d) && std::fabs(d) > 3.402823466e38) return DISP_E_OVERFLOW;
            out.fltVal = float(d);
        } else {
            out.dblVal = d;
        }
    } else if (vt == VT_BOOL) {
        // Any nonzero value is true: "0.0" gives false and 0.5 gives true.
        out.boolVal = (n.IsFloat ? n.Float != 0 : (n.Big || n.Int != 0)) ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (vt == VT_UI8 && !n.IsFloat && n.Big) {
        out.ullVal = n.UInt;
    } else {
        int64_t lo = INT64_MIN, hi = INT64_MAX;
        switch (vt) {
        case VT_I1: lo = INT8_MIN; hi = INT8_MAX; break;
        case VT_UI1: lo = 0; hi = UINT8_MAX; break;
        case VT_I2: lo = INT16_MIN; hi = INT16_MAX; break;
        case VT_UI2: lo = 0; hi = UINT16_MAX; break;
        case VT_I4: case VT_INT: case VT_ERROR: lo = INT32_MIN; hi = INT32_MAX; break;
        case VT_UI4: case VT_UINT: lo = 0; hi = UINT32_MAX; break;
        // VT_UI8 allows 0 to INT64_MAX here, larger values having taken the branch above; VT_I8
        // keeps the full signed range.
        case VT_UI8: lo = 0; break;
        default: break;
        }
        int64_t i;
        hr = ToInteger(n, lo, hi, i);
        if (FAILED(hr)) return hr;
        // Zeroing all 8 bytes first leaves the bytes a narrower member does not cover at 0.
        out.llVal = 0;
        switch (vt) {
        case VT_I1: out.cVal = int8_t(i); break;
        case VT_UI1: out.bVal = uint8_t(i); break;
        case VT_I2: out.iVal = int16_t(i); break;
        case VT_UI2: out.uiVal = uint16_t(i); break;
        case VT_I4: case VT_INT: case VT_ERROR: out.lVal = int32_t(i); break;
        case VT_UI4: case VT_UINT: out.ulVal = uint32_t(i); break;
        default: out.llVal = i; break;
        }
    }
    // A failed conversion has returned before this, leaving dest unchanged; dest may be source,
    // since out was built first.
    VariantClear(dest);
    *dest = out;
    // out is emptied after its contents moved to dest, so dest alone holds the string.
    VariantInit(&out);
    return S_OK;
}

TVariant TVariant::I4(int32_t v)
{
    TVariant r;
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}

TVariant TVariant::R8(double v)
{
    TVariant r;
    r.vt = VT_R8;
    r.dblVal = v;
    return r;
}

TVariant TVariant::Str(const WideString& v)
{
    TVariant r;
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocWide(v);
    return r;
}

void ClearExcepInfo(EXCEPINFO* info)
{
    if (!info) return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    std::memset(info, 0, sizeof *info);
}
