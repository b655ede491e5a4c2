// The main window's settings across starts and exits, and the Options dialog.

#include "ModalDriver.h"
#include "OptionsForm.h"
#include "SettingsFixture.h"
#include "WinApi.h"
#include "WriteProtection.h"

namespace {

// Placement values sit in their own subkey, named by form or list and field, such as "Form_Main :
// Width".
const AnsiString Placement = "\\Software\\Varnox\\WindowPlacement\\Zorvane";

int32_t StoredPlacement(const AnsiString& name)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // -999 means no key or no value; no test stores it, so a check can expect absence without an
    // optional.
    if (!reg.OpenKeyReadOnly(Placement) || !reg.ValueExists(name)) return -999;
    return reg.ReadInteger(name);
}

// Stores text where the window expects an integer, so the value cannot be read as a number.
void StorePlacementText(const AnsiString& name, const AnsiString& value)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(Placement, true));
    reg.WriteString(name, value);
}

// Writes several placement integers through one open key, in list order.
void StorePlacement(std::initializer_list<std::pair<const char*, int32_t>> values)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(Placement, true));
    for (auto& [name, value] : values) reg.WriteInteger(name, value);
}

struct TNamedBool {
    const char* Name;
    int32_t Stored;
};
// Each option the window stores as an integer Boolean, with the value a first start writes: -1 for
// on, 0 for off.
const TNamedBool Defaults[] = {{"ShowLineNums", -1},      {"ExpandMessages", 0},      {"ExpandFilters", 0},
                               {"SaveUserKeyMarks", -1},  {"SaveMessageTracking", -1}, {"MessageFilterTree", -1},
                               {"MessageWindow", -1},     {"SourceWindow", -1},        {"ExpertMode", 0}};

class OptionsTest : public SettingsTest {
protected:
    // The four filter panels whose Expand state follows the ExpandFilters option.
    std::vector<TPanelExpander*> FilterPanels() const
    {
        return {Form->PanelExpander_Class, Form->PanelExpander_Computer, Form->PanelExpander_Group,
                Form->PanelExpander_MessType};
    }
    // Leaves are skipped, so only nodes with children decide; a tree with no such nodes counts as
    // expanded.
    bool AllTreeNodesExpanded() const
    {
        TTreeNodes* nodes = Form->TreeView_Main->Items();
        for (int i = 0; i < nodes->Count(); ++i)
            if (nodes->Item(i)->HasChildren() && !nodes->Item(i)->Expanded()) return false;
        return true;
    }
};

} // namespace

// SetUp has already opened the window, so the defaults must be written at start, while the
// placement appears only once CloseWindow runs.
TEST_F(OptionsTest, AFirstStartWritesTheDefaultsAndItsExitThePlacement)
{
    for (const TNamedBool& v : Defaults) EXPECT_EQ(StoredInteger("Zorvane", v.Name), v.Stored) << v.Name;
    EXPECT_EQ(Form->ListView_Source->Columns()->Count(), 2);
    EXPECT_TRUE(Form->MessageFilterTree1->Checked() && Form->MessagesWindow1->Checked() && Form->SourceWindow1->Checked());
    EXPECT_FALSE(Form->ExpertMode1->Checked());
    EXPECT_FALSE(Form->TabSheet_Tracking->TabVisible());
    EXPECT_FALSE(Form->TreeView_Main->Items()->GetFirstNode()->GetNextSibling()->Expanded());
    for (TPanelExpander* panel : FilterPanels()) EXPECT_FALSE(panel->Expand()) << panel->Name();
    // Each list key is created empty at start, so a key with no subkeys means none are saved, not
    // that nothing was ever written.
    for (const char* key : {"KeyMarks", "MessageTracking\\Exact", "MessageTracking\\StartWith", "MessageTracking\\Containing"}) {
        EXPECT_TRUE(KeyExists(AnsiString("Zorvane\\") + key)) << key;
        EXPECT_TRUE(SubKeys(AnsiString("Zorvane\\") + key).empty()) << key;
    }
    EXPECT_EQ(StoredPlacement("Form_Main : Left"), -999);
    EXPECT_TRUE(Errors.empty());

    CloseWindow();
    EXPECT_EQ(StoredPlacement("Form_Main : ShowCmd"), 0);
    EXPECT_EQ(StoredPlacement("Form_Main : Width"), 845);
    EXPECT_EQ(StoredPlacement("ReportColWidth : Messages[1]"), 350);
    EXPECT_EQ(StoredPlacement("ReportColWidth : Source[1]"), 80);
    EXPECT_EQ(StoredPlacement("ReportColWidth : Key Marks[0]"), 600);
    // The exit rewrites the same option values.
    for (const TNamedBool& v : Defaults) EXPECT_EQ(StoredInteger("Zorvane", v.Name), v.Stored) << v.Name;
}

TEST_F(OptionsTest, AStoredBooleanCountsByItsLowSixteenBits)
{
    struct Case {
        int32_t stored;
        bool on;
    } cases[] = {{-1, true}, {1, true}, {65536, false}, {0, false}};
    for (const Case& c : cases) {
        // Stored options are read only at start, so the window is reopened for each value.
        CloseWindow();
        StoreInteger("Zorvane", "ExpertMode", c.stored);
        OpenWindow();
        EXPECT_EQ(Form->ExpertMode1->Checked(), c.on) << c.stored;
        // Expert mode also decides the tracking tab and menu item, so all three follow the one
        // value.
        EXPECT_EQ(Form->TabSheet_Tracking->TabVisible(), c.on) << c.stored;
        EXPECT_EQ(Form->MessageTracking1->Visible(), c.on) << c.stored;
    }
}

TEST_F(OptionsTest, StoredOptionsShapeTheWindowAtStart)
{
    CloseWindow();
    // These values are the opposite of every default, so each stored value has a visible effect.
    for (const char* name : {"ShowLineNums", "MessageFilterTree", "MessageWindow", "SourceWindow"})
        StoreInteger("Zorvane", name, 0);
    for (const char* name : {"ExpandMessages", "ExpandFilters"}) StoreInteger("Zorvane", name, -1);
    OpenWindow();
    // Without line numbers the source list keeps only its first column.
    EXPECT_EQ(Form->ListView_Source->Columns()->Count(), 1);
    EXPECT_TRUE(AllTreeNodesExpanded());
    for (TPanelExpander* panel : FilterPanels()) EXPECT_TRUE(panel->Expand()) << panel->Name();
    EXPECT_FALSE(Form->MessageFilterTree1->Checked() || Form->MessagesWindow1->Checked() || Form->SourceWindow1->Checked());
    EXPECT_FALSE(Form->PageControl_Main->Visible());
    EXPECT_FALSE(Form->Panel_Main_Messages->Visible());
    EXPECT_FALSE(Form->Panel_Main_Source->Visible());
    // The filter panels grow as the fixed boxes and later ones arrive.
    EXPECT_EQ(Form->PanelExpander_MessType->Items().Count(), 4);
}

TEST_F(OptionsTest, AColumnHiddenAtExitComesBackSeventyFiveWide)
{
    Form->Message1Click(Form->Message1);
    ASSERT_EQ(Form->ListViewEx_Messages->Columns()->Items(1)->Width(), 0);
    CloseWindow();
    EXPECT_EQ(StoredPlacement("ReportColWidth : Messages[1]"), 75);
    OpenWindow();
    EXPECT_EQ(Form->ListViewEx_Messages->Columns()->Items(1)->Width(), 75);
    EXPECT_EQ(Form->MessageWidth, 75);
}

TEST_F(OptionsTest, OptionsOkTakesTheBoxesAndCancelChangesNothing)
{
    TListItem* line = Form->ListView_Source->Items()->Add();
    line->SetCaption("begin");
    line->SubItems().Add("12");
    // Each answer turns the line-number box over and ticks the others as the case says.
    struct Case {
        const char* what;
        bool expand, saveMarks;
        TModalResult result;
        int columnsAfter;
    } cases[] = {
        {"ok, line numbers off", true, false, mrOk, 1},
        {"cancel", false, true, mrCancel, 1},
        {"ok, line numbers on", false, true, mrOk, 2},
    };
    for (const Case& c : cases) {
        std::vector<bool> shown;
        // The script runs while the dialog is shown modally: it records the five boxes as the
        // dialog opened them, changes some and closes with OK or Cancel.
        TModalScriptScope script([&](TModalWindow& w) {
            auto* options = dynamic_cast<TForm_Options*>(w.Form);
            ASSERT_NE(options, nullptr);
            EXPECT_EQ(options->Caption(), "Zorvane Options");
            for (TCheckBox* box : {options->CheckBox_ExpandMessages, options->CheckBox_ExpandFilters,
                                   options->CheckBox_ShowLineNumbers, options->CheckBox_SaveKeys,
                                   options->CheckBox_SaveTracking})
                shown.push_back(box->Checked());
            options->CheckBox_ShowLineNumbers->SetChecked(!options->CheckBox_ShowLineNumbers->Checked());
            options->CheckBox_ExpandMessages->SetChecked(c.expand);
            options->CheckBox_ExpandFilters->SetChecked(c.expand);
            options->CheckBox_SaveKeys->SetChecked(c.saveMarks);
            (c.result == mrOk ? options->Button1 : options->Button2)->Click();
        });
        // Taken before the dialog opens, so the boxes it shows can be compared with the window's
        // fields and a cancel checked against them.
        bool before[] = {Form->ExpandMessages, Form->ExpandFilters, Form->ShowLineNums, Form->SaveUserKeyMarks,
                         Form->SaveMessageTracking};
        Form->MainMenu_Options->Click();
        // Exactly one modal window must be shown for each menu click.
        ASSERT_EQ(script.Shown.size(), 1u) << c.what;
        EXPECT_EQ(shown, std::vector<bool>(std::begin(before), std::end(before))) << c.what;
        // Nothing is written before the exit.
        EXPECT_EQ(StoredInteger("Zorvane", "ExpandFilters"), 0) << c.what;
        TListColumns* columns = Form->ListView_Source->Columns();
        ASSERT_EQ(columns->Count(), c.columnsAfter) << c.what;
        if (c.result == mrOk) {
            // before[2] is ShowLineNums, which the script always flips.
            EXPECT_EQ(Form->ShowLineNums, !before[2]) << c.what;
            EXPECT_EQ(Form->ExpandMessages, c.expand) << c.what;
            EXPECT_EQ(Form->ExpandFilters, c.expand) << c.what;
            EXPECT_EQ(Form->SaveUserKeyMarks, c.saveMarks) << c.what;
        } else {
            bool after[] = {Form->ExpandMessages, Form->ExpandFilters, Form->ShowLineNums, Form->SaveUserKeyMarks,
                            Form->SaveMessageTracking};
            // Cancel must leave all five fields as they were, although the script changed boxes.
            EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(after))) << c.what;
        }
    }
    // After the last OK the line-number column is back at index 1 with its caption and a width of
    // 80, and the existing row's subitem survived the removal and re-adding.
    TListColumn* numbers = Form->ListView_Source->Columns()->Items(1);
    EXPECT_EQ(numbers->Caption(), "Line Number");
    EXPECT_EQ(numbers->Width(), 80);
    EXPECT_EQ(line->SubItems().Strings(0), "12");

    // The last OK set expand off and key saving on, and line numbers ended on, so these are what
    // the exit writes.
    CloseWindow();
    EXPECT_EQ(StoredInteger("Zorvane", "ExpandFilters"), 0);
    EXPECT_EQ(StoredInteger("Zorvane", "SaveUserKeyMarks"), -1);
    EXPECT_EQ(StoredInteger("Zorvane", "ShowLineNums"), -1);
}

TEST_F(OptionsTest, ExpandOptionsActAtTheNextStart)
{
    TModalScriptScope script([](TModalWindow& w) {
        // static_cast relies on the Options dialog being the only modal window here, which the
        // previous test checks with dynamic_cast.
        auto* options = static_cast<TForm_Options*>(w.Form);
        options->CheckBox_ExpandMessages->SetChecked(true);
        options->CheckBox_ExpandFilters->SetChecked(true);
        options->Button1->Click();
    });
    Form->MainMenu_Options->Click();
    // OK only stores the choice in the window's fields; nothing is expanded until the window is
    // opened again.
    EXPECT_FALSE(AllTreeNodesExpanded());
    CloseWindow();
    OpenWindow();
    EXPECT_TRUE(AllTreeNodesExpanded());
    for (TPanelExpander* panel : FilterPanels()) EXPECT_TRUE(panel->Expand()) << panel->Name();
}

// Without write access every option reads on, nothing stored is read or changed, and nothing is
// reported.
TEST_F(OptionsTest, ARegistryThatCannotBeWrittenTurnsEveryOptionOnAndSavesNothing)
{
    CloseWindow();
    // Every option is stored as 0, so an option that reads on while the file is protected can only
    // come from the unwritable case.
    for (const TNamedBool& v : Defaults) StoreInteger("Zorvane", v.Name, 0);
    StoreMark(0, {"stored", "3", "/src/Unit1.pas", ""});
    StorePlacement({{"Form_Main : Left", 30}, {"Form_Main : Top", 40}, {"Form_Main : Width", 500},
                    {"Form_Main : Height", 300}, {"Form_Main : ShowCmd", 0}});
    {
        // The window opens and exits while the registry file cannot be written; the checks after
        // the block read the file once the protection object is gone.
        WriteProtection protection(Scratch.Path("registry.db"));
        // Where the protection cannot be applied the test is skipped rather than run against a
        // file that can still be written.
        if (!protection.Applied()) GTEST_SKIP() << "cannot make a file unwritable here";
        OpenWindow();
        EXPECT_TRUE(Form->ShowLineNums && Form->ExpandMessages && Form->ExpandFilters && Form->SaveUserKeyMarks &&
                    Form->SaveMessageTracking);
        EXPECT_TRUE(Form->MessageFilterTree1->Checked() && Form->MessagesWindow1->Checked() &&
                    Form->SourceWindow1->Checked() && Form->ExpertMode1->Checked());
        EXPECT_EQ(Form->ListView_Source->Columns()->Count(), 2);
        EXPECT_TRUE(AllTreeNodesExpanded());
        // The stored mark is not loaded, so the list starts empty.
        EXPECT_TRUE(Marks().empty());
        // Placement is still read.
        EXPECT_EQ(Form->BoundsRect(), Bounds(30, 40, 500, 300));
        // A new mark and new bounds give the exit something to save, and the checks below show
        // that none of it was written.
        AddMark({"new", "1", "/src/Unit2.pas", ""});
        Form->SetBounds(60, 70, 400, 200);
        CloseWindow();
    }
    EXPECT_TRUE(Errors.empty());
    // Every stored value is as seeded: options 0, mark 0 unchanged, no mark 1 and the placement
    // still at 30.
    for (const TNamedBool& v : Defaults) EXPECT_EQ(StoredInteger("Zorvane", v.Name), 0) << v.Name;
    EXPECT_EQ(StoredMark(0), (TMark{"stored", "3", "/src/Unit1.pas", ""}));
    EXPECT_FALSE(KeyExists("Zorvane\\KeyMarks\\1"));
    EXPECT_EQ(StoredPlacement("Form_Main : Left"), 30);
}

// Marks and tracks that could not be read at start are not taken for none when the registry can
// be written again by the exit.
TEST_F(OptionsTest, WhatCouldNotBeReadAtStartIsNotErasedWhenTheRegistryOpensLater)
{
    CloseWindow();
    StoreMark(0, {"stored", "3", "/src/Unit1.pas", ""});
    StoreString("Zorvane\\MessageTracking\\Exact\\0", "TrackMessage", "kept");
    {
        WriteProtection protection(Scratch.Path("registry.db"));
        if (!protection.Applied()) GTEST_SKIP() << "cannot make a file unwritable here";
        OpenWindow();
        EXPECT_TRUE(Marks().empty());
        // The track stored under Exact is not loaded either.
        EXPECT_EQ(Form->TrackList.Count(), 0);
    }
    // This exit runs after the block, with the file writable again: the options, read as on while
    // protected, are saved as -1, while the mark and the track keep their stored values because
    // they were never read.
    CloseWindow();
    EXPECT_TRUE(Errors.empty());
    EXPECT_EQ(StoredMark(0), (TMark{"stored", "3", "/src/Unit1.pas", ""}));
    EXPECT_EQ(StoredString("Zorvane\\MessageTracking\\Exact\\0", "TrackMessage"), "kept");
    // The settings themselves are the window's state and are written.
    EXPECT_EQ(StoredInteger("Zorvane", "ExpertMode"), -1);
}

// A stored value of another type is reported with what becomes of it; everything else is still
// read, what the user changes is saved, and the value that could not be read stays as stored.
TEST_F(OptionsTest, AValueThatCannotBeReadIsReportedAndKeptWhileEverythingElseIsSaved)
{
    const TMark first{"first", "1", "/src/A.pas", ""}, second{"second", "2", "/src/B.pas", ""},
        added{"added", "9", "/src/C.pas", ""};
    // Each case spoils one stored value through store, which runs after the common seeding; error
    // is the single report expected at start, marksRead the marks then shown, and keptAsStored
    // checks the spoiled value after the exit. In the key-mark case the unreadable mark 1 is kept
    // but written after first and added, so its Unit Name of 7 is expected under mark 2.
    struct Case {
        const char* what;
        std::function<void()> store;
        const char* error;
        std::vector<TMark> marksRead;
        std::function<bool()> keptAsStored;
    } cases[] = {
        {"a Boolean", [] { StoreString("Zorvane", "ShowLineNums", "yes"); },
         "Invalid data type for 'ShowLineNums': the setting keeps its stored value and is not saved at exit",
         {first, second}, [] { return StoredString("Zorvane", "ShowLineNums") == "yes"; }},
        {"a column width", [] { StorePlacementText("ReportColWidth : Source[0]", "wide"); },
         "Failed to get data for 'ReportColWidth : Source[0]'", {first, second}, [] { return true; }},
        {"a column width below -2", [] { StorePlacement({{"ReportColWidth : Messages[0]", INT32_MIN}}); },
         "Range check error: 'ReportColWidth : Messages[0]' holds -2147483648", {first, second},
         [] { return true; }},
        {"a key mark", [] { StoreInteger("Zorvane\\KeyMarks\\1", "Unit Name", 7); },
         "Invalid data type for 'Unit Name' in key mark 1: it stays stored as it is, but is not shown", {first},
         [] { return StoredInteger("Zorvane\\KeyMarks\\2", "Unit Name") == 7; }},
    };
    for (const Case& c : cases) {
        CloseWindow();
        // Each case starts from an empty store, so earlier cases' writes cannot carry over.
        ClearStored();
        StoreMark(0, first);
        StoreMark(1, second);
        // Expert mode on and the source window off differ from the defaults, showing that the
        // other options are still read despite the spoiled value.
        StoreInteger("Zorvane", "ExpertMode", -1);
        StoreInteger("Zorvane", "SourceWindow", 0);
        c.store();
        // Cleared after seeding, so only the reports from this start are compared.
        Errors.clear();
        OpenWindow();
        EXPECT_EQ(Errors, std::vector<AnsiString>{c.error}) << c.what;
        EXPECT_EQ(Marks(), c.marksRead) << c.what;
        EXPECT_TRUE(Form->ExpertMode1->Checked()) << c.what;
        EXPECT_FALSE(Form->SourceWindow1->Checked()) << c.what;
        EXPECT_EQ(Form->PanelExpander_MessType->Items().Count(), 4) << c.what;
        EXPECT_EQ(Form->PanelExpander_Class->Items().Count(), 1) << c.what;
        AddMark(added);
        // Turning expert mode off is a user change that must reach the registry despite the
        // earlier error.
        Form->ExpertMode1Click(Form->ExpertMode1);
        CloseWindow();
        EXPECT_TRUE(c.keptAsStored()) << c.what;
        EXPECT_EQ(StoredInteger("Zorvane", "ExpertMode"), 0) << c.what;
        EXPECT_EQ(StoredInteger("Zorvane", "SourceWindow"), 0) << c.what;
        Errors.clear();
        OpenWindow();
        std::vector<TMark> marks = c.marksRead;
        marks.push_back(added);
        EXPECT_EQ(Marks(), marks) << c.what;
        EXPECT_FALSE(Form->ExpertMode1->Checked()) << c.what;
        // At most one report on the second start: a value still stored as it was may be reported
        // again.
        EXPECT_LE(Errors.size(), 1u) << c.what;
    }
}

// A stored size that no window can have is bounded when the window comes back, and so it is saved
// sane again.
TEST_F(OptionsTest, ABadStoredPlacementComesBackOnTheScreenAndIsSavedSane)
{
    // A fixed screen size makes the bounded results exact; the size is reset at the end.
    Screen->SetTestSize(1024, 768);
    // Traced results: a width of -100 becomes 120; 16000×12000 shrinks to the 1024×768 screen; a
    // 600×400 window at 40000,40000 moves to 1024-600 = 424 and 768-400 = 368; and INT32_MIN for
    // everything gives 120×60 at the origin.
    struct Case {
        const char* what;
        int32_t left, top, width, height;
        TRect expected;
    } cases[] = {
        {"negative width", 100, 50, -100, 400, Bounds(100, 50, 120, 400)},
        {"huge", 0, 0, 16000, 12000, Bounds(0, 0, 1024, 768)},
        {"far away", 40000, 40000, 600, 400, Bounds(424, 368, 600, 400)},
        {"farthest", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, Bounds(0, 0, 120, 60)},
    };
    for (const Case& c : cases) {
        CloseWindow();
        StorePlacement({{"Form_Main : Left", c.left}, {"Form_Main : Top", c.top}, {"Form_Main : Width", c.width},
                        {"Form_Main : Height", c.height}, {"Form_Main : ShowCmd", 0}});
        OpenWindow();
        EXPECT_EQ(Form->BoundsRect(), c.expected) << c.what;
        CloseWindow();
        // The exit saves the bounded width, and reopening gives the same rectangle, so the
        // corrected value is what stays stored.
        EXPECT_EQ(StoredPlacement("Form_Main : Width"), c.expected.Width()) << c.what;
        OpenWindow();
        EXPECT_EQ(Form->BoundsRect(), c.expected) << c.what;
    }
    // Reset so that later tests do not inherit the test screen size.
    Screen->SetTestSize(0, 0);
}
