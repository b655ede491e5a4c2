/*
 * Shape tests and the parse for day-first date-time texts. IsDateTimeText checks the 10-character
 * date and then a time starting at the first digit from position 12 on. The conversion builds the
 * date and time from fixed fields counted from that start. Each field goes through Field's integer
 * parse and range check.
 */
#include "Win32Utils.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// First digit at position 12 or later, before the last position; 0 when there is none.
int TimeStart(const AnsiString& text)
{
    // text[p - 1] is the character at 1-based position p. In "31/12/2024 23:59:58" position 11 is
    // the space, so the result is 12.
    for (int p = 12; p < Length(text); ++p)
        if (IsDigit(text[size_t(p - 1)])) return p;
    return 0;
}

// A field of the text converted by the integer parse, within 0 to 65535.
int Field(const AnsiString& text)
{
    int32_t value = StrToInt(text);
    if (value < 0 || value > 65535) RaiseRangeError();
    return value;
}

}  // namespace

bool IsInteger(const AnsiString& text)
{
    int32_t value;
    return TryStrToInt(text, value);
}

bool HasNoDigit(const AnsiString& text)
{
    for (char c : text)
        if (IsDigit(c)) return false;
    return true;
}

bool IsDateText(const AnsiString& text)
{
    return Length(text) == 10 && IsInteger(Copy(text, 1, 2)) && HasNoDigit(Copy(text, 3, 1)) &&
           IsInteger(Copy(text, 4, 2)) && HasNoDigit(Copy(text, 6, 1)) && IsInteger(Copy(text, 7, 4));
}

bool IsTimeText(const AnsiString& text)
{
    return Length(text) >= 5 && IsInteger(Copy(text, 1, 2)) && HasNoDigit(Copy(text, 3, 1)) &&
           IsInteger(Copy(text, 4, 2));
}

bool IsDateTimeText(const AnsiString& text)
{
    if (Length(text) < 16 || !IsDateText(Copy(text, 1, 10))) return false;
    int start = TimeStart(text);
    // Only up to 8 characters from the start are tested, so text after "hh?mm?ss" is ignored.
    return start > 0 && IsTimeText(Copy(text, start, 8));
}

TDateTime DateTimeTextToDateTime(const AnsiString& text)
{
    // A text that fails the shape test gets this fixed date instead of an error.
    if (!IsDateTimeText(text)) return EncodeDate(1599, 12, 31);
    int day = Field(Copy(text, 1, 2));
    int month = Field(Copy(text, 4, 2));
    int year = Field(Copy(text, 7, 4));
    TDateTime date = EncodeDate(year, month, day);

    int p = TimeStart(text);
    // Seconds are read only when exactly 7 characters follow the time start. Length 19 with start
    // 12 gives "58" from position 18. "31/12/2024 23:59" (length 16) gives 4, and so 0 seconds.
    AnsiString seconds = Length(text) - p == 7 ? Copy(text, p + 6, 2) : AnsiString("0");
    int minutes = Field(Copy(text, p + 3, 2));
    int hours = Field(Copy(text, p, 2));
    int secs = Field(seconds);
    return date + EncodeTime(hours, minutes, secs, 0);
}
