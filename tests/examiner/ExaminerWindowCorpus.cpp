// Real units instrumented through the examiner window, as a user would: every procedure and
// function selected on its tab, "&Add Debug Code To Selected Methods", then "&Close" with Yes. The
// saved unit must be the engine's own result byte for byte, so the engine's corpus check (which
// compiles the results) holds for the window too. ZORVANE_EXAMINER_CORPUS names a folder searched
// instead of the default one.

#include "ExaminerWindowTesting.h"
#include "ScratchFolder.h"
#include "UnitFile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> CorpusUnits()
{
    const char* chosen = std::getenv("ZORVANE_EXAMINER_CORPUS");
    bool recursive = chosen && *chosen;
    fs::path folder = recursive ? fs::path(chosen) : fs::path(ZORVANE_FPC_SOURCE) / "packages/fcl-base/src";
    std::vector<fs::path> units;
    auto take = [&](const fs::directory_entry& entry) {
        std::string extension = entry.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), ::tolower);
        if (entry.is_regular_file() && (extension == ".pas" || extension == ".pp")) units.push_back(entry.path());
    };
    if (recursive)
        for (const auto& entry : fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied))
            take(entry);
    else
        for (const auto& entry : fs::directory_iterator(folder)) take(entry);
    std::sort(units.begin(), units.end());
    return units;
}

const TExaminerList RoutineLists[] = {TExaminerList::Procedures, TExaminerList::Functions};

// The engine alone; the result is the error it raised, if any.
std::string ByTheEngine(const std::string& unit)
{
    FakeClock clock;
    try {
        TCodeExaminer examiner(unit);
        examiner.Pause = {};
        examiner.OpenChosenFile();
        for (TExaminerList list : RoutineLists) {
            for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
            examiner.AddDebugCode(list);
        }
        examiner.SaveUnit();
    } catch (const Exception& error) {
        return error.Message();
    }
    return "";
}

std::string ThroughTheWindow(const std::string& unit)
{
    FakeClock clock;
    ExaminerWindowScript script;
    script.OnExaminer = [](TFrm_ZorvaneAddOn& examiner) {
        TTabSheet* tabs[] = {examiner.TabSheet_Procedures, examiner.TabSheet_Function};
        for (int i = 0; i < 2; ++i) {
            UiTest::SelectTab(examiner.PageControl1, tabs[i]);
            TListView* view = examiner.ListViewOf(RoutineLists[i]);
            for (int row = 0; row < view->Items()->Count(); ++row) view->Items()->Item(row)->SetSelected(true);
            UiTest::Click(examiner.Btn_AddDebugCode);
        }
        UiTest::Click(examiner.Btn_Close);
    };
    script.Replies = {IDYES};
    TOwnedPtr<TFrm_ZorvaneAddOn> examiner(NewForm<TFrm_ZorvaneAddOn>(nullptr, unit));
    examiner->ShowModal();
    return script.Errors.empty() ? "" : script.Errors[0];
}

// The first line where two texts differ, for a short failure message.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
    if (at == a.size() && at == b.size()) return "";
    size_t start = a.rfind('\n', at == 0 ? 0 : at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    auto line = [start](const std::string& text) { return text.substr(start, text.find('\n', start) - start); };
    return "window: " + line(a) + "\nengine: " + line(b);
}

TEST(ExaminerWindowCorpus, TheWindowWritesWhatTheEngineWrites)
{
    std::vector<fs::path> units = CorpusUnits();
    ASSERT_FALSE(units.empty());
    ScratchFolder folder;
    int instrumented = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        // The examiner opens units by their ".pas" name; both runs use the same path, which the
        // generated constant names.
        fs::path unit = fs::path(folder.Path(units[i].filename().replace_extension(".pas").string()));
        fs::copy_file(units[i], unit, fs::copy_options::overwrite_existing);
        std::string engineError = ByTheEngine(unit.string());
        std::string byEngine = ReadBytes(unit.string());
        fs::remove(BackupFileName(unit.string()));
        fs::copy_file(units[i], unit, fs::copy_options::overwrite_existing);
        std::string windowError = ThroughTheWindow(unit.string());
        std::string byWindow = ReadBytes(unit.string());
        fs::remove(BackupFileName(unit.string()));

        EXPECT_EQ(windowError, engineError) << units[i];
        EXPECT_EQ(FirstDifference(byWindow, byEngine), "") << units[i];
        instrumented += byWindow.find("AddDebug(") != std::string::npos;
    }
    std::cout << units.size() << " units, " << instrumented << " with calls, each as the engine wrote it\n";
    EXPECT_GT(instrumented, 0);
}

}  // namespace
