#pragma once
// The AddDebug call lines that the examiner writes, and what goes into them.

#include "RoutineBodies.h"
#include "SysUtils.h"

// The text as it stands between the quotes of a Pascal string literal: quotes doubled.
AnsiString PascalQuoted(const AnsiString& text);

// "UniqueStr_" and the tick count read as a signed 32-bit number.
AnsiString MessageID();

// "Self" in a method of a class type of the unit; "nil" in any other routine (a class method, a
// method of an object type, an advanced record or a record helper, whose Self is no TObject) and
// outside routines.
AnsiString SenderIn(const TRoutineBody* routine);

struct TTraceCall {
    AnsiString Sender;         // "Self" or "nil"
    AnsiString Message;
    AnsiString MessageType;    // "mtGeneral", "mtInfo", "mtWarning" or "mtError"; written qualified
                               // by ZorvLink, so a unit's own names of that kind do not interfere
    AnsiString Group;
    AnsiString RemoteComputer;
    AnsiString UnitFileNameConstant = "UnitFileName";   // how the call names the constant
};

// prefix + ZorvLink.AddDebug(<sender>, '<message>', <type>, '<group>','<id>',UnitFileName, '<remote>');
// with a fresh message identifier; qualified, so that a unit's own AddDebug does not take it.
AnsiString TraceCallLine(const AnsiString& prefix, const TTraceCall& call);

// How the calls name the UnitFileName constant: "UnitFileName", or qualified by the unit's own
// name ("Parser.UnitFileName") when the unit names something else so too (a property, a field, a
// parameter), which would take the constant's place inside its scope.
AnsiString UnitFileNameConstantIn(const TPascalCode& code, const TWorkingText& text);

// The indentation setting as blanks; none for 0 or less.
AnsiString Indentation(int spaces);
