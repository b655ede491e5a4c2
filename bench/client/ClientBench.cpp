// AddDebug calls per second into the running viewer program (offscreen, in its own process), for
// both roads: an object that another client holds is borrowed, or none is held and one is
// created. Beside them, a bare round trip over a Unix socket to another process, of as many bytes
// as AddDebug's frames. The closing lines give each road's cost in bare round trips.

#include "StartedViewer.h"
#include "ComEndpoints.h"
#include "SysServices.h"
#include "Wire.h"
#include "ZorvLink.h"
#include "ZorvaneX_TLB.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

pid_t ViewerPid = -1;
pid_t EchoPid = -1;

void StartViewer()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char* argv[] = {const_cast<char*>(ZORVANE_PROGRAM), nullptr};
    ViewerPid = StartViewerProgram(argv);
}

// Another process that sends every frame straight back, on each of count connections, from one
// thread waiting on them all with epoll: what a server on one thread answers.
std::vector<int> EchoFds;

void StartEcho(int count)
{
    std::vector<int> theirs;
    for (int i = 0; i < count; ++i) {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
        EchoFds.push_back(fds[0]);
        theirs.push_back(fds[1]);
    }
    EchoPid = ::fork();
    if (EchoPid == 0) {
        for (int fd : EchoFds) ::close(fd);
        int poller = ::epoll_create1(0);
        for (int fd : theirs) {
            epoll_event e{EPOLLIN, {}};
            e.data.fd = fd;
            ::epoll_ctl(poller, EPOLL_CTL_ADD, fd, &e);
        }
        for (size_t open = theirs.size(); open > 0;) {
            epoll_event ready[16];
            int n = ::epoll_wait(poller, ready, 16, -1);
            for (int i = 0; i < n; ++i) {
                char buf[4096];
                ssize_t got = ::read(ready[i].data.fd, buf, sizeof buf);
                if (got <= 0 || ::write(ready[i].data.fd, buf, size_t(got)) != got) {
                    ::epoll_ctl(poller, EPOLL_CTL_DEL, ready[i].data.fd, nullptr);
                    --open;
                }
            }
        }
        ::_exit(0);
    }
    for (int fd : theirs) ::close(fd);
}

// The bytes one AddDebug below writes: the object request, the call and the release.
size_t AddDebugFrameSize()
{
    Wire::TWriter create(Wire::OpCreate);
    create.Guid(CLASS_Zorvane);
    create.Guid(IID_IZorvane);
    Wire::TWriter call(Wire::OpCall);
    call.U32(1);
    call.U16(IZorvane_AddTrace_Slot);
    call.U16(8);
    for (const char* text : {"TBench", "Benchmark message"}) call.Variant(TVariant::Str(AnsiToWide(text)));
    call.Variant(TVariant::I4(mtInfo));
    for (const AnsiString& text : {AnsiString(), ComputerName(), AnsiString("UniqueStr_1"), AnsiString("/src/bench.cpp")})
        call.Variant(TVariant::Str(AnsiToWide(text)));
    call.Variant(TVariant::R8(0));
    Wire::TWriter release(Wire::OpRelease);
    release.U32(1);
    return create.Frame().size() + call.Frame().size() + release.Frame().size();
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

// One thread per connection when run on several threads.
void BM_BareUnixRoundTrip(benchmark::State& state)
{
    int EchoFd = EchoFds[size_t(state.thread_index())];
    static const size_t size = AddDebugFrameSize();
    std::vector<char> frame(size);
    for (auto _ : state) {
        if (::write(EchoFd, frame.data(), size) != ssize_t(size)) state.SkipWithError("write");
        for (size_t got = 0; got < size;) {
            ssize_t n = ::read(EchoFd, frame.data() + got, size - got);
            if (n <= 0) {
                state.SkipWithError("read");
                break;
            }
            got += size_t(n);
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_BareUnixRoundTrip)->UseRealTime();
BENCHMARK(BM_AddDebug_NoneHeld)->Name("BM_AddDebug_EightThreads")->Threads(8)->UseRealTime();
BENCHMARK(BM_BareUnixRoundTrip)->Name("BM_BareUnixRoundTrip_EightThreads")->Threads(8)->UseRealTime();

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // One time per benchmark: the median when repeated, else the single run.
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration && r.aggregate_name != "median") continue;
            if (r.threads == 1) Times[r.run_name.function_name] = r.GetAdjustedRealTime();
            else if (auto it = r.counters.find("items_per_second"); it != r.counters.end())
                Rates[r.run_name.function_name] = it->second.value;
        }
    }
    std::map<std::string, double> Times;
    std::map<std::string, double> Rates;   // of the runs on several threads, all threads together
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
    StartEcho(8);

    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    double bare = reporter.Times["BM_BareUnixRoundTrip"];
    if (bare > 0) {
        for (const char* road : {"BM_AddDebug_ObjectHeld", "BM_AddDebug_NoneHeld"}) {
            double t = reporter.Times[road];
            std::printf("%-24s %10.0f calls/s  %6.1f bare round trips (target at most 0.5)\n", road, 1e9 / t,
                        t / bare);
        }
        std::printf("%-24s %10.0f round trips/s\n", "BM_BareUnixRoundTrip", 1e9 / bare);
    }
    // Eight threads: the viewer's rate against one thread echoing eight clients.
    double tracing = reporter.Rates["BM_AddDebug_EightThreads"], echo = reporter.Rates["BM_BareUnixRoundTrip_EightThreads"];
    if (tracing > 0 && echo > 0)
        std::printf("8 threads: AddDebug %10.0f calls/s, bare %10.0f round trips/s: %.2f of the bare rate (target at least 1.0)\n",
                    tracing, echo, tracing / echo);
    ::kill(ViewerPid, SIGKILL);
    for (int fd : EchoFds) ::close(fd);
    ::waitpid(ViewerPid, nullptr, 0);
    ::waitpid(EchoPid, nullptr, 0);
    CoUninitialize();
    std::filesystem::remove_all(dir);
    return 0;
}
