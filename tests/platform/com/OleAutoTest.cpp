/*
 * Checks the platform's automation helpers: GUID text parsing and printing, BSTR lengths, VARIANT
 * conversions, per-thread error information and the text shown for HRESULT codes.
 */
#include "OleAuto.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

TEST(Guid, TextRoundTripAndBadTexts)
{
    // Lower-case hex parses, and printing gives upper case inside braces.
    GUID g = StringToGUID("{1d01151c-9ba3-4ab7-940f-167923988e5a}");
    EXPECT_EQ(GUIDToString(g), "{1D01151C-9BA3-4AB7-940F-167923988E5A}");
    EXPECT_EQ(g.Data1, 0x1D01151Cu);
    EXPECT_EQ(g.Data4[0], 0x94);
    EXPECT_EQ(StringToGUID("1D01151C-9BA3-4AB7-940F-167923988E5A"), g);
    // Rejected in turn: an empty string, a missing closing brace, a plus in place of a dash, and a
    // non-hex digit G.
    for (const char* bad : {"", "{1D01151C-9BA3-4AB7-940F-167923988E5A", "{1D01151C+9BA3-4AB7-940F-167923988E5A}",
                            "{1D01151C-9BA3-4AB7-940F-167923988E5G}"}) {
        GUID out;
        EXPECT_FALSE(TryStringToGUID(bad, out)) << bad;
    }
    EXPECT_THROW(StringToGUID("nonsense"), EConvertError);
}

TEST(Bstr, LengthIsKeptAndNullReadsAsEmpty)
{
    // An embedded zero shows that the stored length, not the first zero, decides where the string
    // ends.
    const OLECHAR withZero[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(withZero, 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(BSTRToWide(s), WideString(withZero, 3));
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
    // A null BSTR reads as length zero and as empty text, and freeing it must not fail.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(BSTRToWide(nullptr), u"");
    SysFreeString(nullptr);
}

TEST(Variant, ChangeTypeConvertsOrRefuses)
{
    struct Case {
        const char* Name;
        TVariant From;
        VARTYPE To;
        HRESULT Expected;
        double Value;   // for numeric results
    };
    // Set field by field; 3e10 is far above the largest 32-bit int, so converting it must
    // overflow.
    TVariant big;
    big.vt = VT_R8;
    big.dblVal = 3e10;
    TVariant nan = TVariant::R8(std::numeric_limits<double>::quiet_NaN());
    // Doubles become ints by rounding half to even, so 2.5 gives 2 and -3.5 gives -4; text may
    // carry surrounding spaces; NaN counts as overflow, not as a type mismatch.
    const Case cases[] = {
        {"double to int rounds half to even", TVariant::R8(2.5), VT_I4, S_OK, 2},
        {"negative half", TVariant::R8(-3.5), VT_I4, S_OK, -4},
        {"text to int", TVariant::Str(u" 42 "), VT_I4, S_OK, 42},
        {"text to double", TVariant::Str(u"1.25"), VT_R8, S_OK, 1.25},
        {"int to double", TVariant::I4(-9), VT_R8, S_OK, -9},
        {"too big for int", big, VT_I4, DISP_E_OVERFLOW, 0},
        {"not a number for int", nan, VT_I4, DISP_E_OVERFLOW, 0},
        {"word text", TVariant::Str(u"abc"), VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"empty text", TVariant::Str(u""), VT_R8, DISP_E_TYPEMISMATCH, 0},
        {"to an unknown type", TVariant::I4(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, 0},
    };
    for (const auto& c : cases) {
        TVariant out;
        EXPECT_EQ(VariantChangeType(&out, &c.From, 0, c.To), c.Expected) << c.Name;
        if (c.Expected != S_OK) {
            EXPECT_EQ(out.vt, VT_EMPTY) << c.Name;
            continue;
        }
        EXPECT_EQ(out.vt, c.To) << c.Name;
        EXPECT_EQ(c.To == VT_I4 ? double(out.lVal) : out.dblVal, c.Value) << c.Name;
    }
    TVariant text;
    TVariant number = TVariant::I4(-12);
    ASSERT_EQ(VariantChangeType(&text, &number, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BSTRToWide(text.bstrVal), u"-12");
}

TEST(ErrorInfo, IsPerThreadAndHandedOverOnce)
{
    TErrorInfoData d;
    d.Description = u"broken";
    SetErrorInfoData(d);
    // Error information set on this thread must not be visible from another.
    std::thread other([] {
        IErrorInfo* info = nullptr;
        EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
        EXPECT_EQ(info, nullptr);
    });
    other.join();
    IErrorInfo* info = nullptr;
    // Reading hands it over: the caller owns the returned reference, and a second read finds
    // nothing.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    EXPECT_EQ(ReadErrorInfo(info).Description, u"broken");
    info->Release();
    EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE);
}

TEST(HResult, MessagesForTheCodesReturned)
{
    EXPECT_EQ(SysErrorMessage(E_UNEXPECTED), "Catastrophic failure");
    EXPECT_EQ(SysErrorMessage(REGDB_E_CLASSNOTREG), "Class not registered");
    EXPECT_EQ(EOleSysError(E_NOINTERFACE).Message(), "No such interface supported");
    // A code with no known message is shown as "OLE error" followed by its eight hex digits.
    EXPECT_EQ(EOleSysError(MakeHResult(0x80041234)).Message(), "OLE error 80041234");
    EXPECT_THROW(OleCheck(E_FAIL), EOleSysError);
    // OleCheck throws only for failure codes; S_FALSE counts as success.
    EXPECT_NO_THROW(OleCheck(S_FALSE));
}

} // namespace
