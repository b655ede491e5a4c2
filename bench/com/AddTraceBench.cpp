// AddTrace calls per second from this client into the running viewer, beside a bare round trip
// of the same bytes over a Unix socket to an echo process, measured in the same run.

#include "../TraceArgs.h"
#include "BenchViewer.h"
#include "ComEndpoints.h"
#include "ComSocket.h"
#include "ObjBase.h"
#include "Registry.h"
#include "Wire.h"
#include "ZorvaneX_TLB.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

double AddTraceNs = 0, RoundTripNs = 0;

// The frame a proxy sends for one AddTrace, and the answer a server gives.
std::vector<uint8_t> CallFrame(const TTraceArgs& a)
{
    Wire::TWriter w(Wire::OpCall);
    w.U32(1);
    w.U16(IZorvane_AddTrace_Slot);
    w.U16(8);
    std::vector<VARIANT> v = {ToVariant(a.Texts[0]), ToVariant(a.Texts[1]), ToVariant(int32_t(mtInfo)),
                              ToVariant(a.Texts[2]), ToVariant(a.Texts[3]), ToVariant(a.Texts[4]),
                              ToVariant(a.Texts[5]), ToVariant(45000.5)};
    for (auto& x : v) w.Variant(x);
    return w.Frame();
}

std::vector<uint8_t> ReplyFrame()
{
    Wire::TWriter w(Wire::OpReply);
    w.I32(S_OK);
    return w.Frame();
}

template <class F>
void Measure(benchmark::State& state, double& nsPerOp, F&& op)
{
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) op();
    auto ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    // The best of the repetitions: the machine is shared, and other work only ever adds time.
    double perOp = ns / double(state.iterations());
    if (nsPerOp == 0 || perOp < nsPerOp) nsPerOp = perOp;
    state.counters["per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AddTrace(benchmark::State& state)
{
    ComPtr<IZorvane> z;
    if (FAILED(CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_LOCAL_SERVER, IID_IZorvane, z.OutVoid()))) {
        state.SkipWithError("the viewer could not be started");
        return;
    }
    TTraceArgs a;
    Measure(state, AddTraceNs, [&] {
        HRESULT hr = z->AddTrace(a.Texts[0], a.Texts[1], mtInfo, a.Texts[2], a.Texts[3], a.Texts[4], a.Texts[5], 45000.5);
        if (FAILED(hr)) state.SkipWithError("AddTrace failed");
    });
}

void BM_BareUnixRoundTrip(benchmark::State& state)
{
    TTraceArgs a;
    std::vector<uint8_t> call = CallFrame(a), reply = ReplyFrame();
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return state.SkipWithError("socketpair");
    pid_t echo = ::fork();
    if (echo == 0) {
        // A minimal peer, not the project's reader: it takes a call's bytes and sends the answer's.
        ::close(fds[0]);
        std::vector<uint8_t> buf(call.size());
        for (;;) {
            size_t got = 0;
            for (ssize_t n; got < buf.size(); got += size_t(n))
                if ((n = ::read(fds[1], buf.data() + got, buf.size() - got)) <= 0) ::_exit(0);
            if (::write(fds[1], reply.data(), reply.size()) != ssize_t(reply.size())) ::_exit(0);
        }
    }
    ::close(fds[1]);
    std::vector<uint8_t> answer(reply.size());
    Measure(state, RoundTripNs, [&] {
        if (::write(fds[0], call.data(), call.size()) != ssize_t(call.size())) state.SkipWithError("write");
        for (size_t got = 0; got < answer.size();) {
            ssize_t n = ::read(fds[0], answer.data() + got, answer.size() - got);
            if (n <= 0) return state.SkipWithError("read");
            got += size_t(n);
        }
    });
    ::close(fds[0]);
    ::waitpid(echo, nullptr, 0);
}

BENCHMARK(BM_AddTrace)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_BareUnixRoundTrip)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    TBenchViewer viewer;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (AddTraceNs > 0 && RoundTripNs > 0)
        std::printf("best of 5: AddTrace: %.0f calls/s (%.1f us); bare Unix round trip: %.0f/s (%.1f us); "
                    "AddTrace = %.2f round trips (target: at most 1.2)\n",
                    1e9 / AddTraceNs, AddTraceNs / 1000, 1e9 / RoundTripNs, RoundTripNs / 1000, AddTraceNs / RoundTripNs);
    return 0;
}
