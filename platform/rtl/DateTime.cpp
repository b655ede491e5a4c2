/*
 * Converts between TDateTime and civil dates and times, and formats values as text. A TDateTime is
 * a double holding days since 1899-12-30, with the time of day in the fraction. Dates go through
 * proleptic Gregorian day counts shifted by kEpochOffset, and times are milliseconds within the
 * fraction. One mutex guards two process-wide hooks. The first is an optional replacement for Now.
 * The second is format settings read from the C library's LC_TIME locale on first use and kept
 * until set or reset.
 */
#include "DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <optional>

namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
    // Counts years from March, so the leap day falls at a year's end; January and February count
    // toward the previous year.
    y -= m <= 2;
    // An era is a 400-year cycle of 146097 days. Negative years are shifted so the division
    // floors.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    // Day of the year counted from March 1. For example, m=3, d=1 gives 0.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // The final subtraction makes 1970-01-01 zero. Tracing it: y=1969, era=4, yoe=369, doy=306,
    // doe=135080, and 4*146097+135080 = 719468.
    return era * 146097 + int64_t(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    // The year within the era, with the leap-day corrections removed before dividing by 365.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    // Maps the March-based month back to January-based. January and February belong to the
    // following year, as the next line adds.
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

// TDateTime 0.0 is 1899-12-30, so 1970-01-01 encodes as 25569.0.
const int64_t kEpochOffset = DaysFromCivil(1899, 12, 30);

std::mutex gHookMutex;
std::function<TDateTime()> gNow;
std::optional<TFormatSettings> gSettings;

// Translates a C library strftime pattern into our tokens; FormatDateTime takes the 12-hour clock
// from the "ampm" token.
AnsiString FromStrftime(const char* pattern)
{
    AnsiString out;
    for (const char* p = pattern; *p; ++p) {
        // Characters other than conversions, and a lone '%' at the end, are copied as they are.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "mm"; break;
        case 'y': case 'Y': out += "yyyy"; break;
        case 'H': out += "hh"; break;
        case 'k': out += "h"; break;
        // The 12-hour conversions give the same tokens as the 24-hour ones. Only an ampm token,
        // from %p, switches FormatDateTime to the 12-hour clock.
        case 'I': out += "hh"; break;
        case 'l': out += "h"; break;
        case 'M': out += "nn"; break;
        case 'S': out += "ss"; break;
        case 'p': case 'P': out += "ampm"; break;
        case 'T': out += "hh:nn:ss"; break;
        case 'R': out += "hh:nn"; break;
        case 'D': out += "mm/dd/yyyy"; break;
        case 'F': out += "yyyy-mm-dd"; break;
        // An unknown conversion disappears whole, while literal separators stay. For example,
        // "%d.%m.%Y" becomes "dd.mm.yyyy".
        default: break;   // names of days and months, time zones: not part of short formats
        }
    }
    return out;
}

TFormatSettings EnvironmentSettings()
{
    TFormatSettings settings;
    locale_t loc = newlocale(LC_TIME_MASK, "", locale_t(0));
    // Falls back to the C locale when the environment's locale cannot be created.
    if (!loc) loc = newlocale(LC_TIME_MASK, "C", locale_t(0));
    settings.ShortDateFormat = FromStrftime(nl_langinfo_l(D_FMT, loc));
    settings.LongTimeFormat = FromStrftime(nl_langinfo_l(T_FMT, loc));
    AnsiString am = nl_langinfo_l(AM_STR, loc), pm = nl_langinfo_l(PM_STR, loc);
    // Locales with empty AM or PM strings keep the TFormatSettings defaults.
    if (!am.empty()) settings.TimeAMString = am;
    if (!pm.empty()) settings.TimePMString = pm;
    freelocale(loc);
    // A pattern that translated to nothing is replaced by a fixed default.
    if (settings.ShortDateFormat.empty()) settings.ShortDateFormat = "dd/mm/yyyy";
    if (settings.LongTimeFormat.empty()) settings.LongTimeFormat = "hh:nn:ss";
    return settings;
}

AnsiString TwoDigits(int v) { return (v < 10 ? "0" : "") + IntToStr(v); }

} // namespace

// Also rejects NaN and infinities before any date arithmetic.
bool IsValidDateTime(TDateTime value) { return std::isfinite(value) && value >= MinDateTime && value < 2958466.0; }

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& value)
{
    // Thanks to short-circuiting, DaysInMonth runs only once month is known to be 1 to 12, so its
    // table index is in range.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    value = TDateTime(DaysFromCivil(year, unsigned(month), unsigned(day)) - kEpochOffset);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999) return false;
    // For example, 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    value = (hour * 3600000.0 + min * 60000.0 + sec * 1000.0 + msec) / 86400000.0;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime v;
    if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
    return v;
}

bool DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    year = month = day = 0;
    if (!IsValidDateTime(value)) return false;
    // Truncates toward zero. For example, -1.25 takes day -1 (1899-12-29), and DecodeTime reads
    // 06:00 from the fraction's size.
    CivilFromDays(int64_t(std::trunc(value)) + kEpochOffset, year, month, day);
    return true;
}

bool DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    hour = min = sec = msec = 0;
    if (!IsValidDateTime(value)) return false;
    // Round to the millisecond; the fraction's sign is the date's, the time of day is its size.
    int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
    // Rounding can reach a whole day (for example, a fraction of 0.9999999999). The date is
    // decoded separately, so the time is held at 23:59:59.999 instead of rolling over.
    if (ms >= 86400000) ms = 86399999;
    hour = int(ms / 3600000);
    min = int(ms / 60000 % 60);
    sec = int(ms / 1000 % 60);
    msec = int(ms % 1000);
    return true;
}

TDateTime Now()
{
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        // The hook runs while the non-recursive mutex is held, so it must not call Now,
        // SetNowFunction or the format-setting functions.
        if (gNow) return gNow();
    }
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // localtime_r takes whole seconds; the milliseconds are added back from ms.
    std::time_t seconds = std::time_t(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return date + EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, int(ms % 1000));
}

void SetNowFunction(std::function<TDateTime()> now)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gNow = std::move(now);
}

TFormatSettings FormatSettings()
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    // Read from the environment once and then copied out, so callers never hold the lock while
    // formatting.
    if (!gSettings) gSettings = EnvironmentSettings();
    return *gSettings;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    gSettings = settings;
}

void ResetFormatSettings()
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    // The next FormatSettings call reads the environment again.
    gSettings.reset();
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime value)
{
    int year, month, day, hour, min, sec, msec;
    if (!DecodeDate(value, year, month, day) || !DecodeTime(value, hour, min, sec, msec)) return AnsiString();
    const TFormatSettings settings = FormatSettings();
    // An "ampm" anywhere in the format, in any case and even inside quotes, switches the whole
    // format to the 12-hour clock.
    bool twelveHour = UpperCase(format).find("AMPM") != AnsiString::npos;
    // For example, hour 0 shows 12, 12 shows 12, and 13 shows 1.
    int shownHour = twelveHour ? (hour % 12 == 0 ? 12 : hour % 12) : hour;

    AnsiString out;
    size_t i = 0;
    auto run = [&](char c) {
        size_t n = 0;
        while (i + n < format.size() && (format[i + n] | 0x20) == c) ++n;
        return n;
    };
    while (i < format.size()) {
        char c = char(format[i] | 0x20);
        // Quoted text is copied literally. A missing closing quote takes the rest of the format.
        if (format[i] == '"') {
            size_t close = format.find('"', i + 1);
            if (close == AnsiString::npos) close = format.size();
            out += format.substr(i + 1, close - i - 1);
            i = close + 1;
            continue;
        }
        // Checked before letter runs, so the 'm' of "ampm" is not read as a month.
        if (UpperCase(format.substr(i, 4)) == "AMPM") {
            out += hour < 12 ? settings.TimeAMString : settings.TimePMString;
            i += 4;
            continue;
        }
        // A character outside the tokens gets n = 0 and falls to the default, which copies it and
        // advances one.
        size_t n = (c == 'd' || c == 'm' || c == 'y' || c == 'h' || c == 'n' || c == 's' || c == 'z') ? run(c) : 0;
        switch (n ? c : 0) {
        case 'd': out += n >= 2 ? TwoDigits(day) : IntToStr(day); break;
        // Letter m always means the month; minutes are written with n.
        case 'm': out += n >= 2 ? TwoDigits(month) : IntToStr(month); break;
        // For example, with year 2024, "yy" gives "24" and "yyy" or longer gives "2024".
        case 'y': out += n >= 3 ? Format("%.4d", {year}) : TwoDigits(year % 100); break;
        case 'h': out += n >= 2 ? TwoDigits(shownHour) : IntToStr(shownHour); break;
        case 'n': out += n >= 2 ? TwoDigits(min) : IntToStr(min); break;
        case 's': out += n >= 2 ? TwoDigits(sec) : IntToStr(sec); break;
        case 'z': out += n >= 3 ? Format("%.3d", {msec}) : IntToStr(msec); break;
        default: out += format[i]; n = 1; break;
        }
        i += n;
    }
    return out;
}

AnsiString DateToStr(TDateTime value) { return FormatDateTime(FormatSettings().ShortDateFormat, value); }
AnsiString TimeToStr(TDateTime value) { return FormatDateTime(FormatSettings().LongTimeFormat, value); }
