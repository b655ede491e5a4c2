/*
 * Checks TListView, whose peer is a QTableView, together with the packed text store and the
 * bounded text prefix it uses. The fixture shows a borderless 400 by 300 form holding a 300 by 200
 * list; helpers add columns and rows and read back what the table model shows and where a row's
 * cell lies. The list's rows change in the component first and reach the table later, in one
 * update per loop turn or screen frame, so many tests call UiTest::Settle before reading the
 * table. Rows appended in bulk get a TListItem only when something asks for one, which several
 * tests check through Items()->Made.
 */
#include "ControlPeer.h"
#include "Forms.h"
#include "ImgList.h"
#include "ItemViewInput.h"
#include "ListView.h"
#include "PackedTexts.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QProxyStyle>
#include <QScrollBar>
#include <QTableView>
#include <functional>
#include <gtest/gtest.h>
#include <numeric>
#include <random>

namespace {
struct ListViewTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        Form.reset(new TForm(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 300);
        Form->Show();
        List = new TListView(Form.get());
        List->SetParent(Form.get());
        List->SetBounds(0, 0, 300, 200);
    }
    // Each width makes one column, in order.
    void AddColumns(std::initializer_list<int> widths)
    {
        for (int w : widths) List->Columns()->Add()->SetWidth(w);
    }
    TListItem* AddRow(const AnsiString& caption, std::initializer_list<const char*> subItems = {})
    {
        TListItem* item = List->Items()->Add();
        item->SetCaption(caption);
        for (const char* s : subItems) item->SubItems().Add(s);
        return item;
    }
    // Each filled row reads "row N" with the sub-items "a" and "b".
    void Fill(int rows)
    {
        for (int i = 0; i < rows; ++i) AddRow("row " + IntToStr(i), {"a", "b"});
    }
    QTableView* Table() { return static_cast<QTableView*>(List->Peer()); }
    QString Shown(int row, int column) { return Table()->model()->index(row, column).data().toString(); }
    // The vertical header's default section size is the row height, used to tell whether the view
    // shows a part of a row.
    int RowHeight() { return Table()->verticalHeader()->defaultSectionSize(); }
    // Client point of the row's middle, in the column's cell.
    TPoint RowPoint(int row, int column = 0)
    {
        // The cell's rectangle is in viewport coordinates; it is mapped into the table widget's
        // coordinates, which the clicks of the tests use as client coordinates.
        QRect cell = Table()->visualRect(Table()->model()->index(row, column));
        QPoint p = Table()->viewport()->mapTo(Table(), cell.center());
        return {p.x(), p.y()};
    }
    TOwnedPtr<TForm> Form;
    TListView* List = nullptr;
};

// Records what reaches the control's message handler.
class TRecordingListView : public TListView {
public:
    using TListView::TListView;
    // Every WM_NOTIFY's code, in order of arrival.
    std::vector<int> NotifyCodes;
    AnsiString Chars;
    bool RefuseColumns = false;
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_NOTIFY) NotifyCodes.push_back(reinterpret_cast<const NMHDR*>(m.LParam)->code);
        // The character is taken from WParam as a single byte.
        if (m.Msg == WM_CHAR) Chars += char(m.WParam);
        // A refused insertion returns -1 and skips the base handler, so no column is made and
        // Columns()->Add returns null.
        if (m.Msg == LVM_INSERTCOLUMN && RefuseColumns) {
            m.Result = -1;
            return;
        }
        TListView::WndProc(m);
    }
    // Counts one notification code among all recorded.
    int Count(int code) const { return int(std::count(NotifyCodes.begin(), NotifyCodes.end(), code)); }
};
}  // namespace

TEST(PackedTextsTest, SetInsertDeleteKeepTheOtherTexts)
{
    TPackedTexts texts;
    // An empty store owns no memory.
    EXPECT_EQ(texts.Count(), 0);
    EXPECT_EQ(texts.AllocatedBytes(), 0u);
    texts.Insert(0, "caption");
    texts.Insert(1, "");
    texts.Insert(2, "third text");
    // Inserting "x" at 1 shifts the rest: "caption", "x", "", "third text".
    texts.Insert(1, "x");
    struct Step {
        int Index;
        const char* Text;
    };
    // Same length, longer, shorter, empty, and a text taken from the block itself.
    for (Step step : {Step{1, "y"}, Step{1, "a much longer text than before"}, Step{0, "c"}, Step{3, ""}}) {
        texts.Set(step.Index, step.Text);
        EXPECT_EQ(texts.Get(step.Index), step.Text);
    }
    // The source is a text held in the store itself, so the store must read it before it moves its
    // own block.
    texts.Set(2, texts.Get(1));
    EXPECT_EQ(texts.Count(), 4);
    EXPECT_EQ(texts.Get(0), "c");
    EXPECT_EQ(texts.Get(1), "a much longer text than before");
    EXPECT_EQ(texts.Get(2), "a much longer text than before");
    EXPECT_EQ(texts.Get(3), "");
    // Deleting index 1 leaves "c", the long text and the empty text.
    texts.Delete(1);
    EXPECT_EQ(texts.Count(), 3);
    EXPECT_EQ(texts.Get(1), "a much longer text than before");
    EXPECT_EQ(texts.Get(2), "");
    texts.Delete(0);
    texts.Delete(0);
    texts.Delete(0);
    EXPECT_EQ(texts.Count(), 0);
    // Once the last text goes, the store gives back all of its memory.
    EXPECT_EQ(texts.AllocatedBytes(), 0u);
}

// A record kept elsewhere reads as the texts' own block does, and the first change copies it.
TEST(PackedTextsTest, ABorrowedRecordIsCopiedAtTheFirstChange)
{
    const std::string longer(200, 'l'), longest(20000, 'm');   // lengths of two and three groups
    std::initializer_list<std::string_view> texts = {"", "caption", longer, longest};
    // Two spare bytes leave room to move the record's start.
    std::vector<char> store(TPackedTexts::RecordSize(texts) + 2);
    // An odd address is moved up by one and an even one stays, so the record always starts at an
    // even address inside the buffer.
    char* record = store.data() + (reinterpret_cast<std::uintptr_t>(store.data()) & 1);
    TPackedTexts::WriteRecord(record, texts);
    // A copy of the written bytes lets the test show later that the record is never changed.
    const std::vector<char> written(record, record + TPackedTexts::RecordSize(texts));
    TPackedTexts borrowed;
    borrowed.Borrow(record);
    // A borrowed record is read in place, so nothing is allocated yet.
    EXPECT_EQ(borrowed.AllocatedBytes(), 0u);
    ASSERT_EQ(borrowed.Count(), 4);
    EXPECT_EQ(borrowed.Get(0), "");
    EXPECT_EQ(borrowed.Get(2), longer);
    EXPECT_EQ(borrowed.Get(3), longest);
    // The first change copies the record into a block of the store's own while it reads the source
    // from the borrowed record.
    borrowed.Set(1, borrowed.Get(3));
    EXPECT_EQ(borrowed.Get(1), longest);
    EXPECT_EQ(borrowed.Get(2), longer);
    // The 20,000-byte text is now held twice in the store's own block.
    EXPECT_GT(borrowed.AllocatedBytes(), 2 * longest.size());
    borrowed.Insert(borrowed.Count(), borrowed.Get(2));   // appended from the block itself
    ASSERT_EQ(borrowed.Count(), 5);
    EXPECT_EQ(borrowed.Get(4), longer);
    EXPECT_EQ(borrowed.Get(3), longest);
    // The borrowed record is the same byte for byte after every change.
    EXPECT_EQ(std::vector<char>(record, record + written.size()), written);
    TPackedTexts other;
    other.Borrow(record);
    // Clearing a store that borrowed the record leaves the record as it was.
    other.Clear();
    EXPECT_EQ(other.Count(), 0);
    EXPECT_EQ(std::vector<char>(record, record + written.size()), written);
}

// Rows appended in bulk get no item until a caller asks for one, painting included; an item once
// made is the row's for as long as the row lives, through insertions and deletions around it.
TEST_F(ListViewTest, RowsAppendedInBulkGetTheirItemsOnlyWhenAskedFor)
{
    AddColumns({100, 60});
    TListItems* rows = List->Items();
    // Each AddTexts appends a row from its caption and one sub-item without making an item.
    for (int i = 0; i < 5; ++i) rows->AddTexts({"line " + IntToStr(i), IntToStr(i + 1)});
    EXPECT_EQ(rows->Count(), 5);
    EXPECT_EQ(rows->Cell(3, 0), "line 3");
    EXPECT_EQ(rows->Cell(3, 1), "4");
    EXPECT_EQ(rows->SubItemCount(3), 1);
    // Row 3 has one sub-item, so column 2 is out of range, and row 5 is past the five rows.
    EXPECT_THROW(rows->Cell(3, 2), EListError);
    EXPECT_THROW(rows->Cell(5, 0), EListError);
    UiTest::Render(Form.get());
    EXPECT_EQ(Shown(4, 0), "line 4");
    // Painting read all five rows, yet no row was given an item.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rows->Made(i), nullptr);
    EXPECT_EQ(List->Selected(), nullptr);
    // Asking for a row makes its item once; the same pointer comes back on the next call.
    TListItem* third = rows->Item(2);
    EXPECT_EQ(rows->Item(2), third);
    EXPECT_EQ(third->Caption(), "line 2");
    EXPECT_EQ(third->SubItems().Strings(0), "3");
    EXPECT_EQ(third->StateIndex(), -1);
    EXPECT_FALSE(third->Selected());
    third->SubItems().SetString(0, "three");
    third->SetSelected(true);
    EXPECT_EQ(rows->Cell(2, 1), "three");
    EXPECT_EQ(rows->Cell(1, 1), "2");
    rows->Insert(0)->SetCaption("first");
    rows->Delete(1);   // "line 0"
    EXPECT_EQ(third->Index(), 2);
    EXPECT_EQ(rows->Item(2), third);
    EXPECT_EQ(List->Selected(), third);
    EXPECT_EQ(rows->IndexOf(third), 2);
    EXPECT_EQ(rows->Cell(0, 0), "first");
    EXPECT_EQ(rows->Cell(3, 0), "line 3");
    rows->Clear();
    EXPECT_EQ(rows->Count(), 0);
    // Clearing drops the selected made item as well, so no selection is left.
    EXPECT_EQ(List->SelCount(), 0);
}

// A change handler hears of a row appended in bulk as of any other row's texts.
TEST_F(ListViewTest, ARowAppendedInBulkIsReportedToAChangeHandler)
{
    std::vector<std::pair<TListItem*, TItemChange>> changes;
    List->OnChange = [&](TObject*, TListItem* item, TItemChange change) { changes.push_back({item, change}); };
    List->Items()->AddTexts({"caption", "sub"});
    ASSERT_EQ(changes.size(), 1u);
    // With a handler present the appended row is reported with an item made for it, and its
    // sub-item is in place by then.
    EXPECT_EQ(changes[0].first, List->Items()->Made(0));
    EXPECT_EQ(changes[0].second, ctText);
    EXPECT_EQ(changes[0].first->SubItems().Strings(0), "sub");
    // With a state image: the texts' change, then the state's, as SetStateIndex after SetTexts.
    List->Items()->AddTexts({"second", "sub 2"}, 3);
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes[1].second, ctText);
    EXPECT_EQ(changes[2].second, ctState);
    EXPECT_EQ(changes[2].first->StateIndex(), 3);
    // Without a handler a row with a state image keeps it; one without has none.
    List->OnChange = nullptr;
    List->Items()->AddTexts({"third"}, 2);
    List->Items()->AddTexts({"fourth"});
    // Without a handler, a row with a state image still gets an item to keep the image in; the row
    // without one stays without an item.
    EXPECT_EQ(List->Items()->Made(2)->StateIndex(), 2);
    EXPECT_EQ(List->Items()->Made(3), nullptr);
    // A deleted row's item is made anew for a later row, with a new row's marks.
    List->Items()->Item(1)->SetSelected(true);
    // The rows were caption, second, third, fourth; after deleting index 1, index 2 is "fourth",
    // which gets a fresh item with no selection and no state image.
    List->Items()->Delete(1);
    TListItem* later = List->Items()->Item(2);
    EXPECT_EQ(later->Caption(), "fourth");
    EXPECT_FALSE(later->Selected());
    EXPECT_EQ(later->StateIndex(), -1);
    EXPECT_EQ(List->SelCount(), 0);
}

TEST_F(ListViewTest, SubItemsAreTheRowsOwnWhateverTheColumns)
{
    AddColumns({100, 100});
    TListItem* row = AddRow("caption", {"one", "two", "three"});
    UiTest::Settle();
    EXPECT_EQ(Table()->model()->columnCount(), 2);
    EXPECT_EQ(Shown(0, 0), "caption");
    EXPECT_EQ(Shown(0, 1), "one");
    // Deleting a column leaves the row's three sub-items in place.
    List->Columns()->Delete(1);
    UiTest::Settle();
    EXPECT_EQ(Table()->model()->columnCount(), 1);
    EXPECT_EQ(row->SubItems().Count(), 3);
    List->Columns()->Add();
    List->Columns()->Add();
    List->Columns()->Add();
    List->Columns()->Add();
    UiTest::Settle();
    // With five columns, column 3 shows the third sub-item and column 4 shows nothing.
    EXPECT_EQ(Shown(0, 3), "three");
    EXPECT_EQ(Shown(0, 4), "");   // a column beyond the row's sub-items shows nothing
    EXPECT_THROW(row->SubItems().Strings(3), EListError);
    // Cell 0 is the caption and cells 1 to 3 are the sub-items, so cell 4 is out of range.
    EXPECT_THROW(row->Cell(4), EListError);
    try {
        row->SubItems().Strings(3);
    } catch (const EListError& e) {
        EXPECT_STREQ(e.what(), "List index out of bounds (3)");
    }
}

TEST_F(ListViewTest, ChangeEventForEveryChangeAndOnlyForChanges)
{
    TListItem* row = AddRow("a", {"b"});
    TListItem* other = AddRow("c");
    std::vector<std::pair<TListItem*, TItemChange>> seen;
    List->OnChange = [&](TObject* sender, TListItem* item, TItemChange change) {
        EXPECT_EQ(sender, List);
        seen.push_back({item, change});
    };
    struct Case {
        const char* Name;
        std::function<void()> Act;
        std::vector<std::pair<TListItem*, TItemChange>> Expected;
    };
    std::vector<Case> cases = {
        {"caption", [&] { row->SetCaption("new"); }, {{row, ctText}}},
        {"same caption", [&] { row->SetCaption("new"); }, {}},
        {"sub-item set", [&] { row->SubItems().SetString(0, "x"); }, {{row, ctText}}},
        {"sub-item added", [&] { row->SubItems().Add("y"); }, {{row, ctText}}},
        {"sub-item deleted", [&] { row->SubItems().Delete(1); }, {{row, ctText}}},
        {"image", [&] { row->SetImageIndex(3); }, {{row, ctImage}}},
        {"state image", [&] { row->SetStateIndex(2); }, {{row, ctState}}},
        {"same state image", [&] { row->SetStateIndex(2); }, {}},
        {"selected", [&] { row->SetSelected(true); }, {{row, ctState}}},
        // One selection at most: the old row is told first.
        {"other selected", [&] { other->SetSelected(true); }, {{row, ctState}, {other, ctState}}},
        {"focused", [&] { row->SetFocused(true); }, {{row, ctState}}},
        {"focus moves", [&] { List->SetItemFocused(other); }, {{row, ctState}, {other, ctState}}},
        {"selection cleared", [&] { List->SetSelected(nullptr); }, {{other, ctState}}},
        {"data is no change", [&] { row->SetData(row); }, {}},
    };
    // Each case is checked against only the changes it caused; a set to the same value reports
    // nothing, and in single selection the row losing the selection is reported before the row
    // taking it.
    for (auto& c : cases) {
        seen.clear();
        c.Act();
        EXPECT_EQ(seen, c.Expected) << c.Name;
    }
}

TEST_F(ListViewTest, SelectedAndFocusedAreDistinctAndSingleUnlessMultiSelect)
{
    TListItem* rows[3] = {AddRow("0"), AddRow("1"), AddRow("2")};
    rows[1]->SetSelected(true);
    // Selecting a row does not focus it.
    EXPECT_FALSE(rows[1]->Focused());
    EXPECT_EQ(List->ItemFocused(), nullptr);
    rows[2]->SetSelected(true);
    EXPECT_FALSE(rows[1]->Selected());
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_EQ(List->Selected(), rows[2]);
    List->SetMultiSelect(true);
    rows[0]->SetSelected(true);
    EXPECT_EQ(List->SelCount(), 2);
    EXPECT_EQ(List->Selected(), rows[0]);   // the first selected row
    List->SetMultiSelect(false);
    // Turning multi-select off keeps only the first selected row, rows[0].
    EXPECT_EQ(List->SelCount(), 1);
    EXPECT_TRUE(rows[0]->Selected());
    rows[0]->SetFocused(true);
    // Deleting the focused and selected row clears both, and the row after it moves up to index 1.
    rows[0]->Delete();
    EXPECT_EQ(List->SelCount(), 0);
    EXPECT_EQ(List->Selected(), nullptr);
    EXPECT_EQ(List->ItemFocused(), nullptr);
    EXPECT_EQ(rows[2]->Index(), 1);
}

TEST_F(ListViewTest, MouseSelectsBeforeTheMouseEventsRun)
{
    AddColumns({100, 100});
    Fill(5);
    UiTest::Settle();
    TListItem* seenOnUp = nullptr;
    // The handler reads the selection in OnMouseUp, so the row must already be selected when the
    // button comes up.
    List->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { seenOnUp = List->Selected(); };
    TPoint p = RowPoint(2);
    UiTest::Click(List, p.X, p.Y);
    EXPECT_EQ(List->Selected(), List->Items()->Item(2));
    EXPECT_EQ(List->ItemFocused(), List->Items()->Item(2));
    EXPECT_EQ(seenOnUp, List->Items()->Item(2));
    EXPECT_TRUE(List->Focused());
    // Without full-row selection only the caption column hits a row.
    p = RowPoint(3, 1);
    UiTest::Click(List, p.X, p.Y);
    // Without whole-row selection, a click in the second column hits no row and clears the
    // selection.
    EXPECT_EQ(List->Selected(), nullptr);
    List->SetRowSelect(true);
    UiTest::Click(List, p.X, p.Y);
    EXPECT_EQ(List->Selected(), List->Items()->Item(3));
    // A right click selects the row under the mouse too.
    p = RowPoint(1);
    UiTest::RightClick(List, p.X, p.Y);
    EXPECT_EQ(List->Selected(), List->Items()->Item(1));
    // A double click raises OnDblClick with its row selected.
    TListItem* seenOnDblClick = nullptr;
    List->OnDblClick = [&](TObject*) { seenOnDblClick = List->Selected(); };
    p = RowPoint(4);
    UiTest::DoubleClick(List, p.X, p.Y);
    EXPECT_EQ(seenOnDblClick, List->Items()->Item(4));
    // Below the last row: nothing selected.
    UiTest::Click(List, 20, List->Height() - 10);
    EXPECT_EQ(List->SelCount(), 0);
}

TEST_F(ListViewTest, MultiSelectWithControlAndShift)
{
    AddColumns({100});
    Fill(6);
    List->SetMultiSelect(true);
    UiTest::Settle();
    // Press and release go straight to the viewport with the given modifiers.
    auto press = [&](int row, Qt::KeyboardModifiers modifiers) {
        TPoint p = RowPoint(row);
        QWidget* viewport = Table()->viewport();
        QPoint at = viewport->mapFrom(Table(), QPoint(p.X, p.Y));
        QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, modifiers);
        QApplication::sendEvent(viewport, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, modifiers);
        QApplication::sendEvent(viewport, &up);
    };
    press(1, Qt::NoModifier);
    press(3, Qt::ControlModifier);
    EXPECT_EQ(List->SelCount(), 2);
    // Control adds row 3 to row 1; Shift then selects from the anchor, row 3, to row 5 and drops
    // row 1.
    press(5, Qt::ShiftModifier);
    std::vector<int> selected;
    for (int i = 0; i < 6; ++i)
        if (List->Items()->Item(i)->Selected()) selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<int>{3, 4, 5}));
    // Control on a selected row takes it out of the selection.
    press(4, Qt::ControlModifier);
    EXPECT_FALSE(List->Items()->Item(4)->Selected());
}

TEST_F(ListViewTest, KeysMoveSelectionAndFocusAndReachNoQtSearch)
{
    AddColumns({100});
    Fill(30);
    UiTest::Settle();
    List->SetFocus();
    // The first Down from no selection selects row 0.
    UiTest::PressKey(List, Qt::Key_Down);
    EXPECT_EQ(List->Selected(), List->Items()->Item(0));
    UiTest::PressKey(List, Qt::Key_Down);
    EXPECT_EQ(List->Selected(), List->Items()->Item(1));
    EXPECT_EQ(List->ItemFocused(), List->Items()->Item(1));
    UiTest::PressKey(List, Qt::Key_End);
    EXPECT_EQ(List->Selected(), List->Items()->Item(29));
    // End selects the last of the 30 rows and scrolls the view away from the top.
    EXPECT_GT(List->TopItem()->Index(), 0);
    UiTest::PressKey(List, Qt::Key_Home);
    EXPECT_EQ(List->Selected(), List->Items()->Item(0));
    EXPECT_EQ(List->TopItem(), List->Items()->Item(0));
    // Typing is no search of the plain list.
    UiTest::Type(List, "row 2");
    // Typing "row 2" must not select the row of that caption.
    EXPECT_EQ(List->Selected(), List->Items()->Item(0));
}

TEST_F(ListViewTest, MakeVisibleScrollsWhollyOrLeavesAPartlyShownRow)
{
    AddColumns({100});
    Fill(100);
    UiTest::Settle();
    // VisibleRowCount counts wholly visible rows only.
    int visible = List->VisibleRowCount();
    ASSERT_GT(visible, 2);
    int viewportHeight = Table()->viewport()->height();
    // When the viewport height is not a multiple of the row height, one more row shows in part.
    bool partRow = viewportHeight % RowHeight() != 0;
    EXPECT_EQ(List->TopItem()->Index(), 0);
    // A row below the view ends as the last wholly visible row.
    List->Items()->Item(50)->MakeVisible(false);
    // A row below the view ends up as the last whole row: with seven visible rows, row 50 puts row
    // 44 at the top.
    EXPECT_EQ(List->TopItem()->Index(), 50 - visible + 1);
    // A row above the view becomes the top row.
    List->Items()->Item(10)->MakeVisible(true);
    EXPECT_EQ(List->TopItem()->Index(), 10);
    // The row just below the wholly visible ones shows in part.
    TListItem* partial = List->Items()->Item(10 + visible);
    // Row 10 + visible is the partly shown row; when that part exists, MakeVisible(true) accepts
    // it and keeps row 10 at the top; otherwise the view scrolls by one row.
    partial->MakeVisible(true);
    EXPECT_EQ(List->TopItem()->Index(), partRow ? 10 : 11);
    // A partly shown row does not satisfy MakeVisible(false), so the view scrolls until it is
    // whole.
    partial->MakeVisible(false);
    EXPECT_EQ(List->TopItem()->Index(), 11);
}

TEST_F(ListViewTest, ThePeerIsToldOncePerTurnAndTheLastScrollWins)
{
    AddColumns({100});
    UiTest::Settle();
    int inserts = 0;
    QObject::connect(Table()->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    for (int i = 0; i < 500; ++i) {
        TListItem* item = AddRow("row", {"x"});
        item->MakeVisible(false);
    }
    List->Items()->Item(200)->MakeVisible(false);
    // Nothing reaches the model within the turn, however many rows were added and scrolled to.
    EXPECT_EQ(Table()->model()->rowCount(), 0);   // nothing told yet
    UiTest::Settle();
    // All 500 rows reach the model in one insertion.
    EXPECT_EQ(inserts, 1);
    EXPECT_EQ(Table()->model()->rowCount(), 500);
    // Only the last scroll counts: row 200 is the last whole row.
    EXPECT_EQ(List->TopItem()->Index(), 200 - List->VisibleRowCount() + 1);
    // Emptied and refilled within one turn: the view starts at the top again.
    List->Items()->Clear();
    Fill(3);
    UiTest::Settle();
    // The table sees three rows and starts at the top, not at the old scroll position.
    EXPECT_EQ(Table()->model()->rowCount(), 3);
    EXPECT_EQ(Shown(2, 0), "row 2");
    EXPECT_EQ(List->TopItem(), List->Items()->Item(0));
}

// Rows that arrive one per loop turn reach the table once a frame, not once a turn.
TEST_F(ListViewTest, ThePeerFollowsTheScreensFramesNotEveryTurn)
{
    AddColumns({100});
    UiTest::Settle();
    int inserts = 0;
    QObject::connect(Table()->model(), &QAbstractItemModel::rowsInserted, [&] { ++inserts; });
    QElapsedTimer clock;
    clock.start();
    int rows = 0;
    // Each pass adds one row, scrolls to it and runs one loop turn, so a row arrives about every
    // half millisecond.
    while (clock.elapsed() < 200) {
        AddRow("row")->MakeVisible(false);
        ++rows;
        QApplication::processEvents();
        QThread::usleep(500);
    }
    while (Table()->model()->rowCount() < rows && clock.elapsed() < 2000) QApplication::processEvents();
    EXPECT_EQ(Table()->model()->rowCount(), rows);
    // A frame is 16 ms: some 13 updates in 200 ms, never one per row.
    EXPECT_LE(inserts, 200 / TFramePacer::FrameMs + 2);
    EXPECT_GE(inserts, 2);
    // On average each update carries more than three rows.
    EXPECT_GT(rows, 3 * inserts);
}

// Counts the scroll bars the style draws.
struct TCountingStyle : QProxyStyle {
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override
    {
        // Counts each scroll bar the style draws; drawComplexControl is const, so the counter is
        // mutable.
        if (control == CC_ScrollBar) ++Bars;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    mutable int Bars = 0;
};

// Rows arriving at the end of a long list that follows them leave its scroll bar's handle where it
// was, so the bar is not drawn again, however often Qt lays the view out (with both bars shown, each
// layout restacks them); in a short list the handle shrinks, and the bar shows it.
TEST_F(ListViewTest, TheScrollBarIsDrawnAgainOnlyWhenItsHandleMoves)
{
    AddColumns({400});
    struct Case {
        int Rows;
        bool HandleMoves;
    };
    // With 20 rows each added row shrinks the handle; with 20,000 rows the handle at the end must
    // not move.
    for (Case c : {Case{20, true}, Case{20000, false}}) {
        SCOPED_TRACE(c.Rows);
        List->Items()->Clear();
        Fill(c.Rows);
        List->Items()->Item(c.Rows - 1)->MakeVisible(false);
        UiTest::Settle();
        QScrollBar* bar = Table()->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        // The 400-pixel column is wider than the 300-pixel list, so the horizontal bar shows too.
        ASSERT_TRUE(Table()->horizontalScrollBar()->isVisible());
        auto* style = new TCountingStyle;
        // The style is parented to the bar so it goes with the bar.
        style->setParent(bar);
        bar->setStyle(style);
        UiTest::Settle();
        QImage before = bar->grab().toImage();
        style->Bars = 0;
        // Five rounds of three more rows, a scroll to the new last row and a forced layout of the
        // items.
        for (int frame = 0; frame < 5; ++frame) {
            Fill(3);
            List->Items()->Item(List->Items()->Count() - 1)->MakeVisible(false);
            UiTest::Settle();
            Table()->doItemsLayout();
            UiTest::Settle();
        }
        // The bar still sits at its end after every round.
        EXPECT_EQ(bar->value(), bar->maximum());
        if (c.HandleMoves) {
            EXPECT_GE(style->Bars, 1);
        } else {
            EXPECT_EQ(style->Bars, 0);
            EXPECT_EQ(bar->grab().toImage(), before);
        }
        bar->setStyle(nullptr);
    }
}

TEST_F(ListViewTest, SetTextsReplacesCaptionAndSubItemsInOneChange)
{
    AddColumns({100, 100});
    TListItem* row = AddRow("old", {"a", "b", "c"});
    int changes = 0;
    List->OnChange = [&](TObject*, TListItem* item, TItemChange change) {
        EXPECT_EQ(item, row);
        EXPECT_EQ(change, ctText);
        ++changes;
    };
    // The last text is read from the row before the call, so the third sub-item becomes the old
    // first, "a"; the whole replacement is reported as one change.
    row->SetTexts({"caption", "", "second", row->SubItems().Strings(0)});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(row->Caption(), "caption");
    ASSERT_EQ(row->SubItems().Count(), 3);
    EXPECT_EQ(row->SubItems().Strings(0), "");
    EXPECT_EQ(row->SubItems().Strings(1), "second");
    EXPECT_EQ(row->SubItems().Strings(2), "a");
    // An empty list of texts empties the caption and removes every sub-item.
    row->SetTexts({});
    EXPECT_EQ(row->Caption(), "");
    EXPECT_EQ(row->SubItems().Count(), 0);
}

TEST_F(ListViewTest, HorizontalScrollPositionInPixels)
{
    // Three 250-pixel columns are 750 pixels wide in a 300-pixel list, so there is room to scroll.
    AddColumns({250, 250, 250});
    Fill(3);
    UiTest::Settle();
    EXPECT_EQ(GetScrollPos(List->Handle(), SB_HORZ), 0);
    // Scrolling by 40 moves the horizontal position by 40 pixels.
    List->Scroll(40, 0);
    EXPECT_EQ(GetScrollPos(List->Handle(), SB_HORZ), 40);
    // Setting the position moves the table's own scroll bar to the same pixel value.
    SetScrollPos(List->Handle(), SB_HORZ, 100, true);
    EXPECT_EQ(Table()->horizontalScrollBar()->value(), 100);
    EXPECT_EQ(GetScrollPos(List->Handle(), SB_HORZ), 100);
}

TEST_F(ListViewTest, ColumnWidthsZeroHidesAndSpecialWidthsFit)
{
    AddColumns({100, 80});
    TListColumn* first = List->Columns()->Items(0);
    first->SetCaption("A header caption far wider than the cells");
    AddRow("short", {"a somewhat longer cell text"});
    // A width of 0 gives the header section a size of 0.
    first->SetWidth(0);
    UiTest::Settle();
    EXPECT_EQ(Table()->horizontalHeader()->sectionSize(0), 0);
    first->SetWidth(LVSCW_AUTOSIZE);
    int cells = first->Width();
    first->SetWidth(LVSCW_AUTOSIZE_USEHEADER);
    int withHeader = first->Width();
    EXPECT_GT(cells, 20);
    // The header caption is wider than the cells, so fitting to the header gives the wider column.
    EXPECT_GT(withHeader, cells);
    // The last column fitted to its header takes the rest of the client area.
    List->Columns()->Items(1)->SetWidth(LVSCW_AUTOSIZE_USEHEADER);
    // The last column fitted to its header fills the rest of the client width, to within 4 pixels.
    EXPECT_GE(withHeader + List->Columns()->Items(1)->Width(), List->ClientWidth() - 4);
    UiTest::Settle();
    EXPECT_EQ(Table()->horizontalHeader()->sectionSize(0), withHeader);
    // A negative width other than the special ones is refused.
    EXPECT_THROW(first->SetWidth(-3), ERangeError);
    EXPECT_FALSE(Table()->showGrid());
    List->SetGridLines(true);
    UiTest::Settle();
    EXPECT_TRUE(Table()->showGrid());
}

// Fitting measures no more of a cell than a screen could show of it.
TEST_F(ListViewTest, AFittedColumnIsNoWiderThanAScreenShows)
{
    AddColumns({100});
    TListItem* row = AddRow("");
    std::vector<int> widths;
    // Fitting a 4000-character caption and a 20 MiB one must give the same width.
    for (size_t length : {size_t(4000), size_t(20u << 20)}) {
        row->SetCaption(AnsiString(length, 'W'));
        List->Columns()->Items(0)->SetWidth(LVSCW_AUTOSIZE);
        widths.push_back(List->Columns()->Items(0)->Width());
    }
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_LE(widths[0], 8192 + 12);
}

TEST(ListViewColumnsTest, InsertionGoesThroughTheMessageSoADerivedControlCanRefuse)
{
    Application->EnsureQt();
    TOwnedPtr<TRecordingListView> list(new TRecordingListView(nullptr));
    // A column is added through LVM_INSERTCOLUMN, so the derived WndProc sees it.
    TListColumn* a = list->Columns()->Add();
    ASSERT_NE(a, nullptr);
    a->SetCaption("A");
    TListColumn* b = list->Columns()->Insert(0);
    b->SetCaption("B");
    EXPECT_EQ(list->Columns()->Items(0), b);
    EXPECT_EQ(a->Index(), 1);
    // Caption and width changes come back as the header's item-changed notifications.
    EXPECT_EQ(list->Count(HDN_ITEMCHANGED), 2);
    list->RefuseColumns = true;
    // With insertion refused, Add returns null and no column is added.
    EXPECT_EQ(list->Columns()->Add(), nullptr);
    EXPECT_EQ(list->Columns()->Count(), 2);
    list->RefuseColumns = false;
    LVCOLUMN spec;
    spec.cx = 33;
    spec.pszText = "By message";
    // Index 5 lies past the two columns, so the column is appended and its index 2 is returned.
    EXPECT_EQ(list->Perform(LVM_INSERTCOLUMN, 5, LPARAM(&spec)), 2);
    EXPECT_EQ(list->Columns()->Items(2)->Caption(), "By message");
    EXPECT_EQ(list->Columns()->Items(2)->Width(), 33);
}

TEST_F(ListViewTest, HeaderDragReportsTrackingAndTheLiveWidth)
{
    auto* list = new TRecordingListView(Form.get());
    list->SetParent(Form.get());
    list->SetBounds(0, 0, 300, 200);
    // The first column's border lies at x 100 and the second spans 100 to 180.
    list->Columns()->Add()->SetWidth(100);
    list->Columns()->Add()->SetWidth(80);
    TListColumn* clicked = nullptr;
    list->OnColumnClick = [&](TObject*, TListColumn* column) { clicked = column; };
    UiTest::Settle();
    auto* table = static_cast<QTableView*>(list->Peer());
    QWidget* header = table->horizontalHeader()->viewport();
    auto send = [&](QEvent::Type type, int x, Qt::MouseButtons buttons) {
        QPoint at(x, header->height() / 2);
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, header->mapToGlobal(at), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(header, &e);
    };
    // Notifications from setting up the columns are dropped so only the drag's are counted.
    list->NotifyCodes.clear();
    // The press at 99 is on the first column's border, so it starts a resize.
    send(QEvent::MouseButtonPress, 99, Qt::LeftButton);
    send(QEvent::MouseMove, 120, Qt::LeftButton);
    send(QEvent::MouseMove, 140, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 140, Qt::NoButton);
    EXPECT_EQ(list->Count(HDN_BEGINTRACK), 1);
    EXPECT_EQ(list->Count(HDN_ENDTRACK), 1);
    EXPECT_GE(list->Count(HDN_ITEMCHANGED), 1);
    // The border moved from 99 to 140, so the width is 100 + 41 = 141.
    EXPECT_EQ(list->Columns()->Items(0)->Width(), 141);
    EXPECT_EQ(clicked, nullptr);
    // A click inside a section is a column click.
    send(QEvent::MouseButtonPress, 180, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 180, Qt::NoButton);
    EXPECT_EQ(clicked, list->Columns()->Items(1));
    clicked = nullptr;
    // With column clicks turned off the same click raises nothing.
    list->SetColumnClick(false);
    UiTest::Settle();
    send(QEvent::MouseButtonPress, 180, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, 180, Qt::NoButton);
    EXPECT_EQ(clicked, nullptr);
}

TEST_F(ListViewTest, TypedCharactersGoThroughTheMessageDispatch)
{
    auto* list = new TRecordingListView(Form.get());
    list->SetParent(Form.get());
    list->SetBounds(0, 0, 300, 200);
    UiTest::Settle();
    char pressed = 0;
    list->OnKeyPress = [&](TObject*, char& key) { pressed = key; };
    UiTest::Type(list, "ab");
    UiTest::PressKey(list, Qt::Key_Backspace);
    // Backspace arrives as the character 8, which OnKeyPress also sees.
    EXPECT_EQ(list->Chars, "ab\b");
    EXPECT_EQ(pressed, '\b');
    // Every control character reaches the dispatch, also Ctrl+letter without a text from Qt; Tab
    // is the form's key and walks the focus instead.
    UiTest::PressKey(list, Qt::Key_Escape);
    UiTest::PressKey(list, Qt::Key_A, Qt::ControlModifier);
    UiTest::PressKey(list, Qt::Key_Z, Qt::ControlModifier);
    // Escape gives 27, and Control with A and Z give the control codes 1 and 26.
    EXPECT_EQ(list->Chars, "ab\b\x1b\x01\x1a");
}

TEST_F(ListViewTest, CaptionEditingRaisesEditedUnlessReadOnly)
{
    AddColumns({150});
    TListItem* row = AddRow("old");
    AnsiString edited;
    List->OnEdited = [&](TObject*, TListItem* item, AnsiString& s) {
        EXPECT_EQ(item, row);
        edited = s;
        s += "!";
    };
    UiTest::Settle();
    // The caption editor is a QLineEdit child of the viewport.
    auto editor = [&] { return Table()->viewport()->findChild<QLineEdit*>(); };
    auto key = [&](QWidget* w, int k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    };
    row->SetFocused(true);
    List->SetReadOnly(true);
    // F2 on the focused row starts no edit while the list is read-only.
    UiTest::PressKey(List, Qt::Key_F2);
    EXPECT_FALSE(List->IsEditing());
    List->SetReadOnly(false);
    UiTest::PressKey(List, Qt::Key_F2);
    ASSERT_TRUE(List->IsEditing());
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->text(), "old");
    editor()->setText("typed");
    // Escape ends the edit and drops the typed text.
    key(editor(), Qt::Key_Escape);
    EXPECT_FALSE(List->IsEditing());
    EXPECT_EQ(row->Caption(), "old");
    UiTest::Settle();
    row->EditCaption();
    ASSERT_NE(editor(), nullptr);
    editor()->setText("typed");
    // Return commits the text; the handler sees "typed" and its change to the text by reference
    // becomes the caption.
    key(editor(), Qt::Key_Return);
    EXPECT_EQ(edited, "typed");
    EXPECT_EQ(row->Caption(), "typed!");
}

TEST_F(ListViewTest, DestroyedWithChangesPendingAndGoneImageLists)
{
    AddColumns({100});
    auto* images = new TImageList(Form.get());
    images->AddDrawn([](TCanvas& c) { c.Rectangle(0, 0, 16, 16); });
    List->SetStateImages(images);
    Fill(10);
    // A scroll is left pending when the image list is freed.
    List->Items()->Item(3)->MakeVisible(false);
    TComponent::Free(images);
    // Freeing the image list clears the list's reference to it.
    EXPECT_EQ(List->StateImages(), nullptr);
    UiTest::Render(Form.get());
    Fill(10);
    // The list is freed with ten more rows not yet given to the table; the test passes when
    // settling afterwards runs without failing.
    TComponent::Free(List);
    List = nullptr;
    UiTest::Settle();
    SUCCEED();
}

namespace {
// An image list that is always made at one address, as a new one may be after a free.
class TSameAddressImageList : public TImageList {
public:
    using TImageList::TImageList;
    // Every instance is built in the same static slot and nothing is released, so a list made
    // after another was freed has the freed one's address.
    static void* operator new(size_t) { return Slot; }
    static void operator delete(void*) {}
    alignas(TImageList) static inline unsigned char Slot[sizeof(TImageList)];
};
// The derived class adds no members, so an instance fits the slot.
static_assert(sizeof(TSameAddressImageList) == sizeof(TImageList));
}  // namespace

TEST_F(ListViewTest, AFreedImageListIsLetGoEvenWhenANewOneTakesItsAddress)
{
    AddColumns({100});
    Fill(3);
    TImageList* first = new TSameAddressImageList(Form.get());
    List->SetSmallImages(first);
    // The same list is held in the small and the state slot.
    List->SetStateImages(first);   // one list in both slots
    auto* other = new TListView(Form.get());
    other->SetStateImages(first);
    // The other list took its reference and gave it back before the free.
    other->SetStateImages(nullptr);   // took its reference back
    TComponent::Free(first);
    TImageList* second = new TSameAddressImageList(Form.get());
    // The second list is at the first one's address, yet both slots must have let go of the first.
    ASSERT_EQ(second, first);
    EXPECT_EQ(List->SmallImages(), nullptr);
    EXPECT_EQ(List->StateImages(), nullptr);
    // The new list, assigned afresh, is held and let go like any other.
    List->SetStateImages(second);
    EXPECT_EQ(List->StateImages(), second);
    UiTest::Render(Form.get());
    TComponent::Free(second);
    EXPECT_EQ(List->StateImages(), nullptr);
    UiTest::Render(Form.get());
}

TEST_F(ListViewTest, HiddenSelectionShowsOnlyWithTheFocus)
{
    AddColumns({150});
    Fill(3);
    List->Items()->Item(1)->SetSelected(true);
    auto* other = new TListView(Form.get());
    other->SetParent(Form.get());
    // The other list lies at x 310, outside the 300 by 200 area that is scanned.
    other->SetBounds(310, 0, 80, 80);
    std::uint32_t rgb = ColorToRGB(clHighlight);
    // The colour's red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7.
    QRgb highlight = qRgb(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF));
    auto highlighted = [&] {
        QImage image = UiTest::Render(Form.get());
        // Any pixel of the list's area in the highlight colour counts as a shown selection.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (highlight & 0xFFFFFF)) return true;
        return false;
    };
    other->SetFocus();
    // Without the focus, the list hides its selection.
    EXPECT_FALSE(highlighted());
    List->SetFocus();
    EXPECT_TRUE(highlighted());
    other->SetFocus();
    List->SetHideSelection(false);
    // With HideSelection off, the selection shows without the focus.
    EXPECT_TRUE(highlighted());
}

namespace {
// Collects the regions its widget paints.
class TPaintedRegion : public QObject {
public:
    explicit TPaintedRegion(QWidget* widget) { widget->installEventFilter(this); }
    QRegion Painted;
    bool eventFilter(QObject*, QEvent* e) override
    {
        // The paint regions are added together for as long as the recorder lives.
        if (e->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};
}  // namespace

// Taking the focus with no focused row, the list frames its first row and changes nothing: no row
// is marked focused or selected, and no change is reported. The frame follows the focused row and
// goes with the focus; the first row is painted again when it stops or starts standing in.
TEST_F(ListViewTest, TheFocusFrameIsOnTheFocusedRowOrElseOnTheFirst)
{
    AddColumns({150, 100});
    Fill(4);
    auto* other = new TListView(Form.get());
    other->SetParent(Form.get());
    other->SetBounds(310, 0, 80, 80);
    other->SetFocus();
    auto rowRect = [&](int row) {
        // The row's rectangle joins its two cells and is mapped into the table's coordinates.
        QRect cells = Table()->visualRect(Table()->model()->index(row, 0)) | Table()->visualRect(Table()->model()->index(row, 1));
        return QRect(Table()->viewport()->mapTo(Table(), cells.topLeft()), cells.size());
    };
    const QImage unfocused = UiTest::Render(Form.get());
    int changes = 0;
    List->OnChange = [&](TObject*, TListItem*, TItemChange) { ++changes; };
    auto framedRows = [&] {
        QImage now = UiTest::Render(Form.get());
        std::vector<int> framed;
        for (int row = 0; row < 4; ++row)
            if (now.copy(rowRect(row)) != unfocused.copy(rowRect(row))) framed.push_back(row);
        return framed;
    };
    struct TStep {
        const char* Name;
        std::function<void()> Act;
        std::vector<int> Framed;
        int Changes;
    };
    TListItem* third = List->Items()->Item(2);
    const TStep steps[] = {
        {"focus taken, no focused row", [&] { List->SetFocus(); }, {0}, 0},
        {"a row focused", [&] { List->SetItemFocused(third); }, {2}, 1},
        {"no row focused", [&] { List->SetItemFocused(nullptr); }, {0}, 2},
        {"focus gone", [&] { other->SetFocus(); }, {}, 2},
        {"focus back to a focused row", [&] { List->SetItemFocused(third); List->SetFocus(); }, {2}, 3},
    };
    std::vector<int> before;
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        UiTest::Settle();
        QRegion painted;
        {
            TPaintedRegion recorder(Table()->viewport());
            // Only the step's own paints are recorded.
            step.Act();
            UiTest::Settle();
            painted = recorder.Painted;
        }
        EXPECT_EQ(framedRows(), step.Framed);
        EXPECT_EQ(changes, step.Changes);
        EXPECT_EQ(List->Selected(), nullptr);
        // The screen shows it too: a row whose frame came or went was painted again.
        for (int row = 0; row < 4; ++row) {
            bool was = std::count(before.begin(), before.end(), row) > 0;
            bool is = std::count(step.Framed.begin(), step.Framed.end(), row) > 0;
            // The painted region is in viewport coordinates, so the row's rectangle is moved back
            // from table coordinates before comparing.
            QRect place = rowRect(row).translated(-Table()->viewport()->mapTo(Table(), QPoint(0, 0)));
            if (was != is) {
                // The whole row has to have been painted again, not just part of it.
                EXPECT_TRUE((QRegion(place) - painted).isEmpty()) << "row " << row;
            }
        }
        before = step.Framed;
    }
    // An emptied list frames its first row once rows come again.
    List->Items()->Clear();
    UiTest::Settle();
    Fill(4);
    // After the list is emptied and refilled, the first row is framed again.
    EXPECT_EQ(framedRows(), std::vector<int>{0});
}

TEST_F(ListViewTest, ASlowSecondClickEditsAndADoubleClickDoesNot)
{
    AddColumns({150});
    Fill(3);
    UiTest::Settle();
    auto waitPastDoubleClickTime = [] {
        QElapsedTimer timer;
        timer.start();
        // The loop runs events for longer than the double-click interval, so a pending edit has
        // time to start.
        while (timer.elapsed() < QApplication::doubleClickInterval() + 100) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    };
    TPoint p = RowPoint(1);
    UiTest::Click(List, p.X, p.Y);
    // A double click on the row selected by the first click starts no edit.
    UiTest::DoubleClick(List, p.X, p.Y);
    waitPastDoubleClickTime();
    EXPECT_FALSE(List->IsEditing());
    // A single click on the already selected row, with no second click in time, starts the edit
    // after the interval.
    UiTest::Click(List, p.X, p.Y);
    waitPastDoubleClickTime();
    EXPECT_TRUE(List->IsEditing());
    // The row goes while it is edited: the edit ends with it.
    List->Items()->Delete(1);
    EXPECT_FALSE(List->IsEditing());
    // The editor is deleted later, so deferred deletes are run before checking that it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(Table()->viewport()->findChild<QLineEdit*>(), nullptr);
}

// Before the slow second click's edit starts, its row goes and another takes its place (and, as
// like as not, its item's address), focused and selected: the delayed edit must not touch it.
TEST_F(ListViewTest, ADelayedEditForgetsARowThatWentOrMoved)
{
    AddColumns({150});
    struct TCase {
        const char* Name;
        std::function<void(TListView*)> Change;
    };
    const TCase cases[] = {
        {"deleted", [](TListView* lv) { lv->Items()->Delete(1); lv->Items()->Insert(1)->SetCaption("new"); }},
        {"cleared", [](TListView* lv) { lv->Items()->Clear(); for (int i = 0; i < 3; ++i) lv->Items()->Add()->SetCaption("new"); }},
        {"permuted", [](TListView* lv) { lv->Items()->Permute({2, 0, 1}); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        List->Items()->Clear();
        Fill(3);
        UiTest::Settle();
        TPoint p = RowPoint(1);
        UiTest::Click(List, p.X, p.Y);
        // Waiting past the interval makes the next click a slow second click, not a double click.
        QThread::msleep(unsigned(QApplication::doubleClickInterval()) + 50);
        UiTest::Click(List, p.X, p.Y);   // a slow second click: the edit is pending
        ASSERT_FALSE(List->IsEditing());
        c.Change(List);
        TListItem* now = List->Items()->Item(1);
        // The row now at index 1 is selected and focused, as the clicked row was.
        now->SetSelected(true);
        now->SetFocused(true);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < QApplication::doubleClickInterval() + 100) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        EXPECT_FALSE(List->IsEditing());
        EXPECT_EQ(List->Selected(), now);
        // The delayed edit must leave the new row's selection as it is.
        EXPECT_EQ(List->SelCount(), 1);
    }
}

TEST_F(ListViewTest, AnEditedHandlerThatDeletesItsRowLeavesTheOthersAlone)
{
    AddColumns({150});
    Fill(3);
    // The handler deletes the row being edited and inserts another at 0.
    List->OnEdited = [&](TObject*, TListItem* item, AnsiString&) {
        item->Delete();
        List->Items()->Insert(0)->SetCaption("new");
    };
    UiTest::Settle();
    List->Items()->Item(1)->EditCaption();
    QLineEdit* editor = Table()->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("typed");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(editor, &enter);
    // From "row 0", "row 1", "row 2": deleting "row 1" and inserting "new" at 0 gives "new", "row
    // 0", "row 2", and the typed text reaches none of them.
    ASSERT_EQ(List->Items()->Count(), 3);
    EXPECT_EQ(List->Items()->Item(0)->Caption(), "new");
    EXPECT_EQ(List->Items()->Item(1)->Caption(), "row 0");
    EXPECT_EQ(List->Items()->Item(2)->Caption(), "row 2");
}

// Selected() is the first selected row in row order and SelCount() the number of selected rows,
// whatever mix of selection changes, inserts, deletes, permutations and clears came before.
TEST_F(ListViewTest, TheFirstSelectedRowFollowsEveryChangeOfTheRows)
{
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        TListItem* first = nullptr;
        int count = 0;
        for (int i = 0; i < List->Items()->Count(); ++i) {
            // Only made items can be selected, so rows without one are skipped.
            const TListItem* made = List->Items()->Made(i);
            if (!made || !made->Selected()) continue;
            if (!first) first = List->Items()->Item(i);
            ++count;
        }
        ASSERT_EQ(List->Selected(), first);
        ASSERT_EQ(List->SelCount(), count);
    };
    List->SetMultiSelect(true);
    // A fixed seed makes the sequence of steps the same on every run.
    std::mt19937 random(7);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int round = 0; round < 3; ++round) {
        Fill(20);
        for (int step = 0; step < 400; ++step) {
            int count = List->Items()->Count();
            // An empty list can only take an insertion; otherwise choices 4 and 5 both toggle, so
            // a toggle is twice as likely as each other step.
            switch (pick(count == 0 ? 1 : 6)) {
            case 0:
                // The position runs from 0 to count, so an insertion may append.
                List->Items()->Insert(pick(count + 1))->SetSelected(pick(2) == 0);
                check("insert");
                break;
            case 1:
                List->Items()->Delete(pick(count));
                check("delete");
                break;
            case 2: {
                std::vector<int> order(static_cast<size_t>(count));
                std::iota(order.begin(), order.end(), 0);
                std::shuffle(order.begin(), order.end(), random);
                List->Items()->Permute(order);
                check("permute");
                break;
            }
            case 3:
                List->SetSelected(nullptr);
                check("select none");
                break;
            default: {
                TListItem* item = List->Items()->Item(pick(count));
                item->SetSelected(!item->Selected());
                check("toggle");
                break;
            }
            }
        }
        // Turning multi-select off keeps at most the first selected row.
        List->SetMultiSelect(false);
        check("single selection");
        List->SetMultiSelect(true);
        List->Items()->Clear();
        check("clear");
    }
}

// A change handler that asks for the selection sees the rows as they stand at each change.
TEST_F(ListViewTest, ChangeHandlersSeeTheSelectionOfTheRowsAsTheyStand)
{
    Fill(5);
    List->SetMultiSelect(true);
    List->Items()->Item(3)->SetSelected(true);
    List->Items()->Item(4)->SetSelected(true);
    std::vector<AnsiString> seen;
    List->OnChange = [&](TObject*, TListItem*, TItemChange) {
        TListItem* s = List->Selected();
        seen.push_back(s ? s->Caption() : AnsiString("-"));
    };
    // The order lists old indices in their new places, so rows 4 and 3 become indices 0 and 1;
    // every handler call sees "row 4" as the first selected row.
    List->Items()->Permute({4, 3, 2, 1, 0});   // told once every row stands in its place
    for (const AnsiString& caption : seen) EXPECT_EQ(caption, "row 4");
    EXPECT_EQ(List->Selected(), List->Items()->Item(0));
    seen.clear();
    List->Items()->Item(0)->SetSelected(false);
    List->Items()->Item(1)->SetSelected(false);
    List->Items()->Item(2)->SetSelected(true);
    // Deselecting "row 4" leaves "row 3"; deselecting that leaves none; selecting index 2, "row
    // 2", makes it the first.
    EXPECT_EQ(seen, (std::vector<AnsiString>{"row 3", "-", "row 2"}));
}

// An order that names a row twice, or one that is not there, is refused with every row in place.
TEST_F(ListViewTest, AWrongOrderMovesNoRow)
{
    Fill(4);
    List->Items()->Item(1)->SetSelected(true);
    // The four orders name a row twice, name index 4 of four rows, name -1, and leave a row out.
    for (const std::vector<int>& order : {std::vector<int>{1, 1, 2, 3}, std::vector<int>{3, 2, 1, 4}, std::vector<int>{0, 1, -1, 3},
                                          std::vector<int>{0, 1, 2}}) {
        EXPECT_THROW(List->Items()->Permute(order), EListError);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(List->Items()->Item(i)->Caption(), "row " + IntToStr(i));
        // A refused order also leaves the selection on row 1.
        EXPECT_EQ(List->Selected(), List->Items()->Item(1));
    }
}

TEST(ShownPartTest, ABoundedPrefixThatSplitsNoCharacter)
{
    struct Case {
        std::string Text;
        int Width;
        bool Cut;
        qsizetype Characters;
    };
    const std::string e = "\xC3\xA9";   // two bytes
    std::string es;
    for (int i = 0; i < 200; ++i) es += e;
    // At width 10, 104 bytes pass whole and 105 are cut to 104; "x" with 200 two-byte characters
    // is cut to 52 characters, 103 bytes, since 104 would split one; a width of -5 still gives 64
    // characters.
    for (const Case& c : {Case{"short", 10, false, 5}, Case{std::string(104, 'x'), 10, false, 104},
                          Case{std::string(105, 'x'), 10, true, 104}, Case{"x" + es, 10, true, 52},
                          Case{std::string(1000, 'x'), -5, true, 64}}) {
        SCOPED_TRACE(c.Text.size());
        // cut starts out opposite to the expected value, so the check holds only if ShownPart
        // writes it.
        bool cut = !c.Cut;
        QString shown = ShownPart(c.Text, c.Width, &cut);
        EXPECT_EQ(cut, c.Cut);
        EXPECT_EQ(shown.size(), c.Characters);
        EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter));
    }
}

// A text far longer than its cell paints as any text longer than the cell does, and nothing of
// it reaches the row below.
TEST_F(ListViewTest, AHugeTextPaintsAsAnyTextLongerThanItsCell)
{
    AddColumns({150, 100});
    AddRow("", {"sub"});
    AddRow("", {""});
    auto render = [&](size_t length) {
        List->Items()->Item(0)->SetCaption(AnsiString(length, 'W'));
        return UiTest::Render(Form.get());
    };
    QImage longer = render(300);
    QImage huge = render(20u << 20);
    // A caption of 300 'W's already overflows its cell, and the 20 MiB one must paint the same
    // pixels.
    EXPECT_EQ(longer, huge);
    QRect below = Table()->visualRect(Table()->model()->index(1, 0));
    below.translate(Table()->viewport()->mapTo(Form->Peer(), QPoint(0, 0)));
    std::uint32_t rgb = ColorToRGB(clWindow);
    // Every pixel of the row below has to be the window colour.
    for (int y = below.top(); y <= below.bottom(); ++y)
        for (int x = below.left(); x <= below.right(); ++x)
            ASSERT_EQ(huge.pixel(x, y) & 0xFFFFFF, rgb) << x << "," << y;
}

// The row's state image stays visible under the selection's highlight, with and without
// whole-row selection.
TEST_F(ListViewTest, ASelectedRowShowsItsStateImage)
{
    auto* images = new TImageList(Form.get());
    images->AddDrawn([](TCanvas& c) {
        c.Brush().SetColor(clRed);
        c.FillRect(Rect(0, 0, 16, 16));
    });
    List->SetStateImages(images);
    AddColumns({150, 100});
    AddRow("first", {"a"});
    AddRow("second", {"b"});
    List->Items()->Item(1)->SetStateIndex(0);
    List->Items()->Item(1)->SetSelected(true);
    List->SetHideSelection(false);
    // The highlight and image are checked with and without whole-row selection.
    for (bool rowSelect : {true, false}) {
        SCOPED_TRACE(rowSelect);
        List->SetRowSelect(rowSelect);
        QImage image = UiTest::Render(Form.get());
        QRect row = Table()->visualRect(Table()->model()->index(1, 0));
        row.translate(Table()->viewport()->mapTo(Form->Peer(), QPoint(0, 0)));
        ASSERT_TRUE(row.isValid());
        int red = 0;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x < row.left() + 24; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0xFF0000) ++red;
        // All 16 x 16 = 256 red pixels must show, none covered by the highlight.
        EXPECT_EQ(red, 16 * 16);
    }
}
