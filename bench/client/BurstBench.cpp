// A burst of 1,000,000 messages from 8 threads of another process into the main window, served
// as the viewer program serves them, with the Messages page on "All": how late the window's
// frames come meanwhile (a 16 ms timer on its loop; target: none more than 100 ms late), the
// burst's rate, and whether every message is stored. Run with QT_QPA_PLATFORM=offscreen.

#include "ComServ.h"
#include "ControlPeer.h"
#include "Forms.h"
#include "MainFormUnit.h"
#include "SocketWatch.h"
#include "ZorvLink.h"
#include "ZorvaneImpl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int Threads = 8;
constexpr int PerThread = 125000;
constexpr int FrameMs = 16;

int GoPipe[2];
pid_t Tracer = -1;

// The tracing process, forked before Qt starts: it waits for the window, then streams.
void ForkTracer()
{
    if (::pipe(GoPipe) != 0) std::abort();
    Tracer = ::fork();
    if (Tracer != 0) {
        ::close(GoPipe[0]);
        return;
    }
    ::close(GoPipe[1]);
    char go;
    if (::read(GoPipe[0], &go, 1) != 1) ::_exit(1);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([t] {
            for (int n = 0; n < PerThread; ++n) {
                std::string text = "burst-" + std::to_string(t) + "-" + std::to_string(n);
                ZorvLink_AddDebug("TBurst", text.c_str(), mtInfo, "Burst", "UniqueStr_1", "/src/burst.cpp", "");
            }
        });
    for (auto& t : threads) t.join();
    ::_exit(0);
}

void BM_BurstIntoTheWindowOnAll(benchmark::State& state)
{
    for (auto _ : state) {
        TTreeView* tree = Form_Main->TreeView_Main;
        tree->SetSelected(tree->Items()->GetFirstNode());
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
        const int total = Threads * PerThread;
        QElapsedTimer clock;
        clock.start();
        qint64 lastTick = 0, worstLateMs = 0;
        QTimer frame;
        QObject::connect(&frame, &QTimer::timeout, [&] {
            qint64 now = clock.elapsed();
            worstLateMs = std::max(worstLateMs, now - lastTick - FrameMs);
            lastTick = now;
            if (Form_Main->TraceList.Count() >= total || now > 600000) QCoreApplication::exit(0);
        });
        frame.start(FrameMs);
        if (::write(GoPipe[1], "g", 1) != 1) state.SkipWithError("tracer");
        QCoreApplication::exec();
        double seconds = double(clock.elapsed()) / 1000;
        int stored = Form_Main->TraceList.Count();
        state.counters["stored"] = stored;
        state.counters["worst_frame_late_ms"] = double(worstLateMs);
        state.counters["messages_per_second"] = stored / seconds;
        state.counters["rows"] = Form_Main->ListViewEx_Messages->Items()->Count();
        std::printf("burst: %d of %d stored in %.1f s (%.0f/s); worst frame %lld ms late (target at most 100)\n",
                    stored, total, seconds, stored / seconds, static_cast<long long>(worstLateMs));
    }
}
BENCHMARK(BM_BurstIntoTheWindowOnAll)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    char dir[] = "/tmp/zrv-burst-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    setenv("ZORVANE_REGISTRY", (std::string(dir) + "/registry.db").c_str(), 1);
    setenv("ZORVANE_RUNTIME_DIR", (std::string(dir) + "/run").c_str(), 1);
    ForkTracer();

    // The viewer program's own start, its window shown.
    const char* serverArgs[] = {"zorvane"};
    CoInitialize(nullptr);
    ComServer = new TComServer(1, serverArgs);
    // The type library is the viewer program's resource.
    ComServer->SetServerFileName(ZORVANE_PROGRAM);
    ZorvaneImplInitialization();
    Application->Initialize();
    auto* watch = new TSocketWatch;
    CoSetWatch(watch);
    if (!ComServer->Initialize()) return 1;
    Application->CreateForm(Form_Main);
    Form_Main->Show();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    ::kill(Tracer, SIGKILL);
    ::waitpid(Tracer, nullptr, 0);
    TApplication::DoneApplication();
    ComServer->Shutdown();
    ZorvaneImplFinalization();
    CoUninitialize();
    CoSetWatch(nullptr);
    delete watch;
    std::filesystem::remove_all(dir);
    return 0;
}
