// The viewer (offscreen, in its own process, serving remote peers) under a flood of TCP peers
// that never prove the key: four flooders, about 25,000 connections a second from about 250
// loopback addresses. Local AddTrace calls and keyed remote calls beside the same without the
// flood; the counters give each call's mean, the longest one and the calls that failed.

#include "../TraceArgs.h"
#include "BenchViewer.h"
#include "ComEndpoints.h"
#include "ComSettings.h"
#include "LoopbackFlood.h"
#include "ObjBase.h"
#include "Registry.h"
#include "ZorvaneX_TLB.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

int Port = 0;

struct TFlood {
    explicit TFlood(bool on)
    {
        for (int i = 0; on && i < 4; ++i) Flooders.push_back(std::make_unique<TFlooder>(Port, i));
    }
    std::vector<std::unique_ptr<TFlooder>> Flooders;
};

template <class F>
void Measure(benchmark::State& state, F&& call)
{
    TFlood flood(state.range(0) != 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));   // the flood is on
    double longest = 0, total = 0, failed = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        failed += FAILED(call());
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, ms);
        total += ms;
    }
    state.counters["mean_ms"] = total / double(state.iterations());
    state.counters["longest_ms"] = longest;
    state.counters["failed"] = failed;
}

// A local client's calls on an object it holds.
void BM_LocalAddTrace(benchmark::State& state)
{
    ComPtr<IZorvane> z;
    if (FAILED(CoCreateInstance(CLASS_Zorvane, nullptr, CLSCTX_LOCAL_SERVER, IID_IZorvane, z.OutVoid())))
        return state.SkipWithError("the viewer could not be started");
    TTraceArgs a;
    Measure(state, [&] {
        return z->AddTrace(a.Texts[0], a.Texts[1], mtInfo, a.Texts[2], a.Texts[3], a.Texts[4], a.Texts[5], 45000.5);
    });
}

// A keyed peer's whole road per call: connect, prove the key, create, call, release.
void BM_KeyedRemoteCall(benchmark::State& state)
{
    TTraceArgs a;
    Measure(state, [&] {
        COSERVERINFO server{0, const_cast<OLECHAR*>(u"127.0.0.2"), nullptr, 0};
        MULTI_QI qi{&IID_IZorvane, nullptr, 0};
        HRESULT hr = CoCreateInstanceEx(CLASS_Zorvane, nullptr, CLSCTX_SERVER, &server, 1, &qi);
        if (FAILED(hr)) return hr;
        ComPtr<IZorvane> z(static_cast<IZorvane*>(qi.pItf), false);
        return z->AddTrace(a.Texts[0], a.Texts[1], mtInfo, a.Texts[2], a.Texts[3], a.Texts[4], a.Texts[5], 45000.5);
    });
}

BENCHMARK(BM_LocalAddTrace)->ArgName("flood")->Arg(0)->Arg(1)->Iterations(20000)->UseRealTime();
BENCHMARK(BM_KeyedRemoteCall)->ArgName("flood")->Arg(0)->Arg(1)->Iterations(300)->UseRealTime();

// Remote serving on with a key, on a free port.
void ServeRemotePeers()
{
    Port = LocalPort(ListenTcp(0).Fd());
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(RemoteSettingsKey, true)) {
        reg.WriteInteger("Enabled", 1);
        reg.WriteInteger("Port", Port);
        reg.WriteString("SharedKey", "bench key");
    }
}

} // namespace

int main(int argc, char** argv)
{
    TBenchViewer viewer(ServeRemotePeers);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
