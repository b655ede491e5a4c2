#pragma once
// File names and file tests. The path delimiter is "/"; a backslash is an ordinary character
// of a Linux file name.

#include "SysUtils.h"

#include <sys/types.h>

constexpr char PathDelim = '/';

bool FileExists(const AnsiString& fileName);        // a file, not a folder (links followed)
bool DirectoryExists(const AnsiString& directory);
// Creates the folder and every missing parent with the given mode (less the umask); true when
// the folder exists afterwards. An empty name raises EInOutError "Unable to create directory".
bool ForceDirectories(const AnsiString& directory, mode_t mode = 0777);

AnsiString ExtractFilePath(const AnsiString& fileName);   // up to and with the last "/"
AnsiString ExtractFileName(const AnsiString& fileName);   // after the last "/"
// From the last "." of the name part on, with the dot; empty when the name part has no dot.
AnsiString ExtractFileExt(const AnsiString& fileName);
// The extension replaced (or appended when there is none); extension includes its dot.
AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension);
AnsiString IncludeTrailingPathDelimiter(const AnsiString& path);
// Absolute form against the current folder, with "." and ".." resolved by name (links are not
// followed; the file need not exist).
AnsiString ExpandFileName(const AnsiString& fileName);

bool DeleteFile(const AnsiString& fileName);   // false for a folder or a missing file
// Fails when newName already exists, so that a rename never drops another file.
bool RenameFile(const AnsiString& oldName, const AnsiString& newName);
// The copy is written beside the target and moved into place, so the target is either the old
// file or the whole copy; with failIfExists an existing target is never replaced.
bool CopyFileA(const AnsiString& existingFileName, const AnsiString& newFileName, bool failIfExists);
