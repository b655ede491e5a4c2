// Units no one here wrote, instrumented list by list (every procedure, every function, every
// exception handler, every code mark replaced, with marks planted in the routine bodies) and then
// in all lists at once: each unit that
// compiled before must compile after every one of them, and every call must stand right after
// the BEGIN of the routine it names, or first in the handler it is for. ZORVANE_EXAMINER_CORPUS
// names a folder whose units (searched recursively) are taken instead of the fixed list;
// ZORVANE_EXAMINER_UNIT_PATH adds folders (":" between them) where fpc looks for the units and
// include files they need, such as a library's compiled units.

#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "FpcCompiler.h"
#include "PlacementCheck.h"
#include "RoutineBodies.h"
#include "ScratchFolder.h"
#include "UnitFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Below the Free Pascal sources: a spread of sizes, styles and modes, and of ways to write
// exception handlers.
const char* const FixedUnits[] = {
    "packages/chm/src/chmreader.pas",
    "packages/chm/src/htmlutil.pas",
    "packages/chm/src/paslzx.pas",
    "packages/fcl-base/src/base64.pp",
    "packages/fcl-base/src/blowfish.pp",
    "packages/fcl-base/src/contnrs.pp",
    "packages/fcl-base/src/csvdocument.pp",
    "packages/fcl-base/src/custapp.pp",
    "packages/fcl-base/src/fpexprpars.pp",
    "packages/fcl-base/src/fptemplate.pp",
    "packages/fcl-base/src/gettext.pp",
    "packages/fcl-base/src/maskutils.pp",
    "packages/fcl-base/src/rtfpars.pp",
    "packages/fcl-base/src/streamex.pp",
    "packages/fcl-base/src/uriparser.pp",
    "packages/fcl-db/src/base/bufdataset.pas",
    "packages/fcl-db/src/base/sqlscript.pp",
    "packages/fcl-fpcunit/src/plaintestreport.pp",
    "packages/fcl-image/src/fpreadpng.pp",
    "packages/fcl-image/src/fpreadtiff.pas",
    "packages/fcl-js/src/jssrcmap.pas",
    "packages/fcl-json/src/fpjsonrtti.pp",
    "packages/fcl-json/src/jsonreader.pp",
    "packages/fcl-net/src/resolve.pp",
    "packages/fcl-passrc/src/paswrite.pp",
    "packages/fcl-passrc/src/pscanner.pp",
    "packages/fcl-report/src/fpreportdom.pp",
    "packages/fcl-sound/src/fpwavreader.pas",
    "packages/fcl-stl/src/ghashset.pp",
    "packages/fcl-web/src/base/httpdefs.pp",
    "packages/fcl-xml/src/htmldefs.pp",
    "packages/fcl-xml/src/xmlreader.pp",
    "packages/paszlib/src/paszlib.pas",
    "packages/paszlib/src/unzip.pas",
};

// What one run over a unit instruments: a list's every entry, or every code mark.
struct TRun {
    const char* Name;
    std::vector<TExaminerList> Lists;
    bool CodeMarks;
};

const TRun Runs[] = {
    {"procedures", {TExaminerList::Procedures}, false},
    {"functions", {TExaminerList::Functions}, false},
    {"exceptions", {TExaminerList::Exceptions}, false},
    {"code marks", {}, true},
    {"all lists", {TExaminerList::Procedures, TExaminerList::Functions, TExaminerList::Exceptions}, true},
};
constexpr size_t RunCount = std::size(Runs);
constexpr size_t AllLists = RunCount - 1;

struct RunOutcome {
    enum Kind { NothingListed, Passed, Failed } Result = NothingListed;
    std::string Detail;
    int Misplaced = 0;   // calls not first in the routine or handler they are for
    int Missing = 0;     // routines without their call, counted when every list is instrumented
};

struct Outcome {
    bool CompiledBefore = false;
    std::string Unit;
    RunOutcome Runs[RunCount];
};

std::string FirstError(const std::string& output)
{
    size_t at = std::min(output.find("Error:"), output.find("Fatal:"));
    if (at == std::string::npos) return output.substr(0, 300);
    size_t start = output.rfind('\n', at);
    size_t end = output.find('\n', at);
    return output.substr(start == std::string::npos ? 0 : start + 1, end == std::string::npos ? end : end - start - 1);
}

// The folders of ZORVANE_EXAMINER_UNIT_PATH.
std::vector<std::string> ExtraUnitFolders()
{
    std::vector<std::string> folders;
    const char* path = std::getenv("ZORVANE_EXAMINER_UNIT_PATH");
    std::string rest = path ? path : "";
    for (size_t start = 0; start <= rest.size();) {
        size_t end = std::min(rest.find(':', start), rest.size());
        if (end > start) folders.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    return folders;
}

// The unit copied into folder under the name fpc wants (the unit's own, as ".pas"), with its form.
fs::path CopyUnit(const fs::path& source, const fs::path& folder)
{
    fs::create_directories(folder / "out");
    fs::path unit = folder / source.filename().replace_extension(".pas");
    fs::copy_file(source, unit, fs::copy_options::overwrite_existing);
    // A form's unit takes its form from the file of its own name ({$R *.lfm}).
    for (const char* resource : {".lfm", ".dfm", ".lrs", ".res"}) {
        fs::path form = fs::path(source).replace_extension(resource);
        if (fs::exists(form)) fs::copy_file(form, fs::path(unit).replace_extension(resource), fs::copy_options::overwrite_existing);
    }
    return unit;
}

// The sources hold no code marks: one goes in as a line of its own below every BEGIN of a
// routine body that ends its line, where its call is a statement like any other.
void PlantCodeMarks(const fs::path& unit)
{
    TWorkingText text;
    LoadUnitFile(unit.string(), text);
    TPascalCode code(text);
    TRoutineBodies routines(code);
    std::vector<int> begins;
    for (const TRoutineBody& routine : routines.Routines()) {
        bool alone = routine.Begin >= 0 && !code.EndsInComment(routine.Begin) &&
                     code.Code(routine.Begin).find_first_not_of(' ', size_t(routine.AfterBegin)) == AnsiString::npos;
        if (alone) begins.push_back(routine.Begin);
    }
    std::sort(begins.rbegin(), begins.rend());
    begins.erase(std::unique(begins.begin(), begins.end()), begins.end());
    for (int line : begins) text.Insert(line + 1, "  {T=INFO M='corpus';G='check'}");
    SaveUnitFile(unit.string(), text);
}

RunOutcome CheckRun(const TRun& run, const fs::path& source, const fs::path& folder, const std::vector<std::string>& includes)
{
    fs::path unit = CopyUnit(source, folder);
    if (run.CodeMarks) PlantCodeMarks(unit);
    RunOutcome outcome;
    TPlacement routines, handlers;
    try {
        TCodeExaminer examiner(unit.string());
        examiner.Pause = {};
        examiner.OpenChosenFile();
        bool listed = run.CodeMarks && !examiner.List(TExaminerList::CodeMarks).empty();
        for (TExaminerList list : run.Lists) listed = listed || !examiner.List(list).empty();
        if (!listed && &run != &Runs[AllLists]) return outcome;
        for (TExaminerList list : run.Lists) {
            for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
            examiner.AddDebugCode(list);
        }
        if (run.CodeMarks) examiner.ReplaceCodeMarks([](const AnsiString&) { return true; });
        examiner.SaveUnit();
        routines = CheckPlacement(examiner.Text());
        handlers = CheckHandlerPlacement(examiner.Text());
    } catch (const Exception& error) {
        return {RunOutcome::Failed, "examiner: " + error.Message()};
    }
    outcome.Misplaced = routines.Misplaced + handlers.Misplaced;
    // A run of one list leaves the routines of the others without a call.
    outcome.Missing = &run == &Runs[AllLists] ? routines.Missing : 0;
    FpcResult after = CompileWithFpc(unit.string(), (folder / "out").string(), includes);
    bool placed = outcome.Misplaced == 0 && outcome.Missing == 0;
    outcome.Result = after.Compiled && placed ? RunOutcome::Passed : RunOutcome::Failed;
    outcome.Detail = !after.Compiled ? FirstError(after.Output) : handlers.Misplaced ? handlers.Detail : routines.Detail;
    return outcome;
}

Outcome CheckUnit(const fs::path& source, const fs::path& work)
{
    Outcome outcome;
    outcome.Unit = source.string();
    // Its own folder for include files and for the sibling units it uses.
    std::vector<std::string> includes = {fs::canonical(source).parent_path().string()};
    for (const std::string& folder : ExtraUnitFolders()) includes.push_back(folder);
    fs::path unit = CopyUnit(source, work / "before");
    outcome.CompiledBefore = CompileWithFpc(unit.string(), (work / "before" / "out").string(), includes).Compiled;
    if (!outcome.CompiledBefore) return outcome;
    for (size_t r = 0; r < RunCount; ++r)
        outcome.Runs[r] = CheckRun(Runs[r], source, work / std::to_string(r), includes);
    return outcome;
}

std::vector<fs::path> CorpusUnits(bool& fixed)
{
    std::vector<fs::path> units;
    const char* folder = std::getenv("ZORVANE_EXAMINER_CORPUS");
    fixed = !folder || !*folder;
    if (fixed) {
        for (const char* unit : FixedUnits) units.push_back(fs::path(ZORVANE_FPC_SOURCE) / unit);
        return units;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied)) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && (extension == ".pas" || extension == ".pp")) units.push_back(entry.path());
    }
    std::sort(units.begin(), units.end());
    return units;
}

TEST(CorpusCheck, UnitsThatCompiledBeforeCompileAfterInstrumentation)
{
    bool fixed = false;
    std::vector<fs::path> units = CorpusUnits(fixed);
    ASSERT_FALSE(units.empty());
    ScratchFolder folder;

    std::vector<Outcome> outcomes(units.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < units.size(); i = next++)
            outcomes[i] = CheckUnit(units[i], fs::path(folder.Path("unit" + std::to_string(i))));
    };
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < std::max(1u, std::min(4u, std::thread::hardware_concurrency())); ++i)
        workers.emplace_back(work);
    for (std::thread& worker : workers) worker.join();

    size_t compiled = 0;
    for (const Outcome& outcome : outcomes) compiled += outcome.CompiledBefore ? 1 : 0;
    for (size_t r = 0; r < RunCount; ++r) {
        int units = 0, failed = 0, misplaced = 0, missing = 0;
        for (const Outcome& outcome : outcomes) {
            const RunOutcome& run = outcome.Runs[r];
            if (!outcome.CompiledBefore || run.Result == RunOutcome::NothingListed) continue;
            ++units;
            misplaced += run.Misplaced;
            missing += run.Missing;
            if (run.Result != RunOutcome::Failed) continue;
            ++failed;
            std::cout << "FAILED " << Runs[r].Name << ": " << outcome.Unit << " (" << run.Misplaced << " misplaced, "
                      << run.Missing << " missing)\n  " << run.Detail << "\n";
        }
        std::cout << Runs[r].Name << ": " << units - failed << " passed, " << failed << " failed, " << misplaced
                  << " misplaced calls";
        if (r == AllLists) std::cout << ", " << missing << " routines without their call";
        std::cout << "\n";
        if (fixed) {
            EXPECT_EQ(failed, 0) << Runs[r].Name;
            EXPECT_EQ(misplaced, 0) << Runs[r].Name;
        } else {
            EXPECT_LE(failed * 100, units) << Runs[r].Name << ": more than 1 % of the units broke";
        }
    }
    std::cout << compiled << " of " << units.size() << " units compiled before\n";
    if (fixed) {
        EXPECT_EQ(compiled, units.size()) << "every unit of the fixed list compiles as it stands";
    }
}

}  // namespace
