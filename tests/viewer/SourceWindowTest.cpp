// The source window with real unit files in the test's folder.

#include "MainWindowFixture.h"

#include "UiTestSupport.h"

#include <chrono>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using SourceWindowTest = MainWindowTest;

// Row captions in order; each caption holds one line of text.
std::vector<AnsiString> Captions(TListItems* rows)
{
    std::vector<AnsiString> texts;
    for (int i = 0; i < rows->Count(); ++i) texts.push_back(rows->Item(i)->Caption());
    return texts;
}

// Builds CRLF-ended lines reading "line N", with the identifier in an AddDebug call on line idLine
// (1-based); for example count 10 and idLine 4 put it on row index 3.
std::string NumberedLines(int count, int idLine, const char* id = "UniqueStr_7")
{
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i == idLine ? std::string("  AddDebug('") + id + "');" : "line " + std::to_string(i)) + "\r\n";
    return text;
}

TEST_F(SourceWindowTest, LinesEndAtCrLfLoneCrOrLfAndAZeroByteEndsTheText)
{
    struct Case {
        const char* Name;
        std::string Bytes;
        std::vector<AnsiString> Rows;
    };
    // "cr" ends with two CRs and gives an empty third line but no fourth, so a final terminator
    // adds no row; "zero" stops at the zero byte, dropping "c" and "d"; leading tabs and spaces
    // are kept.
    const Case cases[] = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf", "a\nb", {"a", "b"}},
        {"cr", "a\rb\r\r", {"a", "b", ""}},
        {"mixed", "\ta\r\n  b\rc\n", {"\ta", "  b", "c"}},
        {"zero", std::string("a\nb\0c\nd", 7), {"a", "b"}},
        {"empty", "", {}},
    };
    // The scope catches modal notes, such as the one the empty file gives because "a" is on none
    // of its lines.
    TModalScriptScope modal(nullptr);
    for (const Case& c : cases) {
        AnsiString path = WriteFile(std::string(c.Name) + ".pas", c.Bytes);
        OpenFromMessage(path, "a");
        EXPECT_EQ(Captions(SourceRows()), c.Rows) << c.Name;
        // Line numbers start at 1 and count every line, including empty ones.
        for (int i = 0; i < SourceRows()->Count(); ++i)
            EXPECT_EQ(SourceRows()->Item(i)->SubItems().Strings(0), IntToStr(i + 1)) << c.Name;
        EXPECT_EQ(SourceHeader(), "Unit Name : " + path) << c.Name;
        EXPECT_EQ(Form->SourceFileName, path) << c.Name;
    }
}

TEST_F(SourceWindowTest, TheFirstLineHoldingTheIdentifierIsSelectedCaseSensitively)
{
    std::string text = NumberedLines(60, 40, "UniqueStr_65735361");
    text.replace(text.find("line 12\r\n"), 7, "x UniqueStr_65735361 y");
    text.replace(text.find("line 5\r\n"), 6, "uniquestr_65735361");
    AnsiString path = WriteFile("Unit1.pas", text);
    TModalScriptScope modal(nullptr);
    OpenFromMessage(path, "UniqueStr_65735361");
    EXPECT_TRUE(modal.Shown.empty());
    EXPECT_EQ(SelectedSourceRow(), 11);
    EXPECT_EQ(Form->ListView_Source->ItemFocused()->Index(), 11);
    EXPECT_EQ(Form->ListView_Source->SelCount(), 1);
    EXPECT_EQ(Status(), "Idle");
}

TEST_F(SourceWindowTest, TheFoundLineShowsWithThreeLinesBelowItAndTheLastLinesNeedNoRowsBelow)
{
    const int count = 200;
    for (int line : {150, count - 2, count}) {
        AnsiString path = WriteFile("Unit" + std::to_string(line) + ".pas", NumberedLines(count, line));
        TModalScriptScope modal(nullptr);
        OpenFromMessage(path, "UniqueStr_7");
        UiTest::Settle();
        TCustomListView* list = Form->ListView_Source;
        int top = list->TopItem()->Index();
        int visible = list->VisibleRowCount();
        int index = line - 1;
        EXPECT_EQ(SelectedSourceRow(), index);
        EXPECT_GE(index, top) << line;
        int lastShown = index + 3 < count ? index + 3 : index;
        EXPECT_LE(lastShown, top + visible - 1) << line;
        // As near the top as three lines below allow.
        EXPECT_EQ(top, std::max(0, lastShown - visible + 1)) << line;
        EXPECT_TRUE(modal.Shown.empty());
    }
}

TEST_F(SourceWindowTest, AnIdentifierOnNoLineOrAnEmptyOneIsNotFound)
{
    AnsiString path = WriteFile("Unit1.pas", NumberedLines(10, 4));
    // The empty identifier must not match every line; it is treated like one on no line.
    for (const char* id : {"UniqueStr_999", ""}) {
        // Clearing first makes each open a fresh load rather than a search in the unit already
        // shown.
        Form->ClearSourceClick(Form->ClearSource);
        AnsiString status;
        TModalScriptScope modal([&](TModalWindow&) { status = Status(); });
        OpenFromMessage(path, id);
        ASSERT_EQ(modal.Shown.size(), 1u) << id;
        EXPECT_EQ(modal.Shown[0].Kind, TModalKind::ShowMessage);
        EXPECT_EQ(modal.Shown[0].Text, "Message ID Not Found");
        // The note shows while the status still says what is going on.
        EXPECT_EQ(status, "Loading Source.  Please Wait...");
        EXPECT_EQ(Status(), "Idle");
        // The file's rows stay loaded even though nothing is selected.
        EXPECT_EQ(SourceRows()->Count(), 10);
        EXPECT_EQ(SelectedSourceRow(), -1);
    }
}

TEST_F(SourceWindowTest, AUnitThatNamesNoFileEmptiesTheWindowAndItsHeaderAndSaysSo)
{
    AnsiString shown = WriteFile("Unit1.pas", NumberedLines(10, 4));
    AnsiString folder = Scratch.Path("Folder.pas");
    // A folder with a unit-like name must be refused like a missing file.
    mkdir(folder.c_str(), 0755);
    // The file named before the zero byte exists: the path still names no file.
    const AnsiString withZero = shown + AnsiString(1, '\0') + "x";
    struct Case {
        AnsiString Unit;
        AnsiString Error;   // empty: no error, "Message ID Not Found" instead
    };
    const Case cases[] = {
        {Scratch.Path("Gone.pas"), "Cannot open file " + Scratch.Path("Gone.pas") + ". No such file"},
        {folder, "Cannot open file " + folder + ". No such file"},
        {withZero, "Cannot open file " + shown + "#0x. No such file"},
        // No unit named at all: there is nothing to open, only the identifier to look for.
        {"", ""},
    };
    std::vector<AnsiString> errors;
    // Errors raised by the double-click are collected here in place of the default handler until
    // the end of the test.
    Application->OnException = [&](const std::exception& e) { errors.push_back(e.what()); };
    for (const Case& c : cases) {
        TModalScriptScope modal(nullptr);
        // Each case starts with a unit shown, so the checks can show it being emptied.
        OpenFromMessage(shown, "UniqueStr_7");
        ASSERT_EQ(SourceRows()->Count(), 10);
        errors.clear();
        TMessageSpec m;
        m.ID = "UniqueStr_7";
        m.Unit = c.Unit;
        Send(m);
        // Only the newly sent message row is selected, so the double-click opens its unit.
        Rows()->Item(Rows()->Count() - 2)->SetSelected(false);
        Rows()->Item(Rows()->Count() - 1)->SetSelected(true);
        // CallGuarded is the event barrier, so an exception from the handler reaches the collector
        // above rather than failing the test.
        CallGuarded([&] { Form->ListViewEx_Messages->OnDblClick(Form->ListViewEx_Messages); });
        EXPECT_EQ(SourceRows()->Count(), 0) << c.Unit;
        EXPECT_EQ(Form->SourceFileName, "") << c.Unit;
        EXPECT_EQ(SourceHeader(), "Unit Name : <No Unit Name>") << c.Unit;
        EXPECT_EQ(Status(), "Idle") << c.Unit;
        if (c.Error.empty()) {
            EXPECT_TRUE(errors.empty());
            ASSERT_EQ(modal.Shown.size(), 1u);
            EXPECT_EQ(modal.Shown[0].Text, "Message ID Not Found");
        } else {
            EXPECT_EQ(errors, std::vector<AnsiString>{c.Error}) << c.Unit;
            EXPECT_TRUE(modal.Shown.empty()) << c.Unit;
        }
    }
    Application->OnException = nullptr;
}

TEST_F(SourceWindowTest, TwoFilesWhoseNamesDifferOnlyInCaseAreTwoUnits)
{
    AnsiString lower = WriteFile("Unit1.pas", NumberedLines(10, 4));
    // The second file exists beside the first only where file names are case-sensitive, which this
    // test relies on.
    AnsiString upper = WriteFile("UNIT1.pas", NumberedLines(20, 15));
    TModalScriptScope modal(nullptr);
    OpenFromMessage(lower, "UniqueStr_7");
    ASSERT_EQ(SourceRows()->Count(), 10);
    OpenFromMessage(upper, "UniqueStr_7");
    EXPECT_EQ(SourceRows()->Count(), 20);
    EXPECT_EQ(Form->SourceFileName, upper);
    EXPECT_EQ(SourceHeader(), "Unit Name : " + upper);
    EXPECT_EQ(SelectedSourceRow(), 14);
    OpenFromMessage(lower, "UniqueStr_7");
    EXPECT_EQ(SourceRows()->Count(), 10);
    EXPECT_EQ(Form->SourceFileName, lower);
    EXPECT_EQ(SelectedSourceRow(), 3);
    EXPECT_TRUE(modal.Shown.empty());
}

TEST_F(SourceWindowTest, AnEmptyUnitNameWithNoUnitShownDoesNothing)
{
    TModalScriptScope modal(nullptr);
    // Empty unit and nothing shown: no load, no note, not even "not found".
    OpenFromMessage("", "UniqueStr_7");
    EXPECT_TRUE(modal.Shown.empty());
    EXPECT_EQ(Status(), "Idle");
    // No selected row: nothing is loaded, and the status ends at rest.
    Rows()->Item(0)->SetSelected(false);
    Form->ListViewEx_MessagesDblClick(Form->ListViewEx_Messages);
    EXPECT_TRUE(modal.Shown.empty());
    EXPECT_EQ(Status(), "Idle");
}

TEST_F(SourceWindowTest, TheShownUnitInOtherCaseKeepsItsRowsAndASearchOnly)
{
    AnsiString path = WriteFile("Unit1.pas", NumberedLines(30, 20));
    TModalScriptScope modal(nullptr);
    OpenFromMessage(path, "UniqueStr_7");
    TListItem* first = SourceRows()->Item(0);
    AnsiString upper = UpperCase(path);
    OpenFromMessage(upper, "line 3");
    // The same row object shows the rows were searched again, not reloaded, and SourceFileName
    // keeps the spelling of the first load.
    EXPECT_EQ(SourceRows()->Item(0), first);
    EXPECT_EQ(Form->SourceFileName, path);
    EXPECT_EQ(SelectedSourceRow(), 2);
}

TEST_F(SourceWindowTest, TheShownUnitEditedOnDiskIsShownAnewSoThatTheSelectionFitsItsRows)
{
    AnsiString path = WriteFile("Unit1.pas", NumberedLines(10, 4));
    TModalScriptScope modal(nullptr);
    OpenFromMessage(path, "UniqueStr_7");
    // The identifier moves past the rows of the first load.
    WriteFile("Unit1.pas", NumberedLines(40, 35));
    OpenFromMessage(path, "UniqueStr_7");
    EXPECT_EQ(SourceRows()->Count(), 40);
    EXPECT_EQ(SelectedSourceRow(), 34);
    EXPECT_EQ(SourceRows()->Item(34)->Caption(), "  AddDebug('UniqueStr_7');");
    EXPECT_TRUE(modal.Shown.empty());
    // The shown unit deleted since: nothing happens.
    unlink(path.c_str());
    OpenFromMessage(path, "UniqueStr_7");
    EXPECT_EQ(SourceRows()->Count(), 40);
    EXPECT_TRUE(modal.Shown.empty());
}

TEST_F(SourceWindowTest, WindowsPathsAndPathsInOtherCaseFindTheFile)
{
    mkdir(Scratch.Path("Src").c_str(), 0755);
    AnsiString path = WriteFile("Src/Unit1.pas", NumberedLines(10, 4));
    AnsiString windows = path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    // Folder and file names differ in case from those on disk, so the lookup must ignore case.
    AnsiString otherCase = Scratch.Path("SRC/unit1.PAS");
    TModalScriptScope modal(nullptr);
    for (const AnsiString& sent : {windows, otherCase}) {
        Form->ClearSourceClick(Form->ClearSource);
        OpenFromMessage(sent, "UniqueStr_7");
        EXPECT_EQ(SourceRows()->Count(), 10) << sent;
        EXPECT_EQ(SelectedSourceRow(), 3) << sent;
        // The path is kept as received.
        EXPECT_EQ(Form->SourceFileName, sent);
    }
    EXPECT_TRUE(modal.Shown.empty());
}

TEST_F(SourceWindowTest, AFileThatCannotBeReadLeavesTheWindowAsItWasAndSaysWhy)
{
    AnsiString shown = WriteFile("Shown.pas", NumberedLines(10, 4));
    AnsiString fifo = Scratch.Path("Pipe.pas");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    AnsiString big = WriteFile("Big.pas", "");
    // 65 × 1024 × 1024 = 68157440 bytes, just over the 64 MB limit; truncate creates it without
    // writing the content.
    ASSERT_EQ(truncate(big.c_str(), 65 * 1024 * 1024), 0);
    AnsiString locked = WriteFile("Locked.pas", "x\n");
    chmod(locked.c_str(), 0);
    // Root can read a file with mode 0, so the permission case is added only when reading is
    // really refused.
    bool rootReads = access(locked.c_str(), R_OK) == 0;

    struct Case {
        AnsiString Path;
        const char* Why;
    };
    std::vector<Case> cases = {{fifo, "It is not a regular file"}, {big, "It is larger than 64 MB"}};
    if (!rootReads) cases.push_back({locked, "Permission denied"});
    TModalScriptScope modal(nullptr);
    std::vector<AnsiString> errors;
    Application->OnException = [&](const std::exception& e) { errors.push_back(e.what()); };
    for (const Case& c : cases) {
        Form->ClearSourceClick(Form->ClearSource);
        OpenFromMessage(shown, "UniqueStr_7");
        ASSERT_EQ(SelectedSourceRow(), 3);
        errors.clear();
        auto start = std::chrono::steady_clock::now();
        // The message list's double-click, through its event barrier as a person's.
        Rows()->Item(Rows()->Count() - 1)->SetSelected(false);
        TMessageSpec m;
        m.Unit = c.Path;
        Send(m);
        Rows()->Item(Rows()->Count() - 1)->SetSelected(true);
        CallGuarded([&] { Form->ListViewEx_Messages->OnDblClick(Form->ListViewEx_Messages); });
        // Opening a FIFO for reading blocks until a writer appears, so staying under this bound
        // shows the load did not wait on it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.Path;
        ASSERT_EQ(errors.size(), 1u) << c.Path;
        EXPECT_EQ(errors[0], "Cannot open file " + c.Path + ". " + c.Why);
        // The unit already shown, its header, rows and selection all stay as they were.
        EXPECT_EQ(Form->SourceFileName, shown);
        EXPECT_EQ(SourceHeader(), "Unit Name : " + shown);
        EXPECT_EQ(SourceRows()->Count(), 10);
        EXPECT_EQ(SelectedSourceRow(), 3);
        EXPECT_EQ(Status(), "Idle");
    }
    Application->OnException = nullptr;
}

TEST_F(SourceWindowTest, ADoubleClickOnAMessageRowOpensItsUnitAndClearingEmptiesTheWindow)
{
    AnsiString path = WriteFile("Unit1.pas", NumberedLines(10, 4));
    TMessageSpec m;
    m.ID = "UniqueStr_7";
    m.Unit = path;
    Send(m);
    UiTest::Settle();
    TModalScriptScope modal(nullptr);
    // A real double-click at the first row's point and a real menu pick take the same paths a
    // user's input would.
    TPoint at = RowPoint(Form->ListViewEx_Messages, 0);
    UiTest::DoubleClick(Form->ListViewEx_Messages, at.X, at.Y);
    UiTest::Settle();
    EXPECT_EQ(SelectedSourceRow(), 3);
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ClearSource);
    EXPECT_EQ(SourceRows()->Count(), 0);
    EXPECT_EQ(SourceHeader(), "Unit Name : <No Unit Name>");
    EXPECT_EQ(Form->SourceFileName, "");
}

TEST_F(SourceWindowTest, RowsKeepTheirNumbersWithoutTheLineNumberColumn)
{
    TListColumns* columns = Form->ListView_Source->Columns();
    // The line-number column is removed before the load and added back after it, which shows the
    // numbers were still stored in the rows.
    columns->Delete(1);
    AnsiString path = WriteFile("Unit1.pas", NumberedLines(5, 2));
    TModalScriptScope modal(nullptr);
    OpenFromMessage(path, "UniqueStr_7");
    TListColumn* column = columns->Add();
    column->SetCaption("Line Number");
    column->SetWidth(80);
    EXPECT_EQ(SourceRows()->Item(4)->Cell(1), "5");
}

}  // namespace
