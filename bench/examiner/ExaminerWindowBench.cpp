// Instrumenting every routine, handler and code mark of a large unit through the examiner window
// (its buttons, progress bar and lists) against the engine alone on the same unit.

#include "AddOn_MainForm.h"

#include <QEvent>
#include <QObject>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <sstream>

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

void BM_EngineAlone(benchmark::State& state)
{
    std::string file = ScratchUnit(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        TCodeExaminer examiner(file);
        examiner.Pause = {};
        examiner.OpenChosenFile();
        state.ResumeTiming();
        for (TExaminerList list : CallLists) {
            for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
            examiner.AddDebugCode(list);
        }
        for (TListEntry& entry : examiner.List(TExaminerList::CodeMarks)) entry.Selected = true;
        examiner.ReplaceCodeMarks({});
    }
}

void SelectAll(TListView* view)
{
    for (int i = 0; i < view->Items()->Count(); ++i) view->Items()->Item(i)->SetSelected(true);
}

// The user's clicks: each tab's rows selected (not timed), then its button.
void BM_ThroughTheWindow(benchmark::State& state)
{
    std::string file = ScratchUnit(int(state.range(0)));
    Application->EnsureQt();
    TTabSheet* TFrm_ZorvaneAddOn::*tabs[] = {&TFrm_ZorvaneAddOn::TabSheet_Procedures,
                                             &TFrm_ZorvaneAddOn::TabSheet_Function,
                                             &TFrm_ZorvaneAddOn::TabSheet_Exceptions};
    PaintCounter paints;
    int steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TOwnedPtr<TFrm_ZorvaneAddOn> examiner(NewForm<TFrm_ZorvaneAddOn>(nullptr, file));
        examiner->Examiner().Pause = {};
        examiner->Show();
        Application->ProcessMessages();
        examiner->ProgressBar1->PeerNeeded()->installEventFilter(&paints);
        auto countSteps = examiner->Examiner().Progress.Step;
        examiner->Examiner().Progress.Step = [&] {
            ++steps;
            countSteps();
        };
        state.ResumeTiming();
        for (size_t i = 0; i < std::size(CallLists); ++i) {
            state.PauseTiming();
            examiner->PageControl1->SetActivePage(examiner.get()->*tabs[i]);
            SelectAll(examiner->ListViewOf(CallLists[i]));
            state.ResumeTiming();
            examiner->Btn_AddDebugCodeClick(examiner->Btn_AddDebugCode);
        }
        state.PauseTiming();
        SelectAll(examiner->ListView_CodeMarks);
        state.ResumeTiming();
        examiner->Button_CodeMarksClick(examiner->Button_CodeMarks);
        // The lists and the bar as the next loop turn shows them.
        TControl::UpdateChangedPeers();
        state.PauseTiming();
        examiner.reset();
        Application->ProcessMessages();
        state.ResumeTiming();
    }
    state.counters["paints"] = benchmark::Counter(paints.Paints, benchmark::Counter::kAvgIterations);
    state.counters["steps"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_EngineAlone)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughTheWindow)->Arg(100000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
