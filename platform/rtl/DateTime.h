#pragma once
// TDateTime: days since 30 December 1899, the time of day as the fraction.

#include "SysUtils.h"

#include <functional>

using TDateTime = double;

constexpr TDateTime MinDateTime = -693593.0;       // 1 January 0001, 00:00
constexpr TDateTime MaxDateTime = 2958465.99999999; // 31 December 9999, 23:59:59.999

// Finite and within 0001-01-01 .. 9999-12-31; only such values are decoded or shown.
bool IsValidDateTime(TDateTime value);

bool TryEncodeDate(int year, int month, int day, TDateTime& value);
TDateTime EncodeDate(int year, int month, int day);   // EConvertError "Invalid argument to date encode"
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
TDateTime EncodeTime(int hour, int min, int sec, int msec);   // "Invalid argument to time encode"

// A value that IsValidDateTime rejects decodes to zeros and returns false.
bool DecodeDate(TDateTime value, int& year, int& month, int& day);
bool DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// The current local time, through a hook tests may replace (an empty function restores the clock).
TDateTime Now();
void SetNowFunction(std::function<TDateTime()> now);

// The user's date and time formats. Tokens: d dd m mm yy yyyy h hh n nn s ss zzz ampm;
// text in double quotes and every other character stand as they are.
struct TFormatSettings {
    AnsiString ShortDateFormat;
    AnsiString LongTimeFormat;
    AnsiString TimeAMString = "AM";
    AnsiString TimePMString = "PM";
};
// Read from the C library's LC_TIME locale of the environment on first use.
TFormatSettings FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);   // for tests
void ResetFormatSettings();                                 // back to the environment's

AnsiString FormatDateTime(const AnsiString& format, TDateTime value);   // empty for an invalid value
AnsiString DateToStr(TDateTime value);   // short date format
AnsiString TimeToStr(TDateTime value);   // long time format
