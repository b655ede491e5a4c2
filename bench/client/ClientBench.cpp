// AddDebug calls per second into the running viewer program (offscreen, in its own process), for
// both roads: an object that another client holds is borrowed, or none is held and one is
// created. Beside them, a bare round trip of a small frame over a Unix socket to another process.
// The closing lines give each road's cost in bare round trips.

#include "ComEndpoints.h"
#include "ZorvLink.h"
#include "ZorvaneX_TLB.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

pid_t ViewerPid = -1;
pid_t EchoPid = -1;
int EchoFd = -1;

void StartViewer()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char* argv[] = {const_cast<char*>(ZORVANE_PROGRAM), nullptr};
    if (posix_spawn(&ViewerPid, ZORVANE_PROGRAM, nullptr, nullptr, argv, environ) != 0) std::abort();
    // Waits for the class object without asking for it: a request before the viewer serves
    // would start a second one by activation.
    for (int waited = 0; waited < 10000; waited += 10) {
        AnsiString pid;
        if (ReadSmallFile(ClassFilePath(CLASS_Zorvane), pid) && pid == IntToStr(ViewerPid)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fprintf(stderr, "the viewer did not start\n");
    std::abort();
}

// Another process that sends every frame straight back.
void StartEcho()
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
    EchoPid = ::fork();
    if (EchoPid == 0) {
        ::close(fds[0]);
        char buf[256];
        for (ssize_t n; (n = ::read(fds[1], buf, sizeof buf)) > 0;)
            if (::write(fds[1], buf, size_t(n)) != n) break;
        ::_exit(0);
    }
    ::close(fds[1]);
    EchoFd = fds[0];
}

void Send()
{
    ZorvLink_AddDebug("TBench", "Benchmark message", mtInfo, "", "UniqueStr_1", "/src/bench.cpp", "");
}

void BM_AddDebug_ObjectHeld(benchmark::State& state)
{
    ComPtr<IZorvane> held = CoZorvane::Create();
    for (auto _ : state) Send();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddDebug_ObjectHeld)->UseRealTime();

void BM_AddDebug_NoneHeld(benchmark::State& state)
{
    for (auto _ : state) Send();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddDebug_NoneHeld)->UseRealTime();

void BM_BareUnixRoundTrip(benchmark::State& state)
{
    char frame[64] = {};
    for (auto _ : state) {
        if (::write(EchoFd, frame, sizeof frame) != ssize_t(sizeof frame)) state.SkipWithError("write");
        for (size_t got = 0; got < sizeof frame;) {
            ssize_t n = ::read(EchoFd, frame + got, sizeof frame - got);
            if (n <= 0) {
                state.SkipWithError("read");
                break;
            }
            got += size_t(n);
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareUnixRoundTrip)->UseRealTime();

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // One time per benchmark: the median when repeated, else the single run.
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration || r.aggregate_name == "median")
                Times[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> Times;
};

} // namespace

int main(int argc, char** argv)
{
    char dir[] = "/tmp/zrv-bench-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    setenv("ZORVANE_REGISTRY", (std::string(dir) + "/registry.db").c_str(), 1);
    setenv("ZORVANE_RUNTIME_DIR", (std::string(dir) + "/run").c_str(), 1);
    CoInitialize(nullptr);
    StartViewer();
    StartEcho();

    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double bare = reporter.Times["BM_BareUnixRoundTrip"];
    if (bare > 0) {
        for (const char* road : {"BM_AddDebug_ObjectHeld", "BM_AddDebug_NoneHeld"}) {
            double t = reporter.Times[road];
            std::printf("%-24s %10.0f calls/s  %6.1f bare round trips (target at most 4)\n", road, 1e9 / t,
                        t / bare);
        }
        std::printf("%-24s %10.0f round trips/s\n", "BM_BareUnixRoundTrip", 1e9 / bare);
    }
    ::kill(ViewerPid, SIGKILL);
    ::close(EchoFd);
    ::waitpid(ViewerPid, nullptr, 0);
    ::waitpid(EchoPid, nullptr, 0);
    CoUninitialize();
    std::filesystem::remove_all(dir);
    return 0;
}
