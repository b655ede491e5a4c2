#pragma once
// OS services: tick count, sleeping, the computer name. The clock and the name are read through
// hooks that tests may replace; an empty function restores the system's.

#include "SysUtils.h"

#include <cstdint>
#include <functional>

using DWORD = uint32_t;

// Milliseconds since the system started, as a 32-bit count that wraps after about 49.7 days.
DWORD GetTickCount();
void SetTickCountFunction(std::function<DWORD()> tickCount);

void Sleep(DWORD milliseconds);

// The computer's name into buffer (with a closing zero byte); size holds the buffer's capacity
// and receives the name's length. When the buffer is too small: false, and size receives the
// capacity needed with the zero byte.
bool GetComputerNameA(char* buffer, DWORD* size);
AnsiString ComputerName();   // the same name as a string
void SetComputerNameFunction(std::function<AnsiString()> computerName);
