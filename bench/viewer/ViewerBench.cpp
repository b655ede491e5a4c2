// The main window at the viewer's scale, shown on Qt's offscreen platform: one message taken in
// per turn of the message loop with the Messages page showing "All" (as a client tracing in a
// tight loop delivers them), a refill of the list for "All" and of the Filters page with 100,000
// stored messages, and the resident memory of 1,000,000 messages with "All" listed.
// Targets: refills under 0.5 s; 1,000,000 listed messages within 800 MB. The intake target (at
// most 1.5 bare Unix-socket round trips per call, across processes) is measured by com_bench
// against the built viewer.

#include "../TraceArgs.h"
#include "ControlPeer.h"
#include "MainFormUnit.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

void SendTo(TForm_Main* form, const TTraceArgs& a, int32_t type)
{
    form->AddTrace(a.Texts[0], a.Texts[1], type, a.Texts[2], a.Texts[3], a.Texts[4], a.Texts[5], 45000.5);
}

// A shown main window of its own, with its own registry file.
struct TWindow {
    TWindow()
    {
        char dir[] = "/tmp/zorvane-viewer-bench-XXXXXX";
        Dir = ::mkdtemp(dir);
        setenv("ZORVANE_REGISTRY", (Dir + "/registry.db").c_str(), 1);
        Application->EnsureQt();
        Form = NewForm<TForm_Main>(nullptr);
        Form->Show();
        Settle();
    }
    ~TWindow()
    {
        TComponent::Free(Form);
        std::remove((Dir + "/registry.db").c_str());
        ::rmdir(Dir.c_str());
    }
    void Fill(int count)
    {
        TTraceArgs a;
        for (int i = 0; i < count; ++i) SendTo(Form, a, i % 4);
        Settle();
    }
    static void Settle()
    {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    std::string Dir;
    TForm_Main* Form = nullptr;
};

// Brings the peers up to date and paints them now, as the next frame would, so that the paint is
// part of the figure.
void PaintNow()
{
    TFramePacer::PostAllNow();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The argument: messages already listed when the measured ones arrive.
void BM_AddTraceOnePerLoopTurn(benchmark::State& state)
{
    TWindow w;
    w.Fill(int(state.range(0)));
    TTraceArgs a;
    int i = 0;
    for (auto _ : state) {
        SendTo(w.Form, a, i++ % 4);
        QCoreApplication::processEvents();
    }
    state.counters["per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows"] = w.Form->ListViewEx_Messages->Items()->Count();
}

// One frame's worth of arriving messages and the frame that paints them; the argument: messages
// already listed. The main thread's CPU time tells what a frame costs.
void BM_FrameOfFiftyMessages(benchmark::State& state)
{
    TWindow w;
    w.Fill(int(state.range(0)));
    TTraceArgs a;
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) SendTo(w.Form, a, i % 4);
        PaintNow();
    }
}

void BM_RefillAll(benchmark::State& state)
{
    TWindow w;
    w.Fill(int(state.range(0)));
    TTreeView* tree = w.Form->TreeView_Main;
    TTreeNode* all = tree->Items()->GetFirstNode();
    TTreeNode* cls = all->GetNextSibling();
    for (auto _ : state) {
        tree->SetSelected(cls);
        tree->SetSelected(all);
        PaintNow();
    }
}

void BM_RefillFilters(benchmark::State& state)
{
    TWindow w;
    w.Fill(int(state.range(0)));
    w.Form->ShowPage(w.Form->TabSheet_Filters);
    for (auto _ : state) {
        w.Form->RefreshFilteredList();
        PaintNow();
    }
}

long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

void BM_ResidentMemoryAllListed(benchmark::State& state)
{
    for (auto _ : state) {
        TWindow w;
        long before = ResidentBytes();
        w.Fill(int(state.range(0)));
        PaintNow();
        state.counters["resident_MB"] = double(ResidentBytes()) / 1e6;
        state.counters["bytes_per_message"] = double(ResidentBytes() - before) / double(state.range(0));
        state.counters["rows"] = w.Form->ListViewEx_Messages->Items()->Count();
    }
}

BENCHMARK(BM_AddTraceOnePerLoopTurn)->Arg(0)->Arg(200000)->UseRealTime()->MinTime(2.0)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameOfFiftyMessages)->Arg(0)->Arg(200000)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_RefillAll)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RefillFilters)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ResidentMemoryAllListed)->Arg(1000000)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
