// Main window costs: opening a large unit at its identifier's line, with and without key marks;
// the intake of messages while the Tracking page shows, with and without tracks; and listing
// the messages of a long containing track. Run with QT_QPA_PLATFORM=offscreen.

#include "MainFormUnit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <fstream>
#include <unistd.h>

namespace {

// The main window shown, with a registry file of its own that goes with it.
class TShownMainWindow {
public:
    TShownMainWindow()
    {
        char folder[] = "/tmp/zorvane-bench-XXXXXX";
        Folder = mkdtemp(folder);
        setenv("ZORVANE_REGISTRY", (Folder + "/registry.db").c_str(), 1);
        Application->EnsureQt();
        Form = NewForm<TForm_Main>(nullptr);
        Form->Show();
        Application->ProcessMessages();
    }
    ~TShownMainWindow()
    {
        TComponent::Free(Form);
        std::system(("rm -rf '" + Folder + "'").c_str());
    }
    void Send(const char16_t* text, const AnsiString& id, const AnsiString& unit)
    {
        BSTR texts[] = {SysAllocWide(u"TForm1"), SysAllocWide(text), SysAllocWide(u"Startup"),
                        SysAllocWide(u"BUILD-PC"), SysAllocWide(AnsiToWide(id)), SysAllocWide(AnsiToWide(unit))};
        Form->AddTrace(texts[0], texts[1], 1, texts[2], texts[3], texts[4], texts[5], 45000.5);
        for (BSTR s : texts) SysFreeString(s);
    }
    std::string Folder;
    TForm_Main* Form;
};

// A unit of 100,000 lines whose identifier stands near its end; each run opens it afresh from
// the message's row and brings the window up to date.
void OpenLargeUnit(benchmark::State& state)
{
    TShownMainWindow w;
    const int lines = int(state.range(0));
    const AnsiString unit = w.Folder + "/Large.pas";
    {
        std::ofstream out(unit, std::ios::binary);
        for (int i = 1; i <= lines; ++i)
            out << (i == lines - 10 ? "  AddDebug('UniqueStr_4711');" : "  Step" + std::to_string(i) + "(Sender);") << "\r\n";
    }
    w.Send(u"Loaded", "UniqueStr_4711", unit);
    w.Form->ListViewEx_Messages->Items()->Item(0)->SetSelected(true);
    for (auto _ : state) {
        w.Form->ListViewEx_MessagesDblClick(w.Form->ListViewEx_Messages);
        Application->ProcessMessages();
        w.Form->Repaint();   // the window as it shows the unit is part of the figure
        state.PauseTiming();
        if (w.Form->ListView_Source->Selected()->Index() != lines - 11) state.SkipWithError("wrong line");
        w.Form->ClearSourceClick(w.Form->ClearSource);
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenLargeUnit)->Arg(100000)->Unit(benchmark::kMillisecond)->MinTime(2);

// Bytes allocated, blocks of their own (big ones) included.
std::size_t HeapInUse()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Big units: range(0) 0 is 32 MB of empty lines, 1 a 60 MB single line, 2 just under 64 MB of
// lines of code; the identifier stands on the last line. Target: open within a few seconds, the
// rows holding at most about twice the file plus a few bytes per line.
void OpenBigUnit(benchmark::State& state)
{
    TShownMainWindow w;
    const int kind = int(state.range(0));
    const AnsiString unit = w.Folder + "/Big.pas";
    std::size_t fileBytes = 0, lines = 0;
    {
        std::ofstream out(unit, std::ios::binary);
        AnsiString id = "UniqueStr_4711";
        const AnsiString code = "  Orders.Post(Customer, Amount); // a line of code\r\n";
        AnsiString body = kind == 0   ? AnsiString(32 * 1024 * 1024, '\n')
                          : kind == 1 ? AnsiString(60 * 1024 * 1024 - id.size() - 1, 'x')
                                      : AnsiString();
        if (kind == 2)
            while (body.size() + code.size() < 64 * 1024 * 1024 - 64) body += code;
        out << body << id << "\n";
        fileBytes = body.size() + id.size() + 1;
        lines = kind == 0 ? body.size() + 1 : kind == 1 ? 1 : body.size() / code.size() + 1;
    }
    w.Send(u"Loaded", "UniqueStr_4711", unit);
    w.Form->ListViewEx_Messages->Items()->Item(0)->SetSelected(true);
    Application->ProcessMessages();
    double held = 0;
    for (auto _ : state) {
        std::size_t before = HeapInUse();
        w.Form->ListViewEx_MessagesDblClick(w.Form->ListViewEx_Messages);
        Application->ProcessMessages();
        w.Form->Repaint();
        state.PauseTiming();
        held = double(HeapInUse() - before);
        if (w.Form->ListView_Source->Items()->Count() != int(lines)) state.SkipWithError("wrong rows");
        w.Form->ClearSourceClick(w.Form->ClearSource);
        Application->ProcessMessages();
        state.ResumeTiming();
    }
    state.counters["held_per_file_byte"] = held / double(fileBytes);
    state.counters["held_bytes_per_line_beyond_2x"] = (held - 2.0 * double(fileBytes)) / double(lines);
    state.SetLabel(kind == 0 ? "32 MB of empty lines" : kind == 1 ? "60 MB, one line" : "64 MB of code");
}
BENCHMARK(OpenBigUnit)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// Opening a unit of range(0) lines that carries range(1) key marks (every few lines, one in
// three described), beside as many marks of another unit: each line is tested for a mark.
void OpenUnitWithKeyMarks(benchmark::State& state)
{
    TShownMainWindow w;
    const int lines = int(state.range(0));
    const int marks = int(state.range(1));
    const AnsiString unit = w.Folder + "/Marked.pas";
    {
        std::ofstream out(unit, std::ios::binary);
        for (int i = 1; i <= lines; ++i)
            out << (i == 1 ? "unit Marked; // UniqueStr_4711" : "  Step" + std::to_string(i) + "(Sender);") << "\n";
    }
    const int spacing = std::max(1, lines / std::max(1, marks));
    for (int k = 0; k < marks; ++k) {
        const int line = 1 + k * spacing;
        const AnsiString text = "Step" + std::to_string(line) + "(Sender);";
        if (k % 3 == 0) w.Form->AddKeyMark("Described " + IntToStr(k), IntToStr(line), unit, text);
        else w.Form->AddKeyMark(text, IntToStr(line), unit, "");
        w.Form->AddKeyMark(text, IntToStr(line), w.Folder + "/Other.pas", "");
    }
    w.Send(u"Loaded", "UniqueStr_4711", unit);
    w.Form->ListViewEx_Messages->Items()->Item(0)->SetSelected(true);
    for (auto _ : state) {
        w.Form->ListViewEx_MessagesDblClick(w.Form->ListViewEx_Messages);
        state.PauseTiming();
        if (w.Form->ListView_Source->Items()->Count() != lines) state.SkipWithError("wrong rows");
        w.Form->ClearSourceClick(w.Form->ClearSource);
        Application->ProcessMessages();
        state.ResumeTiming();
    }
}
BENCHMARK(OpenUnitWithKeyMarks)->Args({100000, 0})->Args({100000, 10000})->Args({200000, 2000})
    ->Unit(benchmark::kMillisecond)->MinTime(1);

// A page switch to the Tracking page with a containing track of 9,999 characters selected over
// range(0) stored messages of 64 KB each, all but the track's last character repeated: the
// worst case of a naive search, which matches ever longer prefixes and fails at their end.
void RefillLongContainingTrack(benchmark::State& state)
{
    TShownMainWindow w;
    const std::u16string text(64 * 1024, u'a');
    for (int64_t i = 0; i < state.range(0); ++i) w.Send(text.c_str(), "UniqueStr_1", "/src/Unit1.pas");
    w.Form->AddTrack(AnsiString(9998, 'A') + "b", tkContaining);
    w.Form->ExpertMode1Click(w.Form->ExpertMode1);
    TTreeNode* containing = w.Form->FindTrackingRoot("Containing Track");
    for (auto _ : state) {
        w.Form->TreeView_Tracking->SetSelected(containing->Item(0));
        state.PauseTiming();
        if (w.Form->ListViewEx_Messages->Items()->Count() != 0) state.SkipWithError("matched");
        w.Form->TreeView_Tracking->SetSelected(containing);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * int64_t(text.size()));
}
BENCHMARK(RefillLongContainingTrack)->Arg(4)->Unit(benchmark::kMillisecond)->MinTime(1);

// Intake of messages on the Tracking page; range(1) tracks of each kind, the last containing
// track selected (it matches none, so the cost measured is that of tracking alone).
void IntakeOnTrackingPage(benchmark::State& state)
{
    TShownMainWindow w;
    const int tracksPerKind = int(state.range(1));
    for (int i = 0; i < tracksPerKind; ++i)
        for (TTrackKind kind : {tkExact, tkStartWith, tkContaining}) w.Form->AddTrack("Track text " + IntToStr(i), kind);
    w.Form->ExpertMode1Click(w.Form->ExpertMode1);
    if (tracksPerKind > 0) {
        TTreeNode* containing = w.Form->FindTrackingRoot("Containing Track");
        w.Form->TreeView_Tracking->SetSelected(containing->Item(containing->Count() - 1));
    }
    const char16_t* texts[] = {u"Conversion OK", u"Failed To Convert", u"Opening the orders table for customer 17"};
    for (auto _ : state) {
        for (int64_t i = 0; i < state.range(0); ++i) w.Send(texts[i % 3], "UniqueStr_1", "/src/Unit1.pas");
        state.PauseTiming();
        w.Form->ClearMessages1Click(w.Form->ClearMessages1);
        Application->ProcessMessages();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(IntakeOnTrackingPage)->Args({10000, 0})->Args({10000, 20})->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
