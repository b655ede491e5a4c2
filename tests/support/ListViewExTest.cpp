/*
 * Tests the list view that sorts on header clicks, searches as characters are typed, and keeps a
 * small triangle marker at the sort column's right end. The marker is parented to the list's
 * parent. The fixture shows a borderless 900 by 400 form holding the list at 100, 50, 628 wide,
 * and sends it header notifications and characters with SendMessage. The tests check sorting
 * against text and date order, against a quicksort that moves rows only by exchange, for what
 * moves with the rows, and for the change events. The search reads a replaceable tick count that
 * TearDown clears. The marker tests follow its place, visibility and life across widths,
 * scrolling, tracking and column insertions.
 */
#include "DC_Graphics.h"
#include "Forms.h"
#include "ListViewEx.h"
#include "UiTestSupport.h"
#include "Win32Utils.h"
#include "WinApi.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <gtest/gtest.h>
#include <iterator>
#include <pthread.h>

namespace {
using Rows = std::vector<std::vector<AnsiString>>;

struct ListViewExTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        Form.reset(new TForm(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 900, 400);
        Form->Show();
        List = new TListViewEx(Form.get());
        List->SetParent(Form.get());
        List->SetBounds(100, 50, 628, 200);
    }
    // Clears the tick-count replacement that the search test installs.
    void TearDown() override { SetTickCountFunction({}); }
    void AddColumns(std::initializer_list<int> widths)
    {
        for (int w : widths) List->Columns()->Add()->SetWidth(w);
    }
    // Each row: caption, then sub-items.
    void AddRows(const Rows& rows)
    {
        for (auto& texts : rows) {
            TListItem* item = List->Items()->Add();
            item->SetCaption(texts[0]);
            for (size_t i = 1; i < texts.size(); ++i) item->SubItems().Add(texts[i]);
        }
    }
    std::vector<AnsiString> Column(int column)
    {
        std::vector<AnsiString> cells;
        // Cell(0) is the caption and Cell(n) the nth sub-item, in the order AddRows stored them.
        for (int i = 0; i < List->Items()->Count(); ++i) cells.emplace_back(List->Items()->Item(i)->Cell(column));
        return cells;
    }
    // A header click as the header reports it.
    void ClickHeader(int column)
    {
        NMHEADER header;
        // An HDN_ITEMCLICK carrying the column in iItem is what the list sorts on.
        header.hdr.code = HDN_ITEMCLICK;
        header.iItem = column;
        SendMessage(List->Handle(), WM_NOTIFY, 0, LPARAM(&header));
    }
    void Notify(int code)
    {
        NMHEADER header;
        // The non-click notifications are sent for column 0; the marker tests use them to make the
        // list place its marker again.
        header.hdr.code = code;
        header.iItem = 0;
        SendMessage(List->Handle(), WM_NOTIFY, 0, LPARAM(&header));
    }
    void Type(char c) { SendMessage(List->Handle(), WM_CHAR, WPARAM(static_cast<unsigned char>(c)), 0); }
    TOwnedPtr<TForm> Form;
    TListViewEx* List = nullptr;
};
}  // namespace

TEST(DC_GraphicsTest, DrawPolygonPassesEveryPoint)
{
    TRecordingCanvas canvas;
    canvas.Brush().SetColor(clRed);
    DrawPolygon(&canvas, {{1, 2}, {3, 4}, {5, 0}});
    ASSERT_EQ(canvas.Figures().size(), 1u);
    EXPECT_EQ(canvas.Figures()[0].Op, "Polygon");
    EXPECT_EQ(canvas.Figures()[0].Points, (std::vector<TPoint>{{1, 2}, {3, 4}, {5, 0}}));
    EXPECT_EQ(canvas.Figures()[0].BrushColor, clRed);
}

TEST_F(ListViewExTest, HeaderClicksChooseColumnAndDirection)
{
    AddColumns({100, 100, 100});
    std::vector<int> sorted;
    List->OnSorted = [&](TObject* sender, int& column) {
        EXPECT_EQ(sender, List);
        sorted.push_back(column);
        column = 99;   // has no effect
    };
    // An empty list: nothing, not even the direction of the next click.
    ClickHeader(2);
    EXPECT_EQ(List->SortColumn, 0);
    EXPECT_FALSE(List->SortAscending);
    EXPECT_TRUE(sorted.empty());
    AddRows({{"r1", "x", "b"}, {"r2", "y", "c"}, {"r3", "z", "a"}});
    struct Step {
        int Column;
        bool Ascending;
        std::vector<AnsiString> Captions;
    };
    // A click on a new column sorts it ascending, and a second click on it sorts descending.
    // Column 2 holds b, c, a, so ascending gives r3, r1, r2.
    for (Step step : {Step{2, true, {"r3", "r1", "r2"}}, Step{2, false, {"r2", "r1", "r3"}}, Step{0, true, {"r1", "r2", "r3"}},
                      Step{0, false, {"r3", "r2", "r1"}}, Step{1, true, {"r1", "r2", "r3"}}}) {
        ClickHeader(step.Column);
        EXPECT_EQ(List->SortColumn, step.Column);
        EXPECT_EQ(List->SortAscending, step.Ascending);
        EXPECT_EQ(Column(0), step.Captions) << "column " << step.Column;
    }
    // OnSorted was raised once per click, with the clicked column.
    EXPECT_EQ(sorted, (std::vector<int>{2, 2, 0, 0, 1}));
    EXPECT_EQ(List->SortColumn, 1);
}

TEST_F(ListViewExTest, FirstClickOnColumnZeroSortsAscendingAndOneRowSorts)
{
    AddColumns({100, 100});
    AddRows({{"only", "x"}});
    int raised = 0;
    List->OnSorted = [&](TObject*, int&) { ++raised; };
    // Column 0 is already SortColumn with SortAscending false, so this click flips it to
    // ascending. A single row still counts as a sort: it raises OnSorted and shows the marker.
    ClickHeader(0);
    EXPECT_TRUE(List->SortAscending);
    EXPECT_EQ(raised, 1);
    ASSERT_NE(List->SortMarker, nullptr);
    EXPECT_TRUE(List->SortMarker->Visible());
}

TEST_F(ListViewExTest, TextOrderIsByUnsignedBytes)
{
    AddColumns({100, 100});
    AddRows({{"1", "b"}, {"2", "ab"}, {"3", ""}, {"4", "a"}, {"5", "B"}, {"6", "\xC3\xA9"}});
    List->SortByColumn(1);
    // Bytes compare unsigned: "" comes first, then "B" (0x42), "a" (0x61), "ab" and "b". The
    // two-byte é comes last because 0xC3 is above every ASCII byte.
    EXPECT_EQ(Column(1), (std::vector<AnsiString>{"", "B", "a", "ab", "b", "\xC3\xA9"}));
    // Captions moved with their cells.
    EXPECT_EQ(Column(0), (std::vector<AnsiString>{"3", "5", "4", "2", "1", "6"}));
    // A second sort of the same column reverses the order.
    List->SortByColumn(1);
    EXPECT_EQ(Column(1), (std::vector<AnsiString>{"\xC3\xA9", "b", "ab", "a", "B", ""}));
}

TEST_F(ListViewExTest, DateColumnsSortByDateAndTime)
{
    AddColumns({100, 100});
    struct Case {
        const char* Name;
        std::vector<AnsiString> Cells;
        bool IsDate;
        std::vector<AnsiString> Ascending;   // empty and blank cells first, in either order
    };
    std::vector<Case> cases = {
        {"date-time", {"02/01/2024 10:00", "", "01/02/2023 09:30", " "}, true, {"?", "?", "01/02/2023 09:30", "02/01/2024 10:00"}},
        {"one cell is no date", {"02/01/2024 10:00", "", "01/02/2023 09:30", " ", "n/a"}, false,
         {"", " ", "01/02/2023 09:30", "02/01/2024 10:00", "n/a"}},
        {"dates alone are text", {"14/12/2024", "01/02/2025"}, false, {"01/02/2025", "14/12/2024"}},
        {"blank cells only", {"", " "}, false, {"", " "}},
        {"seconds count", {"01/01/2024 10:00:30", "01/01/2024 10:00:05"}, true, {"01/01/2024 10:00:05", "01/01/2024 10:00:30"}},
    };
    for (auto& c : cases) {
        List->Items()->Clear();
        for (auto& cell : c.Cells) AddRows({{"r", cell}});
        // A column counts as dates only when every cell that is not blank holds a date with a
        // time. Blank cells alone, or dates without times, leave it text.
        EXPECT_EQ(List->IsDateColumn(1), c.IsDate) << c.Name;
        List->SortColumn = 1;
        List->SortAscending = true;
        List->SortItems();
        std::vector<AnsiString> got = Column(1);
        // Blank cells share one sort value, so where the case expects "?", either "" or " " may
        // stand. Both are folded to "?" before the comparison.
        for (size_t i = 0; i < got.size(); ++i) {
            if (c.Ascending[i] != "?") continue;
            EXPECT_TRUE(got[i].empty() || got[i] == " ") << c.Name;
            got[i] = "?";
        }
        EXPECT_EQ(got, c.Ascending) << c.Name;
    }
    // Descending puts the fallback value of blank cells last.
    List->Items()->Clear();
    AddRows({{"a", ""}, {"b", "02/01/2024 10:00"}, {"c", "01/02/2023 09:30"}});
    List->SortColumn = 1;
    List->SortAscending = false;
    List->SortItems();
    EXPECT_EQ(Column(1), (std::vector<AnsiString>{"02/01/2024 10:00", "01/02/2023 09:30", ""}));
    // A missing cell makes the test fail: the column sorts as text.
    List->Items()->Add()->SetCaption("short");
    EXPECT_FALSE(List->IsDateColumn(1));
}

TEST_F(ListViewExTest, ASortMovesTextsAndSelectionButNothingElse)
{
    AddColumns({100, 100});
    AddRows({{"c", "3"}, {"a", "1"}, {"b", "2"}});
    int data[3];
    for (int i = 0; i < 3; ++i) {
        List->Items()->Item(i)->SetStateIndex(i);
        List->Items()->Item(i)->SetImageIndex(10 + i);
        List->Items()->Item(i)->SetData(&data[i]);
    }
    List->Items()->Item(0)->SetSelected(true);   // "c"
    List->Items()->Item(0)->SetFocused(true);
    // The captions c, a, b become a, b, c.
    ClickHeader(0);
    EXPECT_EQ(Column(0), (std::vector<AnsiString>{"a", "b", "c"}));
    EXPECT_EQ(Column(1), (std::vector<AnsiString>{"1", "2", "3"}));
    // State, image and data stay with the row position, not with the texts that moved.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(List->Items()->Item(i)->StateIndex(), i);
        EXPECT_EQ(List->Items()->Item(i)->ImageIndex(), 10 + i);
        EXPECT_EQ(List->Items()->Item(i)->Data(), &data[i]);
    }
    // The selection followed "c" to the last row, but the focus stayed on the first row.
    EXPECT_EQ(List->Selected(), List->Items()->Item(2));
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_EQ(List->ItemFocused(), List->Items()->Item(0));
}

TEST_F(ListViewExTest, ExchangeKeepsEveryTextWithItsCaptionWhenRowsDifferInLength)
{
    AddRows({{"long", "a", "b", "c"}, {"short", "x"}});
    // Exchanging rows of four and two texts swaps their sub-item counts too, and a second exchange
    // restores both.
    List->ExchangeItems(0, 1);
    EXPECT_EQ(List->Items()->Item(0)->Caption(), "short");
    EXPECT_EQ(List->Items()->Item(0)->SubItems().Count(), 1);
    EXPECT_EQ(List->Items()->Item(0)->SubItems().Strings(0), "x");
    EXPECT_EQ(List->Items()->Item(1)->SubItems().Count(), 3);
    EXPECT_EQ(List->Items()->Item(1)->SubItems().Strings(2), "c");
    List->ExchangeItems(0, 1);
    EXPECT_EQ(List->Items()->Item(0)->Caption(), "long");
    EXPECT_EQ(List->Items()->Item(0)->SubItems().Strings(2), "c");
    EXPECT_EQ(List->Items()->Item(1)->SubItems().Count(), 1);
}

namespace {
// The sort as the rows' own exchanges do it: keys read afresh at every comparison.
void ExchangingQuickSort(TListViewEx& list, int column, bool dates, bool ascending, int L, int R)
{
    // The key of a row is read as the row stands at each comparison, since every exchange moves
    // texts between rows. Date keys are the text of their value with six decimals; text keys are
    // the cell itself.
    auto key = [&](int row) {
        std::string_view cell = list.Items()->Item(row)->Cell(column);
        return dates ? Format("%.6f", {DateTimeTextToDateTime(AnsiString(cell))}) : AnsiString(cell);
    };
    // The dates here have days of five digits but the fallback, the one negative day: their texts
    // sort as the values do.
    auto before = [&](const AnsiString& a, const AnsiString& b) { return ascending ? a < b : b < a; };
    // The pivot's text is copied before any exchange moves its row.
    AnsiString P = key((L + R) / 2);
    int I = L, J = R;
    do {
        while (before(key(I), P)) ++I;
        while (before(P, key(J))) --J;
        // Rows whose keys equal the pivot are exchanged too, and this decides the final order of
        // equal rows.
        if (I <= J) list.ExchangeItems(I++, J--);
    } while (I <= J);
    if (L < J) ExchangingQuickSort(list, column, dates, ascending, L, J);
    if (I < R) ExchangingQuickSort(list, column, dates, ascending, I, R);
}
}  // namespace

// Rows with many equal keys show any difference in the order of equal rows, which is the
// algorithm's own; the selection moves with the texts.
TEST_F(ListViewExTest, ASortLeavesTheOrderThatExchangingTheRowsLeaves)
{
    struct Case {
        int Column;
        int Clicks;   // 1 ascending, 2 descending
        bool Dates;
    };
    // Column 0 holds ids, column 1 texts and column 2 times. Columns 1 and 2 are sorted both ways,
    // column 0 ascending only.
    for (Case c : {Case{1, 1, false}, Case{1, 2, false}, Case{2, 1, true}, Case{2, 2, true}, Case{0, 1, false}}) {
        SCOPED_TRACE(testing::Message() << "column " << c.Column << ", clicks " << c.Clicks);
        TOwnedPtr<TListViewEx> list(new TListViewEx(nullptr)), reference(new TListViewEx(nullptr));
        // Texts equal in their first eight bytes, one of them only by a zero byte, and texts
        // that differ only past them.
        const AnsiString texts[] = {"", "B", "a", "ab", AnsiString("ab\0", 3), "b", "abc", "\xE9t\xE9", "abcdefg",
                                    "abcdefgh", "abcdefghi", "Message text 1", "Message text 12", "Message text 13"};
        const char* times[] = {"", " ", "02/01/2024 10:00", "01/02/2023 09:30", "01/02/2023 09:30:15", "31/12/2025 23:59"};
        // A fixed seed and a linear congruential step give the same 300 rows on every run. The
        // high bits of each step pick the texts.
        unsigned seed = 7;
        auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int i = 0; i < 300; ++i) {
            // With only 40 ids, column 0 has many equal keys.
            AnsiString id = "row " + IntToStr(int(next() % 40));
            AnsiString text = texts[next() % std::size(texts)], time = times[next() % 6];
            // Both lists get the same row. Its index in column 3 tells equal rows apart.
            for (TListViewEx* l : {list.get(), reference.get()}) l->Items()->Add()->SetTexts({id, text, time, IntToStr(i)});
        }
        list->Items()->Item(17)->SetSelected(true);
        reference->Items()->Item(17)->SetSelected(true);
        // Column 2 counts as dates because each of its non-blank cells carries a time; columns 0
        // and 1 do not.
        ASSERT_EQ(list->IsDateColumn(c.Column), c.Dates);
        for (int k = 0; k < c.Clicks; ++k) {
            // Before the second click the list has been sorted ascending once. The reference is
            // sorted ascending first too, so its descending sort starts from the same order.
            if (k > 0) ExchangingQuickSort(*reference, c.Column, c.Dates, true, 0, 299);
            list->SortByColumn(c.Column);
        }
        ExchangingQuickSort(*reference, c.Column, c.Dates, c.Clicks == 1, 0, 299);
        for (int i = 0; i < 300; ++i) {
            TListItem* a = list->Items()->Item(i);
            TListItem* b = reference->Items()->Item(i);
            // Every cell, row index included, and the selection must match row by row.
            for (int col = 0; col < 4; ++col) ASSERT_EQ(a->Cell(col), b->Cell(col)) << "row " << i;
            ASSERT_EQ(a->Selected(), b->Selected()) << "row " << i;
        }
        EXPECT_EQ(list->SelCount(), 1);
    }
}

// Each moved row reports its change once the rows stand in their new order.
TEST_F(ListViewExTest, MovedRowsReportTheirChangeWithTheNewOrderInPlace)
{
    AddColumns({100});
    AddRows({{"c"}, {"a"}, {"b"}, {"d"}});
    std::vector<int> changed;
    List->OnChange = [&](TObject*, TListItem* item, TItemChange change) {
        // Only ctText changes are recorded, and at each one every row must already stand in its
        // final place.
        if (change == ctText) changed.push_back(item->Index());
        EXPECT_EQ(Column(0), (std::vector<AnsiString>{"a", "b", "c", "d"}));
    };
    ClickHeader(0);
    // c, a, b, d becomes a, b, c, d: the first three rows changed and d stayed in place.
    EXPECT_EQ(changed, (std::vector<int>{0, 1, 2}));
}

// A sender's text may look like a date without being one: the column then sorts as text.
TEST_F(ListViewExTest, ADateThatCannotBeConvertedMakesTheColumnSortAsText)
{
    AddColumns({100, 100});
    AddRows({{"r1", "02/01/2024 10:00"}, {"r2", "32/13/2024 10:20"}, {"r3", "01/02/2023 09:30"}, {"r4", "05/05/2020 08:00"}});
    // 32/13 converts to no date, so the column is text although the other cells are dates.
    EXPECT_FALSE(List->IsDateColumn(1));
    int raised = 0;
    List->OnSorted = [&](TObject*, int&) { ++raised; };
    List->SortByColumn(1);
    EXPECT_EQ(raised, 1);
    // As text, "05/05/2020" sorts after "02/01/2024", because the comparison goes character by
    // character.
    EXPECT_EQ(Column(1), (std::vector<AnsiString>{"01/02/2023 09:30", "02/01/2024 10:00", "05/05/2020 08:00",
                                                  "32/13/2024 10:20"}));
    EXPECT_EQ(Column(0), (std::vector<AnsiString>{"r3", "r1", "r4", "r2"}));
    List->SortByColumn(1);
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(Column(0), (std::vector<AnsiString>{"r2", "r4", "r1", "r3"}));
}

TEST_F(ListViewExTest, TypeAheadSearchesFromTheSelectionWithinTheTimeout)
{
    AddColumns({100, 100, 100, 100});
    AddRows({{"Beta", "zulu"}, {"alpha", "abc"}, {"Abacus", "Ab1"}, {"abbey", "ABB"}, {"Bravo", "b"}});
    DWORD now = 5000;
    SetTickCountFunction([&] { return now; });
    char pressed = 0;
    List->OnKeyPress = [&](TObject*, char& key) { pressed = key; };
    // No selection: the character is dropped and no time taken.
    Type('a');
    EXPECT_EQ(List->SearchText, "");
    EXPECT_EQ(List->Selected(), nullptr);
    List->Items()->Item(1)->SetSelected(true);
    struct Step {
        DWORD Pause;
        char Key;
        const char* Text;
        int Selected;
    };
    std::vector<Step> steps = {
        {0, 'a', "a", 1},      // the selected row itself still matches
        {999, 'b', "ab", 2},   // "Abacus", any case
        {1000, 'b', "abb", 3}, // exactly the timeout still appends
        {1001, 'b', "b", 4},   // a longer pause starts anew
        {10, 'z', "bz", 4},    // no match below: the selection stays
        {5000, 'B', "B", 4},
        {5000, 'a', "a", 4},   // "alpha" lies above the selection
        {5000, '\b', "\b", 4}, // control characters count too
    };
    // A character within 1000 ms of LastKeyTime extends SearchText, and a longer pause starts it
    // anew. The search runs from the selected row downward and ignores case. When nothing below
    // matches, the selection stays where it is.
    for (Step s : steps) {
        now += s.Pause;
        Type(s.Key);
        EXPECT_EQ(List->SearchText, s.Text);
        EXPECT_EQ(List->Selected(), List->Items()->Item(s.Selected)) << s.Text;
        EXPECT_EQ(List->ItemFocused(), List->Items()->Item(s.Selected)) << s.Text;
        EXPECT_EQ(List->LastKeyTime, now);
    }
    // OnKeyPress sees none of the characters the search takes.
    EXPECT_EQ(pressed, 0);
    // The tick count wraps between two characters.
    List->Items()->Item(0)->SetSelected(true);
    // Both pauses count as short across the wrap: 0xFFFFFF00 to 0x80 is 384 ms, and 0x7FFFFF00 to
    // 0x80000100 is 512 ms.
    now = 0xFFFFFF00u;
    Type('a');
    now += 0x180;   // past 2^32, 384 ms later
    Type('b');
    EXPECT_EQ(List->SearchText, "ab");
    now = 0x7FFFFF00u;
    Type('x');
    now += 0x200;   // past 2^31
    Type('y');
    EXPECT_EQ(List->SearchText, "xy");
}

TEST_F(ListViewExTest, SearchedCellIsTheCaptionOrTheSecondColumn)
{
    AddColumns({100, 100, 100, 100, 100, 100});
    // Sorted by column 0, the search reads the caption; sorted by any other column, it reads
    // column 1. Row 1 has "find" as its caption and row 2 has it in column 1; row 0 lies above the
    // selection.
    AddRows({{"x1", "find", "a", "b", "c", "d"}, {"find", "y", "a", "b", "c", "d"}, {"x3", "find", "a", "b", "c", "d"}});
    struct Case {
        int SortColumn;
        int Found;
    };
    for (Case c : {Case{0, 1}, Case{1, 2}, Case{3, 2}, Case{5, 2}}) {
        List->SortColumn = c.SortColumn;
        List->Items()->Item(1)->SetSelected(true);
        // Cleared so that each case searches for FIND alone.
        List->SearchText.clear();
        List->FindIncremental("FIND");
        EXPECT_EQ(List->Selected(), List->Items()->Item(c.Found)) << "sort column " << c.SortColumn;
    }
}

TEST_F(ListViewExTest, MarkerStandsAtTheRightEndOfTheSortColumnsHeader)
{
    AddColumns({100, 350});
    ASSERT_NE(List->SortMarker, nullptr);
    // Placed by the header's notifications before any sort, in column 0.
    EXPECT_EQ(List->SortMarker->Parent(), Form.get());
    // The right edge of column 0 plus the list's left, less the width of 10 and one more: 100 +
    // 100 − 10 − 1 = 189. The top is the list's top plus 3.
    EXPECT_EQ(List->SortMarker->BoundsRect(), Bounds(100 + 100 - 10 - 1, 53, 10, 10));
    AddRows({{"a", "b"}, {"c", "d"}});
    List->SortByColumn(1);
    // Column 1 ends at 450: 100 + 450 − 11 = 539.
    EXPECT_EQ(List->SortMarker->BoundsRect(), Bounds(539, 53, 10, 10));
    EXPECT_TRUE(List->SortMarker->Visible());
    List->SortByColumn(1);   // descending: the same triangle at the same place
    EXPECT_EQ(List->SortMarker->BoundsRect(), Bounds(539, 53, 10, 10));
    // It paints the triangle in black.
    TRecordingCanvas canvas;
    List->SortMarker->PaintTo(canvas);
    ASSERT_EQ(canvas.Figures().size(), 1u);
    EXPECT_EQ(canvas.Figures()[0].Points, (std::vector<TPoint>{{10, 10}, {0, 0}, {10, 0}, {10, 10}}));
    EXPECT_EQ(canvas.Figures()[0].BrushColor, clBlack);
    // Shown on the form above the list.
    UiTest::Settle();
    ASSERT_NE(List->SortMarker->Peer(), nullptr);
    EXPECT_TRUE(List->SortMarker->Peer()->isVisible());
}

TEST_F(ListViewExTest, NarrowOrFarSortColumnsHideTheMarker)
{
    AddColumns({100, 350, 200});
    AddRows({{"a", "b", "c"}});
    TListColumn* sortColumn = List->Columns()->Items(2);
    List->SortByColumn(2);
    // 628 - 16 - 4 = 608 < 650: hidden.
    EXPECT_FALSE(List->SortMarker->Visible());
    struct Case {
        int Width;
        bool Shown;            // after the width change, the marker placed before
        bool ShownWhenNew;     // at a new marker's first placement
        bool ShownAfterwards;  // at the next placement
    };
    // Below 5 pixels the marker never shows. From 5 to 14, only a new marker's first placement
    // shows it. From 15 it always shows.
    for (Case c : {Case{0, false, false, false}, Case{4, false, false, false}, Case{5, false, true, false},
                   Case{14, false, true, false}, Case{15, true, true, true}}) {
        // Set back to 50, where the marker shows, so that each case starts with it visible.
        sortColumn->SetWidth(50);
        ASSERT_TRUE(List->SortMarker->Visible());
        sortColumn->SetWidth(c.Width);
        EXPECT_EQ(List->SortMarker->Visible(), c.Shown) << c.Width;
        // A column insertion destroys the marker; the next notification makes a new one.
        List->Columns()->Add();
        ASSERT_EQ(List->SortMarker, nullptr);
        Notify(HDN_ITEMCHANGED);
        EXPECT_EQ(List->SortMarker->Visible(), c.ShownWhenNew) << c.Width;
        Notify(HDN_ITEMCHANGED);
        EXPECT_EQ(List->SortMarker->Visible(), c.ShownAfterwards) << c.Width;
    }
}

TEST_F(ListViewExTest, HorizontalScrollMovesTheMarkerAtTheNextNotification)
{
    AddColumns({400, 400, 400});
    AddRows({{"a", "b", "c"}});
    List->SortByColumn(1);
    // Column 1 ends at 800, and 100 + 800 − 11 = 889 lies past the list's right edge.
    EXPECT_FALSE(List->SortMarker->Visible());   // beyond the right edge
    UiTest::Settle();
    SetScrollPos(List->Handle(), SB_HORZ, 200, true);
    ASSERT_EQ(GetScrollPos(List->Handle(), SB_HORZ), 200);
    EXPECT_FALSE(List->SortMarker->Visible());   // until the header speaks
    Notify(HDN_ITEMCHANGED);
    // The scroll position is taken at the notification: 100 + 800 − 11 − 200 = 689, now inside the
    // list.
    EXPECT_EQ(List->HorzScrollPos, 200);
    EXPECT_TRUE(List->SortMarker->Visible());
    EXPECT_EQ(List->SortMarker->Left(), 800 - 11 + 100 - 200);
    // Sorted by column 0 and scrolled until the marker would reach the list's left edge.
    List->SortByColumn(0);
    struct Case {
        int Scroll;
        bool Shown;
    };
    // At 388 the marker stands at 101, inside the list. At 389 it reaches the list's left edge at
    // 100 and hides.
    for (Case c : {Case{388, true}, Case{389, false}}) {
        SetScrollPos(List->Handle(), SB_HORZ, c.Scroll, true);
        Notify(HDN_ITEMCHANGED);
        EXPECT_EQ(List->SortMarker->Left(), 400 - 11 + 100 - c.Scroll);
        EXPECT_EQ(List->SortMarker->Visible(), c.Shown) << c.Scroll;
    }
}

TEST_F(ListViewExTest, PaintingHeaderPlacesTheMarkerAfterAScroll)
{
    AddColumns({400, 400, 400});
    AddRows({{"a", "b", "c"}});
    List->SortByColumn(1);
    UiTest::Render(Form.get());
    EXPECT_FALSE(List->SortMarker->Visible());
    auto* table = static_cast<QTableView*>(List->Peer());
    // Scrolling the Qt view and painting place the marker without any header notification.
    table->horizontalScrollBar()->setValue(200);
    UiTest::Render(Form.get());
    EXPECT_EQ(List->HorzScrollPos, 200);
    EXPECT_TRUE(List->SortMarker->Visible());
}

TEST_F(ListViewExTest, TrackingRecreatesTheMarkerAndInsertionsDestroyIt)
{
    AddColumns({100, 100});
    ASSERT_NE(List->SortMarker, nullptr);
    List->SortMarker->SetName("Before");
    // The start of tracking replaces the marker with a new, unnamed one, and the old marker is
    // gone from the list's components.
    Notify(HDN_BEGINTRACK);
    ASSERT_NE(List->SortMarker, nullptr);
    EXPECT_EQ(List->SortMarker->Name(), "");
    EXPECT_EQ(List->FindComponent("Before"), nullptr);
    EXPECT_TRUE(List->SortMarker->Visible());
    List->SetRowSelect(false);
    // Inserting a column destroys the marker and turns row selection back on.
    List->Columns()->Add();
    EXPECT_EQ(List->SortMarker, nullptr);
    EXPECT_TRUE(List->RowSelect());
    // The end of tracking makes a new marker in column 0's place, at 189, 53.
    Notify(HDN_ENDTRACK);
    ASSERT_NE(List->SortMarker, nullptr);
    EXPECT_EQ(List->SortMarker->BoundsRect(), Bounds(189, 53, 10, 10));
}

TEST(ListViewExLifeTest, MarkerWithoutParentUntilTheListHasOne)
{
    Application->EnsureQt();
    TOwnedPtr<TListViewEx> list(new TListViewEx(nullptr));
    ASSERT_NE(list->SortMarker, nullptr);
    // Without a parent the marker already exists: it belongs to the list, has no parent and no
    // width. ColumnClick is on from the start.
    EXPECT_EQ(list->SortMarker->Parent(), nullptr);
    EXPECT_EQ(list->SortMarker->Owner(), list.get());
    EXPECT_EQ(list->SortMarker->Width(), 0);
    EXPECT_TRUE(list->ColumnClick());
    // Gone with the list.
    TComponentRef<TListViewExTag> marker(list->SortMarker);
    // Freeing the list frees the marker it owns, which empties the reference.
    list.reset();
    EXPECT_FALSE(marker);
}

namespace {
// Rows that drive the middle-pivot quicksort to one level per row: at every step the largest
// remaining key stands in the middle of the part.
std::vector<int> WorstOrder(int n)
{
    // Works from the last place back. places holds the row positions not yet given a key, in the
    // order the sort would leave them. Each step gives the largest key left, r, to the row at the
    // middle of places 0 to r, then swaps that row to place r as the sort's exchange would. For n
    // = 3 the keys come out 1, 2, 0, so the middle row holds 2.
    std::vector<int> places(static_cast<size_t>(n)), keys(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) places[size_t(i)] = i;
    for (int r = n - 1; r >= 0; --r) {
        int mid = r / 2;
        keys[size_t(places[size_t(mid)])] = r;
        std::swap(places[size_t(mid)], places[size_t(r)]);
    }
    return keys;
}

void* SortOnSmallStack(void* list)
{
    // The thread's entry point sorts the list by its captions.
    static_cast<TListViewEx*>(list)->SortByColumn(0);
    return nullptr;
}
}  // namespace

TEST(ListViewExDeepTest, WorstOrderSortsOnASmallStack)
{
    Application->EnsureQt();
    TOwnedPtr<TListViewEx> list(new TListViewEx(nullptr));
    list->Columns()->Add();
    const int n = 4000;
    // %5d pads each key to five characters, so text order is number order.
    for (int key : WorstOrder(n)) list->Items()->Add()->SetCaption(Format("%5d", {key}));
    // 64 KB would not hold one frame per row.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    // The sort runs on a thread with a 64 KB stack. The join waits for it before the captions are
    // read.
    ASSERT_EQ(pthread_create(&thread, &attr, SortOnSmallStack, list.get()), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    // The captions must stand in order, 0 to n − 1.
    for (int i = 0; i < n; ++i) ASSERT_EQ(list->Items()->Item(i)->Caption(), Format("%5d", {i}));
}

TEST(ListViewExLifeTest, MarkerFollowsTheListToItsParentWhenColumnsCameFirst)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 600, 300);
    form->Show();
    auto* list = new TListViewEx(form.get());
    list->Columns()->Add()->SetWidth(100);
    list->Columns()->Add()->SetWidth(100);
    // The columns exist before the list has a parent; giving it one still moves the marker onto
    // the form.
    list->SetParent(form.get());
    list->SetBounds(10, 10, 400, 200);
    ASSERT_NE(list->SortMarker, nullptr);
    EXPECT_EQ(list->SortMarker->Parent(), form.get());
    for (const char* caption : {"b", "a"}) list->Items()->Add()->SetCaption(caption);
    list->SortByColumn(0);
    EXPECT_EQ(list->SortMarker->Parent(), form.get());
    // Across: 10 + 100 − 10 − 1 = 99. Down: the list's top of 10 plus 3.
    EXPECT_EQ(list->SortMarker->BoundsRect(), Bounds(10 + 100 - 10 - 1, 13, 10, 10));
    EXPECT_TRUE(list->SortMarker->Showing());
}
