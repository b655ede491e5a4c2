// Scans and a full instrumentation (every procedure and function, no pauses) on the largest
// units of the Free Pascal sources and on a made-up 100,000-line unit.

#include "CodeExaminer.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char* const LargeUnits[] = {
    "packages/odata/src/sharepoint.pp",      // 119,000 lines, 3.7 MB, thousands of methods
    "packages/rtl-unicode/src/inc/cp936.pas", // 87,000 lines, 4.7 MB, mostly tables
    "packages/fcl-passrc/src/pasresolver.pp",
};

// A class with methods, each with loops, a handler and a code mark.
std::string MadeUpUnit(int size)
{
    std::ostringstream unit;
    unit << "unit Big;\r\ninterface\r\nuses SysUtils, Classes;\r\ntype TBig = class\r\nend;\r\nimplementation\r\n";
    int lines = 6;
    for (int i = 0; lines < size; ++i, lines += 16) {
        unit << "procedure TBig.Step" << i << "(Count: Integer);\r\n"
             << "var\r\n  i: Integer;\r\nbegin\r\n  try\r\n    for i := 0 to Count do\r\n"
             << "      while i < Count do\r\n        Inc(i);\r\n    repeat\r\n    until True;\r\n"
             << "    {T=INFO M='step';G='big'}\r\n  except\r\n    Abort;\r\n  end;\r\nend;\r\n\r\n";
    }
    unit << "end.\r\n";
    return unit.str();
}

// One method whose body holds nothing but code marks, far from its header.
std::string MarksUnit(int marks)
{
    std::ostringstream unit;
    unit << "unit Marks;\r\ninterface\r\nuses SysUtils;\r\ntype TMarks = class\r\n  procedure Run;\r\nend;\r\n"
         << "implementation\r\nprocedure TMarks.Run;\r\nbegin\r\n";
    for (int i = 0; i < marks; ++i) unit << "  {T=WARN M='mark " << i << "';G='bench'}\r\n";
    unit << "end;\r\nend.\r\n";
    return unit.str();
}

// Copies the source to a scratch ".pas" file that the examiner opens.
std::string ScratchUnit(const std::string& name, const std::string& bytes)
{
    fs::path folder = fs::temp_directory_path() / "zorvane-examiner-bench";
    fs::create_directories(folder);
    fs::path file = folder / (name + ".pas");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    return file.string();
}

std::string SourceUnit(int index)
{
    fs::path source = fs::path(ZORVANE_FPC_SOURCE) / LargeUnits[index];
    std::ifstream in(source, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return ScratchUnit(source.stem().string(), bytes.str());
}

// A negative argument is the made-up unit with that many thousand lines.
std::string UnitFor(int64_t argument)
{
    return argument < 0 ? ScratchUnit("Big", MadeUpUnit(int(-argument) * 1000)) : SourceUnit(int(argument));
}

void SetLabel(benchmark::State& state, const TCodeExaminer& examiner)
{
    state.SetLabel(fs::path(examiner.UnitFileName()).filename().string() + ", " +
                   std::to_string(examiner.Text().Count()) + " lines, " +
                   std::to_string(examiner.List(TExaminerList::Procedures).size() +
                                  examiner.List(TExaminerList::Functions).size()) +
                   " routines");
}

void BM_AllScans(benchmark::State& state)
{
    TCodeExaminer examiner(UnitFor(state.range(0)));
    examiner.OpenChosenFile();
    for (auto _ : state) {
        examiner.ScanUnit();
        examiner.ScanCustom("AddDebug");
    }
    SetLabel(state, examiner);
}

void BM_FullInstrumentation(benchmark::State& state)
{
    TCodeExaminer examiner(UnitFor(state.range(0)));
    examiner.Pause = {};
    examiner.OpenChosenFile();
    SetLabel(state, examiner);
    for (auto _ : state) {
        state.PauseTiming();
        examiner.OpenChosenFile();   // the unit as it is on disk again
        state.ResumeTiming();
        for (TExaminerList list : {TExaminerList::Procedures, TExaminerList::Functions, TExaminerList::Exceptions}) {
            for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
            examiner.AddDebugCode(list);
        }
        examiner.ReplaceCodeMarks([](const AnsiString&) { return true; });
    }
}

// Every mark of the unit replaced at once.
void BM_ReplaceAllCodeMarks(benchmark::State& state)
{
    TCodeExaminer examiner(ScratchUnit("Marks", MarksUnit(int(state.range(0)))));
    examiner.Pause = {};
    for (auto _ : state) {
        state.PauseTiming();
        examiner.OpenChosenFile();
        state.ResumeTiming();
        examiner.ReplaceCodeMarks([](const AnsiString&) { return true; });
    }
    state.SetLabel(std::to_string(examiner.List(TExaminerList::CodeMarks).size()) + " marks");
}

}  // namespace

// 0.. the units above; -25 to -200 the made-up unit of 25,000 to 200,000 lines.
BENCHMARK(BM_AllScans)->DenseRange(0, 2)->Arg(-25)->Arg(-50)->Arg(-100)->Arg(-200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullInstrumentation)
    ->DenseRange(0, 2)->Arg(-25)->Arg(-50)->Arg(-100)->Arg(-200)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ReplaceAllCodeMarks)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
