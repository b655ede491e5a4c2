// Message queue, filter-panel and tree costs. Run with QT_QPA_PLATFORM=offscreen.

#include "ExtCtrls.h"
#include "Forms.h"
#include "PanelExpander.h"
#include "TreeView.h"
#include "WinApi.h"

#include <QAbstractScrollArea>
#include <benchmark/benchmark.h>
#include <unistd.h>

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

// A tree of the viewer's shape whose one class node has a name of range(0) characters, selected;
// each run paints the tree anew.
void PaintTreeLongName(benchmark::State& state)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    form->SetBounds(0, 0, 300, 600);
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetAlign(alClient);
    TTreeNode* all = tree->Items()->Add(nullptr, "All");
    for (int i = 0; i < 20; ++i) tree->Items()->AddChild(all, "TForm" + IntToStr(i));
    TTreeNode* longName = tree->Items()->AddChild(all, AnsiString(size_t(state.range(0)), 'T'));
    all->Expand(false);
    tree->SetSelected(longName);
    form->Show();
    // The tree's peer catches up at the next frame.
    for (int i = 0; i < 5; ++i) {
        Application->ProcessMessages();
        usleep(20000);
    }
    QWidget* viewport = static_cast<QAbstractScrollArea*>(tree->Peer())->viewport();
    for (auto _ : state) {
        viewport->update();
        benchmark::DoNotOptimize(viewport->grab());
    }
}
BENCHMARK(PaintTreeLongName)->Arg(100)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
