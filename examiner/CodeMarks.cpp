/*
 * Turns code marks into trace calls. ReadCodeMark finds the tag in an upper-cased copy of the line
 * whose string literals are blanked, then cuts the message and group out of the text between the
 * tag and the closing brace. ReplaceCodeMarks maps each selected Code Marks entry to a text line,
 * reads the mark again there and overwrites that one line with a call line carrying the sender of
 * the routine around it.
 */
#include "CodeMarks.h"

#include "GeneralUtils.h"
#include "TraceCalls.h"
#include "RoutineBodies.h"
#include "UnitScans.h"

#include <algorithm>

const char* const NoCodesSelectedQuestion = "No codes selected.\rDo you want to add code to all code marks?";

namespace {

// Parallel to CodeMarkTags: the tag found at index i gives the message type MarkTypes[i].
const char* const MarkTypes[4] = {"mtGeneral", "mtInfo", "mtWarning", "mtError"};

// Up to, not including, the first quote from index on; "found" tells whether there was one.
AnsiString UpToQuote(const AnsiString& text, size_t index, bool& found)
{
    // An index at or past the end gives the empty text with found false, so a group search that
    // starts beyond rest comes out empty.
    if (index >= text.size()) {
        found = false;
        return AnsiString();
    }
    size_t quote = text.find('\'', index);
    found = quote != AnsiString::npos;
    return text.substr(index, found ? quote - index : AnsiString::npos);
}

// The line upper-cased with its string literals blanked, at the columns they take.
AnsiString TagText(const TPascalCode& code, int index, const AnsiString& line)
{
    AnsiString upper = UpperCase(line);
    const std::vector<TCodeToken>& tokens = code.Tokens();
    // The lexer appends tokens line by line, so they are sorted by Line and lower_bound finds the
    // first token of this line.
    auto token = std::lower_bound(tokens.begin(), tokens.end(), index,
                                  [](const TCodeToken& t, int wanted) { return t.Line < wanted; });
    for (; token != tokens.end() && token->Line == index; ++token) {
        if (token->Kind != TTokenKind::Text) continue;
        size_t end = std::min(upper.size(), size_t(token->Column + token->Length));
        for (size_t k = size_t(token->Column); k < end; ++k) upper[k] = ' ';
    }
    return upper;
}

}  // namespace

bool ReadCodeMark(const AnsiString& line, TCodeMark& mark)
{
    TWorkingText alone;
    alone.Insert(0, line);
    // The line is lexed as a one-line text, so its literals are blanked the same way as in a whole
    // unit.
    return ReadCodeMark(TPascalCode(alone), 0, line, mark);
}

bool ReadCodeMark(const TPascalCode& code, int index, const AnsiString& line, TCodeMark& mark)
{
    AnsiString upper = TagText(code, index, line);
    size_t tagEnd = 0;
    bool found = false;
    // Every tag is tried and a later match overwrites an earlier one, so on a line holding two
    // tags the one later in CodeMarkTags wins, not the one further left.
    for (int i = 0; i < 4; ++i) {
        size_t at = upper.find(CodeMarkTags[i]);
        if (at == AnsiString::npos) continue;
        found = true;
        mark.Start = int(at);
        mark.MessageType = MarkTypes[i];
        tagEnd = at + std::char_traits<char>::length(CodeMarkTags[i]);
    }
    if (!found) return false;

    // The mark is a brace comment: it ends at its "}", and what follows stays on the line.
    size_t close = line.find('}', tagEnd);
    size_t restEnd = close == AnsiString::npos ? line.size() : close;
    mark.End = close == AnsiString::npos ? int(line.size()) : int(close) + 1;
    size_t restStart = tagEnd + 4;   // the four characters after the tag are free
    AnsiString rest = restStart < restEnd ? line.substr(restStart, restEnd - restStart) : AnsiString();

    bool quoted = false;
    // Rest starts just after the message's opening quote: for rest "Conversion OK';G='Main'" the
    // message is "Conversion OK", the semicolon at 14 gives groupStart 18 and the group "Main".
    mark.Message = UpToQuote(rest, 0, quoted);
    if (mark.Message.empty() || !quoted) mark.Message = "No Message";
    size_t semicolon = rest.find(';');
    // Without a semicolon the group is looked for three characters into rest.
    size_t groupStart = (semicolon == AnsiString::npos ? 0 : semicolon + 1) + 3;
    mark.Group = UpToQuote(rest, groupStart, quoted);
    if (!quoted) mark.Group.clear();
    return true;
}

void ReplaceCodeMarks(TWorkingText& text, TListEntries& entries, int blockCount, const TTraceSettings& settings,
                      const TExaminerProgress& progress, const std::function<bool(const AnsiString&)>& askAllMarks)
{
    TPascalCode code(text);
    ReplaceCodeMarks(text, code, TRoutineBodies(code), entries, blockCount, settings, progress, askAllMarks);
}

void ReplaceCodeMarks(TWorkingText& text, const TPascalCode& code, const TRoutineBodies& routines,
                      TListEntries& entries, int blockCount,
                      const TTraceSettings& settings, const TExaminerProgress& progress,
                      const std::function<bool(const AnsiString&)>& askAllMarks)
{
    if (progress.Reset) progress.Reset(int(entries.size()));
    bool anySelected = false;
    for (const TListEntry& entry : entries) anySelected = anySelected || entry.Selected;
    // Asked only when nothing is selected and a callback is given; a yes selects every entry.
    if (!anySelected && askAllMarks && askAllMarks(NoCodesSelectedQuestion))
        for (TListEntry& entry : entries) entry.Selected = true;

    int column = LineColumn(TExaminerList::CodeMarks);
    // Replacements keep the line count, so the code and routines read once stay where they are.
    for (TListEntry& entry : entries) {
        if (progress.Step) progress.Step();
        if (!entry.Selected) continue;
        int target = CheckedAdd(CheckedSub(StrToInt(entry.SubItems[size_t(column)]), 1), blockCount);
        // An out-of-range index, or a line that no longer holds a mark, is skipped and the text
        // stays as it is.
        if (target < 0 || target >= text.Count()) continue;
        const AnsiString& line = text.Line(target);
        TCodeMark mark;
        if (!ReadCodeMark(code, target, line, mark)) continue;

        TTraceCall call{SenderIn(routines.Around(target)), mark.Message, mark.MessageType, mark.Group,
                        settings.RemoteComputer, settings.UnitFileNameConstant};
        text.SetLine(target, TraceCallLine(line.substr(0, size_t(mark.Start)), call) + line.substr(size_t(mark.End)));
        if (settings.Pause) settings.Pause();
    }
}
