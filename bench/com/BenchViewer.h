#pragma once
// A run's own registry and runtime folder, the viewer registered in them and started offscreen by
// the first call; at the end the viewer is stopped and the folder goes. ZORVANE_BENCH_VIEWER
// names another build of the viewer to compare with.

#include "ComEndpoints.h"
#include "ObjBase.h"
#include "ZorvaneX_TLB.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

class TBenchViewer {
public:
    // configure runs once the viewer is registered, before this process joins the COM layer.
    explicit TBenchViewer(const std::function<void()>& configure = {})
    {
        char dir[] = "/tmp/zorvane-bench-XXXXXX";
        FDir = ::mkdtemp(dir);
        setenv("ZORVANE_REGISTRY", (FDir + "/registry.db").c_str(), 1);
        setenv("ZORVANE_RUNTIME_DIR", (FDir + "/run").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        const char* program = std::getenv("ZORVANE_BENCH_VIEWER") ? std::getenv("ZORVANE_BENCH_VIEWER") : ZORVANE_PROGRAM;
        const char* argv[] = {program, "/regserver", nullptr};
        pid_t pid;
        if (posix_spawn(&pid, program, nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            ::waitpid(pid, nullptr, 0);
        if (configure) configure();
        CoInitialize(nullptr);
    }
    ~TBenchViewer()
    {
        CoUninitialize();
        AnsiString text;
        int32_t pid = 0;
        if (ReadSmallFile(ClassFilePath(CLASS_Zorvane), text) && TryStrToInt(text, pid) && pid > 0) ::kill(pid, SIGTERM);
        std::error_code ignored;
        std::filesystem::remove_all(FDir, ignored);
    }
    TBenchViewer(const TBenchViewer&) = delete;
    TBenchViewer& operator=(const TBenchViewer&) = delete;

private:
    std::string FDir;
};
