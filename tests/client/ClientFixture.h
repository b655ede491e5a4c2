#pragma once
// Each test gets its own registry file, runtime folder and viewer store; it runs the client as a
// real process and stops every viewer that started while it ran.

#include "ComSettings.h"
#include "DateTime.h"
#include "Registry.h"
#include "ScratchFolder.h"
#include "ZorvaneX_TLB.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// One AddTrace as the stand-in viewer stored it.
struct TStoredTrace {
    std::string ClassName, MessageStr;
    int MessageType = 0;
    std::string MessageGroup, ComputerName, MessageID, UnitFileName;
    double MessageDateTime = 0;
};

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ZORVANE_REGISTRY", Scratch.Path("registry.db").c_str(), 1);
        // Socket paths have a short bound, so the runtime folder lives outside the scratch folder.
        char run[] = "/tmp/zrv-XXXXXX";
        RuntimeDir = ::mkdtemp(run);
        setenv("ZORVANE_RUNTIME_DIR", RuntimeDir.c_str(), 1);
        CoInitialize(nullptr);
    }
    void TearDown() override
    {
        for (int pid : ViewerPids()) ::kill(pid, SIGKILL);
        CoUninitialize();
        unsetenv("ZORVANE_RUNTIME_DIR");
        unsetenv("ZORVANE_REGISTRY");
        std::error_code ignored;
        std::filesystem::remove_all(RuntimeDir, ignored);
    }

    std::string Store() const { return Scratch.Path("store.txt"); }
    std::string ViewerCommand(const std::string& options = "") const
    {
        return std::string(TRACE_VIEWER) + " --store=" + Store() + (options.empty() ? "" : " " + options);
    }
    // The stand-in viewer as the class's local server, started by activation.
    void RegisterViewer(const std::string& options = "") { RegisterLocalServer(ViewerCommand(options)); }
    static void RegisterLocalServer(const std::string& command)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        ASSERT_TRUE(reg.OpenKey("\\CLSID\\" + GUIDToString(CLASS_Zorvane) + "\\LocalServer32", true));
        reg.WriteString("", command);
    }
    // This computer's side of remote use.
    void WriteRemoteSettings(int port, const std::string& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(RemoteSettingsKey, true));
        reg.WriteInteger("Enabled", 1);
        reg.WriteInteger("Port", port);
        reg.WriteString("SharedKey", key);
    }

    // Runs a program to its end with SIGPIPE at its default; its exit code, or 128 + the signal
    // that ended it.
    static int Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {})
    {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.push_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
        pid_t pid;
        int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        if (rc != 0) return -1;
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    static int Probe(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {})
    {
        std::vector<std::string> all{TRACE_PROBE};
        all.insert(all.end(), args.begin(), args.end());
        return Run(all, extraEnv);
    }
    // A viewer started by the test itself (not by activation); waits until it serves.
    void StartViewer(const std::string& options, const std::vector<std::string>& extraEnv = {})
    {
        int before = CountStore("start ");
        std::thread([cmd = ViewerCommand(options), extraEnv] {
            std::vector<std::string> args;
            for (size_t from = 0; from <= cmd.size();) {
                size_t to = cmd.find(' ', from);
                if (to == std::string::npos) to = cmd.size();
                args.push_back(cmd.substr(from, to - from));
                from = to + 1;
            }
            Run(args, extraEnv);
        }).detach();
        ASSERT_TRUE(WaitForStore("start ", before + 1));
    }

    std::vector<std::string> StoreLines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(Store());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    int CountStore(const std::string& prefix) const
    {
        int n = 0;
        for (const auto& l : StoreLines()) n += l.rfind(prefix, 0) == 0;
        return n;
    }
    bool WaitForStore(const std::string& prefix, int count) const
    {
        for (int waited = 0; waited < 10000; waited += 10) {
            if (CountStore(prefix) >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    std::vector<TStoredTrace> Traces() const
    {
        std::vector<TStoredTrace> traces;
        for (const auto& l : StoreLines()) {
            if (l.rfind("trace|", 0) != 0) continue;
            std::vector<std::string> f;
            for (size_t from = 6;;) {
                size_t to = l.find('|', from);
                f.push_back(l.substr(from, to == std::string::npos ? std::string::npos : to - from));
                if (to == std::string::npos) break;
                from = to + 1;
            }
            if (f.size() != 8) continue;
            traces.push_back({f[0], f[1], std::stoi(f[2]), f[3], f[4], f[5], f[6], std::stod(f[7])});
        }
        return traces;
    }
    // "start <pid> <time>" lines of the viewers that ran.
    std::vector<int> ViewerPids() const
    {
        std::vector<int> pids;
        for (const auto& l : StoreLines())
            if (l.rfind("start ", 0) == 0) pids.push_back(std::atoi(l.c_str() + 6));
        return pids;
    }
    double ViewerStartTime() const
    {
        for (const auto& l : StoreLines())
            if (l.rfind("start ", 0) == 0) return std::stod(l.substr(l.find(' ', 6) + 1));
        return 0;
    }

    ScratchFolder Scratch;
    std::string RuntimeDir;
};
