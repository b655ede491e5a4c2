// Creation and destruction of the main window, the settings it keeps between runs and the
// Options dialog that edits five of them.

#include "MainFormUnit.h"

#include "OptionsForm.h"
#include "PositionCtrl.h"
#include "RegUtils.h"
#include "Registry.h"
#include "RegistryTransaction.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {
const char* const SettingsKey = "Zorvane";
// The placement's name among the parts that could not be read.
const char* const PlacementPart = "Form_Main";
// Lines of the error box beyond which the rest is only counted.
constexpr size_t MaxProblemsShown = 10;

AnsiString ProblemsText(const std::vector<AnsiString>& problems)
{
    AnsiString text;
    for (size_t i = 0; i < problems.size() && i < MaxProblemsShown; ++i) text += (i ? ".\n" : "") + problems[i];
    if (problems.size() > MaxProblemsShown)
        text += ".\n" + IntToStr(int(problems.size() - MaxProblemsShown)) + " more entries cannot be read either";
    return text;
}
}  // namespace

void TForm_Main::FormCreate(TObject*)
{
    MessagesPanelHeight = 250;
    NextTraceID = 0;
    // A setting that cannot be read stops the reading, not the creation: the window still gets
    // its sort handler, its column widths and its fixed filter boxes, and the error is shown
    // then.
    std::exception_ptr loadError;
    try {
        LoadSettings();
    } catch (...) {
        loadError = std::current_exception();
    }
    ListViewEx_Messages->OnSorted = [this](TObject* s, int& c) { ListViewEx_MessagesSorted(s, c); };
    TListColumns* columns = ListViewEx_Messages->Columns();
    ClassNameWidth = columns->Items(0)->Width();
    MessageWidth = columns->Items(1)->Width();
    GroupWidth = columns->Items(2)->Width();
    DateWidth = columns->Items(3)->Width();
    TimeWidth = columns->Items(4)->Width();
    ComputerNameWidth = columns->Items(5)->Width();
    AddFixedFilterBoxes();
    if (loadError) std::rethrow_exception(loadError);
}

void TForm_Main::FormDestroy(TObject*)
{
    // The lists are freed also when saving fails; the error is shown afterwards.
    std::exception_ptr saveError;
    try {
        SaveSettings();
    } catch (...) {
        saveError = std::current_exception();
    }
    TraceList.Clear();
    TrackList.Clear();
    if (saveError) std::rethrow_exception(saveError);
}

bool TForm_Main::ReadWhole(const AnsiString& what, const std::function<void()>& read)
{
    uint64_t faults = RegistryFaults().Count;
    std::optional<AnsiString> cause;
    try {
        read();
    } catch (const ERegistryFileError& e) {
        cause = e.Message();
    }
    if (!cause && RegistryFaults().Count == faults) return true;
    if (!cause) cause = RegistryFaults().Last;
    LoadProblems.push_back("Could not read " + what + " (" + *cause + "); what is stored stays as it is");
    return false;
}

bool TForm_Main::Unread(const AnsiString& part) const
{
    return std::find(UnreadSettings.begin(), UnreadSettings.end(), part) != UnreadSettings.end();
}

bool TForm_Main::ReadSetting(const char* name, bool def)
{
    bool value = def;
    try {
        if (ReadWhole(AnsiString("the setting '") + name + "'", [&] { value = ReadRegBool(SettingsKey, name, def); }))
            return value;
    } catch (const ERegistryException& e) {
        LoadProblems.push_back(e.Message() + ": the setting keeps its stored value and is not saved at exit");
    }
    UnreadSettings.push_back(name);
    return def;
}

void TForm_Main::WriteSetting(const char* name, bool value)
{
    if (!Unread(name)) WriteRegBool(SettingsKey, name, value);
}

// What cannot be read is reported together at the end; everything else is still read, on one
// connection to the registry.
void TForm_Main::LoadSettings()
{
    LoadProblems.clear();
    TRegistryTransaction reading(TRegistryTransaction::TKind::Read);
    if (!ReadWhole("the window's placement", [this] { LoadWindowPlacement(this, SettingsKey, PlacementPart, false); }))
        UnreadSettings.push_back(PlacementPart);
    // The source window still has its line-number column here, so its width comes back too.
    for (auto [list, prefix] : ColumnWidthParts()) {
        try {
            if (!ReadWhole(AnsiString("the column widths of ") + prefix, [&] { LoadColumnWidths(list, SettingsKey, prefix); }))
                UnreadSettings.push_back(prefix);
        } catch (const Exception& e) {
            LoadProblems.push_back(e.Message());
        }
    }
    ShowLineNums = ReadSetting("ShowLineNums", true);
    ExpandMessages = ReadSetting("ExpandMessages", false);
    ExpandFilters = ReadSetting("ExpandFilters", false);
    SaveUserKeyMarks = ReadSetting("SaveUserKeyMarks", true);
    SaveMessageTracking = ReadSetting("SaveMessageTracking", true);
    if (!ShowLineNums) ListView_Source->Columns()->Delete(1);
    if (ExpandMessages) {
        TTreeNodes* nodes = TreeView_Main->Items();
        for (int i = 0; i < nodes->Count(); ++i) nodes->Item(i)->Expand(true);
    }
    if (ExpandFilters)
        for (TPanelExpander* panel : {PanelExpander_Class, PanelExpander_Computer, PanelExpander_Group, PanelExpander_MessType})
            panel->SetExpand(true);
    // Each view is read and applied before the next: its item is set to the opposite of the
    // stored state and clicked, so that the handler lays the window out for it.
    struct TView {
        const char* Value;
        bool Default;
        TMenuItem* Item;
        void (TForm_Main::*Click)(TObject*);
    };
    const TView views[] = {{"MessageFilterTree", true, MessageFilterTree1, &TForm_Main::MessageFilterTree1Click},
                           {"MessageWindow", true, MessagesWindow1, &TForm_Main::MessagesWindow1Click},
                           {"SourceWindow", true, SourceWindow1, &TForm_Main::SourceWindow1Click},
                           {"ExpertMode", false, ExpertMode1, &TForm_Main::ExpertMode1Click}};
    for (const TView& v : views) {
        bool shown = ReadSetting(v.Value, v.Default);
        v.Item->SetChecked(!shown);
        (this->*v.Click)(this);
    }
    // A set read only in part is not replaced at exit.
    if (!ReadWhole("the key marks", [this] { ReadKeyMarks(); })) KeyMarksRead = false;
    if (!ReadWhole("the message tracks", [this] { ReadMessageTracks(); })) MessageTracksRead = false;
    try {
        reading.Commit();   // the defaults written for missing values
    } catch (const ERegistryException& e) {
        LoadProblems.push_back("The settings' defaults were not stored: " + e.Message());
    }
    if (!LoadProblems.empty()) throw Exception(ProblemsText(LoadProblems));
}

// The lists whose column widths are kept, with their prefixes.
std::vector<std::pair<TCustomListView*, const char*>> TForm_Main::ColumnWidthParts() const
{
    return {{ListViewEx_Messages, "Messages"}, {ListView_Source, "Source"}, {ListViewEx_KeyMarks, "Key Marks"}};
}

// Placement, widths and settings land together, then the marks and the tracks each; a part that
// cannot be saved is named in the error, and the others are still saved.
void TForm_Main::SaveSettings()
{
    std::vector<AnsiString> failures;
    auto save = [&](const char* what, const std::function<void()>& write) {
        try {
            write();
        } catch (const Exception& e) {
            failures.push_back(AnsiString(what) + " were not saved: " + e.Message());
        }
    };
    save("The window's settings", [this] { SaveWindowSettings(); });
    // A set that was not read at start would be cut short by saving what is shown.
    if (SaveUserKeyMarks && KeyMarksRead) save("The key marks", [this] { WriteKeyMarks(); });
    if (SaveMessageTracking && MessageTracksRead) save("The message tracks", [this] { WriteMessageTracks(); });
    if (!failures.empty()) throw Exception(ProblemsText(failures));
}

void TForm_Main::SaveWindowSettings()
{
    TRegistryTransaction transaction;
    if (!Unread(PlacementPart)) SaveWindowPlacement(this, SettingsKey, PlacementPart);
    // A column hidden through the column menu is saved visible.
    TListColumns* columns = ListViewEx_Messages->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        if (columns->Items(i)->Width() == 0) columns->Items(i)->SetWidth(75);
    for (auto [list, prefix] : ColumnWidthParts())
        if (!Unread(prefix)) SaveColumnWidths(list, SettingsKey, prefix);
    WriteSetting("ShowLineNums", ShowLineNums);
    WriteSetting("ExpandMessages", ExpandMessages);
    WriteSetting("ExpandFilters", ExpandFilters);
    WriteSetting("MessageFilterTree", MessageFilterTree1->Checked());
    WriteSetting("MessageWindow", MessagesWindow1->Checked());
    WriteSetting("SourceWindow", SourceWindow1->Checked());
    WriteSetting("ExpertMode", ExpertMode1->Checked());
    WriteSetting("SaveUserKeyMarks", SaveUserKeyMarks);
    WriteSetting("SaveMessageTracking", SaveMessageTracking);
    transaction.Commit();
}

void TForm_Main::MainMenu_OptionsClick(TObject*)
{
    TOwnedPtr<TForm_Options> options(new TForm_Options(this));
    options->CheckBox_ExpandMessages->SetChecked(ExpandMessages);
    options->CheckBox_ExpandFilters->SetChecked(ExpandFilters);
    options->CheckBox_ShowLineNumbers->SetChecked(ShowLineNums);
    options->CheckBox_SaveKeys->SetChecked(SaveUserKeyMarks);
    options->CheckBox_SaveTracking->SetChecked(SaveMessageTracking);
    bool showedLineNums = ShowLineNums;
    if (options->ShowModal() != mrOk) return;
    ExpandMessages = options->CheckBox_ExpandMessages->Checked();
    ExpandFilters = options->CheckBox_ExpandFilters->Checked();
    ShowLineNums = options->CheckBox_ShowLineNumbers->Checked();
    SaveUserKeyMarks = options->CheckBox_SaveKeys->Checked();
    SaveMessageTracking = options->CheckBox_SaveTracking->Checked();
    if (ShowLineNums == showedLineNums) return;
    // The rows carry their line numbers all the time, so a column added again shows them at once.
    TListColumns* columns = ListView_Source->Columns();
    if (columns->Count() == 1) {
        TListColumn* column = columns->Add();
        column->SetCaption("Line Number");
        column->SetWidth(80);
    } else {
        columns->Delete(1);
    }
}
