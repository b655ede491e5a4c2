/*
 * Checks the text-shape tests and the date-time parser of Win32Utils on fixed strings: which texts
 * each test accepts, which values the parser gives, and which exception it raises first for an
 * impossible date or time.
 */
#include "Win32Utils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Adds the time of day, with milliseconds 0, to the date to form one TDateTime.
TDateTime At(int y, int mo, int d, int h, int mi, int s) { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }

TEST(Win32Utils, ShapeTests)
{
    // Leading spaces and a sign are allowed, but trailing text, a tab and a negative hexadecimal
    // number are not. 2147483648 and $100000000 lie past 32 bits and fail, while $FFFFFFFF passes.
    const std::pair<const char*, bool> integers[] = {
        {"07", true}, {" 7", true}, {"+7", true}, {"-7", true}, {"$A", true}, {"$FFFFFFFF", true},
        {"7 ", false}, {"7a", false}, {"", false}, {"  ", false}, {"\t7", false}, {"-$A", false},
        {"2147483648", false}, {"$100000000", false},
    };
    for (const auto& [text, result] : integers) EXPECT_EQ(IsInteger(text), result) << "«" << text << "»";

    EXPECT_TRUE(HasNoDigit(""));
    EXPECT_TRUE(HasNoDigit("/"));
    EXPECT_TRUE(HasNoDigit(" "));
    EXPECT_FALSE(HasNoDigit("5"));

    // A two- or five-digit year or misplaced separators fail; a space works as a separator.
    EXPECT_TRUE(IsDateText("31/12/2024"));
    EXPECT_TRUE(IsDateText("31 12 2024"));
    EXPECT_FALSE(IsDateText("31/12/24"));
    EXPECT_FALSE(IsDateText("31/12/20245"));
    EXPECT_FALSE(IsDateText("3112/12024"));

    // Only the start is checked: two digits, a colon, two digits.
    EXPECT_TRUE(IsTimeText("23:59"));
    EXPECT_TRUE(IsTimeText("23:59 anything"));
    EXPECT_FALSE(IsTimeText("23:5"));
    EXPECT_FALSE(IsTimeText("2359:"));
}

TEST(Win32Utils, DateTimeTextsAndTheirValues)
{
    // Text that is not a date and time yields -109572, the value of EncodeDate(1599, 12, 31). A
    // trailing space after the seconds drops them. Day and month take forms IsInteger accepts,
    // such as +1 and $A.
    struct Case {
        const char* Text;
        bool IsDateTime;
        TDateTime Value;
    } cases[] = {
        {"31/12/2024 23:59", true, At(2024, 12, 31, 23, 59, 0)},
        {"31/12/2024 23:59:58", true, At(2024, 12, 31, 23, 59, 58)},
        {"31.12.2024-23h59m58", true, At(2024, 12, 31, 23, 59, 58)},
        {"31/12/2024 23:59:58 ", true, At(2024, 12, 31, 23, 59, 0)},
        {"31/12/2024 23:59 and more", true, At(2024, 12, 31, 23, 59, 0)},
        {"31/12/2024   23:59", true, At(2024, 12, 31, 23, 59, 0)},
        {"31/12/2024T23:59", true, At(2024, 12, 31, 23, 59, 0)},
        {"31/12/20249 23:59", true, At(2024, 12, 31, 23, 59, 0)},
        {"+1/02/2003 10:20", true, At(2003, 2, 1, 10, 20, 0)},
        {"$A/$C/2003 10:20", true, At(2003, 12, 10, 10, 20, 0)},
        {"01/02/2003 10:20:00", true, At(2003, 2, 1, 10, 20, 0)},
        {"01/01/1600 00:00", true, At(1600, 1, 1, 0, 0, 0)},
        {"01/01/1800 12:00", true, At(1800, 1, 1, 12, 0, 0)},   // before day 0: fraction added
        {"31/12/202499 23:59", false, -109572},
        {"1/12/2024 23:59:00", false, -109572},
        {"31/12/2024 7:05:00", false, -109572},
        {"31/12/2024 23:5", false, -109572},
        {"31/12/2024 abcdef", false, -109572},
        {"", false, -109572},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(IsDateTimeText(c.Text), c.IsDateTime);
        EXPECT_NEAR(DateTimeTextToDateTime(c.Text), c.Value, 1e-9);
    }
    EXPECT_DOUBLE_EQ(EncodeDate(1599, 12, 31), -109572);
    EXPECT_NEAR(DateTimeTextToDateTime("01/01/1800 12:00") - EncodeDate(1800, 1, 1), 0.5, 1e-9);
}

// The last case has both a bad date and a negative minute and reports the date, so the date is
// checked before the time. A negative part gives a range check error, and non-numeric seconds fail
// the integer conversion.
TEST(Win32Utils, ImpossibleValuesRaiseInStepOrder)
{
    struct Case {
        const char* Text;
        const char* Error;
    } cases[] = {
        {"32/13/2024 10:20", "Invalid argument to date encode"},
        {"00/01/2024 10:20", "Invalid argument to date encode"},
        {"29/02/2023 10:20", "Invalid argument to date encode"},
        {"01/01/0000 10:20", "Invalid argument to date encode"},
        {"-1/02/2003 10:20", "Range check error"},
        {"01/02/-999 10:20", "Range check error"},
        {"01/02/2003 25:00", "Invalid argument to time encode"},
        {"01/02/2003 10:60", "Invalid argument to time encode"},
        {"01/02/2003 10:20:60", "Invalid argument to time encode"},
        {"01/02/2003 10:-5", "Range check error"},
        {"01/02/2003 10:20:xy", "'xy' is not a valid integer value"},
        {"32/13/2024 10:-5", "Invalid argument to date encode"},   // the date goes first
    };
    for (const Case& c : cases) {
        std::string error = "<no error>";
        try {
            DateTimeTextToDateTime(c.Text);
        } catch (const Exception& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.Error) << c.Text;
    }
    // The impossible date still passes IsDateTimeText, which looks at the shape of the text, not
    // at its values.
    EXPECT_TRUE(IsDateTimeText("32/13/2024 10:20"));
}

}  // namespace
