#include "UnitScans.h"

#include "GeneralUtils.h"

#include <functional>
#include <string_view>

const char* const CodeMarkTags[4] = {"{T=GENERAL", "{T=INFO", "{T=WARN", "{T=ERROR"};

namespace {

const AnsiString NoLine;

bool Has(const AnsiString& upperLine, std::string_view sub) { return upperLine.find(sub) != AnsiString::npos; }

AnsiString LineNumber(int index) { return IntToStr(int64_t(index) + 1); }

TListEntry NamedEntry(const AnsiString& unitName, const AnsiString& name, int index)
{
    return TListEntry{unitName, {name, LineNumber(index)}};
}

TListEntry NumberedEntry(const AnsiString& unitName, int index)
{
    return TListEntry{unitName, {LineNumber(index)}};
}

// What of a line a scan tests: its upper case as written, or its code alone.
enum class TLineText { Written, Code };

const AnsiString& Tested(const TScanText& text, TLineText which, int index)
{
    return which == TLineText::Code ? text.Code().Code(index) : text.Upper(index);
}

// Lists the trimmed lines of the implementation part that pass the test.
void ScanTrimmed(const TScanText& text, const AnsiString& unitName, TListEntries& entries, TLineText which,
                 const std::function<bool(const AnsiString&)>& test)
{
    entries.clear();
    for (int i = 0; i < text.Count(); ++i) {
        if (text.InImplementation(i) && test(Tested(text, which, i)))
            entries.push_back(NamedEntry(unitName, TrimLeadingSpaces(text.Line(i)), i));
    }
}

// Lists the numbers of the implementation part's lines whose code passes the test.
void ScanNumbered(const TScanText& text, const AnsiString& unitName, TListEntries& entries,
                  const std::function<bool(const AnsiString&)>& test)
{
    entries.clear();
    for (int i = 0; i < text.Count(); ++i) {
        if (text.InImplementation(i) && test(text.Code().Code(i))) entries.push_back(NumberedEntry(unitName, i));
    }
}

// The line below a routine's own BEGIN line is where its trace call goes, so a call there shows.
int RoutineStateIndex(const TScanText& text, int header)
{
    const TRoutineBody* body = text.Routines().AtHeader(header);
    if (!body || body->Begin < 0) return -1;
    // The body's first statement: on the BEGIN line when code follows there, else below it.
    const AnsiString& beginLine = text.Code().Code(body->Begin);
    size_t after = size_t(body->AfterBegin);
    if (beginLine.find_first_not_of(' ', after) != AnsiString::npos)
        return Has(text.Upper(body->Begin).substr(after), "ADDDEBUG") ? 0 : -1;
    return Has(text.Upper(body->Begin + 1), "ADDDEBUG") ? 0 : -1;
}

}  // namespace

bool HasWord(const AnsiString& word, const AnsiString& upperLine)
{
    return upperLine.find(word) != AnsiString::npos && IsWord(word, upperLine);
}

bool IsBeginLine(const AnsiString& upperLine) { return HasWord("BEGIN", upperLine); }

int ImplementationLine(const TPascalCode& code)
{
    // The word in code, wherever it stands on its line: an indented IMPLEMENTATION alone on its
    // line is the section's start as much as one in the first column.
    for (const TCodeToken& token : code.Tokens())
        if (token.Kind == TTokenKind::Word && !token.LaterBranch && token.Text == "IMPLEMENTATION") return token.Line;
    return code.Count();
}

TScanText::TScanText(const TWorkingText& text)
    : FText(text), FCode(text), FRoutines(FCode), FImplementation(ImplementationLine(FCode))
{
    ReadUpper();
}

void TScanText::Renew()
{
    FCode.Read(FText);
    FRoutines = TRoutineBodies(FCode);
    FImplementation = ImplementationLine(FCode);
    ReadUpper();
}

void TScanText::ReadUpper()
{
    FUpper.clear();
    FUpper.reserve(size_t(FText.Count()));
    for (const TTextLine& line : FText.Lines()) FUpper.push_back(UpperCase(line.Text));
}

const AnsiString& TScanText::Upper(int index) const
{
    return index >= 0 && index < Count() ? FUpper[size_t(index)] : NoLine;
}

void ScanRoutines(const TScanText& text, const AnsiString& unitName, TListEntries& procedures,
                  TListEntries& functions)
{
    procedures.clear();
    functions.clear();
    for (int i = 0; i < text.Count(); ++i) {
        if (!text.InImplementation(i)) continue;
        const AnsiString& code = text.Code().Code(i);
        TListEntries* list = HasWord("PROCEDURE", code) ? &procedures
                           : HasWord("FUNCTION", code)  ? &functions
                                                         : nullptr;
        if (!list) continue;
        list->push_back(NamedEntry(unitName, text.Line(i), i));
        list->back().StateIndex = RoutineStateIndex(text, i);
    }
}

// Handlers, loops and repeats are told by their words in code: a word in a string, a comment
// or a directive is no statement.
void ScanExceptions(const TScanText& text, const AnsiString& unitName, TListEntries& entries)
{
    ScanNumbered(text, unitName, entries, [](const AnsiString& c) { return Has(c, "EXCEPT") && EndsWord("EXCEPT", c); });
}

void ScanFors(const TScanText& text, const AnsiString& unitName, TListEntries& entries)
{
    ScanTrimmed(text, unitName, entries, TLineText::Code, [](const AnsiString& c) {
        return Has(c, "FOR") && Has(c, ":=") && Has(c, "TO") && Has(c, "DO");
    });
}

void ScanWhiles(const TScanText& text, const AnsiString& unitName, TListEntries& entries)
{
    ScanTrimmed(text, unitName, entries, TLineText::Code, [](const AnsiString& c) { return Has(c, "WHILE") && Has(c, "DO"); });
}

void ScanRepeats(const TScanText& text, const AnsiString& unitName, TListEntries& entries)
{
    ScanNumbered(text, unitName, entries, [](const AnsiString& c) { return Has(c, "REPEAT"); });
}

void ScanCustom(const TScanText& text, const AnsiString& unitName, const AnsiString& searchText,
                TListEntries& entries)
{
    entries.clear();
    AnsiString upperSearch = UpperCase(searchText);
    if (upperSearch.empty()) return;   // an empty search text is found nowhere
    for (int i = 0; i < text.Count(); ++i) {
        if (Has(text.Upper(i), upperSearch))
            entries.push_back(NamedEntry(unitName, TrimLeadingSpaces(text.Line(i)), i));
    }
}

void ScanCodeMarks(const TScanText& text, const AnsiString& unitName, TListEntries& entries)
{
    ScanTrimmed(text, unitName, entries, TLineText::Written, [](const AnsiString& u) {
        for (const char* tag : CodeMarkTags)
            if (Has(u, tag)) return true;
        return false;
    });
}
