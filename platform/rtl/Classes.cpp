/*
 * Builds the run time's pointer list and string list on std::vector, plus line splitting and file
 * load and save for string lists. Indexed access goes through Check, which calls
 * RaiseListIndexError for an index outside 0 to Count()-1. Each Insert also accepts Count(), which
 * appends. TStrings stores each line with an object pointer that nothing here deletes. SetText and
 * LoadFromFile replace every line with a null object, and Text joins the lines back with
 * LineBreak.
 */
#include "Classes.h"

#include <algorithm>
#include <fstream>
#include <sstream>

void TList::Check(int index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

void* TList::Items(int index) const
{
    Check(index);
    return FItems[size_t(index)];
}

void TList::SetItem(int index, void* item)
{
    Check(index);
    FItems[size_t(index)] = item;
}

int TList::Add(void* item)
{
    int index = Count();
    FItems.push_back(item);
    return index;
}

void TList::Insert(int index, void* item)
{
    // Index Count() is allowed and appends.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    FItems.insert(FItems.begin() + index, item);
}

void TList::Delete(int index)
{
    Check(index);
    FItems.erase(FItems.begin() + index);
}

int TList::IndexOf(const void* item) const
{
    // Compares pointer values and returns the first match.
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}

int TList::Remove(const void* item)
{
    int index = IndexOf(item);
    // Only the first occurrence is removed.
    if (index >= 0) Delete(index);
    return index;
}

void TList::Exchange(int a, int b)
{
    Check(a);
    Check(b);
    std::swap(FItems[size_t(a)], FItems[size_t(b)]);
}

void TList::Move(int from, int to)
{
    Check(from);
    Check(to);
    void* item = FItems[size_t(from)];
    // After the erase, to indexes the shortened list, so the item ends up at index to. For
    // example, [A,B,C] with Move(0,2) becomes [B,C] and then [B,C,A].
    FItems.erase(FItems.begin() + from);
    FItems.insert(FItems.begin() + to, item);
}

void TStrings::Check(int index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

const AnsiString& TStrings::Strings(int index) const
{
    Check(index);
    return FLines[size_t(index)].Text;
}

void TStrings::SetString(int index, const AnsiString& s)
{
    Check(index);
    FLines[size_t(index)].Text = s;
}

TObject* TStrings::Objects(int index) const
{
    Check(index);
    return FLines[size_t(index)].Object;
}

void TStrings::SetObject(int index, TObject* obj)
{
    Check(index);
    FLines[size_t(index)].Object = obj;
}

int TStrings::AddObject(const AnsiString& s, TObject* obj)
{
    FLines.push_back({s, obj});
    return Count() - 1;
}

void TStrings::Insert(int index, const AnsiString& s)
{
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    FLines.insert(FLines.begin() + index, Line{s, nullptr});
}

void TStrings::Delete(int index)
{
    Check(index);
    FLines.erase(FLines.begin() + index);
}

int TStrings::IndexOf(const AnsiString& s) const
{
    // SameText compares without case, and the first matching line wins.
    for (int i = 0; i < Count(); ++i)
        if (SameText(FLines[size_t(i)].Text, s)) return i;
    return -1;
}

void TStrings::Exchange(int a, int b)
{
    Check(a);
    Check(b);
    std::swap(FLines[size_t(a)], FLines[size_t(b)]);
}

AnsiString TStrings::Text() const
{
    AnsiString out;
    // LineBreak follows every line, including the last, so ["a","b"] gives "a\nb\n". SplitLines
    // drops that final break, so reading the text back gives the same lines when none contains a
    // break.
    for (const Line& line : FLines) out += line.Text + LineBreak;
    return out;
}

namespace {
// Calls line(start, length) for every line of text[0, end) by the string list's rule.
template <class Line>
void ForEachLine(const AnsiString& text, size_t end, const Line& line)
{
    size_t start = 0;
    while (start < end) {
        size_t i = start;
        while (i < end && text[i] != '\r' && text[i] != '\n') ++i;
        line(start, i - start);
        if (i < end) i += (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') ? 2 : 1;
        start = i;
    }
}
}  // namespace

std::vector<AnsiString> SplitLines(const AnsiString& text)
{
    // Anything after the first zero byte is ignored.
    size_t end = text.find('\0');
    if (end == AnsiString::npos) end = text.size();
    // Counted first, so that a text of millions of short lines is not copied as the list grows.
    size_t count = 0;
    ForEachLine(text, end, [&](size_t, size_t) { ++count; });
    std::vector<AnsiString> lines;
    lines.reserve(count);
    ForEachLine(text, end, [&](size_t start, size_t length) { lines.push_back(text.substr(start, length)); });
    return lines;
}

void TStrings::SetText(const AnsiString& text)
{
    std::vector<AnsiString> lines = SplitLines(text);
    // The old lines' object pointers are dropped, not deleted.
    FLines.clear();
    FLines.reserve(lines.size());
    for (AnsiString& line : lines) FLines.push_back({std::move(line), nullptr});
}

void TStrings::LoadFromFile(const AnsiString& fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw EFOpenError(Format("Cannot open file %s", {fileName}));
    // Read in blocks, not character by character.
    std::ostringstream text;
    text << in.rdbuf();
    SetText(text.str());
}

void TStrings::SaveToFile(const AnsiString& fileName) const
{
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) throw EFCreateError(Format("Cannot create file %s", {fileName}));
    AnsiString text = Text();
    out.write(text.data(), std::streamsize(text.size()));
    // Closed before the check, so a failure while flushing buffered data is also reported.
    out.close();
    if (!out) throw EInOutError(Format("Cannot write file %s", {fileName}));
}
