// Units no one here wrote, instrumented in every procedure and function: each unit that compiled
// before must compile after, and every call must stand right after the BEGIN of the routine it
// names. ZORVANE_EXAMINER_CORPUS names a folder whose units (searched recursively) are taken
// instead of the fixed list; ZORVANE_EXAMINER_UNIT_PATH adds folders (":" between them) where
// fpc looks for the units and include files they need, such as a library's compiled units.

#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "FpcCompiler.h"
#include "PlacementCheck.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Below the Free Pascal sources: a spread of sizes, styles and modes.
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
    "packages/fcl-json/src/jsonreader.pp",
    "packages/fcl-net/src/resolve.pp",
    "packages/fcl-passrc/src/pscanner.pp",
    "packages/fcl-report/src/fpreportdom.pp",
    "packages/fcl-sound/src/fpwavreader.pas",
    "packages/fcl-stl/src/ghashset.pp",
    "packages/fcl-xml/src/htmldefs.pp",
    "packages/fcl-xml/src/xmlreader.pp",
    "packages/paszlib/src/paszlib.pas",
    "packages/paszlib/src/unzip.pas",
};

struct Outcome {
    enum Kind { NotCompiledBefore, Passed, Failed } Result;
    std::string Unit;
    std::string Detail;
    TPlacement Placement = {};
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

Outcome CheckUnit(const fs::path& source, const fs::path& work)
{
    fs::create_directories(work / "before");
    fs::create_directories(work / "after");
    // The examiner opens units by their ".pas" name; fpc wants the file named as the unit.
    fs::path unit = work / source.filename().replace_extension(".pas");
    fs::copy_file(source, unit, fs::copy_options::overwrite_existing);
    // A form's unit takes its form from the file of its own name ({$R *.lfm}).
    for (const char* resource : {".lfm", ".dfm", ".lrs", ".res"}) {
        fs::path form = fs::path(source).replace_extension(resource);
        if (fs::exists(form)) fs::copy_file(form, fs::path(unit).replace_extension(resource), fs::copy_options::overwrite_existing);
    }
    // Its own folder for include files and for the sibling units it uses.
    std::vector<std::string> includes = {fs::canonical(source).parent_path().string()};
    for (const std::string& folder : ExtraUnitFolders()) includes.push_back(folder);

    if (!CompileWithFpc(unit.string(), (work / "before").string(), includes).Compiled)
        return {Outcome::NotCompiledBefore, source.string(), ""};
    Outcome placement{Outcome::Passed, "", ""};
    try {
        TCodeExaminer examiner(unit.string());
        examiner.Pause = {};
        examiner.OpenChosenFile();
        for (TExaminerList list : {TExaminerList::Procedures, TExaminerList::Functions}) {
            for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
            examiner.AddDebugCode(list);
        }
        examiner.SaveUnit();
        placement.Placement = CheckPlacement(examiner.Text());
    } catch (const Exception& error) {
        return {Outcome::Failed, source.string(), "examiner: " + error.Message()};
    }
    FpcResult after = CompileWithFpc(unit.string(), (work / "after").string(), includes);
    placement.Unit = source.string();
    placement.Result = after.Compiled && placement.Placement.Misplaced == 0 && placement.Placement.Missing == 0
                           ? Outcome::Passed
                           : Outcome::Failed;
    placement.Detail = after.Compiled ? placement.Placement.Detail : FirstError(after.Output);
    return placement;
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

    int passed = 0, failed = 0, skipped = 0, misplaced = 0, missing = 0;
    for (const Outcome& outcome : outcomes) {
        if (outcome.Result == Outcome::Passed) ++passed;
        if (outcome.Result == Outcome::NotCompiledBefore) ++skipped;
        misplaced += outcome.Placement.Misplaced;
        missing += outcome.Placement.Missing;
        if (outcome.Result != Outcome::Failed) continue;
        ++failed;
        std::cout << "FAILED " << outcome.Unit << " (" << outcome.Placement.Misplaced << " misplaced, " << outcome.Placement.Missing
                  << " missing)\n  " << outcome.Detail << "\n";
    }
    std::cout << passed << " passed, " << failed << " failed, " << misplaced << " misplaced calls, " << missing
              << " routines without their call";
    if (skipped) std::cout << " (" << skipped << " did not compile before)";
    std::cout << "\n";

    EXPECT_EQ(failed, 0);
    EXPECT_EQ(misplaced, 0);
    if (fixed) {
        EXPECT_EQ(skipped, 0) << "every unit of the fixed list compiles as it stands";
    }
}

}  // namespace
