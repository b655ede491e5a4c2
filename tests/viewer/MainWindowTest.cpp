// The main window driven offscreen: messages arriving on each page, the message tree, the filter
// view, the message list's column menu and sort, the view commands, Expert Mode, activation after
// modal windows, the About box and the Code Examiner's open dialog.

#include "About.h"
#include "FileUtils.h"
#include "MainWindowFixture.h"

#include <fstream>

namespace {

// Returns the captions of a node's direct children in tree order, so that a test can compare a
// whole branch with one expected vector.
std::vector<AnsiString> Children(TTreeNode* node)
{
    std::vector<AnsiString> texts;
    for (int i = 0; i < node->Count(); ++i) texts.push_back(node->Item(i)->Text());
    return texts;
}

// Returns the check box captions of a panel in row order; the row count comes from the panel's
// Items(), and each caption is read from the box that Row(i) holds.
std::vector<AnsiString> Captions(TPanelExpander* panel)
{
    std::vector<AnsiString> texts;
    for (int i = 0; i < panel->Items().Count(); ++i) texts.push_back(panel->Row(i)->CheckBox->Caption());
    return texts;
}

// A user's click on a box, which its panel draws.
void ClickBox(TPanelExpander* panel, int index)
{
    // The point is built from the box's own Left and Top, 5 pixels in from its left edge and
    // halfway down, but the click is sent to the panel, because the panel is the control that
    // draws the box and receives the input.
    TCheckBox* box = panel->Row(index)->CheckBox;
    UiTest::Click(panel, box->Left() + 5, box->Top() + box->Height() / 2);
}

// ---- intake on each page

TEST_F(MainWindowTest, ANewMessageGetsARowByTheActivePageAndTheSelectedNode)
{
    // Page is a member pointer, so each row of the table names a tab sheet that is resolved
    // against Form with ->* only when the case runs.
    struct Case {
        const char* Name;
        TTabSheet* TForm_Main::*Page;
        const char* Node;
        int32_t Type;
        bool Listed;
    };
    const Case cases[] = {
        {"Messages, All", &TForm_Main::TabSheet_Messages, "All", 1, true},
        {"Messages, Warning, a warning", &TForm_Main::TabSheet_Messages, "Warning", 2, true},
        {"Messages, Warning, an error", &TForm_Main::TabSheet_Messages, "Warning", 3, false},
        {"Filters, All", &TForm_Main::TabSheet_Filters, "All", 0, true},
        {"Filters, another class selected", &TForm_Main::TabSheet_Filters, "TOther", 0, false},
        {"User Key Marks", &TForm_Main::TabSheet_UserKeyMarks, "All", 0, false},
    };
    // This first message creates the "TOther" class node that the "another class selected" case
    // selects; without it NodeOf would return null and the case would stop at the assertion.
    Send({u"TOther", u"makes a class node"});
    for (const Case& c : cases) {
        UiTest::SelectTab(Form->PageControl_Main, Form->*c.Page);
        // NodeOf matches on the parent's text as well: "Warning" sits under "Message Type",
        // "TOther" under "Class", and "All" is top level with an empty parent.
        TTreeNode* node = NodeOf(c.Node, c.Node == AnsiString("Warning") ? "Message Type"
                                          : c.Node == AnsiString("TOther") ? "Class" : "");
        ASSERT_NE(node, nullptr) << c.Name;
        Form->TreeView_Main->SetSelected(node);
        // The rows are emptied so that the count after Send shows only whether the new message was
        // listed. The store count is checked apart from the rows: in the "an error" case, for
        // example, TraceList grows by one while the list stays at 0 rows.
        Rows()->Clear();
        int stored = Form->TraceList.Count();
        Send({u"TForm1", u"new", c.Type});
        EXPECT_EQ(Form->TraceList.Count(), stored + 1) << c.Name;
        EXPECT_EQ(Rows()->Count(), c.Listed ? 1 : 0) << c.Name;
    }
    // After all the sends, the first status panel reads "Idle".
    EXPECT_EQ(Form->StatusBar_Main->Panels(0)->Text(), "Idle");
}

TEST_F(MainWindowTest, TheMessageRowCarriesEveryFieldAndTheTypeImage)
{
    // The type 7 message fills every field. The second message has an empty class and type -1, and
    // the third is a type 2 warning, which together show which types get an image.
    Send({u"TForm1", u"seven", 7, u"G", u"pc"});
    Send({u"", u"empty class", -1, u"", u""});
    Send({u"TForm1", u"warned", 2});
    ASSERT_EQ(Rows()->Count(), 3);
    TListItem* row = Rows()->Item(0);
    EXPECT_EQ(row->Caption(), "TForm1");
    // These are the nine sub items in column order. The date and time are taken from the stored
    // trace rather than written out, because they are formatted by the form.
    const std::vector<AnsiString> sub = {"seven", "G", Form->Traces(0)->MessageDate, Form->Traces(0)->MessageTime, "pc",
                                         "UniqueStr_1", "/src/Unit1.pas", "7", "0"};
    ASSERT_EQ(row->SubItems().Count(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(row->SubItems().Strings(i), sub[size_t(i)]) << i;
    // Type 7 gets no image (-1), type -1 also gets -1 and is shown as the text "-1", while type 2
    // gets image 2.
    EXPECT_EQ(row->StateIndex(), -1);
    EXPECT_EQ(Rows()->Item(1)->SubItems().Strings(7), "-1");
    EXPECT_EQ(Rows()->Item(1)->StateIndex(), -1);
    EXPECT_EQ(Rows()->Item(2)->StateIndex(), 2);
}

// ---- the message tree

TEST_F(MainWindowTest, ClassAndGroupNodesComeWithTheirBoxesOnceEachName)
{
    // The second message repeats the class, group and computer in other letter cases, and the
    // third has all names empty.
    Send({u"TForm1", u"a", 0, u"Startup", u"pc1"});
    Send({u"TFORM1", u"b", 1, u"STARTUP", u"PC1"});
    Send({u"", u"c", 2, u"", u""});
    // The second spelling adds no node, so names are matched without regard to case and the first
    // spelling is kept. An empty class or group goes under "No Class" or "No Group", which stands
    // first.
    EXPECT_EQ(Children(NodeOf("Class")), (std::vector<AnsiString>{"No Class", "TForm1"}));
    EXPECT_EQ(Children(NodeOf("Group")), (std::vector<AnsiString>{"No Group", "Startup"}));
    EXPECT_EQ(NodeOf("TForm1", "Class")->StateIndex(), 1);
    EXPECT_EQ(Captions(Form->PanelExpander_Class), (std::vector<AnsiString>{"No Class", "TForm1"}));
    EXPECT_EQ(Captions(Form->PanelExpander_Group), (std::vector<AnsiString>{"No Group", "Startup"}));
    // The empty computer name still gets a box, with an empty caption, after "pc1". The key lookup
    // finds "pc1" when given "PC1".
    EXPECT_EQ(Captions(Form->PanelExpander_Computer), (std::vector<AnsiString>{"pc1", ""}));
    EXPECT_EQ(Form->PanelExpander_Computer->IndexOfKey("PC1"), 0);

    Form->TreeView_Main->SetSelected(NodeOf("TForm1", "Class"));
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"a", "b"}));
    Form->TreeView_Main->SetSelected(NodeOf("No Class", "Class"));
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"c"}));
    // "Information" lists only "b", the type 1 message.
    Form->TreeView_Main->SetSelected(NodeOf("Information", "Message Type"));
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"b"}));
    Form->TreeView_Main->SetSelected(NodeOf("Class"));
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"a", "b", "c"}));
}

// Names are compared with the nodes under their own heading only, so a class that is named like
// a fixed node or like a group still gets its node and its box, and can pass the filter view.
TEST_F(MainWindowTest, ANameIsKnownOnlyUnderItsOwnHeading)
{
    // Each of these class names matches a fixed node, a heading or the "Shared" group, and all of
    // them must still get a class node of their own.
    const char16_t* classes[] = {u"Error", u"All", u"Message Type", u"No Group", u"Shared"};
    Send({u"TForm1", u"first", 0, u"Shared"});
    for (const char16_t* c : classes) Send({c, u"named like a node", 0, u"Shared"});
    Send({u"Later", u"group named like a class", 0, u"TForm1"});
    // Children are listed in order of arrival, after "No Class". The group named "TForm1" gets a
    // group node even though a class of that name exists.
    EXPECT_EQ(Children(NodeOf("Class")),
              (std::vector<AnsiString>{"No Class", "TForm1", "Error", "All", "Message Type", "No Group", "Shared", "Later"}));
    EXPECT_EQ(Children(NodeOf("Group")), (std::vector<AnsiString>{"No Group", "Shared", "TForm1"}));
    Form->TreeView_Main->SetSelected(NodeOf("Error", "Class"));
    EXPECT_EQ(Rows()->Count(), 1);

    // With every box checked on the Filters page, all seven stored messages pass, including the
    // ones whose class is named like a node.
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    EXPECT_EQ(Rows()->Count(), Form->TraceList.Count());
}

TEST_F(MainWindowTest, ClearingEmptiesStoreListNodesAndNameBoxesButKeepsTypeBoxes)
{
    Send({u"TForm1", u"a", 0, u"G1", u"pc"});
    Send({u"TForm2", u"b", 3, u"G2", u"pc2"});
    // The type box is unchecked before the clear so that the test can show the clear leaves type
    // boxes as they were.
    Form->PanelExpander_MessType->Row(3)->CheckBox->SetChecked(false);
    Form->TreeView_Main->SetSelected(NodeOf("TForm2", "Class"));
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ClearMessages1);
    EXPECT_EQ(Form->TraceList.Count(), 0);
    EXPECT_EQ(Rows()->Count(), 0);
    EXPECT_EQ(Children(NodeOf("Class")), (std::vector<AnsiString>{"No Class"}));
    EXPECT_EQ(Children(NodeOf("Group")), (std::vector<AnsiString>{"No Group"}));
    // After the clear, ten tree nodes remain: the fixed nodes and headings, and the "No Class" and
    // "No Group" nodes.
    EXPECT_EQ(Form->TreeView_Main->Items()->Count(), 10);
    EXPECT_EQ(Captions(Form->PanelExpander_Class), (std::vector<AnsiString>{"No Class"}));
    EXPECT_EQ(Captions(Form->PanelExpander_Group), (std::vector<AnsiString>{"No Group"}));
    EXPECT_TRUE(Captions(Form->PanelExpander_Computer).empty());
    EXPECT_TRUE(Form->PanelExpander_Class->IsChecked(0));
    EXPECT_FALSE(Form->PanelExpander_MessType->IsChecked(3));
    Send({u"TForm1", u"after"});
    // The message numbering is not reset by the clear: the third message ever sent gets 2.
    EXPECT_EQ(Form->Traces(0)->TraceID, 2);
    // The names went with their nodes: the same name comes back with a node and a box.
    EXPECT_EQ(Children(NodeOf("Class")), (std::vector<AnsiString>{"No Class", "TForm1"}));
    EXPECT_EQ(Captions(Form->PanelExpander_Class), (std::vector<AnsiString>{"No Class", "TForm1"}));
}

// ---- the filter view

TEST_F(MainWindowTest, EachUncheckedBoxHidesItsMessages)
{
    Send({u"TForm1", u"form", 0, u"G", u"pc1"});
    // The second message has a computer name that differs from the first one's only in case, and
    // the third repeats class and group in another case. Each name box therefore covers two
    // messages.
    Send({u"", u"no class", 1, u"", u"PC1"});
    Send({u"TFORM1", u"second spelling", 2, u"g", u"other"});
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"form", "no class", "second spelling"}));
    struct Case {
        TPanelExpander* Panel;
        int Box;
        std::vector<AnsiString> Listed;
    };
    const Case cases[] = {
        {Form->PanelExpander_Class, 1, {"no class"}},                          // TForm1 and TFORM1
        {Form->PanelExpander_Class, 0, {"form", "second spelling"}},           // No Class
        {Form->PanelExpander_Computer, 0, {"second spelling"}},                // pc1 and PC1
        {Form->PanelExpander_MessType, 0, {"no class", "second spelling"}},    // General
        {Form->PanelExpander_Group, 1, {"no class"}},                          // G and g
    };
    for (const Case& c : cases) {
        // Each box is clicked twice, first to hide its messages and then to restore them, so all
        // three rows are back before the next case. This keeps the cases independent of their
        // order.
        ClickBox(c.Panel, c.Box);
        EXPECT_EQ(Listed(), c.Listed) << c.Panel->Caption() << " " << c.Box;
        ClickBox(c.Panel, c.Box);
        EXPECT_EQ(Rows()->Count(), 3);
    }
}

// No box has the key of a type outside 0 to 3: such a message never passes the filter view,
// whatever the type boxes say, yet it is stored and listed under "All" and its own nodes.
TEST_F(MainWindowTest, ATypeOutsideTheFourNeverPassesTheFilterView)
{
    // These are types outside 0 to 3, up to the largest int32_t.
    const int32_t types[] = {4, -1, 9, 12, 2147483647};
    for (int32_t t : types) Send({u"TOdd", u"odd", t, u"Odd group"});
    Send({u"TOdd", u"warning", 2, u"Odd group"});
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"warning"}));
    TPanelExpander* kinds = Form->PanelExpander_MessType;
    // The four type boxes are toggled together. The first pass unchecks them all, which leaves
    // nothing listed; the second checks them again, which brings back only the warning.
    for (bool checked : {false, true}) {
        for (int i = 0; i < 4; ++i) ClickBox(kinds, i);
        EXPECT_EQ(Listed(), checked ? std::vector<AnsiString>{"warning"} : std::vector<AnsiString>{}) << checked;
    }
    kinds->ClearAll();
    EXPECT_TRUE(Listed().empty());
    kinds->SelectAll();
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"warning"}));

    // Five odd messages plus the warning make six stored messages.
    const int stored = int(std::size(types)) + 1;
    EXPECT_EQ(Form->TraceList.Count(), stored);
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Messages);
    // On the Messages page, the tree nodes do not filter by the type boxes, so "All", the class
    // node and the group node each list all six messages.
    for (const auto& [node, parent] : {std::pair{"All", ""}, {"TOdd", "Class"}, {"Odd group", "Group"}}) {
        Form->TreeView_Main->SetSelected(NodeOf(node, parent));
        EXPECT_EQ(Rows()->Count(), stored) << node;
    }
}

TEST_F(MainWindowTest, ARefillStandsInArrivalOrderAfterASort)
{
    // The messages arrive as c, a, b. Sorting by column 1, the message text, gives a, b, c, and
    // the refill that SelectAll causes puts the rows back in arrival order.
    for (const char16_t* t : {u"c", u"a", u"b"}) Send({u"TForm1", t});
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    Form->ListViewEx_Messages->SortByColumn(1);
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"a", "b", "c"}));
    Form->PanelExpander_Class->SelectAll();
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"c", "a", "b"}));
}

TEST_F(MainWindowTest, ANewClassArrivingOnTheFiltersPageIsListedAtOnce)
{
    // The Filters page is active before the class exists, so the new class box must already be
    // checked when the message arrives, or the message would not be listed.
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    Send({u"TBrandNew", u"fresh", 0, u"New group", u"new pc"});
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"fresh"}));
}

// ---- the message list

TEST_F(MainWindowTest, ColumnItemsHideAndShowColumnsWithTheirRememberedWidths)
{
    TListColumns* columns = Form->ListViewEx_Messages->Columns();
    auto choose = [&](const char* caption) {
        // The scope answers the popup menu that the right click opens by picking the item with the
        // given caption.
        TModalScriptScope scope([&](TModalWindow& w) { UiTest::ChoosePopupItem(w, caption); });
        UiTest::RightClick(Form->ListViewEx_Messages);
    };
    // The first pick of "Message" hides the column by setting its width to 0 and unchecks the
    // item. The second pick checks it again and gives back the width of 350.
    choose("Message");
    EXPECT_EQ(columns->Items(1)->Width(), 0);
    EXPECT_FALSE(Form->Message1->Checked());
    choose("Message");
    EXPECT_EQ(columns->Items(1)->Width(), 350);
    EXPECT_TRUE(Form->Message1->Checked());

    // A column dragged to width 0 keeps its item checked; the next click unchecks it and the one
    // after gives back the width it had before the drag.
    columns->Items(2)->SetWidth(120);
    // Hiding and then showing the column makes 120 the width it remembers.
    choose("Group");
    choose("Group");
    EXPECT_EQ(columns->Items(2)->Width(), 120);
    columns->Items(2)->SetWidth(0);
    choose("Group");
    EXPECT_EQ(columns->Items(2)->Width(), 0);
    EXPECT_FALSE(Form->Group1->Checked());
    choose("Group");
    EXPECT_EQ(columns->Items(2)->Width(), 120);
    EXPECT_TRUE(Form->Group1->Checked());
}

TEST_F(MainWindowTest, SortingKeepsEveryRowsOwnTypeImage)
{
    // The three types are 3, 7 and 1, and the classes arrive in the order TC, TA, TB, so sorting
    // by caption moves each row.
    Send({u"TC", u"x", 3});
    Send({u"TA", u"y", 7});
    Send({u"TB", u"z", 1});
    UiTest::Click(Form->ListViewEx_Messages);   // the list and its header get their windows
    Form->ListViewEx_Messages->SortByColumn(0);
    std::vector<std::pair<AnsiString, int>> rows;
    for (int i = 0; i < Rows()->Count(); ++i) rows.push_back({Rows()->Item(i)->Caption(), Rows()->Item(i)->StateIndex()});
    // Each row keeps its own image after the sort: TA, the type 7 message, has none, while TB and
    // TC keep 1 and 3.
    EXPECT_EQ(rows, (std::vector<std::pair<AnsiString, int>>{{"TA", -1}, {"TB", 1}, {"TC", 3}}));
}

TEST_F(MainWindowTest, HoldListStopsFollowingNewRows)
{
    // Sixty rows are more than the list shows at once. An index of the top row plus the visible
    // row count equal to 60 means the list has followed to the last row.
    for (int i = 0; i < 60; ++i) Send({u"TForm1", u"fill"});
    UiTest::Settle();
    TListViewEx* list = Form->ListViewEx_Messages;
    EXPECT_EQ(list->TopItem()->Index() + list->VisibleRowCount(), 60);
    Form->HoldList1Click(Form->HoldList1);
    ASSERT_TRUE(Form->HoldList1->Checked());
    // The list is scrolled to the top while hold is on. The five new rows must not move the top
    // row, and turning hold off afterwards must not jump back to the end either.
    list->Scroll(0, -1000);
    UiTest::Settle();
    for (int i = 0; i < 5; ++i) Send({u"TForm1", u"held"});
    UiTest::Settle();
    EXPECT_EQ(list->TopItem()->Index(), 0);
    Form->HoldList1Click(Form->HoldList1);
    UiTest::Settle();
    EXPECT_EQ(list->TopItem()->Index(), 0);
}

// ---- views, pages and activation

struct TVisibility {
    // Hint is not read from a control. Shown derives it as true when both the message panel and
    // the source panel are hidden.
    bool Messages, Splitter, Source, Hint;
};

TVisibility Shown(TForm_Main* f)
{
    return {f->Panel_Main_Messages->Visible(), f->Splitter_Main_Horiz->Visible(), f->Panel_Main_Source->Visible(),
            !f->Panel_Main_Messages->Visible() && !f->Panel_Main_Source->Visible()};
}

TEST_F(MainWindowTest, TheRightHandAreaFollowsTheViewItemsAndThePage)
{
    struct Case {
        bool MessagesOn, SourceOn, KeyMarksPage;
        TVisibility Expected;
    };
    // On the Filters page, the panels follow the two view items. On the User Key Marks page, the
    // message panel is never shown and only the source item counts. When nothing is shown, the
    // hint appears instead.
    const Case cases[] = {
        {true, true, false, {true, true, true, false}},   {true, false, false, {true, false, false, false}},
        {false, true, false, {false, false, true, false}}, {false, false, false, {false, false, false, true}},
        {false, true, true, {false, false, true, false}},  {false, false, true, {false, false, false, true}},
        {true, true, true, {false, false, true, false}},   {true, false, true, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        // Each case sets the view items while the Messages page is active, and only then switches
        // to the page under test.
        UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Messages);
        if (Form->MessagesWindow1->Checked() != c.MessagesOn) UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->MessagesWindow1);
        if (Form->SourceWindow1->Checked() != c.SourceOn) UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->SourceWindow1);
        UiTest::SelectTab(Form->PageControl_Main, c.KeyMarksPage ? Form->TabSheet_UserKeyMarks : Form->TabSheet_Filters);
        TVisibility v = Shown(Form);
        SCOPED_TRACE(::testing::Message() << c.MessagesOn << c.SourceOn << c.KeyMarksPage);
        EXPECT_EQ(v.Messages, c.Expected.Messages);
        EXPECT_EQ(v.Splitter, c.Expected.Splitter);
        EXPECT_EQ(v.Source, c.Expected.Source);
        EXPECT_EQ(v.Hint, c.Expected.Hint);
        // The popup twins of the view items carry the same checks as the main menu items.
        EXPECT_EQ(Form->MessagesWindow2->Checked(), c.MessagesOn);
        EXPECT_EQ(Form->SourceWindow2->Checked(), c.SourceOn);
        EXPECT_EQ(Form->Panel_Main_Client_2->Caption(), c.KeyMarksPage ? "Click Right Mouse Button to Show Source Window"
                                                                        : "Click Right Mouse Button to Show a Window");
    }
}

TEST_F(MainWindowTest, AFirstStartShowsEverythingButExpertMode)
{
    // These are the defaults for an empty registry file, which the fixture points the program to
    // before the window is created.
    EXPECT_TRUE(Form->PageControl_Main->Visible());
    EXPECT_EQ(Form->Panel_Main_Messages->Height(), 250);
    EXPECT_EQ(Shown(Form).Splitter, true);
    EXPECT_FALSE(Form->ExpertMode1->Checked());
    EXPECT_FALSE(Form->TabSheet_Tracking->TabVisible());
    EXPECT_FALSE(Form->MessageTracking1->Visible());
    EXPECT_FALSE(Form->N3->Visible());
    EXPECT_EQ(Form->PageControl_Main->ActivePage(), Form->TabSheet_Messages);
    EXPECT_EQ(Form->TreeView_Main->Selected(), NodeOf("All"));
}

TEST_F(MainWindowTest, HidingTheSourceWindowRemembersTheMessagePanelsHeight)
{
    // Dragging the splitter 50 pixels down grows the message panel from its default of 250 to 300.
    // That height must survive hiding and showing the source window, as the panel changes from
    // alClient back to alTop.
    UiTest::DragSplitter(Form->Splitter_Main_Horiz, 0, 50);
    EXPECT_EQ(Form->Panel_Main_Messages->Height(), 300);
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->SourceWindow1);
    EXPECT_EQ(Form->Panel_Main_Messages->Align(), alClient);
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->SourceWindow1);
    EXPECT_EQ(Form->Panel_Main_Messages->Align(), alTop);
    EXPECT_EQ(Form->Panel_Main_Messages->Height(), 300);
}

TEST_F(MainWindowTest, TheTreeViewItemAndItsTwinHideThePageControl)
{
    // The right click lands on the client panel that is exposed once both the message and the
    // source windows are hidden. The scope picks the tree item from the popup that opens.
    TModalScriptScope scope([](TModalWindow& w) { UiTest::ChoosePopupItem(w, "Message/Filter Tree"); });
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->MessagesWindow1);
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->SourceWindow1);
    UiTest::RightClick(Form->Panel_Main_Client_2);
    EXPECT_FALSE(Form->PageControl_Main->Visible());
    EXPECT_FALSE(Form->Splitter_Main_Vert->Visible());
    EXPECT_FALSE(Form->MessageFilterTree1->Checked());
    EXPECT_FALSE(Form->MessageFilterTree2->Checked());
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->MessageFilterTree1);
    EXPECT_TRUE(Form->PageControl_Main->Visible());
    // When it is brought back, the page control stands left of the vertical splitter, as it did
    // before.
    EXPECT_LT(Form->PageControl_Main->Left(), Form->Splitter_Main_Vert->Left());
    EXPECT_TRUE(Form->MessageFilterTree2->Checked());
}

// Page switches the window makes itself run the page-change handling too.
TEST_F(MainWindowTest, ExpertModeSwitchesPagesAsTheUserWould)
{
    // Turning Expert Mode on makes the Tracking page active and empties the list. Turning it off
    // returns to the Messages page and lists "listed" again, which only page change handling would
    // do.
    Send({u"TForm1", u"listed"});
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ExpertMode1);
    EXPECT_TRUE(Form->TabSheet_Tracking->TabVisible());
    EXPECT_TRUE(Form->MessageTracking1->Visible());
    EXPECT_EQ(Form->PageControl_Main->ActivePage(), Form->TabSheet_Tracking);
    EXPECT_EQ(Rows()->Count(), 0);   // no track is selected
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_UserKeyMarks);
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Tracking);
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->ExpertMode1);
    EXPECT_FALSE(Form->TabSheet_Tracking->TabVisible());
    EXPECT_FALSE(Form->N3->Visible());
    EXPECT_EQ(Form->PageControl_Main->ActivePage(), Form->TabSheet_Messages);
    EXPECT_EQ(Listed(), (std::vector<AnsiString>{"listed"}));
}

TEST_F(MainWindowTest, AfterEveryModalWindowTheMessagesPageListsAll)
{
    // The type 3 message makes "two" one that the Error node would show, while "one" would be
    // hidden.
    Send({u"TForm1", u"one", 0});
    Send({u"TForm1", u"two", 3});
    struct Case {
        const char* Name;
        std::function<void()> Open;
    };
    const Case cases[] = {
        {"About box", [this] { Form->About1Click(Form->About1); }},
        {"message", [] { ShowMessage("note"); }},
        {"input box", [] {
             AnsiString v;
             InputQuery("Key Mark Description", "Please enter a key mark description :", v, 255);
         }},
    };
    // Each case starts on the User Key Marks page with the Error node selected. Afterwards the
    // window must be back on the Messages page with All selected, and both messages must be
    // listed.
    for (const Case& c : cases) {
        UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_UserKeyMarks);
        Form->TreeView_Main->SetSelected(NodeOf("Error", "Message Type"));
        // The script cancels a modal form through its modal result and gives every other kind of
        // window the result 1.
        TModalScriptScope scope([](TModalWindow& w) {
            if (w.Kind == TModalKind::Form) w.Form->SetModalResult(mrCancel);
            w.Result = w.Kind == TModalKind::Form ? mrCancel : 1;
        });
        c.Open();
        EXPECT_EQ(Form->PageControl_Main->ActivePage(), Form->TabSheet_Messages) << c.Name;
        EXPECT_EQ(Form->TreeView_Main->Selected(), NodeOf("All")) << c.Name;
        EXPECT_TRUE(Form->Panel_Main_Messages->Visible()) << c.Name;
        EXPECT_EQ(Listed(), (std::vector<AnsiString>{"one", "two"})) << c.Name;
    }
}

TEST_F(MainWindowTest, TheAboutBoxAnimatesAndClosesByItsButton)
{
    bool animated = false;
    // The scope runs while the About box is modal. It records whether the animation plays, checks
    // the caption and version label, then closes the box through its button and keeps the modal
    // result.
    TModalScriptScope scope([&](TModalWindow& w) {
        auto* about = dynamic_cast<TForm_About*>(w.Form);
        ASSERT_NE(about, nullptr);
        animated = about->RxGIFAnimator1->Animate();
        EXPECT_GT(about->RxGIFAnimator1->FrameCount(), 1);
        EXPECT_EQ(about->Caption(), "About Zorvane");
        EXPECT_EQ(about->Label5->Caption(), "1.0.0");
        UiTest::Click(about->SpeedButton_Close);
        w.Result = about->ModalResult();
    });
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->About1);
    ASSERT_EQ(scope.Shown.size(), 1u);
    EXPECT_TRUE(animated);
    EXPECT_EQ(scope.Shown[0].Result, mrCancel);
    // After the box closes, none of the main form's components is an About box, so no box is left
    // behind under the form.
    for (int i = 0; i < Form->ComponentCount(); ++i) EXPECT_EQ(dynamic_cast<TForm_About*>(Form->Components(i)), nullptr);
}

TEST_F(MainWindowTest, TheCodeExaminerDialogAsksForAPascalFile)
{
    // The file exists, so the name without extension can be completed to it.
    std::ofstream(Scratch.Path("Unit1.pas")) << "unit Unit1;\n";
    struct Case {
        const char* Name;
        int Result;
        AnsiString Chosen;
        bool Opened;
        AnsiString FileName;
    };
    // A result of 0 cancels the dialog and leaves the file name empty. A name without an extension
    // gets the default "pas" added.
    const Case cases[] = {
        {"cancelled", 0, "", false, ""},
        {"a name without extension", 1, Scratch.Path("Unit1"), true, Scratch.Path("Unit1.pas")},
        {"an existing file", 1, Scratch.Path("Unit1.pas"), true, Scratch.Path("Unit1.pas")},
    };
    for (const Case& c : cases) {
        // The file name is emptied before each case so that the previous case's choice cannot
        // carry over into this one.
        Form->OpenDialog1->FileName = "";
        TModalScriptScope scope([&](TModalWindow& w) {
            w.Result = c.Result;
            w.Value = c.Chosen;
        });
        UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->CodeExaminer1);
        // A chosen file opens the examiner's window as the second modal window.
        ASSERT_EQ(scope.Shown.size(), c.Opened ? 2u : 1u) << c.Name;
        if (c.Opened) {
            EXPECT_EQ(scope.Shown[1].Caption, "Code Examiner") << c.Name;
        }
        const TModalWindow& w = scope.Shown[0];
        EXPECT_EQ(w.Kind, TModalKind::OpenDialog);
        EXPECT_EQ(w.Caption, "Select a Delphi Project/Unit to Examine");
        EXPECT_EQ(w.DefaultExt, "pas");
        // A name of no existing file reaches the examiner, whose start-up tells the user.
        EXPECT_FALSE(w.FileMustExist);
        // The filter string has four entries, and the first of them is preselected.
        EXPECT_EQ(ParseFilter(w.Filter).size(), 4u);
        EXPECT_EQ(w.FilterIndex, 1);
        EXPECT_EQ(Form->OpenDialog1->FileName, c.FileName) << c.Name;
    }
}

TEST_F(MainWindowTest, CloseHidesAWindowThatIsNotTheMainOne)
{
    // The fixture never makes this form the application's main form, so Close only hides it.
    UiTest::PickMenuItem(Form->MainMenu_Zorvane, Form->MainMenu_Close);
    EXPECT_FALSE(Form->Visible());
}

TEST_F(MainWindowTest, ResizingAndTheVerticalSplitterRelayTheFilterHolder)
{
    UiTest::SelectTab(Form->PageControl_Main, Form->TabSheet_Filters);
    // Thirty extra boxes make the filter holder taller than the page, which brings up its vertical
    // scroll bar. The render first lets the holder lay out its panels.
    for (int i = 0; i < 30; ++i) Form->PanelExpander_Class->AddCheckBox(10, "C" + IntToStr(i), "C" + IntToStr(i), true, false);
    Form->PanelExpander_Class->SetExpand(true);
    UiTest::Render(Form);
    UiTest::Settle();
    EXPECT_TRUE(Form->GroupPanelExp1->VertScrollBarVisible());
    // The window is made 1200 high and the splitter is dragged 20 pixels right. The page control
    // is then 213 wide, and the holder is laid out again with no scroll bar.
    Form->SetBounds(Form->Left(), Form->Top(), Form->Width(), 1200);
    UiTest::Settle();
    UiTest::DragSplitter(Form->Splitter_Main_Vert, 20, 0);
    UiTest::Settle();
    EXPECT_EQ(Form->PageControl_Main->Width(), 213);
    EXPECT_FALSE(Form->GroupPanelExp1->VertScrollBarVisible());
}

}  // namespace
