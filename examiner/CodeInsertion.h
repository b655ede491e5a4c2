#pragma once
// Writing trace calls into the working text: the UnitFileName constant, the client unit in the
// uses clause, and one AddDebug call per selected routine or exception handler.

#include "ExaminerLists.h"
#include "UnitScans.h"
#include "WorkingText.h"

#include <functional>

// Inserts the constant block directly above the first IMPLEMENTATION line unless a UnitFileName
// constant stands before it, at whatever indentation; the result is the number of lines added
// (0, 2 when IMPLEMENTATION begins the first line, else 4, or 5 when code stood before the word
// on its line, which is cut there so that the block goes between).
int AddUnitFileNameConst(TWorkingText& text, const AnsiString& unitFileName, int indentationSpaces);
// The same with the code of the text as it stands, read beforehand.
int AddUnitFileNameConst(TWorkingText& text, const TPascalCode& code, const AnsiString& unitFileName,
                         int indentationSpaces);

// Puts ZorvLink first in the first uses clause, unless the unit names ZorvLink anywhere. A unit
// without a clause, or one that declares generics and has clauses only in its implementation
// part, gets "uses ZorvLink;" on a line of its own below INTERFACE (after the word when code
// follows it on its line).
void AddClientUnitToUses(TWorkingText& text);
struct TUsesEdit {
    bool Changed = false;
    int LineAddedAt = -1;   // the index of the line put in for a clause of its own; -1: none
};
// The same with the code of the text as it stands.
TUsesEdit AddClientUnitToUses(TWorkingText& text, const TPascalCode& code);

struct TExaminerProgress {
    std::function<void(int entries)> Reset;   // position 0; maximum entries - 1 when entries > 0
    std::function<void()> Step;
};

struct TTraceSettings {
    int IndentationSpaces = 2;
    AnsiString RemoteComputer;
    std::function<void()> Pause;   // between two calls, so that their tick counts differ
    AnsiString UnitFileNameConstant = "UnitFileName";
};

// The pass over a Procedures, Functions or Exceptions list: each selected entry's Line column is
// moved on by the lines inserted above it (blockCount at the start), written back, and a call
// line goes below the routine's BEGIN line or below the line after the EXCEPT line.
void InsertTraceCalls(TWorkingText& text, TExaminerList list, TListEntries& entries, int blockCount,
                      const TTraceSettings& settings, const TExaminerProgress& progress);
// The same with the scan of the text as it stands.
void InsertTraceCalls(TWorkingText& text, const TScanText& scan, TExaminerList list, TListEntries& entries,
                      int blockCount, const TTraceSettings& settings, const TExaminerProgress& progress);
