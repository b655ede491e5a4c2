// Creation and destruction of the main window, the settings it keeps between runs and the
// Options dialog that edits five of them.

#include "MainFormUnit.h"

#include "OptionsForm.h"
#include "PositionCtrl.h"
#include "RegUtils.h"

#include <exception>

namespace {
const char* const SettingsKey = "Zorvane";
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

void TForm_Main::LoadSettings()
{
    LoadWindowPlacement(this, SettingsKey, "Form_Main", false);
    // The source window still has its line-number column here, so its width comes back too.
    LoadColumnWidths(ListViewEx_Messages, SettingsKey, "Messages");
    LoadColumnWidths(ListView_Source, SettingsKey, "Source");
    LoadColumnWidths(ListViewEx_KeyMarks, SettingsKey, "Key Marks");
    ShowLineNums = ReadRegBool(SettingsKey, "ShowLineNums", true);
    ExpandMessages = ReadRegBool(SettingsKey, "ExpandMessages", false);
    ExpandFilters = ReadRegBool(SettingsKey, "ExpandFilters", false);
    SaveUserKeyMarks = ReadRegBool(SettingsKey, "SaveUserKeyMarks", true);
    SaveMessageTracking = ReadRegBool(SettingsKey, "SaveMessageTracking", true);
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
        bool shown = ReadRegBool(SettingsKey, v.Value, v.Default);
        v.Item->SetChecked(!shown);
        (this->*v.Click)(this);
    }
    ReadKeyMarks();
    ReadMessageTracks();
}

void TForm_Main::SaveSettings()
{
    SaveWindowPlacement(this, SettingsKey, "Form_Main");
    // A column hidden through the column menu is saved visible.
    TListColumns* columns = ListViewEx_Messages->Columns();
    for (int i = 0; i < columns->Count(); ++i)
        if (columns->Items(i)->Width() == 0) columns->Items(i)->SetWidth(75);
    SaveColumnWidths(ListViewEx_Messages, SettingsKey, "Messages");
    SaveColumnWidths(ListView_Source, SettingsKey, "Source");
    SaveColumnWidths(ListViewEx_KeyMarks, SettingsKey, "Key Marks");
    WriteRegBool(SettingsKey, "ShowLineNums", ShowLineNums);
    WriteRegBool(SettingsKey, "ExpandMessages", ExpandMessages);
    WriteRegBool(SettingsKey, "ExpandFilters", ExpandFilters);
    WriteRegBool(SettingsKey, "MessageFilterTree", MessageFilterTree1->Checked());
    WriteRegBool(SettingsKey, "MessageWindow", MessagesWindow1->Checked());
    WriteRegBool(SettingsKey, "SourceWindow", SourceWindow1->Checked());
    WriteRegBool(SettingsKey, "ExpertMode", ExpertMode1->Checked());
    WriteRegBool(SettingsKey, "SaveUserKeyMarks", SaveUserKeyMarks);
    WriteRegBool(SettingsKey, "SaveMessageTracking", SaveMessageTracking);
    // A set that was not read whole at start would be cut short by saving what is shown.
    if (SaveUserKeyMarks && KeyMarksRead) WriteKeyMarks();
    if (SaveMessageTracking && MessageTracksRead) WriteMessageTracks();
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
