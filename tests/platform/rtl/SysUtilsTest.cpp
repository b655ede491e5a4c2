#include "SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(IntegerParse, AcceptsAndRejectsAsTheRunTime)
{
    struct Case {
        const char* text;
        bool ok;
        int32_t value;
    } cases[] = {
        {"07", true, 7},         {" 7", true, 7},          {"+7", true, 7},
        {"-7", true, -7},        {"$A", true, 10},         {"$ff", true, 255},
        {"$FFFFFFFF", true, -1}, {"2147483647", true, INT_MAX}, {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0}, {"$100000000", false, 0}, {"7 ", false, 0},
        {"7a", false, 0},        {"", false, 0},           {"  ", false, 0},
        {"\t7", false, 0},       {"-$A", false, 0},        {"+", false, 0},
        {"$", false, 0},         {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 0;
        EXPECT_EQ(TryStrToInt(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(IntegerParse, StrToIntNamesTheText)
{
    try {
        StrToInt("xy");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "'xy' is not a valid integer value");
    }
}

TEST(Strings, CopyAndPosClampAsTheRunTime)
{
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Copy("abcdef", 0, 2), "ab");
    EXPECT_EQ(Copy("abcdef", -5, 2), "ab");
    EXPECT_EQ(Copy("abcdef", 5, 100), "ef");
    EXPECT_EQ(Copy("abcdef", 7, 1), "");
    EXPECT_EQ(Copy("abcdef", 2, -1), "");
    EXPECT_EQ(Copy("abcdef", 1, INT_MAX), "abcdef");
    EXPECT_EQ(Pos("cd", "abcdcd"), 3);
    EXPECT_EQ(Pos("", "abc"), 0);
    EXPECT_EQ(Pos("x", "abc"), 0);
}

TEST(Strings, CaseMapsOnlyAsciiLettersAndComparesUnsigned)
{
    EXPECT_EQ(UpperCase("abz\xc3\xa4{"), "ABZ\xc3\xa4{");
    EXPECT_LT(CompareStr("a", "\xe4"), 0);   // 0xE4 sorts after 'a' as an unsigned byte
    EXPECT_EQ(CompareText("Hello", "hELLO"), 0);
    EXPECT_TRUE(SameText("TForm1", "TFORM1"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("\xc3\xa4", "\xc3\x84"));   // only a to z change case
    EXPECT_FALSE(SameText("{", "["));
    EXPECT_FALSE(SameText("ab", "abc"));
}

TEST(Format, PlaceholdersTheProgramUses)
{
    EXPECT_EQ(Format("List index out of bounds (%d)", {-1}), "List index out of bounds (-1)");
    EXPECT_EQ(Format("%d.%d", {1, 0}), "1.0");
    EXPECT_EQ(Format("'%s' x %%", {"a"}), "'a' x %");
    EXPECT_EQ(Format("%5s|%-3d|%.3d|%x", {"ab", 7, 5, 255}), "   ab|7  |005|ff");
    EXPECT_THROW(Format("%d", {"text"}), EConvertError);
    EXPECT_THROW(Format("%d %d", {1}), EConvertError);
}

TEST(CheckedArithmetic, RaisesInsteadOfWrapping)
{
    EXPECT_EQ(CheckedAdd(INT_MAX - 1, 1), INT_MAX);
    EXPECT_THROW(CheckedAdd(INT_MAX, 1), EIntOverflow);
    EXPECT_THROW(CheckedSub(INT_MIN, 1), EIntOverflow);
    EXPECT_THROW(CheckedMul(65536, 65536), EIntOverflow);
    EXPECT_THROW(CheckedNarrow(int64_t(INT_MAX) + 1), ERangeError);
    try {
        int32_t v = INT_MAX;
        CheckedInc(v);
    } catch (const EIntOverflow& e) {
        EXPECT_EQ(e.Message(), "Integer overflow");
    }
}

TEST(WideStrings, RoundTripAndSurviveInvalidInput)
{
    AnsiString text = "a\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80z";   // a, a-umlaut, euro, emoji, z
    WideString wide = AnsiToWide(text);
    EXPECT_EQ(wide.size(), 6u);   // the emoji is a surrogate pair
    EXPECT_EQ(WideToAnsi(wide), text);

    // A stray continuation byte, a truncated sequence and an overlong form each become U+FFFD
    // and the text after them is kept.
    WideString broken = AnsiToWide("x\x80y\xe2\x82z\xc0\xafw\xe2");
    EXPECT_EQ(broken, u"x\uFFFDy\uFFFD\uFFFDz\uFFFD\uFFFDw\uFFFD");
    EXPECT_EQ(WideToAnsi(u"a\xD800" u"b"), "a\xef\xbf\xbd" "b");
}

// Long texts are narrowed a run of ASCII at a time: every other character gives the same bytes
// wherever it stands against the words and buffers of a run, and ends the run there.
TEST(WideStrings, NarrowAnyCharacterAtAnyPlaceInALongText)
{
    struct TCase {
        std::u16string Wide;
        std::string Bytes;
    };
    const TCase cases[] = {
        {u"\u007f", "\x7f"},
        {u"\u0080", "\xc2\x80"},
        {u"\u00e4", "\xc3\xa4"},
        {u"\u20ac", "\xe2\x82\xac"},
        {u"\xD83D\xDE00", "\xf0\x9f\x98\x80"},            // a pair
        {u"\xD83D", "\xef\xbf\xbd"},                      // a high surrogate alone
        {u"\xDE00", "\xef\xbf\xbd"},                      // a low surrogate alone
        {u"\xDE00\xD83D", "\xef\xbf\xbd\xef\xbf\xbd"},    // a pair in the wrong order
        {u"\xD83D\xD83D\xDE00", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
    };
    for (size_t before : {0, 1, 3, 4, 5, 7, 8, 4095, 4096, 4097, 8191, 8192}) {
        for (const TCase& c : cases) {
            for (const char16_t* after : {u"", u"z", u"zzzzzzzzz"}) {
                const std::u16string wide = std::u16string(before, u'a') + c.Wide + after;
                const std::string expected = std::string(before, 'a') + c.Bytes + WideToAnsi(after);
                EXPECT_EQ(WideToAnsi(wide), expected) << "after " << before << " ASCII units: " << c.Bytes;
                // Only U+007F is ASCII itself, and then so is all of the text.
                const size_t run = c.Wide[0] < 0x80 ? wide.size() : before;
                EXPECT_EQ(AsciiRun(wide), run);
                EXPECT_EQ(AsciiRun(expected), run);
            }
        }
    }
}
