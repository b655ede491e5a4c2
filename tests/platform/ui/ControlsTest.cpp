/*
 * Tests a control library layered over Qt widgets: each ControlsTest case builds controls on a
 * fresh borderless 400×300 form, drives them as a user would, and checks events, layout, focus and
 * menus. Input comes through UiTest helpers or raw Qt events sent to a control's Peer(). Control
 * changes reach the Qt peers only at the next loop turn, so tests call UiTest::Settle before they
 * inspect a peer. Modal windows and popup menus run the TModalScriptScope lambda, which acts in
 * the user's place while the window is up and records what was shown.
 */
#include "Buttons.h"
#include "ComCtrls.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Menus.h"
#include "StdCtrls.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <QAction>
#include <QMenu>
#include <QApplication>
#include <QMenuBar>
#include <QFocusEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QScrollBar>
#include <QPlainTextEdit>
#include <QSpinBox>
#include "Spin.h"
#include "ControlPeer.h"
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <map>

namespace {
// Fixture shared by the TEST_F cases; each test gets its own form, and the form's fixed size is
// what the layout expectations below are computed from.
struct ControlsTest : ::testing::Test {
    void SetUp() override
    {
        // Qt must be up before the first widget peer is made, so this comes before the form is
        // created.
        Application->EnsureQt();
        // The form has no owner; TOwnedPtr holds it for the length of one test, and every control
        // made through Make names it as owner.
        Form.reset(new TForm(nullptr));
        // With no border the client area is the full 400×300, which gives the exact numbers below:
        // splitter limits 400 - 6 - 30, and a status bar top of 300 - 19.
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 400, 300);
        Form->Show();
    }
    // Creates a control owned by the form and parents it either to the given container or to the
    // form, so Make<TPanel>(panel) nests a panel visually while ownership stays with the form.
    template <class T>
    T* Make(TWinControl* parent = nullptr)
    {
        auto* c = new T(Form.get());
        c->SetParent(parent ? parent : Form.get());
        return c;
    }
    TOwnedPtr<TForm> Form;
};
}  // namespace

// OnClick follows real changes of Checked, whether made in code or by the user; setting the value
// it already has raises nothing.
TEST_F(ControlsTest, CheckBoxClickRunsOnEveryChangeAndOnlyThen)
{
    auto* box = Make<TCheckBox>();
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    // The box starts unchecked, so setting false is no change and must not count.
    box->SetChecked(false);
    EXPECT_EQ(clicks, 0);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    // A user click toggles the box from checked to unchecked and counts as the second change.
    UiTest::Click(box);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);
    // A press inside and a release outside is no click.
    UiTest::Drag(box, {5, 5}, {500, 5});
    EXPECT_EQ(clicks, 2);
}

// Switching pages in code raises no OnChange; only a user tab selection does, and only when the
// page really changes.
TEST_F(ControlsTest, PageChangeEventOnlyWhenTheUserSelects)
{
    auto* pages = Make<TPageControl>();
    pages->SetBounds(0, 0, 200, 200);
    TTabSheet* sheets[3];
    const char* captions[] = {"Messages", "Filters", "Tracking"};
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(Form.get());
        sheets[i]->SetCaption(captions[i]);
        sheets[i]->SetPageControl(pages);
    }
    int changes = 0;
    pages->OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    // A programmatic switch must still show the new sheet and hide the old one, even though it
    // raises no event.
    pages->SetActivePage(sheets[2]);
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(sheets[2]->Visible());
    EXPECT_FALSE(sheets[0]->Visible());
    UiTest::SelectTab(pages, sheets[1]);
    EXPECT_EQ(pages->ActivePage(), sheets[1]);
    EXPECT_EQ(changes, 1);
    // Selecting the tab that is already active counts for nothing, so changes stays at 1.
    UiTest::SelectTab(pages, sheets[1]);   // already active
    EXPECT_EQ(changes, 1);
    // Hiding a tab drops its rectangle, leaving two of the three, and selecting it as a user would
    // is refused with EInvalidOperation.
    sheets[2]->SetTabVisible(false);
    EXPECT_EQ(pages->TabRects().size(), 2u);
    EXPECT_THROW(UiTest::SelectTab(pages, sheets[2]), EInvalidOperation);
}

// With 120 pixels of width the four captions fit on one clipped row until MultiLine is set; after
// that they wrap onto extra rows and the page area moves down.
TEST_F(ControlsTest, TabsWrapOntoRowsWhenMultiLine)
{
    auto* pages = Make<TPageControl>();
    pages->SetBounds(0, 0, 120, 200);
    for (const char* caption : {"Messages", "Filters", "User Key Marks", "Tracking"}) {
        auto* sheet = new TTabSheet(Form.get());
        sheet->SetCaption(caption);
        sheet->SetPageControl(pages);
    }
    EXPECT_EQ(pages->TabRowCount(), 1);
    // This records where the page content starts with one row of tabs, to show that added rows
    // push it lower.
    int singleTop = pages->Pages(0)->Top();
    pages->SetMultiLine(true);
    EXPECT_GT(pages->TabRowCount(), 1);
    EXPECT_GT(pages->Pages(0)->Top(), singleTop);
    // Each wrapped tab must end at or before x 118, inside the 120-pixel control; the caption in
    // the message names a tab that overflows.
    for (auto& [sheet, r] : pages->TabRects()) EXPECT_LE(r.Right, 120 - 2 + 0) << sheet->Caption();
}

// Checked belongs to the menu item and changes only through its own code; a Qt action that toggles
// itself when triggered must not overrule it after the bar is rebuilt.
TEST_F(ControlsTest, MenuCheckMarksAreTheHandlersNotQts)
{
    auto* menu = new TMainMenu(Form.get());
    auto* view = new TMenuItem(Form.get());
    view->SetCaption("&View");
    menu->Items()->Add(view);
    auto* keep = new TMenuItem(Form.get());
    keep->SetCaption("&Keep");
    keep->SetChecked(true);
    auto* toggle = new TMenuItem(Form.get());
    toggle->SetCaption("&Toggle");
    toggle->SetChecked(true);
    // This handler flips its own check mark, so the test can tell a change made by the handler
    // from one made by Qt.
    toggle->OnClick = [&](TObject*) { toggle->SetChecked(!toggle->Checked()); };
    int keepClicks = 0;
    keep->OnClick = [&](TObject*) { ++keepClicks; };
    view->Add(keep);
    view->Add(toggle);
    Form->SetMenu(menu);
    // Keep's handler only counts, so Keep stays checked; Settle lets the bar rebuild before its
    // QAction is checked.
    UiTest::PickMenuItem(menu, keep);
    EXPECT_EQ(keepClicks, 1);
    EXPECT_TRUE(keep->Checked());
    UiTest::Settle();
    EXPECT_TRUE(menu->ActionOf(keep)->isChecked());
    UiTest::PickMenuItem(menu, toggle);
    EXPECT_FALSE(toggle->Checked());
    UiTest::Settle();
    EXPECT_FALSE(menu->ActionOf(toggle)->isChecked());
    // A hidden item gets no action at all, not merely a disabled one.
    toggle->SetVisible(false);
    EXPECT_EQ(menu->ActionOf(toggle), nullptr);
    auto* line = new TMenuItem(Form.get());
    line->SetCaption("-");
    // Inserting at index 1 puts the line after Keep. Toggle is hidden, so the built submenu holds
    // Keep at 0 and the separator at 1, which gives the two actions checked below.
    view->Insert(1, line);
    QAction* separator = menu->ActionOf(line);
    EXPECT_EQ(separator, nullptr);   // a line is no command
    UiTest::Settle();
    QMenu* viewMenu = menu->ActionOf(view)->menu();
    ASSERT_NE(viewMenu, nullptr);
    ASSERT_EQ(viewMenu->actions().size(), 2);
    EXPECT_TRUE(viewMenu->actions()[1]->isSeparator());
    EXPECT_EQ(viewMenu->actions()[0]->text(), "&Keep");
}

// An item placed directly on the bar runs its OnClick when picked, and an action left over from an
// earlier bar must run nothing, whether its item was removed or freed.
TEST_F(ControlsTest, ACommandOnTheMenuBarItselfRunsItsClick)
{
    auto* menu = new TMainMenu(Form.get());
    auto* about = new TMenuItem(Form.get());
    about->SetCaption("&About");
    int clicks = 0;
    about->OnClick = [&](TObject*) { ++clicks; };
    menu->Items()->Add(about);
    Form->SetMenu(menu);
    UiTest::PickMenuItem(menu, about);
    EXPECT_EQ(clicks, 1);
    // Taken off the bar before the bar was built again: choosing it does nothing.
    QAction* stale = menu->ActionOf(about);
    menu->Items()->Remove(about);
    // The old action's item is now off the bar, so triggering it must leave clicks at 1.
    stale->trigger();
    EXPECT_EQ(clicks, 1);
    // Freed, and a new command put in its place (most likely at the same address): the old
    // action clicks neither.
    menu->Items()->Add(about);
    stale = menu->ActionOf(about);
    TComponent::Free(about);
    auto* help = new TMenuItem(Form.get());
    help->OnClick = [&](TObject*) { ++clicks; };
    menu->Items()->Add(help);
    // Help has a counting handler too, so a stale action that reached whichever item now sits at
    // that address would raise clicks to 2.
    stale->trigger();
    EXPECT_EQ(clicks, 1);
}

// A menu taken off its form while a rebuild of the bar was pending, and given back: the new bar
// follows later changes.
TEST_F(ControlsTest, AMenuGivenBackToItsFormFollowsChangesOnItsNewBar)
{
    // The caption change after the first Settle leaves a rebuild of the old bar pending when the
    // menu is detached.
    auto* menu = new TMainMenu(Form.get());
    auto* file = new TMenuItem(Form.get());
    file->SetCaption("&File");
    menu->Items()->Add(file);
    Form->SetMenu(menu);
    UiTest::Settle();
    file->SetCaption("&Old");
    Form->SetMenu(nullptr);
    // The old bar goes before its pending rebuild runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Form->SetMenu(menu);
    UiTest::Settle();
    file->SetCaption("&New");
    UiTest::Settle();
    // There must be exactly one bar under the form's peer, and it must show the caption set after
    // the menu was given back.
    QList<QMenuBar*> bars = Form->Peer()->findChildren<QMenuBar*>();
    ASSERT_EQ(bars.size(), 1);
    QMenuBar* bar = bars[0];
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), "&New");
}

// StripHotkey removes each single "&" marker, turns "&&" into a literal "&", and leaves the
// separator caption and the empty caption unchanged.
TEST(Menus, HotkeyMarkersAreStripped)
{
    struct Case {
        const char* caption;
        const char* plain;
    } cases[] = {{"&File", "File"}, {"Clear All &Messages", "Clear All Messages"}, {"A&&B", "A&B"}, {"-", "-"}, {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(StripHotkey(c.caption), c.plain) << c.caption;
}

// A right click on a control with no popup of its own falls back to its parent's; the menu opens
// after the button is released, at the cursor position, and records the parent as PopupComponent.
TEST_F(ControlsTest, PopupOpensOnMouseUpAndFallsBackToTheParentsMenu)
{
    auto* panel = Make<TPanel>();
    panel->SetBounds(0, 0, 200, 100);
    auto* inner = Make<TPanel>(panel);
    inner->SetBounds(10, 10, 50, 50);
    auto* menu = new TPopupMenu(Form.get());
    auto* item = new TMenuItem(Form.get());
    item->SetCaption("&Show");
    menu->Items()->Add(item);
    panel->SetPopupMenu(menu);
    // The order of events shows the popup opens only after OnMouseUp, and that the picked item's
    // OnClick runs last.
    std::vector<AnsiString> order;
    inner->OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) { if (b == mbRight) order.push_back("down"); };
    inner->OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int, int) { if (b == mbRight) order.push_back("up"); };
    item->OnClick = [&](TObject*) { order.push_back("item"); };
    // The script runs while the popup is up: it checks which menu opened and where, then picks the
    // item the way a user would.
    TModalScriptScope script([&](TModalWindow& w) {
        order.push_back("popup");
        EXPECT_EQ(w.Menu, menu);
        TPoint cursor = Screen->CursorPos();
        EXPECT_EQ(w.X, cursor.X);
        EXPECT_EQ(w.Y, cursor.Y);
        UiTest::ChoosePopupItem(w, "Show");
    });
    // GetPopupMenu resolves through the parent chain: inner has none set, yet it reports the
    // panel's menu.
    EXPECT_EQ(inner->GetPopupMenu(), menu);
    UiTest::RightClick(inner, 5, 6);
    EXPECT_EQ(order, (std::vector<AnsiString>{"down", "up", "popup", "item"}));
    // The component recorded is the panel that holds the menu, not the inner panel that was
    // clicked.
    EXPECT_EQ(menu->PopupComponent(), panel);
}

// Freeing a component clears every reference other components hold to it, in both directions
// between a control and its menus.
TEST_F(ControlsTest, ReferencesToFreedComponentsAreDropped)
{
    auto* panel = Make<TPanel>();
    auto* popup = new TPopupMenu(Form.get());
    panel->SetPopupMenu(popup);
    popup->SetPopupComponent(panel);
    auto* bar = new TMainMenu(Form.get());
    Form->SetMenu(bar);
    TComponent::Free(popup);
    // Both the control's own property and the parent-resolved lookup must forget the freed menu.
    EXPECT_EQ(panel->PopupMenu(), nullptr);
    EXPECT_EQ(panel->GetPopupMenu(), nullptr);
    // This must complete without opening anything, since no menu is left to show.
    UiTest::RightClick(panel, 5, 5);   // no menu left to show
    TComponent::Free(bar);
    EXPECT_EQ(Form->Menu(), nullptr);
    // The other way round: the menu lets go of the control it was shown for.
    auto* second = new TPopupMenu(Form.get());
    panel->SetPopupMenu(second);
    second->SetPopupComponent(panel);
    TComponent::Free(panel);
    EXPECT_EQ(second->PopupComponent(), nullptr);
}

// A popup menu's own loop must keep delivering messages posted before it opened.
TEST_F(ControlsTest, PopupMenuLoopServesPostedMessages)
{
    struct TCounter : TWinControl {
        using TWinControl::TWinControl;
        int Count = 0;
        // Counts only the posted WM_USER + 1 and hands every message on to the base handling.
        void WndProc(TMessage& m) override
        {
            if (m.Msg == WM_USER + 1) ++Count;
            TWinControl::WndProc(m);
        }
    };
    auto* counter = Make<TCounter>();
    auto* menu = new TPopupMenu(Form.get());
    PostMessage(counter->Handle(), WM_USER + 1, 0, 0);
    // Starting at -1 tells "the script never ran" apart from "the message was not delivered",
    // which would read 0.
    int seen = -1;
    TModalScriptScope script([&](TModalWindow&) { seen = counter->Count; });
    menu->Popup(0, 0);
    EXPECT_EQ(seen, 1);
}

// Dragging a left splitter resizes the panel before it, but leaves at least 30 pixels to that
// panel and to the client panel after the splitter.
TEST_F(ControlsTest, SplitterResizesItsNeighbourWithinThirtyPixelsOnEachSide)
{
    auto* left = Make<TPanel>();
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* splitter = new TSplitter(Form.get());
    splitter->SetWidth(6);
    // Given no Align setting, the splitter takes its place after the left-aligned panel, which the
    // asserts below confirm: Left is 100 and the panel it resizes is left.
    splitter->SetParent(Form.get());   // aligned left, after the panel
    auto* client = Make<TPanel>();
    client->SetAlign(alClient);
    int moved = 0;
    splitter->OnMoved = [&](TObject*) { ++moved; };
    ASSERT_EQ(splitter->Left(), 100);
    ASSERT_EQ(splitter->ResizedControl(), left);
    struct Case {
        int dx;
        int width;
    } cases[] = {{50, 150}, {-500, 30}, {1000, 400 - 6 - 30}, {-10, 400 - 6 - 30 - 10}};
    for (const Case& c : cases) {
        UiTest::DragSplitter(splitter, c.dx, 0);
        EXPECT_EQ(left->Width(), c.width) << c.dx;
        EXPECT_EQ(splitter->Left(), c.width);
        // The splitter sits at the panel's new right edge and the client starts after its 6-pixel
        // width.
        EXPECT_EQ(client->Left(), c.width + 6);
    }
    // Every drag raises OnMoved, the clamped ones included.
    EXPECT_EQ(moved, 4);
}

// The 30-pixel minimum on each side is measured inside the parent's border width and bevels, not
// from its outer edge.
TEST_F(ControlsTest, SplitterLeavesThirtyPixelsInsideTheParentsBorderAndBevels)
{
    struct Case {
        const char* what;
        TAlign align;
        int border;
        TBevelCut outer;
        TBevelCut inner;
    } cases[] = {{"left, border 4", alLeft, 4, bvNone, bvNone},
                 {"left, border 2 and two bevels", alLeft, 2, bvRaised, bvLowered},
                 {"top, border 4", alTop, 4, bvNone, bvNone},
                 {"top, one bevel", alTop, 0, bvLowered, bvNone}};
    for (const Case& c : cases) {
        auto* holder = Make<TPanel>();
        holder->SetBounds(0, 0, 400, 300);
        holder->SetBorderWidth(c.border);
        holder->SetBevelOuter(c.outer);
        holder->SetBevelInner(c.inner);
        auto* beside = Make<TPanel>(holder);
        beside->SetAlign(c.align);
        auto* splitter = new TSplitter(Form.get());
        splitter->SetAlign(c.align);
        splitter->SetWidth(6);
        splitter->SetHeight(6);
        splitter->SetParent(holder);
        auto* rest = Make<TPanel>(holder);
        rest->SetAlign(alClient);
        bool horizontal = c.align == alLeft;
        // A huge drag in the splitter's direction clamps at the far limit, so the client-aligned
        // rest keeps exactly 30; the reverse drag leaves the aligned neighbour 30.
        UiTest::DragSplitter(splitter, horizontal ? 1000 : 0, horizontal ? 0 : 1000);
        EXPECT_EQ(horizontal ? rest->Width() : rest->Height(), 30) << c.what;
        UiTest::DragSplitter(splitter, horizontal ? -1000 : 0, horizontal ? 0 : -1000);
        EXPECT_EQ(horizontal ? beside->Width() : beside->Height(), 30) << c.what;
        // Each case frees its holder and everything inside it, so the next case lays out from
        // scratch.
        TComponent::Free(holder);
    }
}

// A top-aligned splitter resizes the control above it: 205 + 40 = 245, and a further +200 clamps
// to 300 - 6 - 30 = 264.
TEST_F(ControlsTest, TopSplitterResizesTheControlAbove)
{
    auto* top = Make<TPanel>();
    top->SetHeight(205);
    top->SetAlign(alTop);
    auto* splitter = new TSplitter(Form.get());
    splitter->SetAlign(alTop);
    splitter->SetHeight(6);
    splitter->SetParent(Form.get());
    Make<TPanel>()->SetAlign(alClient);
    UiTest::DragSplitter(splitter, 0, 40);
    EXPECT_EQ(top->Height(), 245);
    EXPECT_EQ(splitter->Top(), 245);
    UiTest::DragSplitter(splitter, 0, 200);
    EXPECT_EQ(top->Height(), 300 - 6 - 30);
}

// Every typed character goes through OnKeyPress, which can drop it by setting it to 0 or replace
// it; what remains is inserted only while the text is under MaxLength.
TEST_F(ControlsTest, EditTakesCharactersThroughWMChar)
{
    auto* edit = Make<TEdit>();
    edit->SetMaxLength(5);
    std::vector<char> pressed;
    edit->OnKeyPress = [&](TObject*, char& key) {
        pressed.push_back(key);
        if (key == 'x') key = 0;          // dropped
        if (key == 'a') key = 'A';        // changed
    };
    int changes = 0;
    edit->OnChange = [&](TObject*) { ++changes; };
    // Traced: 'a' becomes 'A', 'x' is dropped, then b, c, d and e fill the five places and 'f' is
    // refused. All seven keys reached the handler, and OnChange ran once for each of the five
    // inserts.
    UiTest::Type(edit, "axbcdef");
    EXPECT_EQ(edit->Text(), "Abcde");
    EXPECT_EQ(pressed.size(), 7u);
    EXPECT_EQ(changes, 5);
    UiTest::PressKey(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->Text(), "Abcd");
}

// Typing or deleting over a selection replaces it; the caret ends at the byte offset just after
// the edit, and the selection is left empty.
TEST_F(ControlsTest, EditReplacesTheSelectionAndDeletesWithTheDeleteKey)
{
    struct Case {
        const char* what;
        const char* text;
        int selStart, selLength;
        std::function<void(TEdit*)> input;
        const char* expected;
        int caret;
    } cases[] = {
        {"Ctrl+A then a key", "abc", 3, 0,
         [](TEdit* e) { UiTest::PressKey(e, Qt::Key_A, Qt::ControlModifier); UiTest::Type(e, "x"); }, "x", 1},
        {"a key over part of the text", "abcd", 1, 2, [](TEdit* e) { UiTest::Type(e, "XY"); }, "aXYd", 3},
        {"a key over everything at the length limit", "abcde", 0, 5, [](TEdit* e) { UiTest::Type(e, "z"); }, "z", 1},
        {"backspace over a selection", "abcd", 1, 2, [](TEdit* e) { UiTest::PressKey(e, Qt::Key_Backspace); }, "ad", 1},
        {"backspace over a character of two bytes", "a\xC3\xA9", 3, 0, [](TEdit* e) { UiTest::PressKey(e, Qt::Key_Backspace); }, "a", 1},
        {"delete after the caret", "abcd", 1, 0, [](TEdit* e) { UiTest::PressKey(e, Qt::Key_Delete); }, "acd", 1},
        {"delete over a selection", "abcd", 1, 2, [](TEdit* e) { UiTest::PressKey(e, Qt::Key_Delete); }, "ad", 1},
        {"typing after a character of two bytes", "\xC3\xA9", 2, 0, [](TEdit* e) { UiTest::Type(e, "x"); }, "\xC3\xA9x", 3},
        {"a character of two bytes with room for one", "abcd", 4, 0,
         [](TEdit* e) { UiTest::Type(e, "\xC3\xA9"); UiTest::PressKey(e, Qt::Key_Backspace); UiTest::Type(e, "\xC3\xA9"); }, "abc\xC3\xA9", 5},
    };
    // A fresh edit per case with the same 5-byte limit, so each case starts from its own text and
    // selection.
    for (const Case& c : cases) {
        auto* edit = Make<TEdit>();
        edit->SetMaxLength(5);
        edit->SetText(c.text);
        // SelStart and SelLength count bytes: in the two-byte-character cases an offset of 3 lies
        // after "a" plus the two bytes, and the final case's caret 5 is "abc" plus two bytes.
        edit->SetSelStart(c.selStart);
        edit->SetSelLength(c.selLength);
        c.input(edit);
        EXPECT_EQ(edit->Text(), c.expected) << c.what;
        EXPECT_EQ(edit->SelStart(), c.caret) << c.what;
        EXPECT_EQ(edit->SelLength(), 0) << c.what;
        TComponent::Free(edit);
    }
}

// Clicking a button with a ModalResult closes the modal form with that result; Enter elsewhere
// presses the Default button and Escape the Cancel one, but Enter on a focused button presses that
// button.
TEST_F(ControlsTest, ButtonsModalResultDefaultAndCancel)
{
    TOwnedPtr<TForm> dialog(new TForm(Form.get()));
    auto* ok = new TButton(dialog.get());
    ok->SetParent(dialog.get());
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    auto* cancel = new TButton(dialog.get());
    cancel->SetParent(dialog.get());
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    auto* edit = new TEdit(dialog.get());
    edit->SetParent(dialog.get());
    struct Case {
        const char* what;
        std::function<void()> act;
        TModalResult result;
    } cases[] = {
        {"click OK", [&] { UiTest::Click(ok); }, mrOk},
        {"click Cancel", [&] { UiTest::Click(cancel); }, mrCancel},
        {"Enter in the edit", [&] { UiTest::PressKey(edit, Qt::Key_Return); }, mrOk},
        {"Escape in the edit", [&] { UiTest::PressKey(edit, Qt::Key_Escape); }, mrCancel},
        {"Enter on the focused Cancel", [&] { cancel->SetFocus(); UiTest::PressKey(cancel, Qt::Key_Return); }, mrCancel},
    };
    // The same dialog is shown modally once per case, and the script performs that case's input
    // while it is up.
    for (const Case& c : cases) {
        TModalScriptScope script([&](TModalWindow&) { c.act(); });
        EXPECT_EQ(dialog->ShowModal(), c.result) << c.what;
    }
}

// Tab moves through the stored TabOrder values depth-first through containers, skips disabled,
// hidden and off-page controls, puts a control with no order set after its siblings, and focuses
// the first control in the walk when the form is shown.
TEST_F(ControlsTest, TabWalksTheStoredTabOrderFromTheFirstControlOnShow)
{
    TOwnedPtr<TForm> dialog(new TForm(nullptr));
    // Controls placed during loading keep the TabOrder values given here; EndLoading completes the
    // form before it is shown.
    dialog->BeginLoading();
    // Sets the name, parent and, when tabOrder is zero or more, the tab order, and returns the
    // control so a call can chain SetEnabled or SetVisible.
    auto place = [&](auto* control, const char* name, TWinControl* parent, int tabOrder) {
        control->SetName(name);
        control->SetParent(parent);
        if (tabOrder >= 0) control->SetTabOrder(tabOrder);
        return control;
    };
    TForm* d = dialog.get();
    auto* panel = place(new TPanel(d), "Panel", d, 1);
    place(new TCheckBox(d), "CheckA", panel, 1);
    place(new TCheckBox(d), "CheckB", panel, 0);
    place(new TListBox(d), "List", panel, 2);
    place(new TCheckBox(d), "Disabled", panel, 3)->SetEnabled(false);
    place(new TEdit(d), "Hidden", panel, 4)->SetVisible(false);
    place(new TEdit(d), "Unordered", panel, -1);   // after its siblings
    place(new TButton(d), "Ok", d, 2);
    place(new TEdit(d), "Top", d, 0);
    auto* page = place(new TPageControl(d), "Pages", d, 3);
    auto* shown = new TTabSheet(d);
    shown->SetPageControl(page);
    auto* other = new TTabSheet(d);
    other->SetPageControl(page);
    place(new TEdit(d), "OnShownPage", shown, -1);
    place(new TEdit(d), "OnOtherPage", other, -1);   // its page is not showing
    page->SetActivePage(shown);
    dialog->EndLoading();
    dialog->Show();

    ASSERT_NE(Screen->ActiveControl(), nullptr);
    EXPECT_EQ(Screen->ActiveControl()->Name(), "Top");   // the first in the walk has the focus
    // Every kind of peer hands Tab to the walk: an edit line, a painted box, a list, a button.
    std::vector<AnsiString> forward = {"CheckB", "CheckA", "List", "Unordered", "Ok", "OnShownPage", "Top"};
    EXPECT_EQ(UiTest::TabWalk(7), forward);
    std::vector<AnsiString> backward = {"OnShownPage", "Ok", "Unordered", "List"};
    // Shift+Tab four times from Top walks the same order in reverse and leaves the focus on List,
    // the control checked after the modal form closes.
    EXPECT_EQ(UiTest::TabWalk(4, true), backward);

    // Back from a modal window of its own, the form gives the focus back to the control that had it.
    TOwnedPtr<TForm> inner(new TForm(d));
    auto* innerEdit = new TEdit(inner.get());
    innerEdit->SetName("InnerEdit");
    innerEdit->SetParent(inner.get());
    // While the inner form is modal its own edit holds the focus; setting ModalResult closes it.
    TModalScriptScope script([&](TModalWindow&) {
        EXPECT_TRUE(innerEdit->Focused());
        inner->SetModalResult(mrOk);
    });
    inner->ShowModal();
    EXPECT_EQ(Screen->ActiveControl()->Name(), "List");
}

// Border width and inner bevel shrink the client area on every side; the caption is drawn centred
// in that same inner rectangle.
TEST_F(ControlsTest, PanelLaysChildrenInsideBorderAndBevelsAndCentresItsCaption)
{
    auto* panel = Make<TPanel>();
    panel->SetBounds(0, 0, 200, 100);
    panel->SetBorderWidth(4);
    panel->SetBevelInner(bvLowered);
    panel->SetCaption("Click Right Mouse Button to Show a Window");
    auto* child = Make<TPanel>(panel);
    child->SetAlign(alClient);
    // With border 4 and the lowered inner bevel the inset is 6 per side here: 200 - 6 = 194 and
    // 100 - 6 = 94.
    EXPECT_EQ(child->BoundsRect(), Rect(6, 6, 194, 94));
    TRecordingCanvas canvas;
    panel->PaintTo(canvas);
    // The recording canvas captures the paint calls, so the caption's text and its rectangle
    // corners can be read from the "Text" call.
    auto text = std::find_if(canvas.Calls.begin(), canvas.Calls.end(), [](const TCanvasCall& c) { return c.Op == "Text"; });
    ASSERT_NE(text, canvas.Calls.end());
    EXPECT_EQ(text->Text, panel->Caption());
    EXPECT_EQ(text->Points[0], (TPoint{6, 6}));
    EXPECT_EQ(text->Points[1], (TPoint{194, 94}));
}

// An exception leaving an OnClick handler does not escape the click; it becomes one message box
// whose text is the exception message with a full stop added.
TEST_F(ControlsTest, AnExceptionInAClickHandlerReachesTheErrorBox)
{
    auto* button = Make<TButton>();
    button->OnClick = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
    // The script does nothing, so the only effect is that the shown window is recorded in Shown.
    TModalScriptScope script([](TModalWindow&) {});
    UiTest::Click(button);
    ASSERT_EQ(script.Shown.size(), 1u);
    EXPECT_EQ(script.Shown[0].Kind, TModalKind::MessageBox);
    EXPECT_EQ(script.Shown[0].Text, "'x' is not a valid integer value.");
}

// A flat speed button counts a double click as a single click, and a label sizes itself to its
// caption.
TEST_F(ControlsTest, SpeedButtonAndLabelClicks)
{
    auto* button = Make<TSpeedButton>();
    button->SetFlat(true);
    button->SetCaption("+");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    UiTest::Click(button);
    UiTest::DoubleClick(button);
    EXPECT_EQ(clicks, 2);   // the double click's second press is no click of its own
    auto* label = Make<TLabel>();
    label->SetCaption("Version :");
    EXPECT_GT(label->Width(), 20);
    label->Font().SetStyle(fsBold);
}

// A status bar aligns to the bottom at 19 pixels high, 300 - 19 = 281, spans the 400-pixel width,
// and paints its panel text.
TEST_F(ControlsTest, StatusBarPanelsAndAlignment)
{
    auto* bar = Make<TStatusBar>();
    TStatusPanel* panel = bar->AddPanel();
    panel->SetText("Idle");
    EXPECT_EQ(bar->Top(), 300 - 19);
    EXPECT_EQ(bar->Width(), 400);
    TRecordingCanvas canvas;
    bar->PaintTo(canvas);
    bool shown = false;
    for (auto& call : canvas.Calls) shown = shown || (call.Op == "Text" && call.Text == "Idle");
    EXPECT_TRUE(shown);
}

// Texts set and set back within one turn (as every message's intake does) cost no paint; a real
// change is painted by the next frame.
TEST_F(ControlsTest, StatusBarRepaintsOnlyWhenItsTextReallyChanged)
{
    auto* bar = Make<TStatusBar>();
    TStatusPanel* panel = bar->AddPanel();
    panel->SetText("Idle");
    // Counts paint events on the bar's peer; returning false lets each paint go on as usual.
    struct TPaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* e) override
        {
            Paints += e->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // The first render and event pass happen before the filter is installed, so startup paints are
    // not counted.
    UiTest::Render(Form.get());
    QApplication::processEvents();
    bar->Peer()->installEventFilter(&counter);
    // Each turn sets a new text and puts the old one back before events run, so the peer sees no
    // net change and must not repaint.
    for (int i = 0; i < 100; ++i) {
        panel->SetText("Receiving Message...");
        panel->SetText("Idle");
        QApplication::processEvents();
    }
    EXPECT_EQ(counter.Paints, 0);
    panel->SetText("Receiving Message...");
    UiTest::Settle();
    EXPECT_EQ(counter.Paints, 1);
}

// Any number of property changes in one turn lead to a single UpdatePeer call at the next turn,
// which applies the latest state.
TEST_F(ControlsTest, PeerUpdatesAreCoalescedIntoOnePerLoopTurn)
{
    struct TCountingPanel : TPanel {
        using TPanel::TPanel;
        int Updates = 0;
        void UpdatePeer() override
        {
            ++Updates;
            TPanel::UpdatePeer();
        }
    };
    auto* panel = Make<TCountingPanel>();
    UiTest::Settle();
    panel->Updates = 0;
    for (int i = 0; i < 1000; ++i) {
        // Two thousand setter calls schedule only; none reach the peer before Settle.
        panel->SetBounds(i % 50, 0, 100 + i % 7, 40);
        panel->SetHint("hint " + IntToStr(i));
    }
    EXPECT_EQ(panel->Updates, 0);
    UiTest::Settle();
    EXPECT_EQ(panel->Updates, 1);
    // The last loop values win: i = 999 gives left 999 % 50 = 49 and width 100 + 999 % 7 = 105.
    EXPECT_EQ(panel->Peer()->geometry(), QRect(999 % 50, 0, 100 + 999 % 7, 40));
    // A control that goes before the turn is simply left out.
    panel->SetLeft(3);
    TComponent::Free(panel);
    UiTest::Settle();
}

// SetFocus raises OnExit on the control that loses focus before OnEnter on the one that gets it; a
// disabled control refuses focus with EInvalidOperation, and a control inside a hidden parent
// cannot take it.
TEST_F(ControlsTest, FocusGoesOnlyToShownEnabledControls)
{
    auto* a = Make<TEdit>();
    auto* b = Make<TEdit>();
    std::vector<AnsiString> log;
    a->OnEnter = [&](TObject*) { log.push_back("enter a"); };
    a->OnExit = [&](TObject*) { log.push_back("exit a"); };
    b->OnEnter = [&](TObject*) { log.push_back("enter b"); };
    a->SetFocus();
    b->SetFocus();
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(log, (std::vector<AnsiString>{"enter a", "exit a", "enter b"}));
    a->SetEnabled(false);
    EXPECT_THROW(a->SetFocus(), EInvalidOperation);
    auto* hidden = Make<TPanel>();
    auto* inside = Make<TEdit>(hidden);
    hidden->Hide();
    EXPECT_FALSE(inside->CanFocus());
    // The refused SetFocus calls left the focus where it was.
    EXPECT_TRUE(b->Focused());
}

// Focus moved by Qt itself, such as a mouse click on a peer, updates Focused and raises the same
// OnExit and OnEnter events as SetFocus.
TEST_F(ControlsTest, FocusGivenByTheWindowSystemRaisesEnterAndExit)
{
    auto* a = Make<TEdit>();
    auto* b = Make<TCheckBox>();
    std::vector<AnsiString> log;
    a->OnExit = [&](TObject*) { log.push_back("exit a"); };
    b->OnEnter = [&](TObject*) { log.push_back("enter b"); };
    a->SetFocus();
    UiTest::Settle();
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    // A FocusIn sent straight to b's peer stands for the window system giving it focus; the same
    // event object is sent again to hand focus back to a.
    QApplication::sendEvent(b->Peer(), &focusIn);
    EXPECT_TRUE(b->Focused());
    EXPECT_EQ(log, (std::vector<AnsiString>{"exit a", "enter b"}));
    QApplication::sendEvent(a->Peer(), &focusIn);
    EXPECT_TRUE(a->Focused());
}

// A handler may free the very control whose event it is handling; the test passes only if
// delivering the rest of that input survives the free.
TEST_F(ControlsTest, AHandlerMayFreeTheControlThatRaisedIt)
{
    struct Case {
        const char* what;
        std::function<void(TControl*)> input;
        std::function<void(TControl*, std::function<void()>)> bind;
    } cases[] = {
        {"click", [](TControl* c) { UiTest::Click(c); }, [](TControl* c, std::function<void()> f) { c->OnClick = [f](TObject*) { f(); }; }},
        {"mouse up", [](TControl* c) { UiTest::Click(c); },
         [](TControl* c, std::function<void()> f) { c->OnMouseUp = [f](TObject*, TMouseButton, TShiftState, int, int) { f(); }; }},
        {"double click", [](TControl* c) { UiTest::DoubleClick(c); }, [](TControl* c, std::function<void()> f) { c->OnDblClick = [f](TObject*) { f(); }; }},
        {"key press", [](TControl* c) { UiTest::Type(static_cast<TWinControl*>(c), "ab"); },
         [](TControl* c, std::function<void()> f) { static_cast<TWinControl*>(c)->OnKeyPress = [f](TObject*, char&) { f(); }; }},
    };
    for (const Case& c : cases) {
        auto* edit = Make<TEdit>();
        // TComponentRef turns false once its component is freed, which shows the handler really
        // ran.
        TComponentRef<TEdit> ref(edit);
        c.bind(edit, [edit] { TComponent::Free(edit); });
        c.input(edit);
        EXPECT_FALSE(ref) << c.what;
    }
}

// Setting ItemIndex in code raises no OnChange, but a user's arrow key does; an index out of range
// clears the selection and the text.
TEST_F(ControlsTest, ComboBoxChangeOnlyWhenTheUserPicks)
{
    auto* combo = Make<TComboBox>();
    combo->SetStyle(csDropDownList);
    int changes = 0;
    combo->OnChange = [&](TObject*) { ++changes; };
    for (const char* unit : {"/p/Unit1.pas", "/p/Unit2.pas", "/p/Unit3.pas"}) combo->Items().Add(unit);
    combo->SetItemIndex(0);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(combo->Text(), "/p/Unit1.pas");
    UiTest::PressKey(combo, Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(changes, 1);
    combo->SetItemIndex(7);
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
}

// A click on a row selects that row and raises OnClick, while a selection made in code raises
// nothing.
TEST_F(ControlsTest, ListBoxClickSelectsTheRowUnderTheMouse)
{
    auto* list = Make<TListBox>();
    list->SetBounds(0, 0, 200, 150);
    for (int i = 1; i <= 5; ++i) list->Items().Add("line " + IntToStr(i));
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    list->SetItemIndex(0);
    EXPECT_EQ(clicks, 0);
    UiTest::Settle();
    auto* native = qobject_cast<QListWidget*>(list->Peer());
    ASSERT_NE(native, nullptr);
    // The row rectangle is in viewport coordinates, so it is mapped into the list widget's own
    // coordinates, which Click takes as control-relative.
    QRect row = native->visualItemRect(native->item(2));
    QPoint at = native->viewport()->mapTo(native, row.center());
    UiTest::Click(list, at.x(), at.y());
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(clicks, 1);
}

// Each selection scrolls only as far as needed, computed from the state set earlier in the same
// turn, and the list's TopIndex follows a scroll the user makes.
TEST_F(ControlsTest, ListBoxSelectionsInOneTurnKeepTheirScroll)
{
    auto* list = Make<TListBox>();
    // 13 × 10 pixels of height fits ten rows, taking rows 13 pixels high.
    list->SetBounds(0, 0, 200, 13 * 10);
    for (int i = 1; i <= 100; ++i) list->Items().Add("line " + IntToStr(i));
    UiTest::Settle();
    // Ten rows fit: the first selection brings row 40 in at the bottom, the second is in view.
    list->SetItemIndex(40);
    list->SetItemIndex(35);
    // Bringing row 40 in at the bottom makes rows 31 to 40 visible; row 35 is already in that
    // range, so the top stays at 31.
    EXPECT_EQ(list->TopIndex(), 31);
    EXPECT_EQ(list->ItemIndex(), 35);
    list->SetItemIndex(500);   // no such row: nothing selected, no scroll
    EXPECT_EQ(list->ItemIndex(), -1);
    EXPECT_EQ(list->TopIndex(), 31);
    list->SetItemIndex(5);
    // Row 5 lies above the visible range, so it becomes the top row.
    EXPECT_EQ(list->TopIndex(), 5);
    UiTest::Settle();
    auto* native = qobject_cast<QListWidget*>(list->Peer());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->indexAt(QPoint(5, 2)).row(), 5);
    // The user's scroll is the list's.
    native->verticalScrollBar()->setValue(50);
    EXPECT_EQ(list->TopIndex(), 50);
}

// Update pushes a control's latest state to its peer at once instead of waiting for the next turn.
TEST_F(ControlsTest, UpdatePaintsAControlAtOnceWithItsLatestState)
{
    auto* bar = Make<TProgressBar>();
    UiTest::Settle();
    auto* native = qobject_cast<QProgressBar*>(bar->Peer());
    ASSERT_NE(native, nullptr);
    bar->SetPosition(40);
    EXPECT_NE(native->value(), 40);   // the peer follows at the next loop turn ...
    bar->Update();
    EXPECT_EQ(native->value(), 40);   // ... or at once when asked
    // Painted at once and then freed before the turn: the turn must not reach it.
    bar->SetPosition(50);
    bar->Update();
    TComponent::Free(bar);
    UiTest::Settle();
}

// Progress and spin values clamp to their ranges, a spin edit takes typed digits, and a rich
// edit's lines map one to one onto the text blocks of its peer.
TEST_F(ControlsTest, ProgressSpinAndTextControls)
{
    auto* bar = Make<TProgressBar>();
    bar->SetMax(3);
    // Five steps of 1 against a maximum of 3 stop at 3, and -4 clamps up to 0.
    for (int i = 0; i < 5; ++i) bar->StepBy(1);
    EXPECT_EQ(bar->Position(), 3);
    bar->SetPosition(-4);
    EXPECT_EQ(bar->Position(), 0);

    auto* spin = Make<TSpinEdit>();
    spin->SetMaxValue(10);
    spin->SetValue(2);
    int changes = 0;
    spin->OnChange = [&](TObject*) { ++changes; };
    // 25 clamps to the maximum of 10; this change from 2 is the first OnChange.
    spin->SetValue(25);
    EXPECT_EQ(spin->Value(), 10);
    UiTest::Settle();
    // Selecting the peer's text first lets the typed "7" replace "10", giving the second OnChange.
    qobject_cast<QSpinBox*>(spin->Peer())->selectAll();
    UiTest::Type(spin, "7");
    EXPECT_EQ(spin->Value(), 7);
    EXPECT_EQ(changes, 2);

    auto* text = Make<TRichEdit>();
    for (int i = 0; i < 1000; ++i) text->Lines().Add("line " + IntToStr(i));
    UiTest::Settle();
    auto* native = qobject_cast<QPlainTextEdit*>(text->Peer());
    ASSERT_NE(native, nullptr);
    EXPECT_EQ(native->blockCount(), 1000);
    text->Lines().Clear();
    text->Lines().Add("ab");
    UiTest::Settle();
    // The typed character goes in at the peer's cursor, here after "ab", which yields "abc".
    native->moveCursor(QTextCursor::End);
    UiTest::Type(text, "c");
    EXPECT_EQ(text->Lines().Strings(0), "abc");
}

// While the splitter is dragged, a separate line widget shows where it would land, clamped like
// the drag itself; the layout changes only on release, and then the line is removed.
TEST_F(ControlsTest, SplitterShowsWhereTheDragWouldPutIt)
{
    auto* left = Make<TPanel>();
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* splitter = new TSplitter(Form.get());
    splitter->SetWidth(6);
    splitter->SetParent(Form.get());
    Make<TPanel>()->SetAlign(alClient);
    UiTest::Settle();
    // Counts the direct child widgets under the form's child-peer parent, so the preview line
    // shows up as one extra.
    auto lines = [&] { return Form->ChildPeerParent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(); };
    auto before = lines();
    QWidget* peer = splitter->Peer();
    // The press at x 3 lies inside the 6-pixel splitter; the move to x -200 pulls far past the
    // 30-pixel minimum.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 50), QPointF(3, 50), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(-200, 50), QPointF(-200, 50), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &move);
    EXPECT_EQ(lines(), before + 1);
    EXPECT_EQ(left->Width(), 100);   // nothing moves before the drag ends
    QWidget* line = nullptr;
    for (QWidget* w : Form->ChildPeerParent()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (!ControlPeer::ControlOf(w)) line = w;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->x(), 30);   // held at the minimum
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-200, 50), QPointF(-200, 50), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &release);
    EXPECT_EQ(left->Width(), 30);
    EXPECT_EQ(lines(), before);
}

// Mnemonics as the class library has them: Alt and the letter after "&" press the button or focus
// and toggle the check box, on the form whatever has the focus; the letter alone does so where the
// focused control takes no characters, and is typed where it does.
TEST_F(ControlsTest, MnemonicsPressTheirControls)
{
    auto* ok = Make<TButton>();
    ok->SetCaption("&Ok");
    auto* chips = Make<TButton>();
    chips->SetCaption("Fish && &Chips");
    auto* fish = Make<TButton>();
    fish->SetCaption("&&Fish");   // shows "&Fish": no mnemonic
    auto* off = Make<TButton>();
    off->SetCaption("&Disabled");
    off->SetEnabled(false);
    auto* panel = Make<TPanel>();
    auto* hidden = Make<TButton>(panel);
    hidden->SetCaption("&Hidden");
    panel->SetVisible(false);
    auto* save = Make<TCheckBox>();
    save->SetCaption("&Save");
    auto* edit = Make<TEdit>();
    std::map<TControl*, int> clicks;
    for (TControl* c : std::initializer_list<TControl*>{ok, chips, fish, off, hidden, save})
        c->OnClick = [&clicks, c](TObject*) { ++clicks[c]; };
    // Flushes pending peer updates before sending the key, so the peers show the latest captions,
    // states and visibility; the event carries the lower-case letter as its text.
    auto press = [](TWinControl* focused, int key, Qt::KeyboardModifiers modifiers) {
        QString text = QString(QChar(key)).toLower();
        QKeyEvent e(QEvent::KeyPress, key, modifiers, text);
        TControl::UpdateChangedPeers();
        QApplication::sendEvent(focused->Peer(), &e);
    };
    edit->SetFocus();
    // Alt+O presses Ok and Alt+C presses Chips, since in "Fish && &Chips" only the "&" before C
    // marks a mnemonic.
    press(edit, Qt::Key_O, Qt::AltModifier);
    press(edit, Qt::Key_C, Qt::AltModifier);
    // F has no mnemonic because "&&Fish" is escaped, D's button is disabled, and H's button sits
    // in a hidden panel, so none of these count.
    for (int key : {Qt::Key_F, Qt::Key_D, Qt::Key_H}) press(edit, key, Qt::AltModifier);
    EXPECT_EQ(clicks, (std::map<TControl*, int>{{ok, 1}, {chips, 1}}));
    EXPECT_EQ(edit->Text(), "");   // Alt+letter types nothing
    // On a check box the mnemonic both focuses the box and toggles it.
    press(edit, Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(save->Checked());
    EXPECT_TRUE(save->Focused());
    // The box takes no characters: the letter alone is the mnemonic.
    press(save, Qt::Key_O, Qt::NoModifier);
    EXPECT_EQ(clicks[ok], 2);
    press(save, Qt::Key_S, Qt::NoModifier);
    EXPECT_FALSE(save->Checked());
    // The edit takes them: typed.
    edit->SetFocus();
    // The edit takes characters, so a bare O is typed into it and Ok stays at two clicks.
    press(edit, Qt::Key_O, Qt::NoModifier);
    EXPECT_EQ(edit->Text(), "o");
    EXPECT_EQ(clicks[ok], 2);
}
