/*
 * Implements the tick count, sleeping and the computer name over POSIX calls. The clock and the
 * name each keep a replaceable function in a function-local static, which is consulted first and
 * falls back to the system reading while it is empty.
 */
#include "SysServices.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

std::function<DWORD()>& TickCountFunction() {
    static std::function<DWORD()> function;
    return function;
}

std::function<AnsiString()>& ComputerNameFunction() {
    static std::function<AnsiString()> function;
    return function;
}

DWORD SystemTickCount() {
    timespec now{};
    // The boot clock keeps counting while the machine sleeps, as the system's uptime does.
    clock_gettime(CLOCK_BOOTTIME, &now);
    // For example, 3 s and 500000000 ns give 3500 ms; the 64-bit sum is then cut to 32 bits.
    uint64_t ms = uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
    return DWORD(ms);   // wraps as a 32-bit count
}

AnsiString SystemComputerName() {
    char name[256] = {};
    // Passing one byte less than the buffer keeps its last byte zero, so the name stays terminated
    // even when gethostname truncates it without a closing zero.
    if (::gethostname(name, sizeof name - 1) != 0)
        return AnsiString();
    return AnsiString(name);
}

}  // namespace

DWORD GetTickCount() {
    const auto& hook = TickCountFunction();
    return hook ? hook() : SystemTickCount();
}

void SetTickCountFunction(std::function<DWORD()> tickCount) {
    TickCountFunction() = std::move(tickCount);
}

void Sleep(DWORD milliseconds) {
    timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time not yet slept into remaining, so a sleep interrupted by a signal
    // goes on with the rest rather than starting over.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

AnsiString ComputerName() {
    const auto& hook = ComputerNameFunction();
    return hook ? hook() : SystemComputerName();
}

void SetComputerNameFunction(std::function<AnsiString()> computerName) {
    ComputerNameFunction() = std::move(computerName);
}

bool GetComputerNameA(char* buffer, DWORD* size) {
    if (size == nullptr)
        return false;
    AnsiString name = ComputerName();
    // For example, the name "box" with *size 3 gives false and *size 4; with *size 4 it copies 4
    // bytes and sets *size to 3, without the zero byte.
    if (buffer == nullptr || *size < name.size() + 1) {
        *size = DWORD(name.size() + 1);
        return false;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = DWORD(name.size());
    return true;
}
