/*
 * Checks TDateTime, days counted from 1899-12-30 with the time of day as the fraction: encoding
 * and the inputs it rejects, decoding and formatting under replaced format settings, values
 * outside the range, and a replaceable clock. Tests that change the global settings or the clock
 * restore them before they end.
 */
#include "DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(DateTime, EncodesDaysSinceTheEpoch)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    // 1900-01-01 is day 2; 1599-12-31 lies before the epoch and is negative.
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(1599, 12, 31), -109572.0);
    EXPECT_EQ(EncodeDate(1, 1, 1), MinDateTime);
    EXPECT_EQ(EncodeDate(2024, 2, 29) - EncodeDate(2024, 2, 28), 1.0);
    EXPECT_DOUBLE_EQ(EncodeTime(12, 0, 0, 0), 0.5);
}

TEST(DateTime, RejectsImpossibleValues)
{
    // 1900 is a century year and no leap year, while 2000 below is one; years 0 and 10000 are out
    // of range.
    struct { int y, m, d; } dates[] = {{0, 1, 1}, {2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 4, 31}, {10000, 1, 1}};
    for (auto d : dates) {
        try {
            EncodeDate(d.y, d.m, d.d);
            FAIL() << d.y << "-" << d.m << "-" << d.d;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    try {
        EncodeTime(24, 0, 0, 0);
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Invalid argument to time encode");
    }
}

TEST(DateTime, DecodesAndFormatsWithReplaceableLocale)
{
    TFormatSettings settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.LongTimeFormat = "h:nn:ss ampm";
    SetFormatSettings(settings);
    TDateTime v = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 0);
    EXPECT_EQ(DateToStr(v), "31/12/2024");
    EXPECT_EQ(TimeToStr(v), "11:59:58 PM");
    // Text in double quotes is copied as it stands.
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz \"at\"", v), "2024-12-31 23:59:58.000 at");
    // Before the epoch the date counts down while the time of day is the fraction's size.
    TDateTime before = EncodeDate(1899, 12, 29) - EncodeTime(6, 0, 0, 0);
    // Worked: day -1 minus 0.25 is -1.25, and the fraction's size 0.25 gives 6 hours.
    int h, n, s, ms;
    DecodeTime(before, h, n, s, ms);
    EXPECT_EQ(h, 6);
    // Restores the defaults so later tests do not see this format.
    ResetFormatSettings();
}

TEST(DateTime, InvalidValuesAreNotUndefined)
{
    for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e300, -1e9}) {
        int y, m, d;
        // NaN, infinity, 1e300 and -1e9 decode to false and format as empty text.
        EXPECT_FALSE(DecodeDate(v, y, m, d));
        EXPECT_EQ(DateToStr(v), "");
        EXPECT_EQ(TimeToStr(v), "");
    }
}

TEST(DateTime, NowIsReplaceable)
{
    SetNowFunction([] { return 42.5; });
    EXPECT_EQ(Now(), 42.5);
    // nullptr brings back the real clock.
    SetNowFunction(nullptr);
    EXPECT_GT(Now(), EncodeDate(2020, 1, 1));
}
