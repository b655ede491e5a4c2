// The examiner window, the review window and the line finder, driven offscreen on a project
// folder: a project file naming three units, one of them missing.

#include "ExaminerWindowTesting.h"
#include "MainFormUnit.h"
#include "ScratchFolder.h"
#include "WriteProtection.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

// Each trailing number is the 1-based line the examiner's lists report, and the first test
// compares against them: Foo's body at 7, Bar at 20, the handler at 16, the loops at 11, 12 and
// 13, the first code mark at 15. Adding or removing a line here shifts those expectations. The two
// brace marks, at 15 and 23, give the code-mark list its two entries.
const std::string UnitA = JoinLines({
    "unit A;",                                 // 1
    "interface",                               // 2
    "uses SysUtils;",                          // 3
    "procedure Foo;",                          // 4
    "function Bar: Integer;",                  // 5
    "implementation",                          // 6
    "procedure Foo;",                          // 7
    "var i: Integer;",                         // 8
    "begin",                                   // 9
    "  try",                                   // 10
    "    for i := 0 to 9 do",                  // 11
    "      while i < 3 do Inc(i);",            // 12
    "    repeat",                              // 13
    "    until True;",                         // 14
    "    {T=INFO M='Conversion OK';G='Main'}", // 15
    "  except",                                // 16
    "    Abort;",                              // 17
    "  end;",                                  // 18
    "end;",                                    // 19
    "function Bar: Integer;",                  // 20
    "begin",                                   // 21
    "  Result := 1;",                          // 22
    "  {T=WARN M='Low disk';G='Disk'}",        // 23
    "end;",                                    // 24
    "end."},                                   // 25
    "\r\n");

// One procedure and no function, so the switching test expects B's procedure list to hold one row
// captioned "B" and its function list to be empty.
const std::string UnitB = JoinLines({"unit B;", "interface", "implementation", "procedure Baz;", "begin",
                                     "end;", "end."},
                                    "\r\n");

// Every test gets a fresh folder and script. The script is built before the test body runs, so its
// handlers already answer each modal window and catch each reported exception the body causes.
class ExaminerWindow : public testing::Test {
protected:
    ScratchFolder Folder;
    FakeClock Clock;
    ExaminerWindowScript Script;

    void SetUp() override
    {
        // The project sits in proj and names A through the backslashed relative path
        // "..\\lib\\A.pas", which the unit list must turn into lib/A.pas. B lies beside the
        // project. Gone.pas is named but never written, and the switching test relies on that for
        // its error.
        std::filesystem::create_directories(Folder.Path("proj"));
        std::filesystem::create_directories(Folder.Path("lib"));
        WriteBytes(Folder.Path("proj/P.dpr"), JoinLines({"program P;", "uses", "  Forms,",
                                                         "  A in '..\\lib\\A.pas',", "  B in 'B.pas',",
                                                         "  Gone in 'Gone.pas';", "begin", "end."}));
        WriteBytes(Folder.Path("lib/A.pas"), UnitA);
        WriteBytes(Folder.Path("proj/B.pas"), UnitB);
    }

    std::string ProjectFile() const { return Folder.Path("proj/P.dpr"); }

    // Opens the examiner modally from the main window, as the File menu does.
    void Examine(const std::string& file)
    {
        // AfterConstruction is run before OpenCodeExaminer. Since the examiner is modal, the call
        // returns only after the script's steps have finished and the window has closed.
        TOwnedPtr<TForm_Main> main(new TForm_Main(nullptr));
        main->AfterConstruction();
        main->OpenCodeExaminer(file);
    }

    // The examiner shown modally on its own, for steps that need its whole life.
    void ExamineAlone(const std::string& file)
    {
        // The owned pointer frees the form once ShowModal returns. The window is closed either by
        // the steps setting a modal result or by the driver after them.
        TOwnedPtr<TFrm_ZorvaneAddOn> examiner(NewForm<TFrm_ZorvaneAddOn>(nullptr, file));
        examiner->ShowModal();
    }
};

// Counts the paints a control's peer receives.
class PaintCounter : public QObject {
public:
    // The filter goes on the control's Qt peer, so the count covers paints the widget really
    // receives.
    explicit PaintCounter(TControl* control) { control->PeerNeeded()->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++Paints;
        // Returning false lets every paint reach the widget; the counter only watches.
        return false;
    }
};

TEST_F(ExaminerWindow, AProjectListsItsUnitsAndOpensOnTheFirstWithItsLists)
{
    bool shown = false;
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        shown = true;
        EXPECT_EQ(examiner.Caption(), "Code Examiner");
        EXPECT_EQ(examiner.Width(), 773);
        EXPECT_EQ(examiner.Height(), 610);
        TStrings& units = examiner.ComboBox_Units->Items();
        // Gone.pas is listed even though its file does not exist: the list comes from the
        // project's uses clause, not from the disk.
        ASSERT_EQ(units.Count(), 3);
        EXPECT_EQ(units.Strings(0), Folder.Path("lib/A.pas"));
        EXPECT_EQ(units.Strings(1), Folder.Path("proj/B.pas"));
        EXPECT_EQ(units.Strings(2), Folder.Path("proj/Gone.pas"));
        EXPECT_EQ(examiner.ComboBox_Units->ItemIndex(), 0);
        EXPECT_EQ(examiner.PageControl1->ActivePage(), examiner.TabSheet_Procedures);
        // The spin starts at 2. The calls test sets it to 4 to get the four-space indent it looks
        // for.
        EXPECT_EQ(examiner.SpinEdit_Spaces->Value(), 2);
        EXPECT_EQ(examiner.Edit_RemoteComputer->Text(), "");

        // Caption, sub-items and the line as each list keeps them.
        struct Expected {
            TExaminerList List;
            Lines Row;
        };
        // For each list, the first row's caption (the unit name) followed by its sub-items. The
        // Exceptions and Repeats rows carry no code text, only unit and line, so those lists have
        // two columns instead of three.
        const Expected rows[] = {
            {TExaminerList::Procedures, {"A", "procedure Foo;", "7"}},
            {TExaminerList::Functions, {"A", "function Bar: Integer;", "20"}},
            {TExaminerList::Exceptions, {"A", "16"}},
            {TExaminerList::Fors, {"A", "for i := 0 to 9 do", "11"}},
            {TExaminerList::Whiles, {"A", "while i < 3 do Inc(i);", "12"}},
            {TExaminerList::Repeats, {"A", "13"}},
            {TExaminerList::CodeMarks, {"A", "{T=INFO M='Conversion OK';G='Main'}", "15"}},
        };
        EXPECT_EQ(examiner.ListView_CodeMarks->Items()->Count(), 2);
        for (const Expected& expected : rows) {
            TListView* view = examiner.ListViewOf(expected.List);
            ASSERT_GE(view->Items()->Count(), 1) << view->Name();
            TListItem* item = view->Items()->Item(0);
            Lines row = {item->Caption()};
            for (int i = 0; i < item->SubItems().Count(); ++i) row.push_back(item->SubItems().Strings(i));
            EXPECT_EQ(row, expected.Row) << view->Name();
            EXPECT_EQ(view->Columns()->Count(), int(expected.Row.size())) << view->Name();
        }
        // The custom list stays empty until a search is run.
        EXPECT_EQ(examiner.ListView_Custom->Items()->Count(), 0);
        UiTest::Click(examiner.Btn_Close);
    };
    // Btn_Close asks "Save changes?" even though nothing changed. The IDNO reply lets it close
    // without writing, which is why A keeps its bytes and no A.BAK appears.
    Script.Replies = {IDNO};
    Examine(ProjectFile());
    EXPECT_TRUE(shown);
    // The missing Gone.pas gives no error here: it is reported only when the user picks it, as the
    // switching test shows.
    EXPECT_TRUE(Script.Errors.empty());
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Text, "Save changes?");
    EXPECT_EQ(Script.Boxes[0].Caption, "Question");
    EXPECT_EQ(Script.Boxes[0].Flags, unsigned(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(ReadBytes(Folder.Path("lib/A.pas")), UnitA);
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("lib/A.BAK")));
}

TEST_F(ExaminerWindow, TheButtonsFollowTheTabTheUserPicks)
{
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        EXPECT_TRUE(examiner.Btn_AddDebugCode->Enabled());
        EXPECT_FALSE(examiner.Button_CodeMarks->Enabled());
        struct Case {
            TTabSheet* Tab;
            bool AddDebug, CodeMarks;
        };
        // The tabs are interleaved so most steps flip at least one button; a state left over from
        // the previous tab would fail the check. The list ends back on Procedures, where the
        // window started.
        const Case cases[] = {
            {examiner.TabSheet_CodeMarks, false, true}, {examiner.TabSheet_Fors, false, false},
            {examiner.TabSheet_Function, true, false},  {examiner.TabSheet_Whiles, false, false},
            {examiner.TabSheet_Exceptions, true, false}, {examiner.TabSheet_Repeats, false, false},
            {examiner.TabSheet_Custom, false, false},   {examiner.TabSheet_Procedures, true, false},
        };
        for (const Case& c : cases) {
            UiTest::SelectTab(examiner.PageControl1, c.Tab);
            ASSERT_EQ(examiner.PageControl1->ActivePage(), c.Tab);
            EXPECT_EQ(examiner.Btn_AddDebugCode->Enabled(), c.AddDebug) << c.Tab->Caption();
            EXPECT_EQ(examiner.Button_CodeMarks->Enabled(), c.CodeMarks) << c.Tab->Caption();
        }
    };
    ExamineAlone(ProjectFile());
}

TEST_F(ExaminerWindow, CallsGoIntoTheSelectedEntriesOfEachTabWithProgress)
{
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        // Settling first puts the window on screen, so the bar can really be painted while the
        // command runs.
        UiTest::Settle();   // the window is on the screen
        PaintCounter paints(examiner.ProgressBar1);
        // The typed host ends up as the call's last argument, 'HOST7').
        UiTest::Type(examiner.Edit_RemoteComputer, "HOST7");
        examiner.SpinEdit_Spaces->SetValue(4);
        // This is a reference, so every later read sees the edits each click makes.
        const TWorkingText& text = examiner.Examiner().Text();

        SelectRows(examiner.ListView_Procedures, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        // The search starts at "implementation" so it skips the interface declaration of Foo. A
        // search is used because the inserted block moves the line. Foo is followed by its var
        // line, so begin is at foo + 2 and the new call at foo + 3.
        int foo = IndexOfLine(text, "procedure Foo;", IndexOfLine(text, "implementation"));
        ASSERT_GT(foo, 0);
        EXPECT_EQ(text.Line(foo + 2), "begin");
        EXPECT_NE(text.Line(foo + 3).find("    ZorvLink.AddDebug("), std::string::npos) << text.Line(foo + 3);
        EXPECT_NE(text.Line(foo + 3).find("mtGeneral"), std::string::npos);
        EXPECT_NE(text.Line(foo + 3).find("'HOST7');"), std::string::npos);
        EXPECT_GE(IndexOfLine(text, "    UnitFileName = '" + Folder.Path("lib/A.pas") + "';"), 0);
        // The lists were filled again: new numbers, the routine's mark, no selection.
        TListItem* fooRow = examiner.ListView_Procedures->Items()->Item(0);
        // Sub-item 1 holds the 1-based line, which is the 0-based index plus one. This proves the
        // list was rebuilt after the insertion moved Foo.
        EXPECT_EQ(fooRow->SubItems().Strings(1), IntToStr(foo + 1));
        EXPECT_EQ(fooRow->StateIndex(), 0);
        EXPECT_EQ(examiner.ListView_Procedures->SelCount(), 0);
        // Bar has no call yet, so its row still has no state mark.
        EXPECT_EQ(examiner.ListView_Functions->Items()->Item(0)->StateIndex(), -1);
        EXPECT_EQ(examiner.ProgressBar1->Position(), examiner.ProgressBar1->Max());
        EXPECT_GT(paints.Paints, 0) << "the bar was painted while the command ran";

        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_Function);
        SelectRows(examiner.ListView_Functions, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        // The search starts from foo so it skips Bar's interface declaration. Bar has no var line,
        // so its inserted call sits right after begin, at bar + 2.
        int bar = IndexOfLine(text, "function Bar: Integer;", foo);
        EXPECT_NE(text.Line(bar + 2).find("AddDebug("), std::string::npos);
        EXPECT_EQ(examiner.ListView_Functions->Items()->Item(0)->StateIndex(), 0);

        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_Exceptions);
        SelectRows(examiner.ListView_Exceptions, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        // The first line that is exactly "  except" is the handler in Foo. Its call is inserted
        // directly below and uses mtError.
        int handler = IndexOfLine(text, "  except");
        EXPECT_NE(text.Line(handler + 1).find("mtError"), std::string::npos) << text.Line(handler + 1);
        EXPECT_NE(text.ToBytes().find("ZorvLink"), std::string::npos);
        EXPECT_TRUE(examiner.Examiner().TextChanged());
        // Setting the modal result closes the window without going through the Close button's
        // question.
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(ProjectFile());
    // The message after << is evaluated only when the check fails, that is when Errors has an
    // entry, so indexing [0] stays in range.
    EXPECT_TRUE(Script.Errors.empty()) << Script.Errors[0];
}

TEST_F(ExaminerWindow, CodeMarksAreReplacedWhenSelectedOrAllWhenTheUserSaysSo)
{
    struct Case {
        const char* Name;
        std::vector<int> Selected;
        std::deque<int> Replies;
        int Replaced;   // marks replaced
        size_t Questions;
    };
    // With one row selected, only that mark is replaced and nothing is asked. With none selected,
    // a question is asked: yes replaces both marks, no replaces neither.
    const Case cases[] = {
        {"one selected", {0}, {}, 1, 0},
        {"none, all", {}, {IDYES}, 2, 1},
        {"none, no", {}, {IDNO}, 0, 1},
    };
    for (const Case& c : cases) {
        // Each case starts from the original A, whatever the previous pass left in the file.
        WriteBytes(Folder.Path("lib/A.pas"), UnitA);
        Script.Boxes.clear();
        Script.Replies = c.Replies;
        // The lambda captures the loop's c by reference. This is valid because ExamineAlone runs
        // it before the loop moves on.
        Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
            UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_CodeMarks);
            ASSERT_EQ(examiner.ListView_CodeMarks->Items()->Count(), 2);
            SelectRows(examiner.ListView_CodeMarks, c.Selected);
            UiTest::Click(examiner.Button_CodeMarks);
            const TWorkingText& text = examiner.Examiner().Text();
            int replaced = 0;
            for (const TTextLine& line : text.Lines())
                replaced += line.Text.find("AddDebug(") != std::string::npos;
            EXPECT_EQ(replaced, c.Replaced) << c.Name;
            // The lists keep their entries, numbered for the text as it is now.
            TListItem* mark = examiner.ListView_CodeMarks->Items()->Item(0);
            // The list's line is 1-based, hence line - 1 when reading the text.
            int line = StrToInt(mark->SubItems().Strings(1));
            // A replaced mark becomes a call carrying its message, level and group; an untouched
            // mark keeps its brace form.
            EXPECT_NE(text.Line(line - 1).find(c.Replaced ? "'Conversion OK', ZorvLink.mtInfo, 'Main'," : "{T=INFO"),
                      std::string::npos)
                << c.Name << ": " << text.Line(line - 1);
            // Replacing all marks leaves both selected. Otherwise the selection stays as the case
            // set it: one row or none.
            EXPECT_EQ(examiner.ListView_CodeMarks->SelCount(), c.Replaced == 2 ? 2 : int(c.Selected.size())) << c.Name;
            examiner.SetModalResult(mrOk);
        };
        ExamineAlone(Folder.Path("lib/A.pas"));
        ASSERT_EQ(Script.Boxes.size(), c.Questions) << c.Name;
        if (c.Questions) {
            EXPECT_EQ(Script.Boxes[0].Text, "No codes selected.\rDo you want to add code to all code marks?");
            EXPECT_EQ(Script.Boxes[0].Caption, "Question");
        }
    }
}

TEST_F(ExaminerWindow, TheCustomTabSearchesTheWholeTextAndKeepsItsHitsAcrossUnits)
{
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_Custom);
        UiTest::Type(examiner.Edit_Search, "foo");
        UiTest::Click(examiner.Button_Search);
        ASSERT_EQ(examiner.ListView_Custom->Items()->Count(), 2);
        EXPECT_EQ(examiner.ListView_Custom->Items()->Item(0)->SubItems().Strings(1), "4");
        // After switching to B, the custom list still holds A's two hits, captioned A.
        PickUnit(examiner, 1);
        EXPECT_EQ(examiner.Examiner().UnitName(), "B");
        EXPECT_EQ(examiner.ListView_Custom->Items()->Count(), 2);
        EXPECT_EQ(examiner.ListView_Custom->Items()->Item(0)->Caption(), "A");
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(ProjectFile());
}

TEST_F(ExaminerWindow, AfterReplacingCodeMarksTheCustomHitsOpenTheirLinesInTheLineFinder)
{
    std::vector<AnsiString> examined;
    Script.OnLineFinder = [&](TForm_LineFinder& finder) {
        // This records the text of the line the finder has selected.
        examined.push_back(finder.ListBox_UnitFile->Items().Strings(finder.ListBox_UnitFile->ItemIndex()));
    };
    // No mark is selected, so the question comes up and IDYES replaces both.
    Script.Replies = {IDYES};
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_Custom);
        UiTest::Type(examiner.Edit_Search, "foo");
        UiTest::Click(examiner.Button_Search);
        ASSERT_EQ(examiner.ListView_Custom->Items()->Count(), 2);
        SelectRows(examiner.ListView_Custom, {1});
        // The constant block goes in above the implementation line: the second hit moves by it.
        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_CodeMarks);
        UiTest::Click(examiner.Button_CodeMarks);
        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_Custom);
        TListItems* hits = examiner.ListView_Custom->Items();
        EXPECT_EQ(hits->Item(0)->SubItems().Strings(1), "4");
        EXPECT_EQ(hits->Item(1)->SubItems().Strings(1), "11");
        EXPECT_TRUE(hits->Item(1)->Selected());
        DoubleClickRow(examiner.ListView_Custom, 0);
        DoubleClickRow(examiner.ListView_Custom, 1);
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(Folder.Path("lib/A.pas"));
    EXPECT_EQ(examined, (std::vector<AnsiString>{"procedure Foo;", "procedure Foo;"}));
}

TEST_F(ExaminerWindow, SwitchingUnitsSavesAChangedUnitOnceBacksItUpAndReportsAMissingOne)
{
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        SelectRows(examiner.ListView_Procedures, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        // These are the bytes A should hold on disk once the switch saves it.
        std::string changed = examiner.Examiner().Text().ToBytes();

        PickUnit(examiner, 1);
        // Switching away writes the changed A and first keeps its original bytes as A.BAK.
        EXPECT_EQ(ReadBytes(Folder.Path("lib/A.pas")), changed);
        EXPECT_EQ(ReadBytes(Folder.Path("lib/A.BAK")), UnitA);
        EXPECT_EQ(examiner.Examiner().UnitFileName(), Folder.Path("proj/B.pas"));
        ASSERT_EQ(examiner.ListView_Procedures->Items()->Count(), 1);
        EXPECT_EQ(examiner.ListView_Procedures->Items()->Item(0)->Caption(), "B");
        EXPECT_EQ(examiner.ListView_Functions->Items()->Count(), 0);

        // The missing unit: its error, and B stays loaded.
        PickUnit(examiner, 2);
        ASSERT_EQ(Script.Errors.size(), 1u);
        EXPECT_EQ(Script.Errors[0], "Cannot open file " + Folder.Path("proj/Gone.pas") + ": the file does not exist");
        EXPECT_EQ(examiner.ComboBox_Units->ItemIndex(), 2);
        EXPECT_EQ(examiner.ListView_Procedures->Items()->Item(0)->Caption(), "B");
        EXPECT_EQ(examiner.Examiner().UnitFileName(), Folder.Path("proj/B.pas"));

        PickUnit(examiner, 0);
        // Coming back reads A from disk, which now holds the saved change.
        EXPECT_EQ(examiner.Examiner().Text().ToBytes(), changed);
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(ProjectFile());
    // B never changed: never written, no backup.
    EXPECT_EQ(ReadBytes(Folder.Path("proj/B.pas")), UnitB);
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("proj/B.BAK")));
}

TEST_F(ExaminerWindow, UnchangedUnitsCanBeLeftInAFolderWhereNoBackupCanBeMade)
{
    WriteBytes(Folder.Path("proj/A2.pas"), UnitA);
    // The rewritten project names A2 and B, both inside proj. A2 is a copy of A so that it can
    // share the write-protected folder.
    WriteBytes(Folder.Path("proj/P.dpr"), JoinLines({"uses", "  A2 in 'A2.pas',", "  B in 'B.pas';", "begin"}));
    WriteProtection protect(Folder.Path("proj"));
    // Every later check needs writes into proj to fail, so the test stops if the protection could
    // not be put on.
    ASSERT_TRUE(protect.Applied());
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        // Unchanged units switch freely even though no backup could be written.
        PickUnit(examiner, 1);
        EXPECT_EQ(examiner.Examiner().UnitName(), "B");
        PickUnit(examiner, 0);
        EXPECT_EQ(examiner.Examiner().UnitName(), "A2");
        // A changed unit is not written without its backup, and the switch stops.
        SelectRows(examiner.ListView_Procedures, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        // Now A2 has changed and no backup can be made, so the switch is refused and A2 stays
        // loaded. Closing with mrOk afterwards leaves the file untouched.
        PickUnit(examiner, 1);
        EXPECT_EQ(examiner.Examiner().UnitName(), "A2");
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(ProjectFile());
    ASSERT_EQ(Script.Errors.size(), 1u);
    EXPECT_NE(Script.Errors[0].find("no backup could be made"), std::string::npos) << Script.Errors[0];
    EXPECT_EQ(ReadBytes(Folder.Path("proj/A2.pas")), UnitA);
}

TEST_F(ExaminerWindow, TheCloseBoxAsksOnlyWhenTheTextChangedAndKeepsWhatCannotBeSaved)
{
    struct Case {
        const char* Name;
        bool Change;
        std::deque<int> Replies;
        bool ProtectFolder;
        size_t Questions;
        bool Saved;
        size_t CloseAttempts;   // close-box clicks until the window went
    };
    // In the last case the first close asks, gets yes, fails to save and keeps the window. The
    // second close asks again, gets no, and the window goes: two questions and two attempts.
    const Case cases[] = {
        {"unchanged", false, {}, false, 0, false, 1},
        {"changed, no", true, {IDNO}, false, 1, false, 1},
        {"changed, yes", true, {IDYES}, false, 1, true, 1},
        {"changed, yes, save fails, then no", true, {IDYES, IDNO}, true, 2, false, 2},
    };
    for (const Case& c : cases) {
        WriteBytes(Folder.Path("lib/A.pas"), UnitA);
        // This removes any backup a previous yes-pass made. std::filesystem::remove does not throw
        // when the file is absent.
        std::filesystem::remove(Folder.Path("lib/A.BAK"));
        Script.Boxes.clear();
        Script.Errors.clear();
        Script.Replies = c.Replies;
        size_t attempts = 0;
        Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
            // This makes a change in memory, so closing has something to ask about.
            if (c.Change) examiner.Examiner().AddClientUnitToUses();
            std::unique_ptr<WriteProtection> protect;
            // Protection goes on after the unit was read, so only the save fails. It is lifted
            // when the steps return, before the checks and the next pass rewrite A.
            if (c.ProtectFolder) protect = std::make_unique<WriteProtection>(Folder.Path("lib"));
            // The cap of three stops the loop if the window keeps refusing to close. A still-open
            // window leaves ModalResult at mrNone.
            while (examiner.ModalResult() == mrNone && attempts < 3) {
                ++attempts;
                examiner.PeerNeeded()->close();
            }
        };
        ExamineAlone(Folder.Path("lib/A.pas"));
        EXPECT_EQ(attempts, c.CloseAttempts) << c.Name;
        ASSERT_EQ(Script.Boxes.size(), c.Questions) << c.Name;
        for (const TModalWindow& box : Script.Boxes) EXPECT_EQ(box.Text, "Save changes?") << c.Name;
        // A counts as saved exactly when its bytes on disk differ from UnitA.
        EXPECT_EQ(ReadBytes(Folder.Path("lib/A.pas")) != UnitA, c.Saved) << c.Name;
        EXPECT_EQ(Script.Errors.size(), c.ProtectFolder ? 1u : 0u) << c.Name;
    }
}

TEST_F(ExaminerWindow, TheCloseButtonAlwaysAsksSavesOnYesAndStaysWhenTheSaveFails)
{
    struct Case {
        int Reply;
        bool ProtectFolder, Saved, Closed;
    };
    // Yes saves and closes. No closes without saving. Yes into a protected folder reports the
    // failure and keeps the window open with its change.
    for (const Case& c : {Case{IDYES, false, true, true}, Case{IDNO, false, false, true},
                          Case{IDYES, true, false, false}}) {
        WriteBytes(Folder.Path("lib/A.pas"), UnitA);
        std::filesystem::remove(Folder.Path("lib/A.BAK"));
        Script.Boxes.clear();
        Script.Errors.clear();
        Script.Replies = {c.Reply};
        Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
            // A lone unit opened directly is the only entry of the unit list.
            ASSERT_EQ(examiner.ComboBox_Units->Items().Count(), 1);
            EXPECT_EQ(examiner.ComboBox_Units->Items().Strings(0), Folder.Path("lib/A.pas"));
            examiner.Examiner().AddClientUnitToUses();
            std::unique_ptr<WriteProtection> protect;
            if (c.ProtectFolder) protect = std::make_unique<WriteProtection>(Folder.Path("lib"));
            UiTest::Click(examiner.Btn_Close);
            EXPECT_EQ(examiner.ModalResult() != mrNone, c.Closed);
            // Only a successful save clears the changed flag.
            EXPECT_EQ(examiner.Examiner().TextChanged(), !c.Saved);
        };
        ExamineAlone(Folder.Path("lib/A.pas"));
        EXPECT_EQ(Script.Boxes.size(), 1u);   // no second question from the close
        EXPECT_EQ(ReadBytes(Folder.Path("lib/A.pas")).find("ZorvLink") != std::string::npos, c.Saved);
        EXPECT_EQ(Script.Errors.size(), c.ProtectFolder ? 1u : 0u);
    }
}

TEST_F(ExaminerWindow, AMissingChosenFileClosesOnlyTheExaminer)
{
    TOwnedPtr<TForm_Main> main(new TForm_Main(nullptr));
    main->AfterConstruction();
    // One trace entry is kept in the main form; each pass checks it is still the only one, so a
    // failed open leaves the main form's list alone.
    main->TraceList.Add(new TTraceInfo);
    int forms = Screen->FormCount();
    // A unit, a project and an include file, none of which exist.
    for (const char* name : {"Missing.pas", "Missing.dpr", "Missing.inc"}) {
        Script.Errors.clear();
        // Whenever the script comes in, the window has closed itself or does so at once.
        Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
            // The open has already failed when the steps start. After the event queue settles, the
            // window has cancelled itself.
            EXPECT_TRUE(examiner.OpenFailed());
            UiTest::Settle();
            EXPECT_EQ(examiner.ModalResult(), mrCancel);
        };
        main->OpenCodeExaminer(Folder.Path(name));
        ASSERT_EQ(Script.Errors.size(), 1u) << name;
        EXPECT_EQ(Script.Errors[0], "Cannot open file " + Folder.Path(name) + ": the file does not exist");
        EXPECT_FALSE(Application->Terminated()) << name;
        // The form count is back to where it was, so each failed examiner is freed.
        EXPECT_EQ(Screen->FormCount(), forms) << "the examiner is freed";
        EXPECT_EQ(main->TraceList.Count(), 1);
    }
    // A file that opens keeps its window.
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        UiTest::Settle();
        // After settling, a real file leaves ModalResult at mrNone; the driver then closes the
        // window.
        EXPECT_EQ(examiner.ModalResult(), mrNone);
        EXPECT_FALSE(examiner.OpenFailed());
    };
    main->OpenCodeExaminer(Folder.Path("lib/A.pas"));
}

// Free Pascal programs usually name their units without "in" clauses: such a project (and any
// file that is neither unit nor project) loads nothing, so Close has nothing to save or ask.
TEST_F(ExaminerWindow, AProjectThatNamesNoUnitFilesSaysSoAndCloseAsksNothing)
{
    // A uses clause without any in clauses produces the error below. The .inc file holds B's text
    // but is neither unit nor project, and loads nothing without any error.
    WriteBytes(Folder.Path("proj/orders.dpr"),
               JoinLines({"program orders;", "uses SysUtils, orders, stock, billing;", "begin", "end."}));
    WriteBytes(Folder.Path("proj/notes.inc"), UnitB);
    struct Case {
        const char* File;
        std::vector<AnsiString> Errors;
    };
    for (const Case& c : {Case{"proj/orders.dpr",
                               {"The project orders.dpr names no unit files: its uses clause has no entry with an "
                                "in clause such as Unit1 in 'Unit1.pas'"}},
                          Case{"proj/notes.inc", {}}}) {
        Script.Errors.clear();
        Script.Boxes.clear();
        // IDYES is queued so that any save question would be answered yes and write a backup. The
        // empty box list and the absent .BAK files show none came.
        Script.Replies = {IDYES};
        Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
            EXPECT_FALSE(examiner.Examiner().UnitLoaded());
            EXPECT_EQ(examiner.ComboBox_Units->Items().Count(), 0);
            UiTest::Click(examiner.Btn_Close);
            EXPECT_NE(examiner.ModalResult(), mrNone);
        };
        Examine(Folder.Path(c.File));
        EXPECT_EQ(Script.Errors, c.Errors) << c.File;
        EXPECT_TRUE(Script.Boxes.empty()) << c.File << ": nothing to save, nothing asked";
    }
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("proj/orders.BAK")));
    EXPECT_FALSE(std::filesystem::exists(Folder.Path("proj/notes.BAK")));
}

TEST_F(ExaminerWindow, TheAboutWarning)
{
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        // The menu pick shows the information box checked below.
        UiTest::PickMenuItem(examiner.MainMenu1, examiner.About1);
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(Folder.Path("lib/A.pas"));
    ASSERT_EQ(Script.Boxes.size(), 1u);
    EXPECT_EQ(Script.Boxes[0].Caption, "Information");
    EXPECT_EQ(Script.Boxes[0].Flags, unsigned(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(Script.Boxes[0].Text,
              "Warning.  Code Examiner is an imprecise tool and should only be used by experts.\rIt is possible that "
              "the Delphi units changed by this program may not compile properly afterwards.  Hopefully this should "
              "be a simple change to the unit in order to make it recompile again");
}

TEST_F(ExaminerWindow, TheReviewShowsTheWorkingTextAndDropsWhatWasTyped)
{
    std::vector<Lines> reviewed;
    // Text typed into the review is thrown away: the working text afterwards matches what was
    // shown.
    Script.OnReview = [&](TForm_Review& review) {
        EXPECT_EQ(review.Caption(), "Review Unit");
        TStrings& lines = review.RichEdit_FileName->Lines();
        Lines shown;
        for (int i = 0; i < lines.Count(); ++i) shown.push_back(lines.Strings(i));
        reviewed.push_back(shown);
        UiTest::Type(review.RichEdit_FileName, "typed");
        UiTest::Click(review.Button1);
        EXPECT_EQ(review.ModalResult(), mrOk);
    };
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        SelectRows(examiner.ListView_Procedures, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        Lines working = LinesOf(examiner.Examiner().Text());
        // The review opens twice. The second one must still show the working text, not what was
        // typed into the first.
        UiTest::Click(examiner.Button1);
        UiTest::Click(examiner.Button1);
        ASSERT_EQ(reviewed.size(), 2u);
        EXPECT_EQ(reviewed[0], working);
        EXPECT_EQ(reviewed[1], working);
        EXPECT_EQ(LinesOf(examiner.Examiner().Text()), working);
        // After the review, the bar's range and position both equal the working text's line count.
        EXPECT_EQ(examiner.ProgressBar1->Max(), int(working.size()));
        EXPECT_EQ(examiner.ProgressBar1->Position(), int(working.size()));
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(Folder.Path("lib/A.pas"));
}

TEST_F(ExaminerWindow, AnEmptyUnitGivesAnEmptyReview)
{
    WriteBytes(Folder.Path("lib/E.pas"), "");
    // The value stays -1 unless the review is shown, so 0 proves it opened and was empty.
    int lines = -1;
    Script.OnReview = [&](TForm_Review& review) { lines = review.RichEdit_FileName->Lines().Count(); };
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        UiTest::Click(examiner.Button1);
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(Folder.Path("lib/E.pas"));
    EXPECT_EQ(lines, 0);
}

TEST_F(ExaminerWindow, TheLineFinderShowsTheTopMostSelectedEntryOfEachList)
{
    // A unit long enough to scroll, with several procedures.
    Lines unit = {"unit L;", "interface", "implementation"};
    for (int i = 0; i < 30; ++i)
        for (const std::string& line : Lines{"procedure P" + std::to_string(i) + ";", "begin", "  repeat",
                                             "  until True;", "end;"})
            unit.push_back(line);
    unit.push_back("end.");
    WriteBytes(Folder.Path("lib/L.pas"), JoinLines(unit));

    struct Seen {
        AnsiString LineNum, CurrentLine;
        int ItemIndex = -1, TopIndex = -1, Items = 0;
        bool LastLinesInView = false;
    };
    std::vector<Seen> seen;
    Script.OnLineFinder = [&](TForm_LineFinder& finder) {
        EXPECT_EQ(finder.Caption(), "Line Finder");
        TListBox* list = finder.ListBox_UnitFile;
        // This is the number of whole rows the list box shows.
        int rows = list->ClientHeight() / list->ItemHeight();
        int n = StrToInt(finder.Label_LineNum->Caption());
        // Line n has index n - 1, so index n + 10 is eleven lines below it. That line is in view
        // when TopIndex + rows passes n + 10, or it is beyond the text: 151 + 10 ≥ 154.
        seen.push_back({finder.Label_LineNum->Caption(), finder.Label_CurrentLine->Caption(), list->ItemIndex(),
                        list->TopIndex(), list->Items().Count(),
                        n + 10 >= list->Items().Count() || list->TopIndex() + rows > n + 10});
        // Another line, then back to the examined one.
        list->SetItemIndex(2);
        finder.ListBox_UnitFileClick(list);
        EXPECT_EQ(finder.Label_CurrentLine->Caption(), "3");
        UiTest::Click(finder.SpeedButton1);
        EXPECT_EQ(finder.Label_CurrentLine->Caption(), finder.Label_LineNum->Caption());
        EXPECT_EQ(list->ItemIndex() + 1, n);
    };
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        // A real double-click on a row.
        DoubleClickRow(examiner.ListView_Procedures, 5);
        // Several selected: the top-most counts, whichever was double-clicked.
        SelectRows(examiner.ListView_Procedures, {3, 20});
        examiner.ListView_ProceduresDblClick(examiner.ListView_Procedures);
        // The last routine, near the end of the text.
        UiTest::SelectTab(examiner.PageControl1, examiner.TabSheet_Repeats);
        SelectRows(examiner.ListView_Repeats, {29});
        examiner.ListView_RepeatsDblClick(examiner.ListView_Repeats);
        // Nothing selected: nothing opens.
        SelectRows(examiner.ListView_Fors, {});
        examiner.ListView_ForsDblClick(examiner.ListView_Fors);
        examiner.SetModalResult(mrOk);
    };
    ExamineAlone(Folder.Path("lib/L.pas"));
    ASSERT_EQ(seen.size(), 3u);
    const char* expected[] = {"29", "19", "151"};   // lines of P5, P3 and P29's repeat
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].LineNum, expected[i]);
        EXPECT_EQ(seen[i].CurrentLine, expected[i]);
        EXPECT_EQ(seen[i].ItemIndex + 1, StrToInt(expected[i]));
        // The finder lists the whole text, one item per line.
        EXPECT_EQ(seen[i].Items, int(unit.size()));
        EXPECT_TRUE(seen[i].LastLinesInView) << "the eleven lines below line " << expected[i];
    }
}

// Pictures of the examiner and the review window, to look at the layout.
TEST_F(ExaminerWindow, Screenshots)
{
    // The target folder comes from the ZORVANE_SCREENSHOT_DIR build definition and is created if
    // it is missing.
    QDir().mkpath(QString::fromUtf8(ZORVANE_SCREENSHOT_DIR));
    auto save = [](TCustomForm* form, const char* name) {
        QImage image = UiTest::Render(form);
        EXPECT_FALSE(image.isNull());
        QFileInfo target(QDir(QString::fromUtf8(ZORVANE_SCREENSHOT_DIR)), QString::fromUtf8(name));
        EXPECT_TRUE(image.save(target.absoluteFilePath(), "PNG")) << name;
    };
    Script.OnReview = [&](TForm_Review& review) { save(&review, "examiner-review.png"); };
    Script.OnExaminer = [&](TFrm_ZorvaneAddOn& examiner) {
        // A debug call is added first, so the pictures show the window after a change.
        SelectRows(examiner.ListView_Procedures, {0});
        UiTest::Click(examiner.Btn_AddDebugCode);
        save(&examiner, "examiner.png");
        UiTest::Click(examiner.Button1);
        examiner.SetModalResult(mrOk);
    };
    Examine(ProjectFile());
}

}  // namespace
