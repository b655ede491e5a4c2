// The message list at the viewer's scale: 100,000 ten-text rows on a shown list view (Qt's
// offscreen platform), with the viewer's change handler that scrolls every changed row into view.
// Targets: appending under 0.5 s, each sort under 2 s (a million rows under 1 s), at most 300
// bytes per row besides the texts' own bytes; painting, fitting and searching cost the same for
// any text longer than a cell shows.

#include "Forms.h"
#include "ListViewEx.h"
#include "WinApi.h"

#include <QAbstractScrollArea>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <cstdlib>
#include <random>

namespace {
constexpr int RowCount = 100000;
constexpr int MillionRows = 1000000;

struct TRowTexts {
    std::vector<std::array<AnsiString, 10>> Rows;
    std::size_t Bytes = 0;
};

TRowTexts MakeTexts(int count)
{
    TRowTexts t;
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto two = [](int v) { return Format("%.2d", {v}); };
    for (int i = 0; i < count; ++i) {
        AnsiString dateTime = two(1 + pick(28)) + "/" + two(1 + pick(12)) + "/" + IntToStr(2000 + pick(27)) + " " +
                              two(pick(24)) + ":" + two(pick(60)) + ":" + two(pick(60));
        std::array<AnsiString, 10> row = {
            "TForm_" + IntToStr(pick(40)),
            "Message text " + IntToStr(random()),
            "Group " + IntToStr(pick(8)),
            dateTime,
            two(pick(24)) + ":" + two(pick(60)) + ":" + two(pick(60)),
            "WORKSTATION" + IntToStr(pick(5)),
            "UniqueStr_" + IntToStr(random() % 2000000000u),
            "/home/developer/project/unit" + IntToStr(pick(200)) + ".pas",
            IntToStr(pick(4)),
            IntToStr(i),
        };
        for (auto& s : row) t.Bytes += s.size();
        t.Rows.push_back(std::move(row));
    }
    return t;
}

const TRowTexts& Texts()
{
    static TRowTexts texts = MakeTexts(RowCount);
    return texts;
}

const TRowTexts& MillionTexts()
{
    static TRowTexts texts = MakeTexts(MillionRows);
    return texts;
}

struct TBenchForm {
    TBenchForm()
    {
        Application->EnsureQt();
        Form.reset(new TForm(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 1000, 600);
        Form->Show();
        List = new TListViewEx(Form.get());
        List->SetParent(Form.get());
        List->SetAlign(alClient);
        for (int w : {100, 350, 100, 120, 75, 100}) List->Columns()->Add()->SetWidth(w);
        List->OnChange = [this](TObject*, TListItem* item, TItemChange) { item->MakeVisible(false); };
        Application->ProcessMessages();
    }
    void Fill(const TRowTexts& rows = Texts())
    {
        for (auto& texts : rows.Rows) {
            TListItem* item = List->Items()->Add();
            item->SetCaption(texts[0]);
            for (int i = 1; i < 10; ++i) item->SubItems().Add(texts[size_t(i)]);
        }
    }
    TOwnedPtr<TForm> Form;
    TListViewEx* List;
};

std::size_t HeapInUse() { return mallinfo2().uordblks; }

void BM_AppendRows(benchmark::State& state)
{
    TBenchForm bench;
    Texts();
    for (auto _ : state) {
        bench.Fill();
        Application->ProcessMessages();   // the turn of the loop that tells the view
        state.PauseTiming();
        bench.List->Items()->Clear();
        Application->ProcessMessages();
        state.ResumeTiming();
    }
    state.counters["rows"] = RowCount;
}

void BM_ClearRows(benchmark::State& state)
{
    TBenchForm bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.Fill();
        Application->ProcessMessages();
        state.ResumeTiming();
        bench.List->Items()->Clear();
        Application->ProcessMessages();
    }
}

// Sorts the rows by the column each run, from arrival order so that every run sorts the same
// rows, with the middle row selected.
void SortRows(benchmark::State& state, const TRowTexts& rows)
{
    int column = int(state.range(0));
    TBenchForm bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.List->SortColumn = 0;
        bench.List->SortAscending = false;
        bench.List->Items()->Clear();
        bench.Fill(rows);
        bench.List->Items()->Item(int(rows.Rows.size() / 2))->SetSelected(true);
        Application->ProcessMessages();
        state.ResumeTiming();
        bench.List->SortByColumn(column);
        Application->ProcessMessages();
    }
    state.SetLabel(column == 3 ? "date sort" : "text sort");
}

// Column 1 holds random texts, column 3 date-time texts.
void BM_Sort(benchmark::State& state) { SortRows(state, Texts()); }

void BM_MemoryPerRow(benchmark::State& state)
{
    TBenchForm bench;
    Texts();
    double perRow = 0;
    for (auto _ : state) {
        std::size_t before = HeapInUse();
        bench.Fill();
        Application->ProcessMessages();
        bench.List->Items()->Item(RowCount - 1)->MakeVisible(false);
        Application->ProcessMessages();
        std::size_t after = HeapInUse();
        perRow = (double(after - before) - double(Texts().Bytes)) / RowCount;
        state.PauseTiming();
        bench.List->Items()->Clear();
        Application->ProcessMessages();
        state.ResumeTiming();
    }
    state.counters["bytes_per_row_besides_texts"] = perRow;
}
}  // namespace

// A million message rows, sorted by a text column (1) and by a date-time column (3).
void BM_SortMillion(benchmark::State& state) { SortRows(state, MillionTexts()); }

// A screen of rows, the first holding a message text of range(0) characters; each run paints
// the list's rows anew.
void BM_PaintLongText(benchmark::State& state)
{
    TBenchForm bench;
    for (int r = 0; r < 50; ++r) {
        TListItem* item = bench.List->Items()->Add();
        item->SetCaption(Texts().Rows[size_t(r)][0]);
        for (int i = 1; i < 10; ++i) item->SubItems().Add(Texts().Rows[size_t(r)][size_t(i)]);
    }
    bench.List->Items()->Item(0)->SubItems().SetString(0, AnsiString(size_t(state.range(0)), 'x'));
    bench.List->Items()->Item(0)->SetSelected(true);
    bench.List->TopItem();   // brings the view up to date now, not at the next frame
    QWidget* viewport = static_cast<QAbstractScrollArea*>(bench.List->Peer())->viewport();
    for (auto _ : state) {
        viewport->update();
        benchmark::DoNotOptimize(viewport->grab());
    }
}

// Fitting a column to its cells with one cell of range(0) characters among 50.
void BM_FitLongText(benchmark::State& state)
{
    TBenchForm bench;
    for (int r = 0; r < 50; ++r) bench.List->Items()->Add()->SetTexts({"TForm1", r ? "short" : AnsiString(size_t(state.range(0)), 'x')});
    for (auto _ : state) bench.List->Columns()->Items(1)->SetWidth(LVSCW_AUTOSIZE);
}

// Typing a character that no caption begins with, over 500 rows of range(0)-character captions.
void BM_FindLongTexts(benchmark::State& state)
{
    TBenchForm bench;
    for (int r = 0; r < 500; ++r) bench.List->Items()->Add()->SetTexts({AnsiString(size_t(state.range(0)), 'x'), "sub"});
    bench.List->Items()->Item(0)->SetSelected(true);
    Application->ProcessMessages();
    for (auto _ : state) bench.List->FindIncremental("y");
}

BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClearRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sort)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SortMillion)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PaintLongText)->Arg(100)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitLongText)->Arg(100)->Arg(1 << 20)->Arg(1 << 24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindLongTexts)->Arg(100)->Arg(1 << 17)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {
// As the viewer receives messages: one row per turn of the message loop, each turn repainting
// what changed, on an empty list and on one that holds 100,000 rows already. No target; the
// figure shows the cost of a turn.
void BM_AppendOneRowPerTurn(benchmark::State& state)
{
    TBenchForm bench;
    Texts();
    int rows = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (state.range(1)) bench.Fill();
        Application->ProcessMessages();
        state.ResumeTiming();
        for (int r = 0; r < rows; ++r) {
            auto& texts = Texts().Rows[size_t(r)];
            TListItem* item = bench.List->Items()->Add();
            item->SetCaption(texts[0]);
            for (int i = 1; i < 10; ++i) item->SubItems().Add(texts[size_t(i)]);
            Application->ProcessMessages();
        }
        state.PauseTiming();
        bench.List->Items()->Clear();
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
}  // namespace
BENCHMARK(BM_AppendOneRowPerTurn)->Args({1000, 0})->Args({1000, 1})->Unit(benchmark::kMillisecond)->Iterations(1);

namespace {
// The user key marks page at scale: 100,000 marks (text, line number, unit, description) with the
// viewer's change handler, which shows the selected mark's unit and line on every change.
struct TKeyMarkBench : TBenchForm {
    TKeyMarkBench()
    {
        List->Columns()->Clear();
        for (int w : {200, 60, 200, 200}) List->Columns()->Add()->SetWidth(w);
        List->OnChange = [this](TObject*, TListItem*, TItemChange) {
            if (TListItem* mark = List->Selected()) benchmark::DoNotOptimize(mark->SubItems().Strings(1));
        };
        std::mt19937 random(20261216);
        for (int i = 0; i < RowCount; ++i) {
            Marks.push_back({"procedure Unit" + IntToStr(random() % 1000u), IntToStr(1 + random() % 50000u),
                             "/home/developer/project/unit" + IntToStr(random() % 200u) + ".pas", ""});
        }
    }
    void FillMarks()
    {
        for (auto& mark : Marks) {
            TListItem* item = List->Items()->Add();
            item->SetCaption(mark[0]);
            for (int i = 1; i < 4; ++i) item->SubItems().Add(mark[size_t(i)]);
        }
    }
    std::vector<std::array<AnsiString, 4>> Marks;
};

// Sorting the marks by their text with the last added mark selected.
void BM_SortKeyMarks(benchmark::State& state)
{
    TKeyMarkBench bench;
    for (auto _ : state) {
        state.PauseTiming();
        bench.List->SortColumn = 0;
        bench.List->SortAscending = false;
        bench.List->Items()->Clear();
        bench.FillMarks();
        bench.List->Items()->Item(RowCount - 1)->SetSelected(true);
        Application->ProcessMessages();
        state.ResumeTiming();
        bench.List->SortByColumn(0);
        Application->ProcessMessages();
    }
}

// Moving the selection down the whole list one row at a time: 100,000 selection changes.
void BM_SelectEveryKeyMark(benchmark::State& state)
{
    TKeyMarkBench bench;
    bench.FillMarks();
    Application->ProcessMessages();
    for (auto _ : state) {
        for (int i = 0; i < RowCount; ++i) bench.List->Items()->Item(i)->SetSelected(true);
        Application->ProcessMessages();
        state.PauseTiming();
        bench.List->SetSelected(nullptr);
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
}  // namespace
BENCHMARK(BM_SortKeyMarks)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SelectEveryKeyMark)->Unit(benchmark::kMillisecond)->Iterations(1);
