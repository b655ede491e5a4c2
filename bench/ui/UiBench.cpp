// Message queue and filter-panel costs. Run with QT_QPA_PLATFORM=offscreen.

#include "ExtCtrls.h"
#include "Forms.h"
#include "PanelExpander.h"
#include "WinApi.h"

#include <benchmark/benchmark.h>

namespace {
class TSink : public TWinControl {
public:
    using TWinControl::TWinControl;
    int64_t Count = 0;
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_USER) ++Count;
        TWinControl::WndProc(m);
    }
};

void PostAndServe(benchmark::State& state)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* sink = new TSink(form.get());
    sink->SetParent(form.get());
    HWND h = sink->Handle();
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) PostMessage(h, WM_USER, WPARAM(i), 0);
        ProcessPostedMessages();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PostAndServe)->Arg(1000)->Arg(100000);

// The main window adds a box per class it meets; each add arranges every box.
void AddFilterBoxes(benchmark::State& state)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* panel = new TPanelExpander(form.get());
    panel->SetParent(form.get());
    panel->SetExpand(true);
    form->Show();   // boxes get their Qt peers, as in the running viewer
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) panel->AddCheckBox(10, "TClass" + IntToStr(i), "TClass" + IntToStr(i), true, false);
        state.PauseTiming();
        panel->ClearCheckBoxes();
        ProcessPostedMessages();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(AddFilterBoxes)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A shown form moved and sized by the user: the window system reports it, the form's peer follows
// once per loop turn.
void MoveShownForm(benchmark::State& state)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* panel = new TPanel(form.get());
    panel->SetParent(form.get());
    panel->SetAlign(alClient);
    form->Show();
    int step = 0;
    for (auto _ : state) {
        ++step;
        form->SetBounds(100 + step % 50, 100, 600 + step % 7, 400);
        TControl::UpdateChangedPeers();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MoveShownForm);
}  // namespace

BENCHMARK_MAIN();
