#pragma once
// Settings below HKEY_LOCAL_MACHINE\SOFTWARE\Varnox\. Each call opens its own key, does one
// thing and closes it. A key that cannot be opened (or created) is no error: integer reads give
// -1 (Boolean reads true), string reads leave Result alone, writes, deletions do nothing and
// counting gives 0. A missing value is written with the default on reading. A value of another
// type raises ERegistryException; a registry file that fails while it is read (a failing disk,
// a damaged file) raises ERegistryFileError naming the file and the cause, and is never taken
// for a missing key or value.

#include "SysUtils.h"

#include <cstdint>

void ReadRegString(const AnsiString& KeyName, const AnsiString& ValueName, const AnsiString& Default,
                   AnsiString& Result);
void WriteRegString(const AnsiString& KeyName, const AnsiString& ValueName, const AnsiString& Value);
int32_t ReadRegInteger(const AnsiString& KeyName, const AnsiString& ValueName, int32_t Default);
void WriteRegInteger(const AnsiString& KeyName, const AnsiString& ValueName, int32_t Value);
// Stored as -1 for true and 0 for false; any value whose low 16 bits are not all zero reads true.
bool ReadRegBool(const AnsiString& KeyName, const AnsiString& ValueName, bool Default);
void WriteRegBool(const AnsiString& KeyName, const AnsiString& ValueName, bool Value);
void DeleteRegKey(const AnsiString& KeyName);   // with its values and subkeys at every depth
// Moves a key with its values and subkeys to NewKeyName (also below the maker's key); nothing
// happens when it is missing, NewKeyName exists or nothing can be written.
void MoveRegKey(const AnsiString& KeyName, const AnsiString& NewKeyName);
int32_t CountRegSubKeys(const AnsiString& KeyName);
// Whether the key opens with create as the routines above open it (so false without write
// access): tells a key that could not be read from an empty one.
bool RegKeyOpens(const AnsiString& KeyName);
// As ReadRegString and WriteRegString with FullKey as the whole path below HKEY_LOCAL_MACHINE.
void ReadRegStringAbs(const AnsiString& FullKey, const AnsiString& ValueName, const AnsiString& Default,
                      AnsiString& Result);
void WriteRegStringAbs(const AnsiString& FullKey, const AnsiString& ValueName, const AnsiString& Value);
