#pragma once
// Reading a unit or project file into a working text, and writing a unit back with its backup.

#include "WorkingText.h"

// Raises EFOpenError "Cannot open file <name>: <reason>" when the file cannot be read.
void LoadUnitFile(const AnsiString& fileName, TWorkingText& text);

// The backup beside a unit: its name without the last three characters, then "BAK".
AnsiString BackupFileName(const AnsiString& unitFileName);

// Copies the unit to its backup unless the backup already exists, then replaces the unit by the
// text. A unit that exists is never written without a backup: when none exists and none can be
// made, EFCreateError says why and the unit is left alone. The new content goes to a temporary
// file in the unit's folder that is then renamed over the unit, so a failure midway leaves the
// old file whole.
void SaveUnitFile(const AnsiString& unitFileName, const TWorkingText& text);
