// The main window with a million messages, shown on Qt's offscreen platform; every figure is taken
// against its baseline in the same run, so that a loaded machine moves both alike.
// Targets: a refill, a page change and a sort of 1,000,000 rows each at most 10.5 times the same
// of 100,000 (and at most 0.5 s on a quiet 8-core machine); a key or a click in the list the same
// at 1,000,000 rows as at 1,000; after "Clear All Messages" the resident size within 2 times
// that of a fresh start; one 16 Mi-character class name taken in as fast as a short one; no
// single message of a flood of new names over 20 ms.

#include "../TraceArgs.h"
#include "BenchWindow.h"
#include "ControlPeer.h"
#include "MainFormUnit.h"
#include "WinApi.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace {

struct TWindow : TBenchWindow {
    TWindow() : TBenchWindow("viewer-scale-bench") {}
};

void Send(TForm_Main* form, const AnsiString& cls, const AnsiString& text, int type, const AnsiString& group,
          const AnsiString& computer)
{
    TTraceArgs a;
    BSTR c = SysAllocWide(AnsiToWide(cls)), m = SysAllocWide(AnsiToWide(text)), g = SysAllocWide(AnsiToWide(group));
    BSTR pc = SysAllocWide(AnsiToWide(computer));
    form->AddTrace(c, m, type, g, pc, a.Texts[4], a.Texts[5], 45000.5);
    SysFreeString(c);
    SysFreeString(m);
    SysFreeString(g);
    SysFreeString(pc);
}

// count messages of 50 classes and 4 types whose texts come in no order, all listed under "All".
void Fill(TWindow& w, int count)
{
    for (int i = 0; i < count; ++i)
        Send(w.Form, "TClass" + IntToStr(i % 50), "Message " + IntToStr(int((int64_t(i) * 7919) % count)), i % 4, "Group A", "HOST");
    TWindow::Settle();
}

double MillisecondsOf(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    PaintNow();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ClickColumn(TListViewEx* list, int column)
{
    NMHEADER header{};
    header.hdr.code = HDN_ITEMCLICK;
    header.iItem = column;
    list->Perform(WM_NOTIFY, 0, LPARAM(&header));
}

struct TListActions {
    double Refill = 0, Page = 0, Sort = 0, Key = 0, Click = 0;
};

// The user's actions on a window holding count messages: each figure the best of a few.
TListActions ActOn(int count)
{
    TWindow w;
    Fill(w, count);
    TTreeView* tree = w.Form->TreeView_Main;
    TTreeNode* all = tree->Items()->GetFirstNode();
    TTreeNode* warning = tree->Items()->Item(tree->Items()->Count() - 2);
    TListViewEx* list = w.Form->ListViewEx_Messages;
    HWND handle = list->Handle();
    list->SetFocus();
    PaintNow();
    TListActions best{1e300, 1e300, 1e300, 1e300, 1e300};
    for (int round = 0; round < 3; ++round) {
        tree->SetSelected(warning);
        PaintNow();
        best.Refill = std::min(best.Refill, MillisecondsOf([&] { tree->SetSelected(all); }));
        best.Page = std::min(best.Page, MillisecondsOf([&] { w.Form->ShowPage(w.Form->TabSheet_Filters); }));
        best.Sort = std::min(best.Sort, MillisecondsOf([&] { ClickColumn(list, 1); }));
        // Clicks on the first few rows below the header.
        best.Click = std::min(best.Click, MillisecondsOf([&] {
            for (int i = 0; i < 20; ++i) SendMessage(handle, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(40, 30 + (i % 5) * 18));
        }) / 20);
        best.Key = std::min(best.Key, MillisecondsOf([&] {
            for (int i = 0; i < 20; ++i) SendMessage(handle, WM_KEYDOWN, VK_DOWN, 0);
        }) / 20);
        w.Form->ShowPage(w.Form->TabSheet_Messages);
        PaintNow();
    }
    return best;
}

// A refill for "All", a change to the Filters page and a sort by "Message", each of 100,000 and
// of 1,000,000 rows; a key and a click in the list at 1,000 and 1,000,000 rows.
void BM_MillionRowActions(benchmark::State& state)
{
    for (auto _ : state) {
        const TListActions small = ActOn(1000), tenth = ActOn(100000), million = ActOn(1000000);
        state.counters["refill_1M_ms"] = million.Refill;
        state.counters["refill_x"] = million.Refill / tenth.Refill;
        state.counters["page_1M_ms"] = million.Page;
        state.counters["page_x"] = million.Page / tenth.Page;
        state.counters["sort_1M_ms"] = million.Sort;
        state.counters["sort_x"] = million.Sort / tenth.Sort;
        state.counters["key_1M_us"] = million.Key * 1000;
        state.counters["key_x"] = million.Key / small.Key;
        state.counters["click_1M_us"] = million.Click * 1000;
        state.counters["click_x"] = million.Click / small.Click;
    }
}
BENCHMARK(BM_MillionRowActions)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

// The resident size of a fresh window, with range(0) messages listed, and after "Clear All
// Messages".
void BM_ClearGivesMemoryBack(benchmark::State& state)
{
    for (auto _ : state) {
        TWindow w;
        PaintNow();
        const double fresh = double(ResidentBytes());
        Fill(w, int(state.range(0)));
        PaintNow();
        const double full = double(ResidentBytes());
        w.Form->ClearMessages1Click(nullptr);
        PaintNow();
        const double cleared = double(ResidentBytes());
        state.counters["fresh_MB"] = fresh / 1e6;
        state.counters["full_MB"] = full / 1e6;
        state.counters["cleared_MB"] = cleared / 1e6;
        state.counters["cleared_x"] = cleared / fresh;
    }
}
BENCHMARK(BM_ClearGivesMemoryBack)->Arg(1000000)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

// One message whose class name has range(0) characters against one with a short new name; the
// client's texts are made before the clock starts.
void BM_LongClassName(benchmark::State& state)
{
    for (auto _ : state) {
        TWindow w;
        TTraceArgs a;
        BSTR shortName = SysAllocWide(u"TShort"), longName = SysAllocWide(std::u16string(size_t(state.range(0)), u'T'));
        auto send = [&](BSTR name) { w.Form->AddTrace(name, a.Texts[1], 0, a.Texts[2], a.Texts[3], a.Texts[4], a.Texts[5], 45000.5); };
        state.counters["short_ms"] = MillisecondsOf([&] { send(shortName); });
        state.counters["long_ms"] = MillisecondsOf([&] { send(longName); });
        SysFreeString(shortName);
        SysFreeString(longName);
    }
}
BENCHMARK(BM_LongClassName)->Arg(1 << 24)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Selecting a key mark whose unit path has range(0) characters against one with a short path, on
// the User Key Marks page, which shows the selected mark's unit.
void BM_KeyMarkLongUnit(benchmark::State& state)
{
    for (auto _ : state) {
        TWindow w;
        w.Form->ShowPage(w.Form->TabSheet_UserKeyMarks);
        PaintNow();
        TListItem* shortMark = w.Form->AddKeyMark("begin", "1", "/home/dev/Unit1.pas", "");
        TListItem* longMark = w.Form->AddKeyMark("end", "2", "/home/dev/" + AnsiString(size_t(state.range(0)), 'u') + ".pas", "");
        PaintNow();
        const double shortPath = MillisecondsOf([&] { w.Form->ListViewEx_KeyMarks->SetSelected(shortMark); });
        const double longPath = MillisecondsOf([&] { w.Form->ListViewEx_KeyMarks->SetSelected(longMark); });
        state.counters["short_ms"] = shortPath;
        state.counters["long_ms"] = longPath;
    }
}
BENCHMARK(BM_KeyMarkLongUnit)->Arg(1 << 22)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// range(0) messages, each with a new class, group and computer name, one per loop turn: the
// slowest single message and where it came, against the median.
void BM_NewNamesSlowestMessage(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        TWindow w;
        std::vector<double> times(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const AnsiString n = IntToStr(i);
            auto start = std::chrono::steady_clock::now();
            Send(w.Form, "TClass" + n, "text", i % 4, "Group " + n, "PC" + n);
            times[size_t(i)] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            QCoreApplication::processEvents();
        }
        auto slowest = std::max_element(times.begin(), times.end());
        state.counters["slowest_ms"] = *slowest;
        state.counters["slowest_at"] = double(slowest - times.begin());
        std::vector<double> sorted = times;
        std::nth_element(sorted.begin(), sorted.begin() + count / 2, sorted.end());
        state.counters["median_us"] = sorted[size_t(count / 2)] * 1000;
        state.counters["over_20ms"] = double(std::count_if(times.begin(), times.end(), [](double t) { return t > 20; }));
    }
}
BENCHMARK(BM_NewNamesSlowestMessage)->Arg(200000)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
