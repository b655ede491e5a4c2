#pragma once
// Reading a unit or project file into a working text, and writing a unit back with its backup.

#include "WorkingText.h"

// Raises EFOpenError "Cannot open file <name>: <reason>" when the file cannot be read.
void LoadUnitFile(const AnsiString& fileName, TWorkingText& text);

// The backup beside a unit: its name without the last three characters, then "BAK", for a name
// with a three-letter suffix; any other name followed by ".BAK".
AnsiString BackupFileName(const AnsiString& unitFileName);

// Copies the unit to its backup unless the backup already exists, then replaces the unit by the
// text. A unit that exists is never written without a backup: when none exists and none can be
// made, EFCreateError says why and the unit is left alone. The new content goes to a temporary
// file in the unit's folder that takes the unit's owner, group and mode and is then renamed over
// the unit, so a failure midway leaves the old file whole. A unit with more than one hard link,
// or whose owner a new file cannot take, is rewritten in place once its backup exists.
void SaveUnitFile(const AnsiString& unitFileName, const TWorkingText& text);
