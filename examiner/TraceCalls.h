#pragma once
// The AddDebug call lines that the examiner writes, and what goes into them.

#include "SysUtils.h"

// The text as it stands between the quotes of a Pascal string literal: quotes doubled.
AnsiString PascalQuoted(const AnsiString& text);

// "UniqueStr_" and the tick count read as a signed 32-bit number.
AnsiString MessageID();

// The line holds the word PROCEDURE or FUNCTION: a routine header for the examiner.
bool IsRoutineHeader(const AnsiString& upperLine);

// The line starts the unit's initialization or finalization part, where no routine is open.
bool IsUnitPartLine(const AnsiString& upperLine);

// "Self" for the header of a method ("procedure TForm1.Button1Click(...)"), "nil" for a routine
// that names no class, for a class method (its Self is a class, not an object) and for no header.
AnsiString SenderOfHeader(const AnsiString& headerLine);

struct TTraceCall {
    AnsiString Sender;         // "Self" or "nil"
    AnsiString Message;
    AnsiString MessageType;    // "mtGeneral", "mtInfo", "mtWarning" or "mtError"
    AnsiString Group;
    AnsiString RemoteComputer;
};

// prefix + AddDebug(<sender>, '<message>', <type>, '<group>','<id>',UnitFileName, '<remote>');
// with a fresh message identifier.
AnsiString TraceCallLine(const AnsiString& prefix, const TTraceCall& call);

// The indentation setting as blanks; none for 0 or less.
AnsiString Indentation(int spaces);
