#include "CodeInsertion.h"

#include "GeneralUtils.h"
#include "TraceCalls.h"
#include "UnitScans.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

AnsiString WithoutLeadingIndent(const AnsiString& upperLine)
{
    size_t first = upperLine.find_first_not_of(" \t");
    return first == AnsiString::npos ? AnsiString() : upperLine.substr(first);
}

AnsiString LeadingBlanks(const AnsiString& line) { return line.substr(0, line.find_first_not_of(" \t")); }

// The column of the IMPLEMENTATION word that begins the implementation part on its line.
size_t ImplementationColumn(const TPascalCode& code, int line)
{
    for (const TCodeToken& token : code.Tokens())
        if (token.Line == line && token.Kind == TTokenKind::Word && !token.LaterBranch && token.Text == "IMPLEMENTATION")
            return size_t(token.Column);
    return 0;
}

// One call line to go below a line of the text as it was. When code follows the BEGIN (or a
// handler's EXCEPT or DO) on that line, or a comment opens there, the line is cut after that word
// and the rest goes below the call, so the call is the body's or the handler's first statement.
struct TCallPlace {
    int After = 0;
    int CutAt = -1;     // column just past that word; -1: the line stays whole
    size_t Entry = 0;   // the list entry the call is for
    const TRoutineBody* Routine = nullptr;   // the body a routine's call goes into
    const char* Opening = "";   // put at the end of the line above the call ("do" + " begin")
};

bool CodeFollows(const TPascalCode& code, int line, int column)
{
    return code.Code(line).find_first_not_of(' ', size_t(column)) != AnsiString::npos || code.EndsInComment(line);
}

// The lines the places add above a line of the text as it was.
class TAddedAbove {
public:
    explicit TAddedAbove(const std::vector<TCallPlace>& places)
    {
        for (size_t i = 0; i < places.size(); ++i) {
            bool cut = places[i].CutAt >= 0 && (i == 0 || places[i - 1].After != places[i].After);
            FAfter.push_back(places[i].After);
            FTotal.push_back((FTotal.empty() ? 0 : FTotal.back()) + 1 + (cut ? 1 : 0));
        }
    }
    int Before(int line) const
    {
        size_t count = size_t(std::lower_bound(FAfter.begin(), FAfter.end(), line) - FAfter.begin());
        return count == 0 ? 0 : FTotal[count - 1];
    }

private:
    std::vector<int> FAfter;
    std::vector<int> FTotal;
};

// Text put into a line at a column of the text as it was.
struct TTextEdit {
    int Line;
    int Column;
    const char* Text;
};

// From the last place to the first, so each column still names the text as it was.
void ApplyEdits(TWorkingText& text, std::vector<TTextEdit>& edits)
{
    std::sort(edits.begin(), edits.end(), [](const TTextEdit& a, const TTextEdit& b) {
        return a.Line != b.Line ? a.Line > b.Line : a.Column > b.Column;
    });
    for (const TTextEdit& edit : edits) {
        const AnsiString& line = text.Line(edit.Line);
        size_t at = size_t(edit.Column);
        text.SetLine(edit.Line, line.substr(0, at) + edit.Text + line.substr(at));
    }
}

// The token stands before the place (line, column).
bool Before(const TCodeToken& token, int line, int column)
{
    return token.Line != line ? token.Line < line : token.Column < column;
}

bool Inside(const TConditional& conditional, const TCodeToken& token)
{
    return !Before(token, conditional.Line, conditional.Column) &&
           (conditional.EndLine < 0 || Before(token, conditional.EndLine, conditional.EndColumn));
}

bool IsWord(const TCodeToken& token, std::string_view word)
{
    return token.Kind == TTokenKind::Word && token.Text == word;
}

// A handler is read in the branch of the conditionals that its EXCEPT stands in: the first
// branches, or for an EXCEPT in a later branch the last ones, as the routines are read.
class THandlerTokens {
public:
    THandlerTokens(const std::vector<TCodeToken>& tokens, const TCodeToken& except)
        : FTokens(tokens), FLater(except.LaterBranch)
    {
    }
    bool Holds(size_t index) const { return !(FLater ? FTokens[index].EarlierBranch : FTokens[index].LaterBranch); }
    // The first token from index on that the branch holds; Size() when there is none.
    size_t From(size_t index) const
    {
        while (index < FTokens.size() && !Holds(index)) ++index;
        return index;
    }
    size_t After(size_t index) const { return From(index + 1); }
    // The last token before the place (line, column) that the branch holds; Size() when none.
    size_t LastBefore(int line, int column) const
    {
        size_t index = size_t(std::partition_point(FTokens.begin(), FTokens.end(), [&](const TCodeToken& token) {
                                  return Before(token, line, column);
                              }) - FTokens.begin());
        while (index > 0)
            if (Holds(--index)) return index;
        return FTokens.size();
    }
    size_t Size() const { return FTokens.size(); }
    const TCodeToken& operator[](size_t index) const { return FTokens[index]; }

private:
    const std::vector<TCodeToken>& FTokens;
    bool FLater;
};

// The token that ends the statement beginning at tokens[from]: the first ";" outside the blocks
// it opens, or the END or ELSE that closes the handler list around it; tokens.Size() when the
// text ends first.
size_t StatementEnd(const THandlerTokens& tokens, size_t from)
{
    int depth = 0, openIfs = 0;
    for (size_t i = from; i < tokens.Size(); i = tokens.After(i)) {
        const TCodeToken& token = tokens[i];
        if (token.Kind == TTokenKind::Symbol && token.Text == ";" && depth == 0) return i;
        if (token.Kind != TTokenKind::Word) continue;
        if (token.Text == "BEGIN" || token.Text == "CASE" || token.Text == "TRY" || token.Text == "ASM" ||
            token.Text == "REPEAT") {
            ++depth;
        } else if (token.Text == "END" || token.Text == "UNTIL") {
            if (depth == 0) return i;
            --depth;
        } else if (depth == 0 && token.Text == "IF") {
            ++openIfs;
        } else if (depth == 0 && token.Text == "ELSE") {
            if (openIfs == 0) return i;
            --openIfs;   // the ELSE of an IF inside the statement
        }
    }
    return tokens.Size();
}

// The place of a call right after a token: below its line, which is cut after the token when
// anything follows there, so that neither a directive nor a comment that ends the line comes
// between the token and the call.
TCallPlace PlaceAfter(const TWorkingText& text, const TCodeToken& token, size_t entry)
{
    int after = token.Column + token.Length;
    bool follows = text.Line(token.Line).find_first_not_of(" \t", size_t(after)) != AnsiString::npos;
    return TCallPlace{token.Line, follows ? after : -1, entry};
}

// Where a handler's call goes, by the code that follows the first EXCEPT of its line, wherever
// the handler's text stands: first in a statement list (before a RAISE, inside an empty one),
// or first in the statement of the first "on E: X do", which is wrapped in BEGIN and END when
// it is a single statement (or none). False when the line holds no EXCEPT in code or the
// handler cannot be read (the text ends inside it).
bool HandlerPlace(const TWorkingText& text, const TPascalCode& code, int exceptLine, size_t entry, TCallPlace& place,
                  std::vector<TTextEdit>& edits)
{
    const std::vector<TCodeToken>& all = code.Tokens();
    auto onLine = std::lower_bound(all.begin(), all.end(), exceptLine,
                                   [](const TCodeToken& token, int line) { return token.Line < line; });
    auto except = std::find_if(onLine, all.end(), [&](const TCodeToken& token) {
        return token.Line != exceptLine || IsWord(token, "EXCEPT");
    });
    if (except == all.end() || except->Line != exceptLine) return false;
    THandlerTokens tokens(all, *except);
    size_t next = tokens.After(size_t(except - all.begin()));
    if (next == tokens.Size()) return false;
    if (!IsWord(tokens[next], "ON")) {
        place = PlaceAfter(text, *except, entry);
        return true;
    }
    size_t doWord = next;
    while (doWord < tokens.Size() && !IsWord(tokens[doWord], "DO")) doWord = tokens.After(doWord);
    size_t first = doWord == tokens.Size() ? doWord : tokens.After(doWord);
    if (first == tokens.Size()) return false;
    if (IsWord(tokens[first], "BEGIN")) {
        place = PlaceAfter(text, tokens[first], entry);
        return true;
    }
    size_t end = StatementEnd(tokens, first);
    if (end == tokens.Size()) return false;
    TTextEdit closing{tokens[end].Line, tokens[end].Column, " end "};
    // A handler inside a conditional branch ends with that branch, also where the list's END
    // stands after the conditional.
    for (const TConditional& conditional : code.Conditionals()) {
        if (conditional.EndLine < 0 || !Inside(conditional, tokens[doWord]) || Inside(conditional, tokens[end])) continue;
        size_t last = tokens.LastBefore(conditional.EndLine, conditional.EndColumn);
        if (last == tokens.Size() || !Before(tokens[last], closing.Line, closing.Column)) continue;
        closing = {tokens[last].Line, tokens[last].Column + tokens[last].Length, " end"};
    }
    place = PlaceAfter(text, tokens[doWord], entry);
    place.Opening = " begin";
    edits.push_back(closing);
    return true;
}

// Columns where lines are cut name the text as it was; the edits before a cut on its line move it.
void MoveCutsByEdits(std::vector<TCallPlace>& places, std::vector<TTextEdit>& edits)
{
    std::sort(edits.begin(), edits.end(), [](const TTextEdit& a, const TTextEdit& b) {
        return a.Line != b.Line ? a.Line < b.Line : a.Column < b.Column;
    });
    for (TCallPlace& place : places) {
        if (place.CutAt < 0) continue;
        auto edit = std::lower_bound(edits.begin(), edits.end(), place.After,
                                     [](const TTextEdit& e, int line) { return e.Line < line; });
        int moved = 0;
        for (; edit != edits.end() && edit->Line == place.After && edit->Column < place.CutAt; ++edit)
            moved += int(std::strlen(edit->Text));
        place.CutAt += moved;
    }
}

}  // namespace

int AddUnitFileNameConst(TWorkingText& text, const AnsiString& unitFileName, int indentationSpaces)
{
    return AddUnitFileNameConst(text, TPascalCode(text), unitFileName, indentationSpaces);
}

int AddUnitFileNameConst(TWorkingText& text, const TPascalCode& code, const AnsiString& unitFileName,
                         int indentationSpaces)
{
    AnsiString constant = Indentation(indentationSpaces) + "UnitFileName = '" + PascalQuoted(unitFileName) + "';";
    int implementation = ImplementationLine(code);
    for (int i = 0; i < code.Count(); ++i) {
        if (HasWord("UNITFILENAME =", WithoutLeadingIndent(code.Code(i)))) return 0;
        if (i != implementation) continue;
        // Right above IMPLEMENTATION, so the block never lands inside an interface section. When
        // code stands before the word on its line (unit A; interface implementation), the line is
        // cut there, so the block does not go above the unit's header.
        int added = 4;
        size_t at = ImplementationColumn(code, i);
        if (code.Code(i).find_first_not_of(' ') < at) {
            const AnsiString whole = text.Line(i);
            text.SetLine(i, whole.substr(at));
            text.Insert(i, whole.substr(0, at));
            ++i;
            ++added;
        }
        text.Insert(i, "");
        text.Insert(i, constant);
        if (i == 0) return 2;
        text.Insert(i, "Const");
        text.Insert(i, "");
        return added;
    }
    return 0;
}

void AddClientUnitToUses(TWorkingText& text) { AddClientUnitToUses(text, TPascalCode(text)); }

namespace {

// A generic type or routine: GENERIC before a name (objfpc), or a name with type parameters that
// a type declaration or a routine header gives (Delphi's TList<T> = class, function Map<T>).
bool DeclaresGenerics(const std::vector<TCodeToken>& tokens)
{
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        if (IsWord(tokens[i], "GENERIC") && tokens[i + 1].Kind == TTokenKind::Word) return true;
        if (tokens[i].Kind != TTokenKind::Word || tokens[i + 1].Text != "<") continue;
        size_t close = i + 2;
        while (close < tokens.size() && close < i + 32 && tokens[close].Text != ">" && tokens[close].Text != ";") ++close;
        if (close + 1 >= tokens.size() || tokens[close].Text != ">") continue;
        bool routine = i > 0 && (IsWord(tokens[i - 1], "PROCEDURE") || IsWord(tokens[i - 1], "FUNCTION"));
        if (routine || tokens[close + 1].Text == "=") return true;
    }
    return false;
}

// A clause of its own below the section word, or after it when code follows on its line.
TUsesEdit NewClause(TWorkingText& text, const TPascalCode& code, const TCodeToken& section)
{
    AnsiString line = text.Line(section.Line);
    int at = section.Column + section.Length;
    if (CodeFollows(code, section.Line, at)) {
        text.SetLine(section.Line, line.substr(0, size_t(at)) + " uses ZorvLink;" + line.substr(size_t(at)));
        return {true, -1};
    }
    text.Insert(section.Line + 1, LeadingBlanks(line) + "uses ZorvLink;");
    return {true, section.Line + 1};
}

}  // namespace

TUsesEdit AddClientUnitToUses(TWorkingText& text, const TPascalCode& code)
{
    const std::vector<TCodeToken>& tokens = code.Tokens();
    for (const TCodeToken& token : tokens)
        if (token.Kind == TTokenKind::Word && token.Text == "ZORVLINK") return {};

    // The first uses clause, in every branch of the conditionals around it: ZorvLink goes first
    // in it, where it holds whichever branch is compiled and hides none of the other units' names.
    std::vector<const TCodeToken*> uses;
    const TCodeToken* section = nullptr;   // the first INTERFACE or IMPLEMENTATION word
    const TCodeToken* part = nullptr;      // the one the clause belongs to
    bool unit = false;                     // a unit, with an implementation part
    for (const TCodeToken& token : tokens) {
        if (token.Kind != TTokenKind::Word) continue;
        if ((token.Text == "INTERFACE" || token.Text == "IMPLEMENTATION") && !token.LaterBranch) {
            unit = unit || token.Text == "IMPLEMENTATION";
            if (!uses.empty()) break;
            if (!section) section = &token;
            part = &token;
        } else if (token.Text == "USES") {
            // A clause in a later branch of the same part stands for the first one there.
            uses.push_back(&token);
        }
    }
    // A unit that uses nothing gets a clause of its own, in the interface part where there is
    // one. So does one whose only clauses are in its implementation part when it declares
    // generics: a generic's code, specialized in other units, cannot reach what that part uses.
    bool onlyImplementationUses = !uses.empty() && part && part->Text == "IMPLEMENTATION" && section &&
                                  section->Text == "INTERFACE" && DeclaresGenerics(tokens);
    if (uses.empty() || onlyImplementationUses) {
        if (!section || !unit) return {};
        return NewClause(text, code, *section);
    }
    std::vector<TTextEdit> edits;
    for (const TCodeToken* word : uses) edits.push_back({word->Line, word->Column + word->Length, " ZorvLink,"});
    // A clause inside a conditional of its part holds only where that conditional's branches hold
    // one; the branch that has none gets a clause of its own, unless clauses stand beside the
    // conditional too (one conditional clause per platform).
    for (const TConditional& conditional : code.Conditionals()) {
        if (conditional.EndLine < 0 || !(part && Before(*part, conditional.Line, conditional.Column)) ||
            !std::all_of(uses.begin(), uses.end(), [&](const TCodeToken* word) { return Inside(conditional, *word); }))
            continue;
        if (conditional.ElseLine < 0) {
            edits.push_back({conditional.EndLine, conditional.EndColumn, "{$else} uses ZorvLink; "});
            continue;
        }
        bool elseHasUses = std::any_of(uses.begin(), uses.end(), [&](const TCodeToken* word) {
            return !Before(*word, conditional.ElseLine, conditional.ElseEnd) && Inside(conditional, *word);
        });
        if (!elseHasUses) edits.push_back({conditional.ElseLine, conditional.ElseEnd, " uses ZorvLink;"});
    }
    ApplyEdits(text, edits);
    return {true, -1};
}

void InsertTraceCalls(TWorkingText& text, TExaminerList list, TListEntries& entries, int blockCount,
                      const TTraceSettings& settings, const TExaminerProgress& progress)
{
    InsertTraceCalls(text, TScanText(text), list, entries, blockCount, settings, progress);
}

void InsertTraceCalls(TWorkingText& text, const TScanText& scan, TExaminerList list, TListEntries& entries,
                      int blockCount, const TTraceSettings& settings, const TExaminerProgress& progress)
{
    bool handlers = list == TExaminerList::Exceptions;
    const TRoutineBodies& routines = scan.Routines();
    int column = LineColumn(list);

    // Where each selected entry's call goes, in the text as it stands, and what goes into lines.
    std::vector<TCallPlace> places;
    std::vector<TTextEdit> edits;
    std::vector<int> entryLines(entries.size(), -1);
    std::unordered_set<int> bodiesTaken;   // BEGIN lines
    if (progress.Reset) progress.Reset(int(entries.size()));
    for (size_t e = 0; e < entries.size(); ++e) {
        if (progress.Step) progress.Step();
        if (!entries[e].Selected) continue;
        int line = CheckedAdd(CheckedSub(StrToInt(entries[e].SubItems[size_t(column)]), 1), blockCount);
        entryLines[e] = line;
        if (line < 0 || line + 1 >= text.Count()) continue;
        if (handlers) {
            TCallPlace place;
            if (HandlerPlace(text, scan.Code(), line, e, place, edits)) places.push_back(place);
            continue;
        }
        // A body in each branch of a conditional that holds one; none without a body of its own.
        for (const TRoutineBody* routine : routines.BodiesAt(line)) {
            // Headers in two branches share the one body that follows them: it gets one call.
            if (!bodiesTaken.insert(routine->Begin).second) continue;
            bool cut = CodeFollows(scan.Code(), routine->Begin, routine->AfterBegin);
            places.push_back({routine->Begin, cut ? routine->AfterBegin : -1, e, routine});
        }
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const TCallPlace& a, const TCallPlace& b) { return a.After < b.After; });

    // Each entry's number moves by the lines that went in above its own line.
    TAddedAbove added(places);
    for (size_t e = 0; e < entries.size(); ++e)
        if (entries[e].Selected)
            entries[e].SubItems[size_t(column)] = IntToStr(CheckedAdd(CheckedAdd(entryLines[e], 1), added.Before(entryLines[e])));

    // The calls in list order, so their tick counts rise down the list.
    std::vector<size_t> byEntry(places.size());
    for (size_t i = 0; i < places.size(); ++i) byEntry[i] = i;
    std::sort(byEntry.begin(), byEntry.end(), [&](size_t a, size_t b) { return places[a].Entry < places[b].Entry; });
    std::vector<AnsiString> calls(places.size());
    AnsiString indentation = Indentation(settings.IndentationSpaces);
    for (size_t k = 0; k < byEntry.size(); ++k) {
        const TCallPlace& place = places[byEntry[k]];
        const TListEntry& entry = entries[place.Entry];
        const TRoutineBody* routine = handlers ? routines.Around(entryLines[place.Entry]) : place.Routine;
        // A routine's call stands one step in from its BEGIN, as the body's statements do, and
        // names the header without the indentation it stands at.
        AnsiString prefix = handlers ? indentation : LeadingBlanks(text.Line(place.After)) + indentation;
        TTraceCall call{SenderIn(routine), handlers ? entry.SubItems[0] : TrimLeft(entry.SubItems[0]),
                        handlers ? "mtError" : "mtGeneral", "", settings.RemoteComputer, settings.UnitFileNameConstant};
        calls[byEntry[k]] = TraceCallLine(prefix, call);
        if (settings.Pause) settings.Pause();
    }

    // One sweep puts them in, into the lines as the edits left them.
    MoveCutsByEdits(places, edits);
    ApplyEdits(text, edits);
    std::vector<TTextLine> old = text.TakeLines();
    std::vector<TTextLine> lines;
    lines.reserve(old.size() + places.size() * 2);
    size_t next = 0;
    for (int i = 0; i < int(old.size()); ++i) {
        if (next == places.size() || places[next].After != i) {
            lines.push_back(std::move(old[size_t(i)]));
            continue;
        }
        int cut = places[next].CutAt;
        AnsiString rest;
        if (cut >= 0) {
            const AnsiString& whole = old[size_t(i)].Text;
            size_t start = whole.find_first_not_of(" \t", size_t(cut));
            if (start != AnsiString::npos) rest = AnsiString(start, ' ') + whole.substr(start);
            lines.push_back(TTextLine{whole.substr(0, size_t(cut)) + places[next].Opening, text.LineEnd()});
        } else {
            lines.push_back(std::move(old[size_t(i)]));
            lines.back().Text += places[next].Opening;
        }
        for (; next < places.size() && places[next].After == i; ++next)
            lines.push_back(TTextLine{calls[next], text.LineEnd()});
        if (cut >= 0) lines.push_back(TTextLine{rest, old[size_t(i)].End});
    }
    text.SetLines(std::move(lines));
}
