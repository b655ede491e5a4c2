#pragma once
// Writing trace calls into the working text: the UnitFileName constant, the client unit in the
// uses clause, and one AddDebug call per selected routine or exception handler.

#include "ExaminerLists.h"
#include "UnitScans.h"
#include "WorkingText.h"

#include <functional>

// Inserts the constant block directly above the first IMPLEMENTATION line unless a UnitFileName
// constant stands before it, at whatever indentation; the result is the number of lines added
// (0, 2 when IMPLEMENTATION is the first line, else 4).
int AddUnitFileNameConst(TWorkingText& text, const AnsiString& unitFileName, int indentationSpaces);
// The same with the code of the text as it stands, read beforehand.
int AddUnitFileNameConst(TWorkingText& text, const TPascalCode& code, const AnsiString& unitFileName,
                         int indentationSpaces);

// Puts ", ZorvLink" before the ";" that ends the first uses clause, unless the unit names
// ZorvLink anywhere. What follows that ";" on its line stays.
void AddClientUnitToUses(TWorkingText& text);
// The same with the code of the text as it stands; the result tells whether the text changed.
bool AddClientUnitToUses(TWorkingText& text, const TPascalCode& code);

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
