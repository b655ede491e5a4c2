// Cost of the registry helpers as the viewer uses them: every call outside a transaction opens
// its own connection.

#include "RegUtils.h"
#include "RegistryTransaction.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

// A registry file of its own for the run, removed afterwards.
class BenchRegistry {
public:
    BenchRegistry()
    {
        FFolder = std::filesystem::temp_directory_path() / ("zorvane-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(FFolder);
        setenv("ZORVANE_REGISTRY", (FFolder / "registry.db").c_str(), 1);
    }
    ~BenchRegistry()
    {
        unsetenv("ZORVANE_REGISTRY");
        std::filesystem::remove_all(FFolder);
    }

private:
    std::filesystem::path FFolder;
};

void ReadStoredBool(benchmark::State& state)
{
    BenchRegistry registry;
    WriteRegBool("Zorvane", "ShowLineNums", true);
    for (auto _ : state) benchmark::DoNotOptimize(ReadRegBool("Zorvane", "ShowLineNums", false));
}
BENCHMARK(ReadStoredBool);

void WriteString(benchmark::State& state)
{
    BenchRegistry registry;
    for (auto _ : state) WriteRegString("Zorvane", "Value", "text");
}
BENCHMARK(WriteString);

// N key marks as the main window stores them, one key each.
void WriteKeyMarks(int count)
{
    for (int i = 0; i < count; ++i) {
        AnsiString key = "Zorvane\\KeyMarks\\" + IntToStr(i);
        WriteRegString(key, "MeaningFullDesc", "begin");
        WriteRegString(key, "Line Number", IntToStr(i + 1));
        WriteRegString(key, "Unit Name", "/src/unit1.pas");
        WriteRegString(key, "Description", "");
    }
}

// The exit-time rewrite of N key marks: delete the set, write it again, in one transaction.
void RewriteKeyMarks(benchmark::State& state)
{
    BenchRegistry registry;
    for (auto _ : state) {
        TRegistryTransaction transaction;
        DeleteRegKey("Zorvane\\KeyMarks");
        WriteKeyMarks(int(state.range(0)));
        transaction.Commit();
    }
}
BENCHMARK(RewriteKeyMarks)->Arg(100)->Unit(benchmark::kMillisecond);

// The exit-time rewrite of a set that held entries which cannot be read: the stored set is read
// first, for those entries, which are kept, then deleted and written again, in one transaction.
void ReadAndRewriteKeyMarks(benchmark::State& state)
{
    BenchRegistry registry;
    int count = int(state.range(0));
    {
        TRegistryTransaction transaction;
        WriteKeyMarks(count);
        transaction.Commit();
    }
    for (auto _ : state) {
        TRegistryTransaction transaction;
        int32_t stored = CountRegSubKeys("Zorvane\\KeyMarks\\");
        for (int32_t i = 0; i < stored; ++i) {
            AnsiString key = "Zorvane\\KeyMarks\\" + IntToStr(i);
            AnsiString text;
            for (const char* name : {"MeaningFullDesc", "Line Number", "Unit Name", "Description"})
                ReadRegString(key, name, "", text);
        }
        DeleteRegKey("Zorvane\\KeyMarks");
        WriteKeyMarks(count);
        transaction.Commit();
    }
}
BENCHMARK(ReadAndRewriteKeyMarks)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The start-time reading of N stored key marks as the main window reads them: count the subkeys,
// then four texts of each, all in one reading transaction.
void ReadKeyMarks(benchmark::State& state)
{
    BenchRegistry registry;
    {
        TRegistryTransaction transaction;
        WriteKeyMarks(int(state.range(0)));
        transaction.Commit();
    }
    for (auto _ : state) {
        TRegistryTransaction reading(TRegistryTransaction::TKind::Read);
        int32_t count = CountRegSubKeys("Zorvane\\KeyMarks\\");
        for (int32_t i = 0; i < count; ++i) {
            AnsiString key = "Zorvane\\KeyMarks\\" + IntToStr(i);
            AnsiString text;
            for (const char* name : {"MeaningFullDesc", "Line Number", "Unit Name", "Description"})
                ReadRegString(key, name, "", text);
            benchmark::DoNotOptimize(text);
        }
    }
}
BENCHMARK(ReadKeyMarks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
