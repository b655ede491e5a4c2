#pragma once
// Day-first date-time texts ("31/12/2024 23:59:58"): shape tests and the conversion to TDateTime.
// Positions count from 1; a digit is "0" to "9"; any other character separates.

#include "DateTime.h"

bool IsInteger(const AnsiString& text);      // the whole text passes the run time's integer parse
bool HasNoDigit(const AnsiString& text);     // true for the empty text
bool IsDateText(const AnsiString& text);     // exactly 10 characters: dd?mm?yyyy
bool IsTimeText(const AnsiString& text);     // begins hh?mm
bool IsDateTimeText(const AnsiString& text);
// 31 December 1599 for a text that is not a date-time text. A date-time text with impossible
// values raises ERangeError, or EConvertError for a date, time or seconds text that does not work.
TDateTime DateTimeTextToDateTime(const AnsiString& text);
