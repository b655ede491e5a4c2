/*
 * Dialogs run by filling a TModalWindow, handing it to RunModal and reading the answer back from
 * its Result and Value; a Result of 0 means cancelled. Beside them sit text helpers: shortening
 * long text for display, splitting a filter text into named pattern lists, and matching file names
 * against those patterns.
 */
#include "Dialogs.h"

#include "Forms.h"
#include "ModalDriver.h"
#include "FileUtils.h"
#include "WinApi.h"

void ShowMessage(const AnsiString& text)
{
    TModalWindow w;
    w.Kind = TModalKind::ShowMessage;
    w.Caption = Application->Title();
    w.Text = text;
    w.Flags = MB_OK;
    RunModal(w);
}

AnsiString ElideMiddle(std::string_view text)
{
    // Short text is returned whole. Otherwise each kept part starts at 480 bytes (1024 / 2 - 32),
    // leaving room for the note. A 2000-byte ASCII text keeps bytes 0-479 and 1520-1999 and
    // reports 1040 characters left out.
    if (text.size() <= MaxShownTextLength) return AnsiString(text);
    auto continuation = [&](std::size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
    // Both kept parts end and begin on whole characters.
    std::size_t headEnd = MaxShownTextLength / 2 - 32, tailBegin = text.size() - (MaxShownTextLength / 2 - 32);
    while (headEnd > 0 && continuation(headEnd)) --headEnd;
    while (tailBegin < text.size() && continuation(tailBegin)) ++tailBegin;
    std::size_t leftOut = 0;
    // Only UTF-8 lead bytes are counted, so leftOut is in characters, not bytes.
    for (std::size_t i = headEnd; i < tailBegin; ++i) leftOut += !continuation(i);
    return AnsiString(text.substr(0, headEnd)) + " ... [" + IntToStr(int64_t(leftOut)) + " characters left out] ... " +
           AnsiString(text.substr(tailBegin));
}

bool InputQuery(const AnsiString& caption, const AnsiString& prompt, AnsiString& value, int maxLength)
{
    TModalWindow w;
    w.Kind = TModalKind::InputQuery;
    w.Caption = caption;
    w.Text = prompt;
    // A value longer than maxLength is cut to its first maxLength bytes before it is shown; a
    // maxLength of 0 or less keeps it whole.
    w.Value = maxLength > 0 && int(value.size()) > maxLength ? value.substr(0, size_t(maxLength)) : value;
    w.MaxLength = maxLength;
    RunModal(w);
    if (w.Result == 0) return false;
    value = w.Value;
    return true;
}

std::vector<TFilterChoice> ParseFilter(const AnsiString& filter)
{
    std::vector<AnsiString> parts;
    size_t start = 0;
    // Splits at every '|' and keeps empty pieces. The <= test still yields one piece for an empty
    // text or after a trailing bar.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == AnsiString::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<TFilterChoice> choices;
    // Pieces pair up as name and patterns, and a final name without a pattern piece is dropped.
    // "Text|*.txt; *.log|All" gives one choice, Text, with *.txt and *.log.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        TFilterChoice choice{parts[i], {}};
        size_t s = 0;
        const AnsiString& patterns = parts[i + 1];
        while (s <= patterns.size()) {
            size_t semi = patterns.find(';', s);
            if (semi == AnsiString::npos) semi = patterns.size();
            AnsiString p = Trim(patterns.substr(s, semi - s));
            if (!p.empty()) choice.Patterns.push_back(p);
            s = semi + 1;
        }
        choices.push_back(std::move(choice));
    }
    return choices;
}

namespace {
bool Match(const char* name, const char* mask)
{
    for (; *mask; ++mask, ++name) {
        // A star tries every suffix of the remaining name, the empty one last, so it matches any
        // run of characters, none included.
        if (*mask == '*') {
            for (const char* rest = name;; ++rest) {
                if (Match(rest, mask + 1)) return true;
                if (!*rest) return false;
            }
        }
        if (!*name) return false;
        if (*mask != '?' && *mask != *name) return false;
    }
    return *name == 0;
}
}  // namespace

bool MatchesMask(const AnsiString& fileName, const AnsiString& mask)
{
    // Handled apart because the matcher needs the dot, so "README" would otherwise fail "*.*".
    if (mask == "*.*") return true;
    return Match(UpperCase(fileName).c_str(), UpperCase(mask).c_str());
}

bool TOpenDialog::Execute()
{
    TModalWindow w;
    w.Kind = TModalKind::OpenDialog;
    w.Caption = Title;
    w.InitialDir = InitialDir;
    w.Filter = Filter;
    w.FilterIndex = FilterIndex;
    w.DefaultExt = DefaultExt;
    w.FileMustExist = (Options & ofFileMustExist) != 0;
    w.Value = FileName;
    RunModal(w);
    if (w.Result == 0) return false;
    AnsiString chosen = w.Value;
    // The extension is added before the existence check: "notes" with DefaultExt "txt" is tested
    // as notes.txt.
    if (!DefaultExt.empty() && ExtractFileExt(chosen).empty()) chosen += "." + DefaultExt;
    // The dialog does not close on a missing file; a scripted answer naming one counts as cancelled.
    if (w.FileMustExist && !FileExists(chosen)) return false;
    FileName = chosen;
    return true;
}
