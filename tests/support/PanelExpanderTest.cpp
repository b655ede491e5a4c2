#include "PanelExpander.h"
#include "QzShape.h"
#include "UiTestSupport.h"
#include "WinApi.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {
// A form that keeps what each WM_EXPANDERCHECKCLICK named, and the boxes' states at that moment.
class TFilterForm : public TForm {
public:
    using TForm::TForm;
    struct Note {
        TPanelExpander* Panel;
        TCheckBox* Box;
        std::vector<bool> States;
    };
    std::vector<Note> Notes;
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_EXPANDERCHECKCLICK) {
            Note note{ExpanderCheckClickPanel(m), ExpanderCheckClickBox(m), {}};
            if (note.Panel)
                for (int i = 0; i < note.Panel->Items().Count(); ++i) note.States.push_back(note.Panel->IsChecked(i));
            Notes.push_back(note);
            return;
        }
        TForm::WndProc(m);
    }
};

// Keeps the relayout requests that reach it.
class TParentProbe : public TPanel {
public:
    using TPanel::TPanel;
    std::vector<LPARAM> Requests;
    void WndProc(TMessage& m) override
    {
        if (m.Msg == WM_PARENTNOTIFY && m.WParamLo() == WM_LBUTTONDOWN) Requests.push_back(m.LParam);
        TPanel::WndProc(m);
    }
};

struct PanelExpanderTest : ::testing::Test {
    void SetUp() override
    {
        Application->EnsureQt();
        Form.reset(new TFilterForm(nullptr));
        Form->SetBounds(0, 0, 400, 600);
        Holder = new TParentProbe(Form.get());
        Holder->SetParent(Form.get());
        Holder->SetBounds(0, 0, 300, 500);
        Panel = new TPanelExpander(Form.get());
        Panel->SetParent(Holder);
        Panel->SetWidth(200);
        Form->Show();
    }
    void AddBoxes(int n)
    {
        for (int i = 0; i < n; ++i) Panel->AddCheckBox(10, "Box " + IntToStr(i), "k" + IntToStr(i), true, false);
    }
    TOwnedPtr<TFilterForm> Form;
    TParentProbe* Holder = nullptr;
    TPanelExpander* Panel = nullptr;
};
}  // namespace

TEST_F(PanelExpanderTest, NewPanelExpandsAndCollapses)
{
    EXPECT_EQ(Panel->Height(), 25);
    EXPECT_FALSE(Panel->Expand());
    EXPECT_EQ(Panel->ExpandButton()->Caption(), "+");
    EXPECT_EQ(Panel->ExpandHeightTo(), 100);
    EXPECT_EQ(Panel->Items().Count(), 0);
    EXPECT_EQ(Panel->TCustomPanel::Caption(), "");
    UiTest::Click(Panel->ExpandButton());
    EXPECT_EQ(Panel->Height(), 100);
    EXPECT_TRUE(Panel->Expand());
    EXPECT_EQ(Panel->ExpandButton()->Caption(), "-");
    EXPECT_TRUE(Panel->HeaderPanel()->Font().Style() & fsBold);
    UiTest::Click(Panel->ExpandButton());
    EXPECT_EQ(Panel->Height(), 25);
    EXPECT_FALSE(Panel->HeaderPanel()->Font().Style() & fsBold);
    // Each toggle posts one relayout request to the parent, naming the panel (the presses
    // themselves reach the parent too, as the system tells it of them, with a point).
    auto requests = [&] { return std::count(Holder->Requests.begin(), Holder->Requests.end(), LPARAM(Panel->Handle())); };
    EXPECT_EQ(requests(), 0);
    UiTest::Settle();
    EXPECT_EQ(requests(), 2);
}

TEST_F(PanelExpanderTest, BoxesStackNineteenPixelsApart)
{
    const int tops[] = {30, 49, 68, 87}, heights[] = {57, 76, 95, 114};
    for (int i = 0; i < 4; ++i) {
        Panel->AddCheckBox(10, "c", "k", true, false);
        TCheckBox* box = Panel->Row(i)->CheckBox;
        EXPECT_EQ(box->Top(), tops[i]);
        EXPECT_EQ(box->Left(), 10);
        EXPECT_EQ(box->Width(), 185);
        EXPECT_EQ(box->Tag(), i);
        EXPECT_EQ(Panel->ExpandHeightTo(), heights[i]);
        EXPECT_EQ(Panel->Height(), 25);
    }
    Panel->SetExpand(true);
    EXPECT_EQ(Panel->Height(), 114);
    Panel->AddCheckBox(10, "c", "k", true, false);
    EXPECT_EQ(Panel->Height(), 133);
    EXPECT_TRUE(Form->Notes.empty());   // adding never notifies
}

TEST_F(PanelExpanderTest, InsertFirstPutsTheBoxOnTopWithTagZero)
{
    AddBoxes(2);
    Panel->AddCheckBox(10, "new", "n", false, true);
    EXPECT_EQ(Panel->Row(0)->Key, "n");
    EXPECT_EQ(Panel->Row(0)->CheckBox->Top(), 30);
    EXPECT_EQ(Panel->Row(1)->CheckBox->Top(), 49);
    EXPECT_EQ(Panel->Row(2)->CheckBox->Top(), 68);
    EXPECT_EQ(Panel->Row(0)->CheckBox->Tag(), 0);
    EXPECT_EQ(Panel->Row(1)->CheckBox->Tag(), 0);
    EXPECT_EQ(Panel->Row(2)->CheckBox->Tag(), 1);
    EXPECT_FALSE(Panel->IsChecked(0));
    EXPECT_TRUE(Panel->IsChecked(1));
}

TEST_F(PanelExpanderTest, KeysMatchByteForByte)
{
    Panel->AddCheckBox(10, "a", "ABC", true, false);
    Panel->AddCheckBox(10, "b", "", true, false);
    Panel->AddCheckBox(10, "c", "", true, false);
    EXPECT_EQ(Panel->IndexOfKey(""), 1);
    EXPECT_EQ(Panel->IndexOfKey("abc"), -1);
    EXPECT_EQ(Panel->IndexOfKey("ABC"), 0);
    EXPECT_FALSE(Panel->IsChecked(-1));
    EXPECT_FALSE(Panel->IsChecked(3));

    // A box inserted first moves every other key one index down; the first row of a key counts.
    Panel->AddCheckBox(10, "d", "", true, true);
    EXPECT_EQ(Panel->IndexOfKey(""), 0);
    EXPECT_EQ(Panel->IndexOfKey("ABC"), 1);
    Panel->AddCheckBox(10, "e", "ABC", true, false);
    EXPECT_EQ(Panel->IndexOfKey("ABC"), 1);
    EXPECT_EQ(Panel->Row(4)->CheckBox->Top(), 30 + 4 * 19);
}

// The panel draws its boxes itself: a paint draws the boxes on screen only, and of a caption
// only what the box's width can show, however many boxes and however long their captions.
TEST_F(PanelExpanderTest, APaintDrawsTheBoxesOnScreenAndWhatTheirCaptionsCanShow)
{
    const AnsiString longCaption(1 << 20, 'W');
    for (int i = 0; i < 2000; ++i) Panel->AddCheckBox(10, i == 3 ? longCaption : "Box " + IntToStr(i), IntToStr(i), true, false);
    Panel->SetExpand(true);
    EXPECT_EQ(Panel->Height(), 38 + 19 * 2000);
    EXPECT_EQ(Panel->Row(1999)->CheckBox->Parent(), Panel);
    Panel->Row(1)->CheckBox->SetChecked(false);
    TRecordingCanvas canvas;
    Panel->PaintTo(canvas);
    std::vector<AnsiString> texts;
    int indicators = 0;
    for (const TCanvasCall& c : canvas.Calls) {
        if (c.Op == "Text") texts.push_back(c.Text);
        if (c.Op == "Rectangle") ++indicators;
    }
    // The holder is 500 pixels high: boxes 0 to 24 reach into it (box 24 stands at 486).
    ASSERT_EQ(texts.size(), 25u);
    EXPECT_EQ(indicators, 25);
    EXPECT_EQ(texts[0], "Box 0");
    EXPECT_EQ(texts[24], "Box 24");
    EXPECT_LE(texts[3].size(), size_t(Panel->Row(3)->CheckBox->Width()) + 1);
    EXPECT_EQ(texts[3], longCaption.substr(0, texts[3].size()));

    // Scrolled down by its holder, the panel draws the boxes that have come on screen.
    Panel->SetTop(-19 * 1800);
    canvas.Calls.clear();
    Panel->PaintTo(canvas);
    texts.clear();
    for (const TCanvasCall& c : canvas.Calls)
        if (c.Op == "Text") texts.push_back(c.Text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Box 1798");
    EXPECT_LE(texts.size(), 28u);

    // A click far down the panel, beyond what a message's 16-bit coordinates carry, reaches its box.
    Form->Notes.clear();
    TCheckBox* box = Panel->Row(1810)->CheckBox;
    UiTest::Click(Panel, box->Left() + 5, box->Top() + 8);
    ASSERT_EQ(Form->Notes.size(), 1u);
    EXPECT_EQ(Form->Notes[0].Box, box);
    EXPECT_FALSE(box->Checked());
}

TEST_F(PanelExpanderTest, ClearingFreesBoxesAndShapesAndSetsTheHeight)
{
    AddBoxes(3);
    TComponentRef<TCheckBox> first(Panel->Row(0)->CheckBox);
    int before = Panel->ComponentCount();
    Panel->ClearCheckBoxes();
    EXPECT_EQ(Panel->Height(), 25);   // collapsed keeps its height
    EXPECT_EQ(Panel->ExpandHeightTo(), 40);
    EXPECT_FALSE(Panel->IsChecked(0));
    EXPECT_EQ(Panel->IndexOfKey("k0"), -1);
    EXPECT_FALSE(first);
    EXPECT_EQ(Panel->ComponentCount(), before - 6);
    // Messages cleared again and again: the panel owns no more than it shows.
    Panel->SetExpand(true);
    for (int round = 0; round < 5; ++round) {
        AddBoxes(3);
        Panel->ClearCheckBoxes();
    }
    EXPECT_EQ(Panel->ComponentCount(), before - 6);
    EXPECT_EQ(Panel->Height(), 40);
}

TEST_F(PanelExpanderTest, SelectAllAndClearAllNotifyOnceWithTheLastBox)
{
    struct Case {
        const char* what;
        std::vector<bool> start;
        bool select;
    } cases[] = {
        {"select, all checked", {true, true, true}, true},
        {"select, first unchecked", {false, true, true}, true},
        {"select, last unchecked", {true, true, false}, true},
        {"clear, only last checked", {false, false, true}, false},
        {"clear, all checked", {true, true, true}, false},
    };
    for (const Case& c : cases) {
        Panel->ClearCheckBoxes();
        for (bool on : c.start) Panel->AddCheckBox(10, "x", "x", on, false);
        Form->Notes.clear();
        if (c.select) Panel->SelectAll();
        else Panel->ClearAll();
        ASSERT_EQ(Form->Notes.size(), 1u) << c.what;
        EXPECT_EQ(Form->Notes[0].Panel, Panel) << c.what;
        EXPECT_EQ(Form->Notes[0].Box, Panel->Row(2)->CheckBox) << c.what;
        EXPECT_EQ(Form->Notes[0].States, std::vector<bool>(3, c.select)) << c.what;
    }
    Panel->ClearCheckBoxes();
    Form->Notes.clear();
    Panel->SelectAll();
    Panel->ClearAll();
    EXPECT_TRUE(Form->Notes.empty());
}

// The boxes are drawn by the panel: the user's mouse reaches the panel where a box stands.
TEST_F(PanelExpanderTest, AUserClickOnABoxNotifiesWithThatBox)
{
    AddBoxes(3);
    TCheckBox* box = Panel->Row(1)->CheckBox;
    EXPECT_EQ(box->Parent(), Panel);
    UiTest::Click(Panel, box->Left() + 5, box->Top() + 8);
    ASSERT_EQ(Form->Notes.size(), 1u);
    EXPECT_EQ(Form->Notes[0].Box, box);
    EXPECT_FALSE(box->Checked());

    // Between the boxes, or pressed on a box and released off it: no change, no message.
    Form->Notes.clear();
    UiTest::Click(Panel, box->Left() + 5, box->Top() + box->Height());
    UiTest::Drag(Panel, {box->Left() + 5, box->Top() + 8}, {box->Left() + 5, box->Top() + 40});
    EXPECT_TRUE(Form->Notes.empty());
    EXPECT_FALSE(box->Checked());
    EXPECT_TRUE(Panel->IsChecked(0) && Panel->IsChecked(2));
}

TEST_F(PanelExpanderTest, ADisabledBoxKeepsItsStateOnAClick)
{
    AddBoxes(2);
    TCheckBox* box = Panel->Row(0)->CheckBox;
    box->SetEnabled(false);
    UiTest::Click(Panel, box->Left() + 5, box->Top() + 8);
    EXPECT_TRUE(box->Checked());
    EXPECT_TRUE(Form->Notes.empty());
    EXPECT_FALSE(box->Focused());
    box->SetEnabled(true);
    UiTest::Click(Panel, box->Left() + 5, box->Top() + 8);
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(Form->Notes.size(), 1u);
}

// The boxes take part in the form's Tab walk although the panel draws them: the keys reach the
// focused box, Space toggles it and notifies as a click does, and its focus is drawn.
TEST_F(PanelExpanderTest, TabReachesTheBoxesAndSpaceTogglesTheFocusedOne)
{
    auto* before = new TButton(Form.get());
    before->SetParent(Form.get());
    before->SetBounds(310, 10, 80, 25);
    before->SetName("Before");
    AddBoxes(3);
    Panel->SetExpand(true);
    for (int i = 0; i < 3; ++i) Panel->Row(i)->CheckBox->SetName("Box" + IntToStr(i));
    // The panel and its header stand in the walk; neither is a tab stop.
    Form->Activate();
    before->SetFocus();
    UiTest::Settle();
    QImage unfocused = UiTest::Render(Form.get());
    EXPECT_EQ(UiTest::TabWalk(4), (std::vector<AnsiString>{"Box0", "Box1", "Box2", "Before"}));
    EXPECT_EQ(UiTest::TabWalk(1, true), std::vector<AnsiString>{"Box2"});
    TCheckBox* box = Panel->Row(2)->CheckBox;
    ASSERT_TRUE(box->Focused());
    UiTest::Settle();
    // The keyboard is with the panel's window, on the box's behalf.
    EXPECT_TRUE(Panel->Peer()->hasFocus());
    QImage focused = UiTest::Render(Form.get());
    TPoint at = Panel->ClientToScreen({box->Left(), box->Top()});
    TPoint origin = Form->ClientToScreen({0, 0});
    QRect boxRect(at.X - origin.X, at.Y - origin.Y, box->Width(), box->Height());
    EXPECT_NE(focused.copy(boxRect), unfocused.copy(boxRect));
    EXPECT_EQ(focused.copy(0, 0, boxRect.left(), 30), unfocused.copy(0, 0, boxRect.left(), 30));
    UiTest::Type(box, " ");
    ASSERT_EQ(Form->Notes.size(), 1u);
    EXPECT_EQ(Form->Notes[0].Box, box);
    EXPECT_FALSE(box->Checked());
}

TEST_F(PanelExpanderTest, StaleOrForeignMessageValuesNameNothing)
{
    AddBoxes(2);
    TCheckBox* box = Panel->Row(0)->CheckBox;
    auto* foreignBox = new TCheckBox(Form.get());
    foreignBox->SetParent(Form.get());
    HWND boxHandle = box->Handle();
    struct Case {
        const char* what;
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {
        {"a pointer, not a handle", WPARAM(reinterpret_cast<std::uintptr_t>(Panel)), LPARAM(reinterpret_cast<std::intptr_t>(box))},
        {"a box of another owner", WPARAM(Panel->Handle()), LPARAM(foreignBox->Handle())},
        {"the holder as the panel", WPARAM(Holder->Handle()), LPARAM(boxHandle)},
        {"nonsense", 12345, -1},
    };
    for (const Case& c : cases) {
        Form->Notes.clear();
        SendMessage(Form->Handle(), WM_EXPANDERCHECKCLICK, c.wParam, c.lParam);
        ASSERT_EQ(Form->Notes.size(), 1u);
        EXPECT_EQ(Form->Notes[0].Box, nullptr) << c.what;
    }
    Panel->ClearCheckBoxes();   // the box is gone; its handle names nothing now
    Form->Notes.clear();
    SendMessage(Form->Handle(), WM_EXPANDERCHECKCLICK, WPARAM(Panel->Handle()), LPARAM(boxHandle));
    EXPECT_EQ(Form->Notes[0].Panel, Panel);
    EXPECT_EQ(Form->Notes[0].Box, nullptr);
}

TEST_F(PanelExpanderTest, LoadingAnExpandedPanel)
{
    for (bool collapse : {true, false}) {
        Form->BeginLoading();
        auto* loaded = new TPanelExpander(Form.get());
        loaded->SetParent(Holder);
        loaded->SetCollapseAtRunTime(collapse);
        loaded->SetExpandHeightTo(150);
        loaded->SetExpand(true);
        loaded->SetCaption("Class");
        Form->EndLoading();
        EXPECT_EQ(loaded->Expand(), !collapse);
        EXPECT_EQ(loaded->Height(), collapse ? 25 : 150);
        EXPECT_EQ(loaded->HeaderPanel()->Caption(), "Class");
        TComponent::Free(loaded);
    }
}

TEST_F(PanelExpanderTest, RightClickBuildsAFreshMenuAtTheCursorWithoutPilingUp)
{
    AddBoxes(2);
    Panel->ClearAll();
    Form->Notes.clear();
    std::vector<TPoint> shownAt;
    TModalScriptScope script([&](TModalWindow& w) {
        shownAt.push_back({w.X, w.Y});
        ASSERT_EQ(w.Menu->Items()->Count(), 4);
        EXPECT_EQ(w.Menu->Items()->Items(2)->Caption(), "-");
        UiTest::ChoosePopupItem(w, "Select All");
    });
    Panel->SetEnablePopupMenu(false);
    UiTest::RightClick(Panel, 50, 10);
    EXPECT_TRUE(shownAt.empty());
    Panel->SetEnablePopupMenu(true);
    for (int i = 0; i < 3; ++i) {
        UiTest::RightClick(Panel, Panel->Row(0)->CheckBox->Left() + 5, Panel->Row(0)->CheckBox->Top() + 5);
        int menus = 0;
        for (int c = 0; c < Panel->ComponentCount(); ++c) menus += dynamic_cast<TPopupMenu*>(Panel->Components(c)) != nullptr;
        EXPECT_EQ(menus, 1);
        EXPECT_EQ(Panel->SelectMenu()->Owner(), Panel);
    }
    ASSERT_EQ(shownAt.size(), 3u);
    EXPECT_EQ(shownAt[0], Panel->Row(0)->CheckBox->ClientToScreen({5, 5}));
    EXPECT_EQ(Form->Notes.size(), 3u);
    EXPECT_TRUE(Panel->IsChecked(0));
    EXPECT_TRUE(Panel->IsChecked(1));
}
