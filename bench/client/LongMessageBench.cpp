// One trace message of 16 Mi characters, the longest the wire carries whole, sent into the
// stand-in viewer of the client tests (another process that stores nothing): what it costs the
// sending thread in CPU time and the process in peak memory.

#include "StartedViewer.h"
#include "ComEndpoints.h"
#include "Wire.h"
#include "ZorvLink.h"
#include "ZorvaneX_TLB.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

pid_t ViewerPid = -1;

void StartViewer()
{
    char* argv[] = {const_cast<char*>(TRACE_VIEWER), const_cast<char*>("--store=/dev/null"), nullptr};
    ViewerPid = StartViewerProgram(argv);
}

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

long PeakRssKb()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_AddDebug_LongestMessage(benchmark::State& state)
{
    const std::string text(Wire::MaxTraceText, 'x');
    long peakBefore = PeakRssKb();
    double cpu = 0;
    for (auto _ : state) {
        double started = ThreadCpuMs();
        ZorvLink_AddDebug("TBench", text.c_str(), mtInfo, "", "UniqueStr_1", "/src/bench.cpp", "");
        cpu += ThreadCpuMs() - started;
    }
    state.counters["client_cpu_ms"] = cpu / double(state.iterations());
    state.counters["peak_rss_growth_MB"] = double(PeakRssKb() - peakBefore) / 1024.0;
    state.counters["message_MB"] = double(text.size()) / (1 << 20);
}
BENCHMARK(BM_AddDebug_LongestMessage)->Iterations(8)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    char dir[] = "/tmp/zrv-bench-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    setenv("ZORVANE_REGISTRY", (std::string(dir) + "/registry.db").c_str(), 1);
    setenv("ZORVANE_RUNTIME_DIR", (std::string(dir) + "/run").c_str(), 1);
    StartViewer();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    ::kill(ViewerPid, SIGKILL);
    ::waitpid(ViewerPid, nullptr, 0);
    std::filesystem::remove_all(dir);
    return 0;
}
