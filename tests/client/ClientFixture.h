#pragma once
// On ComTest's isolation: the client runs as a real process against the stand-in viewer, whose
// store is the test's server log.

#include "ComFixture.h"
#include "ComSettings.h"
#include "KeptConnections.h"
#include "DateTime.h"
#include "Registry.h"
#include "ScratchFolder.h"
#include "Wire.h"
#include "ZorvaneX_TLB.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

// Waits for the child pid to end: its exit code, or 128 + the signal that ended it.
inline int WaitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A client's request for a new viewer object, as it goes on the wire.
inline std::vector<uint8_t> CreateRequest()
{
    Wire::TWriter create(Wire::OpCreate);
    create.Guid(CLASS_Zorvane);
    create.Guid(IID_IZorvane);
    return create.Frame();
}

// One AddTrace as the stand-in viewer stored it.
struct TStoredTrace {
    std::string ClassName, MessageStr;
    int MessageType = 0;
    std::string MessageGroup, ComputerName, MessageID, UnitFileName;
    double MessageDateTime = 0;
};

class ClientTest : public ComTest {
protected:
    // The stand-in viewer stores what it receives in the log that ComTest reads.
    std::string Store() const { return Scratch.Path("server.log"); }
    std::string ViewerCommand(const std::string& options = "") const
    {
        return std::string(TRACE_VIEWER) + " --store=" + Store() + (options.empty() ? "" : " " + options);
    }
    // The stand-in viewer as the class's local server, started by activation.
    void RegisterViewer(const std::string& options = "") { RegisterLocalServer(CLASS_Zorvane, ViewerCommand(options)); }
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
    static int Run(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv = {},
                   const posix_spawn_file_actions_t* files = nullptr)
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
        int rc = posix_spawn(&pid, argv[0], files, &attr, argv.data(), envp.data());
        posix_spawnattr_destroy(&attr);
        if (rc != 0) return -1;
        return WaitForExit(pid);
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
        int before = CountLog("start ");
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
        ASSERT_TRUE(WaitForLog("start ", before + 1));
    }

    // A viewer started by the test that serves remote peers that prove key; its TCP port, 0 when
    // it told none.
    int StartRemoteViewer(const std::string& key, const std::string& options = "")
    {
        std::string portFile = Scratch.Path("port");
        StartViewer("--remote-port-file=" + portFile + (options.empty() ? "" : " " + options),
                    {"ZORVANE_TEST_REMOTE_KEY=" + key});
        int port = 0;
        std::ifstream(portFile) >> port;
        return port;
    }

    // Ended, whether or not its parent has reaped it yet.
    static void WaitUntilGone(int pid)
    {
        auto ended = [pid] {
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string id, name, state;
            return !(stat >> id >> name >> state) || state == "Z";
        };
        for (int i = 0; i < 500 && !ended(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    std::vector<TStoredTrace> Traces() const
    {
        std::vector<TStoredTrace> traces;
        for (const auto& l : LogLines()) {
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
    // A call returns once its message is written; the viewer stores it behind.
    std::vector<TStoredTrace> TracesOnceStored(int count) const
    {
        WaitForLog("trace|", count, 60000);
        return Traces();
    }
    double ViewerStartTime() const
    {
        for (const auto& l : LogLines())
            if (l.rfind("start ", 0) == 0) return std::stod(l.substr(l.find(' ', 6) + 1));
        return 0;
    }
};

// AddDebug's road, taken through this process's own copy of the COM layer, whose bounds the
// test sets (the shared library keeps its own).
inline void SendTrace(const std::string& text)
{
    CoCallActiveOrCreated(CLASS_Zorvane, IID_IZorvane, IZorvane_AddTrace_Slot, [&](Wire::TWriter& w) {
        w.U16(8);
        for (const char* t : {"TTest", text.c_str()}) w.Variant(TVariant::Str(AnsiToWide(t)));
        w.Variant(TVariant::I4(mtInfo));
        for (int i = 0; i < 4; ++i) w.Variant(TVariant::Str(WideString()));
        w.Variant(TVariant::R8(Now()));
    });
}

// The per-thread sequence numbers of messages TEXT-<thread>-<n>, in the order stored.
inline std::map<int, std::vector<int>> SequencesByThread(const std::vector<TStoredTrace>& traces, const std::string& text)
{
    std::map<int, std::vector<int>> sequences;
    for (const auto& t : traces) {
        if (t.MessageStr.rfind(text + "-", 0) != 0) continue;
        size_t dash = t.MessageStr.find('-', text.size() + 1);
        sequences[std::stoi(t.MessageStr.substr(text.size() + 1, dash))].push_back(
            std::stoi(t.MessageStr.substr(dash + 1)));
    }
    return sequences;
}

// Bounds this process's pipelined calls while it lives.
class TCallBound {
public:
    explicit TCallBound(int ms) : FSaved(ComPipelinedCallBoundMs) { ComPipelinedCallBoundMs = ms; }
    ~TCallBound() { ComPipelinedCallBoundMs = FSaved; }
    TCallBound(const TCallBound&) = delete;
    TCallBound& operator=(const TCallBound&) = delete;

private:
    int FSaved;
};
