// Message queue, filter-panel and tree costs. Run with QT_QPA_PLATFORM=offscreen.

#include "ControlPeer.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "PanelExpander.h"
#include "StdCtrls.h"
#include "TreeView.h"
#include "WinApi.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <chrono>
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

// A form with one filter panel of as many boxes as a panel may hold, the first box focused.
struct TBoxesForm {
    explicit TBoxesForm(int64_t boxes) : Form(new TForm(nullptr))
    {
        auto* panel = new TPanelExpander(Form.get());
        panel->SetParent(Form.get());
        panel->SetExpand(true);
        for (int64_t i = 0; i < boxes; ++i) panel->AddCheckBox(10, "TClass" + IntToStr(i), "TClass" + IntToStr(i), true, false);
        Form->Show();
        panel->Row(0)->CheckBox->SetFocus();
    }
    TOwnedPtr<TForm> Form;
};

// Tab from one box to the next.
void TabAmongFilterBoxes(benchmark::State& state)
{
    Application->EnsureQt();
    TBoxesForm boxes(state.range(0));
    for (auto _ : state) SendMessage(boxes.Form->ActiveControl()->Handle(), WM_KEYDOWN, VK_TAB, 0);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(TabAmongFilterBoxes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// A letter typed on a box: every control of the form is asked whether it is the letter's mnemonic.
void MnemonicAmongFilterBoxes(benchmark::State& state)
{
    Application->EnsureQt();
    TBoxesForm boxes(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(boxes.Form->DialogChar('x'));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(MnemonicAmongFilterBoxes)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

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

// A form of 300 by 600 that a tree view fills.
TTreeView* TreeOnForm(TOwnedPtr<TForm>& form)
{
    Application->EnsureQt();
    form.reset(new TForm(nullptr));
    form->SetBounds(0, 0, 300, 600);
    auto* tree = new TTreeView(form.get());
    tree->SetParent(form.get());
    tree->SetAlign(alClient);
    return tree;
}

// A tree of the viewer's shape whose one class node has a name of range(0) characters, selected;
// each run paints the tree anew.
void PaintTreeLongName(benchmark::State& state)
{
    TOwnedPtr<TForm> form;
    TTreeView* tree = TreeOnForm(form);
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
// Names arrive one per frame under two headings, as the message tree gets new classes and groups
// from a sender that keeps the window busy; the first argument: how many of each, the second:
// whether the headings are expanded. The first and the last tenth's cost per name should stay
// alike.
void TreeAppendNamesOnePerTurn(benchmark::State& state)
{
    Application->EnsureQt();
    const int count = int(state.range(0)), tenth = count / 10;
    for (auto _ : state) {
        TOwnedPtr<TForm> form(new TForm(nullptr));
        form->SetBounds(0, 0, 300, 600);
        auto* tree = new TTreeView(form.get());
        tree->SetParent(form.get());
        tree->SetAlign(alClient);
        TTreeNodes* nodes = tree->Items();
        nodes->Add(nullptr, "All");
        TTreeNode* classes = nodes->Add(nullptr, "Class");
        TTreeNode* groups = nodes->Add(nullptr, "Group");
        nodes->AddChild(classes, "No Class");
        nodes->AddChild(groups, "No Group");
        if (state.range(1)) tree->FullExpand();
        form->Show();
        auto add = [&](int from, int to) {
            auto start = std::chrono::steady_clock::now();
            for (int i = from; i < to; ++i) {
                nodes->AddChild(classes, "TClass" + IntToStr(i))->SetStateIndex(1);
                nodes->AddChild(groups, "Group " + IntToStr(i))->SetStateIndex(1);
                TFramePacer::PostAllNow();
                QCoreApplication::processEvents();
            }
            return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        };
        const double first = add(0, tenth);
        add(tenth, count - tenth);
        const double last = add(count - tenth, count);
        state.counters["first_tenth_us"] = first * 1000 / tenth;
        state.counters["last_tenth_us"] = last * 1000 / tenth;
        state.counters["last_to_first"] = last / first;
    }
}
BENCHMARK(TreeAppendNamesOnePerTurn)
    ->Args({10000, 0})
    ->Args({100000, 0})
    ->Args({10000, 1})
    ->Args({100000, 1})
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// All names under a heading go in one turn, one node at a time from the end, as the message tree
// clears them; the argument: how many.
void TreeDropNames(benchmark::State& state)
{
    TOwnedPtr<TForm> form;
    TTreeView* tree = TreeOnForm(form);
    TTreeNode* classes = tree->Items()->Add(nullptr, "Class");
    classes->Expand(false);
    form->Show();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < state.range(0); ++i) tree->Items()->AddChild(classes, "TClass" + IntToStr(i));
        QCoreApplication::processEvents();
        state.ResumeTiming();
        while (classes->Count() > 0) classes->Item(classes->Count() - 1)->Delete();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(TreeDropNames)->Arg(100000)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Forms whose filter panel holds 20,000 and 80,000 boxes, as the main window's class panel at
// exit, each freed: the second should cost four times the first.
void FreeFilterPanels(benchmark::State& state)
{
    Application->EnsureQt();
    auto freeing = [](int boxes) {
        TOwnedPtr<TForm> form(new TForm(nullptr));
        auto* panel = new TPanelExpander(form.get());
        panel->SetParent(form.get());
        for (int i = 0; i < boxes; ++i) panel->AddCheckBox(10, "TClass" + IntToStr(i), "TCLASS" + IntToStr(i), true, false);
        form->Show();
        ProcessPostedMessages();
        QCoreApplication::processEvents();
        auto start = std::chrono::steady_clock::now();
        form.reset();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        const double small = freeing(20000), large = freeing(80000);
        state.counters["free_20k_ms"] = small;
        state.counters["free_80k_ms"] = large;
        state.counters["large_to_small"] = large / small;
    }
}
BENCHMARK(FreeFilterPanels)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

// An error box naming a file whose path has range(0) characters, shown and closed at once.
// Needs a display: run it under scripts/with-desktop.sh.
void ErrorBoxLongPath(benchmark::State& state)
{
    Application->EnsureQt();
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        state.SkipWithError("needs a display: run under scripts/with-desktop.sh");
        return;
    }
    const AnsiString text = "Cannot open file /home/dev/" + AnsiString(size_t(state.range(0)), 'u') + ".pas.";
    // Closes the box as soon as it shows.
    QTimer closer;
    closer.setInterval(1);
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    closer.start();
    for (auto _ : state) MessageBoxA(0, text, "Zorvane", MB_OK | MB_ICONERROR);
}
BENCHMARK(ErrorBoxLongPath)->Arg(100)->Arg(1 << 20)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK(PaintTreeLongName)->Arg(100)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
