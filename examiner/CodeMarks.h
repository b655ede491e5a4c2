#pragma once
// Code marks: a brace comment such as {T=INFO M='Conversion OK';G='Main'} that asks for a trace
// call in its place.

#include "CodeInsertion.h"

struct TCodeMark {
    int Start = 0;            // 0-based position of the tag in the line
    int End = 0;              // just past the closing "}", or the line's length without one
    AnsiString MessageType;   // mtGeneral, mtInfo, mtWarning, mtError
    AnsiString Message;
    AnsiString Group;
};

// The mark on line index of the code, read by the tag that comes last of GENERAL, INFO, WARN,
// ERROR; false when the line holds no tag. A mark is a comment: a tag inside a string literal is
// program text, not a tag.
bool ReadCodeMark(const TPascalCode& code, int index, const AnsiString& line, TCodeMark& mark);
// The same for a line read as code on its own.
bool ReadCodeMark(const AnsiString& line, TCodeMark& mark);

// Replaces the mark of each selected Code Marks entry by a call line, keeping the text before and
// after the mark. Each entry's line is its Line number - 1 + blockCount. With no entry selected,
// askAllMarks is asked whether to take every entry.
void ReplaceCodeMarks(TWorkingText& text, TListEntries& entries, int blockCount, const TTraceSettings& settings,
                      const TExaminerProgress& progress, const std::function<bool(const AnsiString&)>& askAllMarks);
// The same with the code and routines of the text as it stands, read beforehand.
void ReplaceCodeMarks(TWorkingText& text, const TPascalCode& code, const TRoutineBodies& routines,
                      TListEntries& entries, int blockCount,
                      const TTraceSettings& settings, const TExaminerProgress& progress,
                      const std::function<bool(const AnsiString&)>& askAllMarks);

extern const char* const NoCodesSelectedQuestion;
