// The main window at the viewer's scale, shown on Qt's offscreen platform: one message taken in
// per turn of the message loop with the Messages page showing "All" (as a client tracing in a
// tight loop delivers them), a refill of the list for "All" and of the Filters page with 100,000
// stored messages, and the resident memory of 1,000,000 messages with "All" listed.
// Targets: refills under 0.5 s; 1,000,000 listed messages within 800 MB. The intake target (at
// most 1.5 bare Unix-socket round trips per call, across processes) is measured by com_bench
// against the built viewer.

#include "../TraceArgs.h"
#include "BenchWindow.h"
#include "ControlPeer.h"
#include "MainFormUnit.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

void SendTo(TForm_Main* form, const TTraceArgs& a, int32_t type)
{
    form->AddTrace(a.Texts[0], a.Texts[1], type, a.Texts[2], a.Texts[3], a.Texts[4], a.Texts[5], 45000.5);
}

struct TWindow : TBenchWindow {
    TWindow() : TBenchWindow("viewer-bench") {}
    void Fill(int count)
    {
        TTraceArgs a;
        for (int i = 0; i < count; ++i) SendTo(Form, a, i % 4);
        Settle();
    }
};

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

// A message whose class, group and computer are each a name not seen before.
void SendNewNames(TForm_Main* form, const TTraceArgs& a, int i)
{
    const AnsiString n = IntToStr(i);
    BSTR cls = SysAllocWide(AnsiToWide("TClass" + n)), group = SysAllocWide(AnsiToWide("Group " + n));
    BSTR computer = SysAllocWide(AnsiToWide("PC" + n));
    form->AddTrace(cls, a.Texts[1], i % 4, group, computer, a.Texts[4], a.Texts[5], 45000.5);
    SysFreeString(cls);
    SysFreeString(group);
    SysFreeString(computer);
}

double MillisecondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    PaintNow();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Messages that each bring a new class, group and computer, one per loop turn with "All" listed;
// the argument: how many. The first and the last tenth's cost per message should stay alike.
void BM_AddTraceNewNames(benchmark::State& state)
{
    const int count = int(state.range(0)), tenth = count / 10;
    for (auto _ : state) {
        TWindow w;
        TTraceArgs a;
        auto sendTenth = [&](int from) {
            auto start = std::chrono::steady_clock::now();
            for (int i = from; i < from + tenth; ++i) {
                SendNewNames(w.Form, a, i);
                QCoreApplication::processEvents();
            }
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        const double first = sendTenth(0);
        for (int i = tenth; i < count - tenth; ++i) {
            SendNewNames(w.Form, a, i);
            QCoreApplication::processEvents();
        }
        const double last = sendTenth(count - tenth);
        state.counters["first_tenth_us"] = first * 1000 / tenth;
        state.counters["last_tenth_us"] = last * 1000 / tenth;
        state.counters["last_to_first"] = last / first;
        state.counters["class_boxes"] = w.Form->PanelExpander_Class->Items().Count();
    }
}

// With as many distinct classes, groups and computers as messages (the argument), each Filters-page
// action against a refill of the list for "All".
void BM_FilterActionsNewNames(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        TWindow w;
        TTraceArgs a;
        for (int i = 0; i < count; ++i) SendNewNames(w.Form, a, i);
        for (TPanelExpander* p : {w.Form->PanelExpander_Class, w.Form->PanelExpander_Group})
            if (!p->Expand()) p->SetExpand(true);
        TWindow::Settle();
        TTreeView* tree = w.Form->TreeView_Main;
        TTreeNode* all = tree->Items()->GetFirstNode();
        tree->SetSelected(all->GetNextSibling());
        PaintNow();
        const double refill = MillisecondsOf([&] { tree->SetSelected(all); });
        TPanelExpander* classes = w.Form->PanelExpander_Class;
        TCheckBox* box = classes->Row(classes->Items().Count() / 2)->CheckBox;
        const double page = MillisecondsOf([&] { w.Form->ShowPage(w.Form->TabSheet_Filters); });
        const double click = MillisecondsOf([&] { box->UserClick(); });
        const double clearAll = MillisecondsOf([&] { classes->ClearAll(); });
        const double selectAll = MillisecondsOf([&] { classes->SelectAll(); });
        const double clearMessages = MillisecondsOf([&] { w.Form->ClearMessages1Click(nullptr); });
        state.counters["all_refill_ms"] = refill;
        state.counters["filters_page_x"] = page / refill;
        state.counters["box_click_x"] = click / refill;
        state.counters["clear_all_x"] = clearAll / refill;
        state.counters["select_all_x"] = selectAll / refill;
        state.counters["clear_messages_x"] = clearMessages / refill;
    }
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
BENCHMARK(BM_AddTraceNewNames)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_FilterActionsNewNames)->Arg(10000)->Arg(100000)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);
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
