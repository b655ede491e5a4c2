// User key marks on real unit files: setting, recognising, going to and removing them.

#include "MainWindowFixture.h"

#include "UiTestSupport.h"

#include <QDir>
#include <unistd.h>

namespace {

class KeyMarksTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        UnitA = WriteFile("UnitA.pas", "unit UnitA;\n   begin\n\tx := 1;\n    \nend.\n");
        UnitB = WriteFile("UnitB.pas", "unit UnitB;\nbegin\n  y := 2;\nend.\n");
    }
    // Shows the unit with its first line selected.
    void Show(const AnsiString& unit) { OpenFromMessage(unit, "unit "); }
    void SelectSource(int row) { SourceRows()->Item(row)->SetSelected(true); }
    void ToggleRow(int row)
    {
        SelectSource(row);
        Form->ListView_SourceDblClick(Form->ListView_Source);
    }
    TListItems* Marks() { return Form->ListViewEx_KeyMarks->Items(); }
    std::vector<AnsiString> MarkRow(int i)
    {
        TListItem* m = Marks()->Item(i);
        return {m->Caption(), m->SubItems().Strings(0), m->SubItems().Strings(1), m->SubItems().Strings(2)};
    }
    int Image(int row) { return SourceRows()->Item(row)->StateIndex(); }
    void GoToMark(int i)
    {
        Marks()->Item(i)->SetSelected(true);
        Form->ListViewEx_KeyMarksDblClick(Form->ListViewEx_KeyMarks);
    }
    TModalScriptScope Modal{nullptr};
    AnsiString UnitA, UnitB;
};

TEST_F(KeyMarksTest, ADoubleClickOnALineSetsAPlainMarkAndASecondOneRemovesIt)
{
    Show(UnitA);
    struct Case {
        int Row;
        AnsiString Caption;
    };
    // Only blanks are taken off the front; a line of blanks stays as it is, a tab stays.
    const Case cases[] = {{1, "begin"}, {2, "\tx := 1;"}, {3, "    "}};
    for (const Case& c : cases) {
        ToggleRow(c.Row);
        ASSERT_EQ(Marks()->Count(), 1);
        EXPECT_EQ(MarkRow(0), (std::vector<AnsiString>{c.Caption, IntToStr(c.Row + 1), UnitA, ""}));
        EXPECT_EQ(Image(c.Row), 0);
        ToggleRow(c.Row);
        EXPECT_EQ(Marks()->Count(), 0);
        EXPECT_EQ(Image(c.Row), -1);
    }
    // With no selected row nothing happens.
    Form->ListView_Source->SetSelected(nullptr);
    Form->ListView_SourceDblClick(Form->ListView_Source);
    EXPECT_EQ(Marks()->Count(), 0);
}

TEST_F(KeyMarksTest, ThePersonsDoubleClicksOnASourceLineAndOnAMarkReachTheirHandlers)
{
    Show(UnitA);
    UiTest::Settle();
    TPoint line = RowPoint(Form->ListView_Source, 2);
    UiTest::DoubleClick(Form->ListView_Source, line.X, line.Y);
    UiTest::Settle();
    ASSERT_EQ(Marks()->Count(), 1);
    EXPECT_EQ(Image(2), 0);
    Show(UnitB);
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_UserKeyMarks);
    UiTest::Settle();
    TPoint mark = RowPoint(Form->ListViewEx_KeyMarks, 0);
    UiTest::DoubleClick(Form->ListViewEx_KeyMarks, mark.X, mark.Y);
    UiTest::Settle();
    EXPECT_EQ(Form->SourceFileName, UnitA);
    EXPECT_EQ(SelectedSourceRow(), 2);
}

TEST_F(KeyMarksTest, ADescribedMarkAsksForItsDescriptionAndIsFoundByItsLineText)
{
    Show(UnitA);
    SelectSource(1);
    std::vector<AnsiString> answers = {"Start of the work", ""};
    std::vector<AnsiString> offered;
    size_t asked = 0;
    TModalScriptScope modal([&](TModalWindow& w) {
        if (w.Kind != TModalKind::InputQuery) return;
        EXPECT_EQ(w.Caption, "Key Mark Description");
        EXPECT_EQ(w.Text, "Please enter a key mark description :");
        EXPECT_EQ(w.MaxLength, 255);
        offered.push_back(w.Value);
        w.Result = asked < answers.size() ? 1 : 0;
        if (w.Result) w.Value = answers[asked];
        ++asked;
    });
    Form->AddKeyMarkwithDescription1Click(Form->AddKeyMarkwithDescription1);
    ASSERT_EQ(Marks()->Count(), 1);
    EXPECT_EQ(MarkRow(0), (std::vector<AnsiString>{"Start of the work", "2", UnitA, "begin"}));
    EXPECT_EQ(Image(1), 0);
    // A marked line asks nothing.
    Form->AddKeyMarkwithDescription1Click(Form->AddKeyMarkwithDescription1);
    EXPECT_EQ(asked, 1u);
    // An empty description is a description; cancel adds nothing.
    SelectSource(0);
    Form->AddKeyMarkwithDescription1Click(Form->AddKeyMarkwithDescription1);
    SelectSource(2);
    Form->AddKeyMarkwithDescription1Click(Form->AddKeyMarkwithDescription1);
    ASSERT_EQ(Marks()->Count(), 2);
    EXPECT_EQ(MarkRow(1), (std::vector<AnsiString>{"", "1", UnitA, "unit UnitA;"}));
    EXPECT_EQ(Image(2), -1);
    EXPECT_EQ(offered, (std::vector<AnsiString>{"begin", "unit UnitA;", "\tx := 1;"}));

    // Loaded again under the path in other letter case, both lines show their marks.
    Show(UnitB);
    Show(UpperCase(UnitA));
    EXPECT_EQ(Image(0), 0);
    EXPECT_EQ(Image(1), 0);
    EXPECT_EQ(Image(2), -1);
    // The toggle finds the described mark by its line text and removes it.
    ToggleRow(1);
    EXPECT_EQ(Marks()->Count(), 1);
}

// The unit label shows a path of a million characters cut in its middle, saying so.
TEST_F(KeyMarksTest, TheUnitLabelShowsALongPathCutInItsMiddle)
{
    const AnsiString path = "/home/dev/" + AnsiString(1 << 20, 'u') + "/Unit1.pas";
    TListItem* mark = Form->AddKeyMark("begin", "1", path, "");
    Form->ListViewEx_KeyMarks->SetSelected(mark);
    const AnsiString shown = Form->Label_UnitName->Caption();
    EXPECT_LE(shown.size(), MaxShownTextLength);
    EXPECT_EQ(shown.substr(0, 13), "/home/dev/uuu");
    EXPECT_EQ(shown.substr(shown.size() - 13), "uuu/Unit1.pas");
    EXPECT_NE(shown.find(" characters left out] "), AnsiString::npos);
    EXPECT_EQ(mark->SubItems().Strings(1), path);
}

TEST_F(KeyMarksTest, GoingToAMarkOpensItsUnitAtItsLineAcrossUnits)
{
    Show(UnitA);
    ToggleRow(2);
    ToggleRow(4);
    Show(UnitB);
    ToggleRow(2);
    ASSERT_EQ(Marks()->Count(), 3);
    GoToMark(0);
    EXPECT_EQ(Form->SourceFileName, UnitA);
    EXPECT_EQ(SourceHeader(), "Unit Name : " + UnitA);
    EXPECT_EQ(SelectedSourceRow(), 2);
    EXPECT_EQ(Image(2), 0);
    EXPECT_EQ(Image(4), 0);   // the unit's other mark too
    GoToMark(2);
    EXPECT_EQ(Form->SourceFileName, UnitB);
    EXPECT_EQ(SelectedSourceRow(), 2);
    // The labels follow the selected mark.
    EXPECT_EQ(Form->Label_UnitName->Caption(), UnitB);
    EXPECT_EQ(Form->Label_LineNum->Caption(), "3");
    // A mark whose unit is gone empties the window and its header; nothing is said.
    unlink(UnitA.c_str());
    GoToMark(0);
    EXPECT_EQ(SourceRows()->Count(), 0);
    EXPECT_EQ(Form->SourceFileName, "");
    EXPECT_EQ(SourceHeader(), "Unit Name : <No Unit Name>");
    EXPECT_TRUE(Modal.Shown.empty());
}

TEST_F(KeyMarksTest, LoadingAUnitShowsTheImageOnExactlyTheLinesItsMarksBelongTo)
{
    // UnitA's lines: "unit UnitA;", "   begin", "\tx := 1;", "    ", "end."
    struct Mark {
        AnsiString Caption, Line, Unit, Description;
    };
    const AnsiString other = WriteFile("Other.pas", "unit Other;\n");
    const Mark marks[] = {
        {"BEGIN", "2", UpperCase(UnitA), ""},      // case ignored in text and unit; blanks trimmed
        {"\tx := 1;", "03", UnitA, ""},            // numbers are compared as texts
        {"unit UnitA;", "1", other, ""},           // another unit
        {"described", "4", UnitA, "    "},         // a line of blanks, through its description
        {"END.", "4", UnitA, ""},                  // the text of another line
        {"end.", "5", UnitA, "x := 1;"},           // a described mark is found by its line text
    };
    for (const Mark& m : marks) Form->AddKeyMark(m.Caption, m.Line, m.Unit, m.Description);
    Show(UnitA);
    std::vector<int> images;
    for (int row = 0; row < SourceRows()->Count(); ++row) images.push_back(Image(row));
    EXPECT_EQ(images, (std::vector<int>{-1, 0, -1, 0, -1}));
    // Marks set afterwards count at the next load.
    Form->AddKeyMark("\tX := 1;", "3", UnitA, "");
    Show(UnitB);
    Show(UnitA);
    EXPECT_EQ(Image(2), 0);
}

TEST_F(KeyMarksTest, AMarkBelongsToItsOwnFileWhereAnotherDiffersOnlyInCase)
{
    // The first three lines as UnitA's.
    AnsiString twin = WriteFile("UNITA.pas", "unit UnitA;\n   begin\n\tx := 1;\n");
    Show(UnitA);
    ToggleRow(1);
    Show(twin);
    EXPECT_EQ(SourceRows()->Count(), 3);
    EXPECT_EQ(Image(1), -1);
    ToggleRow(2);
    ASSERT_EQ(Marks()->Count(), 2);
    EXPECT_EQ(MarkRow(1), (std::vector<AnsiString>{"\tx := 1;", "3", twin, ""}));
    // Going to the first file's mark opens that file, where the twin's mark does not show.
    GoToMark(0);
    EXPECT_EQ(Form->SourceFileName, UnitA);
    EXPECT_EQ(SourceRows()->Count(), 5);
    EXPECT_EQ(SelectedSourceRow(), 1);
    EXPECT_EQ(Image(2), -1);
    // Clear Key Mark on the twin's mark does nothing while the first file shows.
    Marks()->Item(1)->SetSelected(true);
    Form->ClearKeyMark1Click(Form->ClearKeyMark1);
    EXPECT_EQ(Marks()->Count(), 2);
    EXPECT_EQ(Form->SourceFileName, UnitA);
    // The toggle on the first file's line leaves the twin's mark of the same line and text.
    ToggleRow(2);
    ToggleRow(2);
    ASSERT_EQ(Marks()->Count(), 2);
    EXPECT_EQ(MarkRow(1)[2], twin);
}

TEST_F(KeyMarksTest, TwoMarksOnOneLineGoOneAtATime)
{
    Show(UnitA);
    ToggleRow(1);
    Form->AddKeyMark("second", "2", UnitA, "begin");
    ToggleRow(1);
    ASSERT_EQ(Marks()->Count(), 1);
    EXPECT_EQ(Marks()->Item(0)->Caption(), "second");
    EXPECT_EQ(Image(1), -1);
    Show(UnitB);
    Show(UnitA);
    EXPECT_EQ(Image(1), 0);
}

TEST_F(KeyMarksTest, ClearKeyMarkRemovesOnlyAMarkOfTheShownUnitAndNeverAddsOne)
{
    Show(UnitA);
    ToggleRow(2);
    Show(UnitB);
    ToggleRow(1);
    // A mark of a unit not shown: nothing.
    Marks()->Item(0)->SetSelected(true);
    Form->ClearKeyMark1Click(Form->ClearKeyMark1);
    EXPECT_EQ(Marks()->Count(), 2);
    // A mark of the shown unit: it goes with its image.
    Marks()->Item(1)->SetSelected(true);
    SelectSource(3);
    Form->ClearKeyMark1Click(Form->ClearKeyMark1);
    ASSERT_EQ(Marks()->Count(), 1);
    EXPECT_EQ(Image(1), -1);
    EXPECT_EQ(Image(3), -1);
    // The labels keep the removed mark.
    EXPECT_EQ(Form->Label_LineNum->Caption(), "2");
    // The shown unit's file deleted: going does nothing, so nothing is toggled on another row.
    Form->AddKeyMark("begin", "2", UnitB, "");
    unlink(UnitB.c_str());
    SelectSource(3);
    Marks()->Item(1)->SetSelected(true);
    Form->ClearKeyMark1Click(Form->ClearKeyMark1);
    EXPECT_EQ(Marks()->Count(), 2);
    EXPECT_EQ(Image(3), -1);
}

TEST_F(KeyMarksTest, AMarkBeyondTheEndOfItsFileSelectsNothingAndIsNeverAddedTo)
{
    for (const char* number : {"0", "-3", "99"}) {
        Show(UnitB);
        Form->ListViewEx_KeyMarks->Items()->Clear();
        Form->AddKeyMark("end.", number, UnitA, "");
        GoToMark(0);
        EXPECT_EQ(Form->SourceFileName, UnitA) << number;
        EXPECT_EQ(SelectedSourceRow(), -1) << number;
        SelectSource(3);
        Form->ClearKeyMark1Click(Form->ClearKeyMark1);
        EXPECT_EQ(Marks()->Count(), 1) << number;
        EXPECT_EQ(Image(3), -1) << number;
    }
}

TEST_F(KeyMarksTest, ABadStoredLineNumberIsReportedBeforeAnythingChanges)
{
    Show(UnitB);
    SelectSource(2);
    Form->AddKeyMark("x := 1;", "two", UnitA, "\tx := 1;");
    std::vector<AnsiString> errors;
    Application->OnException = [&](const std::exception& e) { errors.push_back(e.what()); };
    Marks()->Item(0)->SetSelected(true);
    CallGuarded([&] { Form->ListViewEx_KeyMarks->OnDblClick(Form->ListViewEx_KeyMarks); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'two' is not a valid integer value");
    EXPECT_EQ(Form->SourceFileName, UnitB);
    EXPECT_EQ(SourceRows()->Count(), 4);
    // In the toggle: only a mark whose text matched is read, and it stays with the row's image.
    Form->AddKeyMark("y := 2;", "three", UnitB, "");
    ToggleRow(2);   // sets a plain mark: the bad ones are not read
    ASSERT_EQ(Marks()->Count(), 3);
    errors.clear();
    SelectSource(2);
    CallGuarded([&] { Form->ListView_Source->OnDblClick(Form->ListView_Source); });
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "'three' is not a valid integer value");
    EXPECT_EQ(Marks()->Count(), 3);
    EXPECT_EQ(Image(2), 0);
    Application->OnException = nullptr;
}

TEST_F(KeyMarksTest, ClearingAllMarksTakesEveryImageAndTheMenusAreEnabledByMouseUp)
{
    Show(UnitA);
    ToggleRow(0);
    ToggleRow(1);
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_UserKeyMarks);
    UiTest::Settle();
    Form->ListViewEx_KeyMarksMouseUp(Form->ListViewEx_KeyMarks, mbLeft, {}, 0, 0);
    EXPECT_FALSE(Form->ClearKeyMark1->Enabled());
    EXPECT_TRUE(Form->ClearsAllKeyMarks1->Enabled());
    TPoint at = RowPoint(Form->ListViewEx_KeyMarks, 1);
    UiTest::Click(Form->ListViewEx_KeyMarks, at.X, at.Y);
    UiTest::Settle();
    EXPECT_TRUE(Form->ClearKeyMark1->Enabled());
    EXPECT_EQ(Form->Label_LineNum->Caption(), "2");

    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ClearAllUserKeyMarks1);
    EXPECT_EQ(Marks()->Count(), 0);
    EXPECT_EQ(Image(0), -1);
    EXPECT_EQ(Image(1), -1);
    Form->ListViewEx_KeyMarksMouseUp(Form->ListViewEx_KeyMarks, mbLeft, {}, 0, 0);
    EXPECT_FALSE(Form->ClearsAllKeyMarks1->Enabled());

    Form->ListView_Source->SetSelected(nullptr);
    Form->ListView_SourceMouseUp(Form->ListView_Source, mbLeft, {}, 0, 0);
    EXPECT_FALSE(Form->AddKeyMarkwithDescription1->Enabled());
}

TEST_F(KeyMarksTest, ScreenshotOfTheSourceWindowWithMarks)
{
    std::string text;
    for (int i = 1; i <= 40; ++i) text += "  Step" + std::to_string(i) + ";  { AddDebug('UniqueStr_" + std::to_string(i) + "') }\n";
    AnsiString unit = WriteFile("Orders.pas", "unit Orders;\n\ninterface\n\nimplementation\n\n" + text + "end.\n");
    OpenFromMessage(unit, "UniqueStr_12");
    for (int row : {8, 14, 20}) ToggleRow(row);
    SelectSource(17);
    UiTest::Settle();
    QDir().mkpath(QString::fromUtf8(ZORVANE_SCREENSHOTS));
    EXPECT_TRUE(UiTest::Render(Form).save(QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/source-with-key-marks.png", "PNG"));
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_UserKeyMarks);
    UiTest::Settle();
    EXPECT_TRUE(UiTest::Render(Form).save(QString::fromUtf8(ZORVANE_SCREENSHOTS) + "/user-key-marks.png", "PNG"));
}

}  // namespace

// The labels show the selected mark; sorting, adding and deleting other marks never change which
// mark that is.
TEST_F(KeyMarksTest, TheLabelsFollowTheSelectedMarkThroughSortsAddsAndDeletes)
{
    Form->AddKeyMark("c", "30", UnitA, "");
    Form->AddKeyMark("a", "10", UnitB, "");
    Form->AddKeyMark("b", "20", UnitA, "");
    Marks()->Item(1)->SetSelected(true);
    auto expectShown = [&](const char* step) {
        SCOPED_TRACE(step);
        TListItem* selected = Form->ListViewEx_KeyMarks->Selected();
        ASSERT_NE(selected, nullptr);
        EXPECT_EQ(selected->Caption(), "a");
        EXPECT_EQ(Form->ListViewEx_KeyMarks->SelCount(), 1);
        EXPECT_EQ(Form->Label_UnitName->Caption(), UnitB);
        EXPECT_EQ(Form->Label_LineNum->Caption(), "10");
    };
    expectShown("selected");
    TListViewEx* list = Form->ListViewEx_KeyMarks;
    // The page's one column, sorted up, down and up again.
    for (int i = 0; i < 3; ++i) {
        list->SortByColumn(0);
        expectShown("sorted");
    }
    Form->AddKeyMark("d", "40", UnitA, "");
    expectShown("added");
    for (int i = 0; i < Marks()->Count(); ++i)
        if (Marks()->Item(i)->Caption() == "b") Marks()->Delete(i);
    Form->AddKeyMark("e", "50", UnitA, "");
    expectShown("deleted another");
    Form->ClearsAllKeyMarks1Click(Form->ClearsAllKeyMarks1);
    EXPECT_EQ(list->Selected(), nullptr);
    EXPECT_EQ(list->SelCount(), 0);
}
