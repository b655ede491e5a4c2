// Instrumenting every routine, handler and code mark of a large unit through the examiner window
// (its buttons, progress bar and lists) against the engine alone on the same unit.

#include "AddOn_MainForm.h"

#include <QEvent>
#include <QObject>
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <time.h>

namespace fs = std::filesystem;

namespace {

// Methods of one class, each with a handler, a loop and a code mark: about 12 lines a routine.
std::string UnitOf(int lines)
{
    std::ostringstream unit;
    unit << "unit Large;\r\ninterface\r\nuses SysUtils;\r\ntype TLarge = class end;\r\nimplementation\r\n";
    for (int i = 0, at = 5; at < lines; ++i, at += 12) {
        unit << (i % 2 ? "function TLarge.F" : "procedure TLarge.P") << i << (i % 2 ? ": Integer;" : ";")
             << "\r\nbegin\r\n  try\r\n    while Ready do\r\n      Wait;\r\n"
             << "    {T=WARN M='slow';G='large'}\r\n  except\r\n    Abort;\r\n  end;\r\nend;\r\n\r\n";
    }
    unit << "end.\r\n";
    return unit.str();
}

std::string ScratchUnit(int lines)
{
    fs::path folder = fs::temp_directory_path() / "zorvane-examiner-window-bench";
    fs::create_directories(folder);
    fs::path file = folder / ("Large" + std::to_string(lines) + ".pas");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << UnitOf(lines);
    return file.string();
}

class PaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

const TExaminerList CallLists[] = {TExaminerList::Procedures, TExaminerList::Functions, TExaminerList::Exceptions};

// The main thread's processor time: on a machine shared with builds, wall time mostly measures
// the others.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(int64_t(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

// The engine's commands on a fresh examiner, every entry selected; the time they took.
Clock::duration EngineAlone(const std::string& file)
{
    TCodeExaminer examiner(file);
    examiner.Pause = {};
    examiner.OpenChosenFile();
    Clock::time_point start = Clock::now();
    for (TExaminerList list : CallLists) {
        for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
        examiner.AddDebugCode(list);
    }
    for (TListEntry& entry : examiner.List(TExaminerList::CodeMarks)) entry.Selected = true;
    examiner.ReplaceCodeMarks({});
    return Clock::now() - start;
}

void SelectAll(TListView* view)
{
    for (int i = 0; i < view->Items()->Count(); ++i) view->Items()->Item(i)->SetSelected(true);
}

// The same through the window: each tab's rows selected (not timed), then its button, until the
// lists and the bar are handed to their peers.
Clock::duration ThroughTheWindow(const std::string& file, PaintCounter& paints, int& steps)
{
    TTabSheet* TFrm_ZorvaneAddOn::*tabs[] = {&TFrm_ZorvaneAddOn::TabSheet_Procedures,
                                             &TFrm_ZorvaneAddOn::TabSheet_Function,
                                             &TFrm_ZorvaneAddOn::TabSheet_Exceptions};
    TOwnedPtr<TFrm_ZorvaneAddOn> examiner(NewForm<TFrm_ZorvaneAddOn>(nullptr, file));
    examiner->Examiner().Pause = {};
    examiner->Show();
    Application->ProcessMessages();
    examiner->ProgressBar1->PeerNeeded()->installEventFilter(&paints);
    auto step = examiner->Examiner().Progress.Step;
    examiner->Examiner().Progress.Step = [&] {
        ++steps;
        step();
    };
    Clock::duration taken{};
    for (size_t i = 0; i < std::size(CallLists); ++i) {
        examiner->PageControl1->SetActivePage(examiner.get()->*tabs[i]);
        SelectAll(examiner->ListViewOf(CallLists[i]));
        Clock::time_point start = Clock::now();
        examiner->Btn_AddDebugCodeClick(examiner->Btn_AddDebugCode);
        taken += Clock::now() - start;
    }
    SelectAll(examiner->ListView_CodeMarks);
    Clock::time_point start = Clock::now();
    examiner->Button_CodeMarksClick(examiner->Button_CodeMarks);
    TControl::UpdateChangedPeers();
    taken += Clock::now() - start;
    examiner.reset();
    Application->ProcessMessages();
    return taken;
}

// Both in every iteration, so that the load of a shared machine weighs on both alike. The time
// reported is the window's processor time; "ratio" is the window's time over the engine's.
void BM_WindowAgainstEngine(benchmark::State& state)
{
    std::string file = ScratchUnit(int(state.range(0)));
    Application->EnsureQt();
    PaintCounter paints;
    int steps = 0;
    double engine = 0, window = 0;
    for (auto _ : state) {
        double e = std::chrono::duration<double>(EngineAlone(file)).count();
        double w = std::chrono::duration<double>(ThroughTheWindow(file, paints, steps)).count();
        engine += e;
        window += w;
        state.SetIterationTime(w);
    }
    state.counters["engine_ms"] = benchmark::Counter(engine * 1000, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = window / engine;
    state.counters["paints"] = benchmark::Counter(paints.Paints, benchmark::Counter::kAvgIterations);
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_WindowAgainstEngine)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
