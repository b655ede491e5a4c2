/*
 * Implements the run time's string, number and text-conversion services on std::string. Format
 * walks its pattern once and takes the arguments in order, checking each placeholder's conversion
 * against the type the variant holds. The case, compare, trim and parse helpers work byte by byte
 * on ASCII only, leaving bytes of 0x80 and above as they are. Pos and Length narrow sizes through
 * CheckedNarrow, and the Checked* functions raise instead of wrapping. AnsiToWide decodes UTF-8
 * one sequence at a time, while WideToAnsi copies ASCII runs in bulk, found a word at a time by
 * AsciiRun, and encodes everything else one code point at a time.
 */
#include "SysUtils.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <type_traits>

void RaiseListIndexError(int index) { throw EListError(Format("List index out of bounds (%d)", {index})); }
void RaiseRangeError() { throw ERangeError("Range check error"); }
void RaiseIntOverflow() { throw EIntOverflow("Integer overflow"); }

namespace {

// The message quotes the whole pattern, not the failing placeholder; every mismatch in Format ends
// here.
[[noreturn]] void RaiseFormatError(const AnsiString& format)
{
    throw EConvertError("Format '" + format + "' invalid or incompatible with argument");
}

// Only widens, never cuts: Pad("ab", 4, false) gives "  ab", Pad("ab", 4, true) gives "ab  ", and
// Pad("abcdef", 4, false) gives "abcdef".
AnsiString Pad(AnsiString text, int width, bool leftAlign)
{
    if (width > int(text.size())) {
        AnsiString fill(width - text.size(), ' ');
        text = leftAlign ? text + fill : fill + text;
    }
    return text;
}

} // namespace

AnsiString Format(const AnsiString& format, std::initializer_list<FormatArg> args)
{
    AnsiString out;
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        // A lone % at the end of the pattern is an error, not a literal.
        if (++i >= format.size()) RaiseFormatError(format);
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        bool leftAlign = false;
        if (format[i] == '-') {
            leftAlign = true;
            ++i;
        }
        // precision stays -1 when there is no dot, so each conversion can tell "none" from ".0".
        int width = 0, precision = -1;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') width = width * 10 + (format[i++] - '0');
        if (i < format.size() && format[i] == '.') {
            precision = 0;
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                precision = precision * 10 + (format[i++] - '0');
        }
        // Running out of pattern or of arguments both raise; arguments left over after the last
        // placeholder are ignored.
        if (i >= format.size() || next == args.end()) RaiseFormatError(format);
        const TVarRec& arg = (next++)->Value;
        char conv = format[i];
        char buf[128];
        AnsiString text;
        switch (conv) {
        case 'd':
        case 'u':
        case 'x':
        case 'X': {
            // Kinds are never converted here: %d given a double or a text raises.
            if (!std::holds_alternative<int64_t>(arg)) RaiseFormatError(format);
            int64_t v = std::get<int64_t>(arg);
            // %u and %x print the 64-bit pattern of a negative value, so -1 with %x gives
            // ffffffffffffffff.
            if (conv == 'd') std::snprintf(buf, sizeof buf, "%" PRId64, v);
            else if (conv == 'u') std::snprintf(buf, sizeof buf, "%" PRIu64, uint64_t(v));
            else std::snprintf(buf, sizeof buf, conv == 'x' ? "%" PRIx64 : "%" PRIX64, uint64_t(v));
            text = buf;
            // Precision on an integer is the minimum number of digits.
            if (precision > 0) {
                // The sign stays in front of the zeros: Format("%.4d", {-7}) gives "-0007".
                bool negative = !text.empty() && text[0] == '-';
                AnsiString digits = negative ? text.substr(1) : text;
                if (int(digits.size()) < precision) digits = AnsiString(precision - digits.size(), '0') + digits;
                text = (negative ? "-" : "") + digits;
            }
            break;
        }
        case 's':
            if (!std::holds_alternative<AnsiString>(arg)) RaiseFormatError(format);
            text = std::get<AnsiString>(arg);
            // For %s the precision is a maximum length in bytes: "%.3s" of "abcdef" gives "abc".
            if (precision >= 0 && int(text.size()) > precision) text.resize(precision);
            break;
        case 'f':
        case 'g':
        case 'e': {
            double v;
            // An integer argument is accepted by the floating conversions, though a double is not
            // accepted by %d.
            if (std::holds_alternative<double>(arg)) v = std::get<double>(arg);
            else if (std::holds_alternative<int64_t>(arg)) v = double(std::get<int64_t>(arg));
            else RaiseFormatError(format);
            // Builds "%.*f", "%.*g" or "%.*e" so the precision is passed as an argument; with no
            // precision %f and %e show 2 decimals and %g 15 significant digits, so Format("%f",
            // {1.0}) gives "1.00".
            char spec[8] = {'%', '.', '*', conv, 0};
            std::snprintf(buf, sizeof buf, spec, precision < 0 ? (conv == 'g' ? 15 : 2) : precision, v);
            text = buf;
            break;
        }
        default:
            RaiseFormatError(format);
        }
        // Width is applied last, after precision, to every conversion.
        out += Pad(text, width, leftAlign);
    }
    return out;
}

// Copy("abcdef", 3, 10): available is 6 - 2 = 4, so the result is "cdef"; Copy("abc", 0, 2) counts
// index 0 as 1 and gives "ab".
AnsiString Copy(const AnsiString& s, int index, int count)
{
    if (index < 1) index = 1;
    int64_t len = int64_t(s.size());
    if (count <= 0 || index > len) return AnsiString();
    int64_t available = len - (index - 1);
    return s.substr(size_t(index - 1), size_t(count < available ? count : available));
}

int Pos(const AnsiString& sub, const AnsiString& s)
{
    if (sub.empty()) return 0;
    size_t at = s.find(sub);
    // find is 0-based, hence the + 1; a position past 2^31-1 raises through CheckedNarrow.
    return at == AnsiString::npos ? 0 : CheckedNarrow(int64_t(at) + 1);
}

int Length(const AnsiString& s) { return CheckedNarrow(int64_t(s.size())); }

AnsiString UpperCase(const AnsiString& s)
{
    AnsiString r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return r;
}

AnsiString LowerCase(const AnsiString& s)
{
    AnsiString r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return r;
}

int CompareStr(const AnsiString& a, const AnsiString& b)
{
    // std::string compares through char_traits<char>, which compares as unsigned char.
    int r = a.compare(b);
    // Folded to exactly -1, 0 or 1, whatever magnitude compare returns.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

// Only a to z are folded, so CompareText("abc", "ABD") is -1 while bytes of 0x80 and above compare
// unchanged.
int CompareText(const AnsiString& a, const AnsiString& b) { return CompareStr(UpperCase(a), UpperCase(b)); }
bool SameText(const AnsiString& a, const AnsiString& b)
{
    // Compared in place: callers test many names per message.
    if (a.size() != b.size()) return false;
    // Folds a to z only, as UpperCase does, so the result matches CompareText(a, b) == 0.
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i])) return false;
    return true;
}

AnsiString TrimLeft(const AnsiString& s)
{
    // The unsigned cast keeps bytes of 0x80 and above, which UTF-8 uses, from counting as blanks;
    // tabs, newlines and other control bytes are dropped.
    size_t i = 0;
    while (i < s.size() && (unsigned char)s[i] <= ' ') ++i;
    return s.substr(i);
}

AnsiString TrimRight(const AnsiString& s)
{
    size_t n = s.size();
    while (n > 0 && (unsigned char)s[n - 1] <= ' ') --n;
    return s.substr(0, n);
}

AnsiString Trim(const AnsiString& s) { return TrimLeft(TrimRight(s)); }

bool TryStrToInt(const AnsiString& s, int32_t& value)
{
    // Only spaces are skipped, and nothing may follow the digits: " 7" parses, "7 " fails.
    size_t i = 0;
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) return false;
    // Hex takes no sign and yields the 32-bit pattern: "$FFFFFFFF" gives -1, and parsing fails as
    // soon as the value passes FFFFFFFF.
    if (s[i] == '$') {
        ++i;
        if (i == s.size()) return false;
        uint64_t v = 0;
        for (; i < s.size(); ++i) {
            char c = s[i];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else return false;
            v = v * 16 + digit;
            // Checked after every digit, so v stays small however many digits the text has.
            if (v > 0xFFFFFFFFull) return false;
        }
        value = int32_t(uint32_t(v));
        return true;
    }
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') {
        negative = s[i] == '-';
        ++i;
    }
    if (i == s.size()) return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
        // The bound is INT32_MAX + 1 so that "-2147483648" gets through the loop; the range check
        // after the sign then rejects "2147483648".
        if (v > int64_t(INT32_MAX) + 1) return false;
    }
    if (negative) v = -v;
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

int32_t StrToInt(const AnsiString& s)
{
    int32_t v;
    // The message quotes the text exactly as given, blanks included.
    if (!TryStrToInt(s, v)) throw EConvertError(Format("'%s' is not a valid integer value", {s}));
    return v;
}

int32_t StrToIntDef(const AnsiString& s, int32_t def)
{
    int32_t v;
    return TryStrToInt(s, v) ? v : def;
}

AnsiString IntToStr(int64_t value) { return std::to_string(value); }

AnsiString IntToHex(uint64_t value, int digits)
{
    char buf[32];
    // digits is a minimum width filled with zeros: IntToHex(255, 4) gives "00FF", and a value
    // needing more digits is never cut.
    std::snprintf(buf, sizeof buf, "%0*" PRIX64, digits, value);
    return buf;
}

int32_t CheckedAdd(int32_t a, int32_t b)
{
    int32_t r;
    // The GCC/Clang builtin computes the exact result and reports whether it fits in r, so no
    // wider type is needed.
    if (__builtin_add_overflow(a, b, &r)) RaiseIntOverflow();
    return r;
}

int32_t CheckedSub(int32_t a, int32_t b)
{
    int32_t r;
    if (__builtin_sub_overflow(a, b, &r)) RaiseIntOverflow();
    return r;
}

int32_t CheckedMul(int32_t a, int32_t b)
{
    int32_t r;
    if (__builtin_mul_overflow(a, b, &r)) RaiseIntOverflow();
    return r;
}

int32_t CheckedNarrow(int64_t v)
{
    if (v < INT32_MIN || v > INT32_MAX) RaiseRangeError();
    return int32_t(v);
}

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at s[i]; advances i past it (one byte for an invalid sequence).
char32_t DecodeUtf8(const AnsiString& s, size_t& i)
{
    unsigned char b0 = (unsigned char)s[i];
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra;
    char32_t cp, min;
    // The lead byte fixes the sequence length and the smallest code point that length may carry:
    // E2 starts a three-byte sequence whose value must be at least 0x800.
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return kReplacement; }
    // A sequence cut short by the end of the text yields one replacement and decoding resumes at
    // the next byte.
    if (i + extra >= s.size()) { ++i; return kReplacement; }
    for (int k = 1; k <= extra; ++k) {
        unsigned char b = (unsigned char)s[i + k];
        // On a bad continuation byte only the lead byte is consumed, so the bytes after it are
        // decoded afresh.
        if ((b & 0xC0) != 0x80) { ++i; return kReplacement; }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 would give 0, below its minimum of 0x80), values past U+10FFFF
    // and surrogate code points.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return kReplacement; }
    i += extra + 1;
    return cp;
}

// Encodes one code point as 1 to 4 bytes, e.g. U+00E9 gives C3 A9; WideToAnsi passes only values
// up to U+10FFFF with lone surrogates already replaced.
void AppendUtf8(AnsiString& out, char32_t cp)
{
    if (cp < 0x80) out += char(cp);
    else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

WideString AnsiToWide(const AnsiString& s)
{
    WideString out;
    // Each input byte yields at most one UTF-16 unit, so the byte count bounds the result's
    // length.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = DecodeUtf8(s, i);
        // Code points above U+FFFF become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

AnsiString WideToAnsi(std::u16string_view s)
{
    AnsiString out;
    out.reserve(s.size());
    char narrowed[4096];
    for (size_t i = 0; i < s.size();) {
        // Runs of ASCII are narrowed through a buffer that stays in the cache.
        if (size_t run = AsciiRun(s.substr(i, std::size(narrowed)))) {
            // run is at most 4096, the buffer's size, because AsciiRun is shown at most that many
            // units.
            for (size_t k = 0; k < run; ++k) narrowed[k] = char(s[i + k]);
            out.append(narrowed, run);
            i += run;
            continue;
        }
        char32_t cp = s[i];
        // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10)
        // + 0x200 = U+1F600, and the extra ++i skips the low half.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A lone high or low surrogate becomes one U+FFFD.
            cp = kReplacement;
        }
        AppendUtf8(out, cp);
        ++i;
    }
    return out;
}

namespace {

template <class Char>
size_t AsciiRunOf(std::basic_string_view<Char> s, std::uint64_t highBits)
{
    // One 64-bit load tests eight bytes or four 16-bit units; memcpy reads the word without a
    // typed unaligned access.
    constexpr size_t PerWord = sizeof(std::uint64_t) / sizeof(Char);
    size_t i = 0;
    for (std::uint64_t word; i + PerWord <= s.size(); i += PerWord) {
        std::memcpy(&word, s.data() + i, sizeof word);
        // A word holding any unit of 0x80 or above stops the fast loop; the unit loop below then
        // finds exactly where the run ends inside that word and also covers a tail shorter than a
        // word.
        if (word & highBits) break;
    }
    while (i < s.size() && std::make_unsigned_t<Char>(s[i]) < 0x80) ++i;
    return i;
}

} // namespace

// The mask holds bit 7 of every byte.
size_t AsciiRun(std::string_view s) { return AsciiRunOf(s, 0x8080808080808080ull); }
// The mask holds the top nine bits of every 16-bit unit, so any unit of 0x80 or more is caught.
size_t AsciiRun(std::u16string_view s) { return AsciiRunOf(s, 0xFF80FF80FF80FF80ull); }
