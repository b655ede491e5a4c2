#pragma once
// Blank-delimited word tests on source lines, and the network form of a local path.
// Callers upper-case both the line and the word first; a blank is code 32 only.

#include "SysUtils.h"

bool IsWord(const AnsiString& word, const AnsiString& line);
bool Contains(const AnsiString& sub, const AnsiString& text);
int PosOf(const AnsiString& sub, const AnsiString& text);
bool EndsWord(const AnsiString& word, const AnsiString& line);
AnsiString TrimLeadingSpaces(const AnsiString& text);
// "\\<computer>\<share>\<rest>" for a file on a drive that is shared whole; empty otherwise.
AnsiString GetUNCPath(const AnsiString& fileName);
