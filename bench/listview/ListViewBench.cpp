// The message list at the viewer's scale: 100,000 ten-text rows on a shown list view (Qt's
// offscreen platform), with the viewer's change handler that scrolls every changed row into view.
// Targets: appending under 0.5 s, each sort under 2 s, at most 300 bytes per row besides the
// texts' own bytes.

#include "Forms.h"
#include "ListViewEx.h"
#include "WinApi.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <cstdlib>
#include <random>

namespace {
constexpr int RowCount = 100000;

struct TRowTexts {
    std::vector<std::array<AnsiString, 10>> Rows;
    std::size_t Bytes = 0;
};

const TRowTexts& Texts()
{
    static TRowTexts texts = [] {
        TRowTexts t;
        std::mt19937 random(20261215);
        auto pick = [&](int n) { return int(random() % unsigned(n)); };
        auto two = [](int v) { return Format("%.2d", {v}); };
        for (int i = 0; i < RowCount; ++i) {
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
    }();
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
    void Fill()
    {
        for (auto& texts : Texts().Rows) {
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

// Column 1 holds random texts, column 3 date-time texts.
void BM_Sort(benchmark::State& state)
{
    int column = int(state.range(0));
    TBenchForm bench;
    bench.Fill();
    bench.List->Items()->Item(RowCount / 2)->SetSelected(true);
    Application->ProcessMessages();
    for (auto _ : state) {
        state.PauseTiming();
        // Back to arrival order, so that every run sorts the same rows.
        bench.List->SortColumn = 0;
        bench.List->SortAscending = false;
        bench.List->Items()->Clear();
        bench.Fill();
        bench.List->Items()->Item(RowCount / 2)->SetSelected(true);
        Application->ProcessMessages();
        state.ResumeTiming();
        bench.List->SortByColumn(column);
        Application->ProcessMessages();
    }
    state.SetLabel(column == 3 ? "date sort" : "text sort");
}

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

BENCHMARK(BM_AppendRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ClearRows)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sort)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_MemoryPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
