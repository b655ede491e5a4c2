#pragma once
// Resources carried by a program file: a block appended after the program, found from a
// marked trailer at the file's end (docs/protocol.md). The running program reads its own
// through /proc/self/exe.

#include "SysUtils.h"

#include <string>

bool ReadResource(const AnsiString& fileName, const AnsiString& type, int id, std::string& data);
// Adds or replaces one resource; the program part of the file is kept as it is.
void WriteResource(const AnsiString& fileName, const AnsiString& type, int id, const std::string& data);
AnsiString ProgramFileName();   // the running program's own file
