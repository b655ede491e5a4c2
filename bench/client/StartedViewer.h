// Starts a viewer program for a client benchmark and waits until its class object is registered.
#pragma once

#include "ComEndpoints.h"
#include "ZorvaneX_TLB.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <thread>

extern char** environ;

// Waits for the class object without asking for it: a request before the viewer serves would
// start a second one by activation. Aborts when it does not come within 10 s.
inline pid_t StartViewerProgram(char* const argv[])
{
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) std::abort();
    for (int waited = 0; waited < 10000; waited += 10) {
        AnsiString registered;
        if (ReadSmallFile(ClassFilePath(CLASS_Zorvane), registered) && registered == IntToStr(pid)) return pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "the viewer did not start\n");
    std::abort();
}
