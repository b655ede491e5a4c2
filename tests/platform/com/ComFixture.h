#pragma once
// Each test gets its own registry file, runtime folder and server log; servers it started are
// stopped when it ends.

#include "ComEndpoints.h"
#include "ObjBase.h"
#include "Registry.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// A process that runs while the object lives and does nothing: the pid of a server that is
// there but never takes a connection.
class TIdleProcess {
public:
    TIdleProcess() : FPid(::fork())
    {
        if (FPid == 0) {
            for (;;) ::pause();
        }
    }
    ~TIdleProcess()
    {
        ::kill(FPid, SIGKILL);
        int status;
        while (::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    TIdleProcess(const TIdleProcess&) = delete;
    TIdleProcess& operator=(const TIdleProcess&) = delete;
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid;
};

class ComTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZORVANE_REGISTRY", Scratch.Path("registry.db").c_str(), 1);
        // A runtime folder of its own, apart from the scratch folder.
        char run[] = "/tmp/zrv-XXXXXX";
        RuntimeDir = ::mkdtemp(run);
        setenv("ZORVANE_RUNTIME_DIR", RuntimeDir.c_str(), 1);
        setenv("ZORVANE_TEST_LOG", Scratch.Path("server.log").c_str(), 1);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        for (int pid : ServerPids())
            if (pid > 0) ::kill(pid, SIGKILL);
        CoUninitialize();
        unsetenv("ZORVANE_TEST_LOG");
        unsetenv("ZORVANE_RUNTIME_DIR");
        unsetenv("ZORVANE_REGISTRY");
        std::error_code ignored;
        std::filesystem::remove_all(RuntimeDir, ignored);
    }

    static void RegisterLocalServer(const CLSID& clsid, const AnsiString& command)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + GUIDToString(clsid) + "\\LocalServer32", true));
        reg.WriteString("", command);
    }

    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(Scratch.Path("server.log"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int CountLog(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& l : LogLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    // Waits for the server's log to show count lines starting with prefix.
    bool WaitForLog(const std::string& prefix, int count, int timeoutMs = 10000) const
    {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (CountLog(prefix) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // The pids of the servers that logged their start.
    std::vector<int> ServerPids() const
    {
        std::vector<int> pids;
        for (const auto& l : LogLines())
            if (l.rfind("start ", 0) == 0) pids.push_back(std::atoi(l.c_str() + 6));
        return pids;
    }

    ScratchFolder Scratch;
    std::string RuntimeDir;
};
