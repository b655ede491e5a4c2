/*
 * Stores window placements and list column widths as integers under one registry key, runs the
 * load and save functions on a form, and checks the resulting bounds, window state or widths. The
 * fixture fixes the test screen at 1024 by 768 and the form at 157, 102, 845 by 572, so every
 * expected rectangle can be traced from those numbers. ColumnWidthsTest adds a four-column list
 * view to the same form.
 */
#include "PositionCtrl.h"
#include "RegistryFixture.h"
#include "WinApi.h"

#include <gtest/gtest.h>

namespace {
struct PositionCtrlTest : RegistryTest {
    void SetUp() override
    {
        RegistryTest::SetUp();
        Application->EnsureQt();
        Screen->SetTestSize(1024, 768);
        Form.reset(new TForm(nullptr));
        Form->SetBounds(157, 102, 845, 572);
    }
    void TearDown() override
    {
        Screen->SetTestSize(0, 0);
        RegistryTest::TearDown();
    }
    // The ASSERT ends only this helper, not the calling test; OpenKey with true creates the key
    // when it is missing.
    static void Store(std::initializer_list<std::pair<const char*, int>> values)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox\\WindowPlacement\\Zorvane", true));
        for (auto& [name, value] : values) reg.WriteInteger(AnsiString("Form_Main : ") + name, value);
    }
    TOwnedPtr<TForm> Form;
};
}  // namespace

// Worked numbers: a left of 5000 becomes 974, leaving 50 of the 300 pixels on the 1024-wide
// screen; -500 becomes -340, leaving 60 of 400; a top of -1000 becomes -250 and 5000 becomes 718,
// each leaving 50 rows on the screen.
TEST_F(PositionCtrlTest, StoredBoundsAreKeptOnTheScreen)
{
    struct Case {
        const char* what;
        int left, top, width, height;
        TRect expected;
    } cases[] = {
        {"inside", 10, 20, 300, 200, Rect(10, 20, 310, 220)},
        {"far right", 5000, 20, 300, 200, Rect(974, 20, 1274, 220)},
        {"far left", -500, 20, 400, 200, Rect(-340, 20, 60, 220)},
        {"far up", 10, -1000, 300, 300, Rect(10, -250, 310, 50)},
        {"far down", 10, 5000, 300, 200, Rect(10, 718, 310, 918)},
    };
    for (const Case& c : cases) {
        Store({{"ShowCmd", 0}, {"Left", c.left}, {"Top", c.top}, {"Width", c.width}, {"Height", c.height}});
        LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
        EXPECT_EQ(Form->BoundsRect(), c.expected) << c.what;
    }
}

// A position beyond the window system's coordinates is no place a window was left at: the whole
// window comes onto the screen, and is saved there.
TEST_F(PositionCtrlTest, APositionBeyondAnyScreenBringsTheWholeWindowOn)
{
    // From -32768 to 32767 the partial rule still holds: -240 leaves 60 of 300 pixels and 718
    // leaves 50 rows. Beyond that range the whole 300 by 200 window goes on, at 0 or at
    // 1024-300=724 and 768-200=568. Once one coordinate is beyond the range the other is handled
    // the same way, as 5000 becoming 568 shows.
    struct Case {
        const char* what;
        int left, top;
        TRect expected;
    } cases[] = {
        {"-2^31", INT32_MIN, INT32_MIN, Rect(0, 0, 300, 200)},
        {"2^31 - 1", INT32_MAX, INT32_MAX, Rect(724, 568, 1024, 768)},
        {"one coordinate", 40000, 20, Rect(724, 20, 1024, 220)},
        {"the other far too", -40000, 5000, Rect(0, 568, 300, 768)},
        {"the edge of the range", -32768, 32767, Rect(-240, 718, 60, 918)},
    };
    for (const Case& c : cases) {
        Store({{"ShowCmd", 0}, {"Left", c.left}, {"Top", c.top}, {"Width", 300}, {"Height", 200}});
        LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
        EXPECT_EQ(Form->BoundsRect(), c.expected) << c.what;
        // Saving the corrected placement and loading it again must give the same rectangle, so
        // what is written back is the placement shown, not the stored value.
        SaveWindowPlacement(Form.get(), "Zorvane", "Form_Main");
        LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
        EXPECT_EQ(Form->BoundsRect(), c.expected) << c.what;
    }
}

// A placement saved where the screen was larger (another scale factor, another display) is cut
// to the screen it is shown on and placed on it whole; one that fits keeps its place.
TEST_F(PositionCtrlTest, APlacementLargerThanTheScreenComesUpWhollyOnIt)
{
    Screen->SetTestSize(800, 500);   // 1600 by 1000 at a scale factor of 2
    // Worked numbers: 1141 by 773 exceeds 800 by 500 both ways and becomes the screen at 0,0. Too
    // wide only moves left to 0 and keeps top 111. A 300 by 200 window at 700 ends at 1000 but is
    // no larger than the screen, so it stays.
    struct Case {
        const char* what;
        int left, top, width, height;
        TRect expected;
    } cases[] = {
        {"saved at a scale factor of 1", 111, 111, 1141, 773, Rect(0, 0, 800, 500)},
        {"too wide only", 111, 111, 1141, 300, Rect(0, 111, 800, 411)},
        {"too high only", 111, 111, 300, 773, Rect(111, 0, 411, 500)},
        {"just as large as the screen", 0, 0, 800, 500, Rect(0, 0, 800, 500)},
        {"fitting, partly off the right edge", 700, 100, 300, 200, Rect(700, 100, 1000, 300)},
    };
    for (const Case& c : cases) {
        Store({{"ShowCmd", 0}, {"Left", c.left}, {"Top", c.top}, {"Width", c.width}, {"Height", c.height}});
        LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
        EXPECT_EQ(Form->BoundsRect(), c.expected) << c.what;
    }
}

// A bsDialog form keeps the size it had and takes only the stored Left and Top; with a sizeable
// border and true as the last argument, the stored 300 by 200 is applied while the place stays.
TEST_F(PositionCtrlTest, FixedBordersKeepTheirSizeAndSkipPositionKeepsThePlace)
{
    Store({{"ShowCmd", 0}, {"Left", 10}, {"Top", 20}, {"Width", 300}, {"Height", 200}});
    Form->SetBorderStyle(bsDialog);
    TRect designed = Form->BoundsRect();
    LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
    EXPECT_EQ(Form->BoundsRect(), Bounds(10, 20, designed.Width(), designed.Height()));
    Form->SetBorderStyle(bsSizeable);
    Form->SetBounds(157, 102, 845, 572);
    LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", true);
    EXPECT_EQ(Form->BoundsRect(), Bounds(157, 102, 300, 200));
}

// An empty registry leaves the form unchanged; with only Left stored, Left is applied and the
// missing Top leaves the rest of the SetUp bounds.
TEST_F(PositionCtrlTest, MissingOrBadValuesEndTheRestoreWhereTheyStand)
{
    LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);   // no key
    EXPECT_EQ(Form->BoundsRect(), Bounds(157, 102, 845, 572));
    Store({{"Left", 30}});
    LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
    EXPECT_EQ(Form->BoundsRect(), Bounds(30, 102, 845, 572));
    // Top is written as a string, which cannot be read as an integer; the Left stored after it is
    // still applied and Top stays 102.
    WriteMachineString("\\Software\\Varnox\\WindowPlacement\\Zorvane", "Form_Main : Top", "x");
    Store({{"Left", 40}});
    LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
    EXPECT_EQ(Form->Left(), 40);
    EXPECT_EQ(Form->Top(), 102);
}

// A stored size that no window can have is bounded before it is applied: a negative one would
// give an invisible window, a huge one would cost memory and seconds to paint, and one near 2^31
// would overflow the screen rule.
TEST_F(PositionCtrlTest, BadStoredSizesAreBoundedBeforeTheyAreApplied)
{
    // Worked numbers: width -100 becomes 120 and height 0 becomes 60, and 16000 by 12000 is cut to
    // 1024 by 768. A left of 0x7FFFFFF0 is beyond the coordinate range, so the 1024-wide window
    // goes to 0. -500 with the width bounded to 120 ends at -60, leaving 60 pixels on.
    struct Case {
        const char* what;
        int left, top, width, height;
        TRect expected;
    } cases[] = {
        {"negative width", 10, 20, -100, 200, Rect(10, 20, 130, 220)},
        {"zero height", 10, 20, 300, 0, Rect(10, 20, 310, 80)},
        {"huge", 0, 0, 16000, 12000, Rect(0, 0, 1024, 768)},
        {"near 2^31", 0x7FFFFFF0, 0, 0x7FFFFFF0, 100, Rect(0, 0, 1024, 100)},
        {"far left and negative", -500, 20, -100, 200, Rect(-60, 20, 60, 220)},
    };
    for (const Case& c : cases) {
        Form->SetWindowState(wsNormal);
        Store({{"ShowCmd", 2}, {"Left", c.left}, {"Top", c.top}, {"Width", c.width}, {"Height", c.height}});
        LoadWindowPlacement(Form.get(), "Zorvane", "Form_Main", false);
        EXPECT_EQ(Form->WindowState(), wsMaximized) << c.what;
        WINDOWPLACEMENT wp;
        // The form is maximised, so the bounded size is read from the normal position rather than
        // from its current bounds.
        GetWindowPlacement(Form->Handle(), &wp);
        EXPECT_EQ(wp.rcNormalPosition, c.expected) << c.what;
    }
}

// The save records ShowCmd 2 together with the normal bounds; a fresh form restored from them is
// maximised with the normal rectangle 100, 50 to 100+600=700 and 50+400=450.
TEST_F(PositionCtrlTest, SaveAndRestoreGiveTheSamePlacement)
{
    Form->SetBounds(100, 50, 600, 400);
    Form->SetWindowState(wsMaximized);
    SaveWindowPlacement(Form.get(), "Zorvane", "Form_Main");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Varnox\\WindowPlacement\\Zorvane"));
    EXPECT_EQ(reg.ReadInteger("Form_Main : ShowCmd"), 2);
    EXPECT_EQ(reg.ReadInteger("Form_Main : Left"), 100);
    EXPECT_EQ(reg.ReadInteger("Form_Main : Width"), 600);
    reg.CloseKey();

    TOwnedPtr<TForm> again(new TForm(nullptr));
    LoadWindowPlacement(again.get(), "Zorvane", "Form_Main", false);
    EXPECT_EQ(again->WindowState(), wsMaximized);
    WINDOWPLACEMENT wp;
    GetWindowPlacement(again->Handle(), &wp);
    EXPECT_EQ(wp.rcNormalPosition, Rect(100, 50, 700, 450));
}

namespace {
struct ColumnWidthsTest : PositionCtrlTest {
    void SetUp() override
    {
        PositionCtrlTest::SetUp();
        List = new TListView(Form.get());
        List->SetParent(Form.get());
        for (int w : {120, 80, 0, 60}) List->Columns()->Add()->SetWidth(w);
    }
    std::vector<int> Widths() const
    {
        std::vector<int> w;
        for (int i = 0; i < List->Columns()->Count(); ++i) w.push_back(List->Columns()->Items(i)->Width());
        return w;
    }
    static void StoreColumn(int index, int width)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox\\WindowPlacement\\Zorvane", true));
        reg.WriteInteger("ReportColWidth : Messages[" + IntToStr(index) + "]", width);
    }
    TListView* List = nullptr;
};
}  // namespace

TEST_F(ColumnWidthsTest, SavedWidthsComeBackAndAHiddenColumnReturnsFiftyWide)
{
    // Saving records 120, 80, 0 and 60. After all widths are set to 33, the load brings back 120,
    // 80 and 60 and turns the stored 0 into 50. No entry exists for index 5, past the four
    // columns.
    SaveColumnWidths(List, "Zorvane", "Messages");
    for (int i = 0; i < 4; ++i) List->Columns()->Items(i)->SetWidth(33);
    LoadColumnWidths(List, "Zorvane", "Messages");
    EXPECT_EQ(Widths(), (std::vector<int>{120, 80, 50, 60}));
    EXPECT_EQ(ReadMachineString("\\Software\\Varnox\\WindowPlacement\\Zorvane", "ReportColWidth : Messages[5]"), "<no value>");
}

// Widths are summed to place the sort marker; a stored width near 2^31 must not overflow that.
TEST_F(ColumnWidthsTest, StoredWidthsAreBoundedBeforeTheyAreSummed)
{
    // 0x7FFFFFFF is cut to 32767 while 32767 stays; -1 is not taken as a width but lets the column
    // fit its contents.
    StoreColumn(0, 0x7FFFFFFF);
    StoreColumn(1, 32767);
    StoreColumn(2, -1);
    LoadColumnWidths(List, "Zorvane", "Messages");
    EXPECT_EQ(Widths()[0], 32767);
    EXPECT_EQ(Widths()[1], 32767);
    EXPECT_GE(Widths()[2], 0);   // fitted to its contents
}

TEST_F(ColumnWidthsTest, MissingValuesKeepTheWidthAndBadOnesStopWithAnError)
{
    LoadColumnWidths(List, "Zorvane", "Messages");   // no key
    EXPECT_EQ(Widths(), (std::vector<int>{120, 80, 0, 60}));
    StoreColumn(1, 99);
    // Index 7 is past the four columns and is skipped; the missing entries for 0, 2 and 3 leave
    // those widths alone.
    StoreColumn(7, 10);   // a column the list does not have
    LoadColumnWidths(List, "Zorvane", "Messages");
    EXPECT_EQ(Widths(), (std::vector<int>{120, 99, 0, 60}));

    StoreColumn(0, 40);
    StoreColumn(1, -3);
    StoreColumn(3, 70);
    // Widths are applied in index order: column 0 takes 40, then -3 at index 1 raises ERangeError,
    // so column 1 keeps 99 and the 70 for column 3 is never applied.
    try {
        LoadColumnWidths(List, "Zorvane", "Messages");
        FAIL() << "no error";
    } catch (const ERangeError& e) {
        EXPECT_STREQ(e.what(), "Range check error: 'ReportColWidth : Messages[1]' holds -3");
    }
    EXPECT_EQ(Widths(), (std::vector<int>{40, 99, 0, 60}));
    StoreColumn(1, 10);
    // A string where a width is expected raises ERegistryException naming the value, after column
    // 1 has already taken 10.
    WriteMachineString("\\Software\\Varnox\\WindowPlacement\\Zorvane", "ReportColWidth : Messages[3]", "wide");
    try {
        LoadColumnWidths(List, "Zorvane", "Messages");
        FAIL() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_STREQ(e.what(), "Failed to get data for 'ReportColWidth : Messages[3]'");
    }
    EXPECT_EQ(Widths(), (std::vector<int>{40, 10, 0, 60}));
}
