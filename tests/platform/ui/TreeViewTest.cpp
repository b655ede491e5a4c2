/*
 * Tests TTreeView and its Qt peer using a fixture that builds a shown form whose tree has four
 * roots: All, Class with "No Class", Group with "No Group", and "Message Type" with four children.
 * OnChange records each reported node, so a test can compare the exact sequence of selection
 * changes. The tests cover node order and indexing, how the selection moves when nodes are
 * deleted, mouse and key handling, and how the peer model learns of changes. Adds reach the model
 * after a UiTest::Settle as one insertion range per parent, while deletes reach it at once.
 * Helpers render both the control's tree and the view's model as indented strings, so the two can
 * be compared after each change.
 */
#include "Forms.h"
#include "ImgList.h"
#include "TreeView.h"
#include "UiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace {
// The message tree's fixed nodes.
struct TreeViewTest : ::testing::Test {
    // The form is shown before the tree is created, so the tree's peer is created under a visible
    // form.
    void SetUp() override
    {
        Application->EnsureQt();
        Form.reset(new TForm(nullptr));
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(0, 0, 300, 400);
        Form->Show();
        Tree = new TTreeView(Form.get());
        Tree->SetParent(Form.get());
        Tree->SetBounds(0, 0, 250, 380);
        TTreeNodes* nodes = Tree->Items();
        // AddChild with no parent makes a root; Add appends a sibling of its first argument, so
        // Class, Group and Message Type are roots after All.
        All = nodes->AddChild(nullptr, "All");
        Class = nodes->Add(All, "Class");
        NoClass = nodes->AddChild(Class, "No Class");
        Group = nodes->Add(All, "Group");
        NoGroup = nodes->AddChild(Group, "No Group");
        Type = nodes->Add(All, "Message Type");
        for (const char* t : {"General", "Information", "Warning", "Error"}) nodes->AddChild(Type, t);
        Tree->OnChange = [this](TObject* sender, TTreeNode* node) {
            EXPECT_EQ(sender, Tree);
            Changes.push_back(node);
        };
    }
    // Walks Items by absolute index, which includes the children of collapsed nodes.
    std::vector<AnsiString> Texts()
    {
        std::vector<AnsiString> texts;
        for (int i = 0; i < Tree->Items()->Count(); ++i) texts.push_back(Tree->Items()->Item(i)->Text());
        return texts;
    }
    QTreeView* View() { return static_cast<QTreeView*>(Tree->Peer()); }
    // Client point in the middle of the node's text.
    TPoint NodePoint(TTreeNode* node)
    {
        // Settles first so pending adds have reached the view. The point is 8 pixels into the row,
        // mapped from viewport to view coordinates because the click helpers take the control's
        // client coordinates.
        UiTest::Settle();
        QModelIndex index = IndexOf(node);
        QRect r = View()->visualRect(index);
        QPoint p = View()->viewport()->mapTo(View(), QPoint(r.left() + 8, r.center().y()));
        return {p.x(), p.y()};
    }
    // Resolves the model index top-down, using each node's Index as its row under the parent's
    // index.
    QModelIndex IndexOf(TTreeNode* node)
    {
        QAbstractItemModel* model = View()->model();
        if (!node->Parent()) return model->index(node->Index(), 0);
        return model->index(node->Index(), 0, IndexOf(node->Parent()));
    }
    TOwnedPtr<TForm> Form;
    TTreeView* Tree = nullptr;
    TTreeNode *All, *Class, *NoClass, *Group, *NoGroup, *Type;
    std::vector<TTreeNode*> Changes;
};
}  // namespace

TEST_F(TreeViewTest, NodesInDisplayOrderCollapsedOnesIncluded)
{
    // Added under the collapsed Class, so it is listed by absolute index but not shown on screen.
    TTreeNode* form1 = Tree->Items()->AddChild(Class, "TForm1");
    EXPECT_EQ(Texts(), (std::vector<AnsiString>{"All", "Class", "No Class", "TForm1", "Group", "No Group", "Message Type", "General",
                                                "Information", "Warning", "Error"}));
    EXPECT_FALSE(Class->Expanded());
    EXPECT_EQ(form1->Parent(), Class);
    EXPECT_EQ(form1->Index(), 1);
    // Counted over every node: All 0, Class 1, "No Class" 2, TForm1 3.
    EXPECT_EQ(form1->AbsoluteIndex(), 3);
    EXPECT_EQ(form1->Level(), 1);
    EXPECT_EQ(Class->Count(), 2);
    EXPECT_EQ(Class->Item(1), form1);
    EXPECT_EQ(All->GetNext(), Class);
    // GetNext walks depth-first, so after Class's last child it reaches the next root, Group.
    EXPECT_EQ(form1->GetNext(), Group);
    EXPECT_EQ(Type->Item(3)->GetNext(), nullptr);
    // The tree holds 10 fixed nodes plus TForm1, so the valid indexes are 0 to 10.
    EXPECT_THROW(Tree->Items()->Item(11), EListError);
    // Deleting a node takes its subtree.
    Class->Delete();
    // Class, "No Class" and TForm1 are removed together: 11 - 3 = 8.
    EXPECT_EQ(Tree->Items()->Count(), 8);
    EXPECT_EQ(Group->Index(), 1);
    EXPECT_EQ(Tree->Items()->Item(1), Group);
}

TEST_F(TreeViewTest, SelectionChangesRaiseChangeAndRevealTheNode)
{
    TTreeNode* warning = Type->Item(2);
    // Selecting from code expands every ancestor so the node is shown.
    warning->SetSelected(true);
    EXPECT_EQ(Tree->Selected(), warning);
    EXPECT_TRUE(Type->Expanded());
    Tree->SetSelected(warning);   // no change, no event
    Tree->SetSelected(All);
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{warning, All}));
    // Collapsing a node around the selection selects that node.
    warning->SetSelected(true);
    Changes.clear();
    // Collapsing a node with a selected descendant moves the selection to that node and reports it
    // once.
    Type->Collapse(false);
    EXPECT_EQ(Tree->Selected(), Type);
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{Type}));
}

TEST_F(TreeViewTest, DeletingTheSelectedNodeMovesTheSelectionByOneRule)
{
    struct Case {
        const char* Name;
        std::function<TTreeNode*()> Selected;   // then deleted, or its ancestor deleted
        std::function<TTreeNode*()> Deleted;
        std::function<TTreeNode*()> Expected;
    };
    TTreeNode* a = Tree->Items()->AddChild(Class, "A");
    TTreeNode* b = Tree->Items()->AddChild(Class, "B");
    TTreeNode* lastRoot = Tree->Items()->AddChild(nullptr, "Last");
    TTreeNode* inner = Tree->Items()->AddChild(lastRoot, "Inner");
    // The rule tried in order is next sibling, then parent, then previous sibling. Cases run in
    // sequence on the same tree, so each starts from the deletions before it. In the third case,
    // deleting Last also removes the selected Inner; Last is the final root with no parent, so its
    // previous sibling Type is chosen.
    std::vector<Case> cases = {
        {"next sibling", [&] { return a; }, [&] { return a; }, [&] { return b; }},
        {"no next sibling: parent", [&] { return b; }, [&] { return b; }, [&] { return Class; }},
        {"inside the deleted subtree", [&] { return inner; }, [&] { return lastRoot; }, [&] { return Type; }},
        {"a top node without next sibling: previous sibling", [&] { return Type; }, [&] { return Type; }, [&] { return Group; }},
    };
    for (auto& c : cases) {
        TTreeNode* selected = c.Selected();
        // Taken before the deletion, while the expected node still exists.
        TTreeNode* expected = c.Expected();
        Tree->SetSelected(selected);
        Changes.clear();
        // Each deletion must report exactly one change, naming the new selection.
        c.Deleted()->Delete();
        EXPECT_EQ(Tree->Selected(), expected) << c.Name;
        EXPECT_EQ(Changes, (std::vector<TTreeNode*>{expected})) << c.Name;
    }
    // Deleting a node elsewhere leaves the selection and raises nothing.
    Changes.clear();
    // "No Group" is a child of the selected Group, not the selection itself, so nothing changes.
    NoGroup->Delete();
    EXPECT_TRUE(Changes.empty());
    // The last node goes: the selection goes with it.
    Tree->Items()->Clear();
    TTreeNode* only = Tree->Items()->AddChild(nullptr, "Only");
    only->SetSelected(true);
    Changes.clear();
    // With no node left to move to, the selection becomes empty and nullptr is reported.
    only->Delete();
    EXPECT_EQ(Tree->Selected(), nullptr);
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{nullptr}));
    Tree->Items()->AddChild(nullptr, "Again")->SetSelected(true);
    Changes.clear();
    // Clearing a tree with a selection reports a single nullptr change, not one per node.
    Tree->Items()->Clear();
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{nullptr}));
}

TEST_F(TreeViewTest, ClearingByIndexAsTheMessageTreeDoes)
{
    Tree->Items()->AddChild(Class, "TForm1");
    Tree->Items()->AddChild(Class, "TForm2");
    TTreeNode* red = Tree->Items()->AddChild(Group, "Red");
    red->SetSelected(true);
    Changes.clear();
    // The index is not advanced after a delete, because the following nodes shift down into slot
    // i.
    for (int i = 0; i < Tree->Items()->Count();) {
        TTreeNode* n = Tree->Items()->Item(i);
        AnsiString parent = n->Parent() ? n->Parent()->Text() : "";
        if ((parent == "Class" && n->Text() != "No Class") || (parent == "Group" && n->Text() != "No Group")) n->Delete();
        else ++i;
    }
    // 10 fixed nodes + 3 added - 3 deleted = 10.
    EXPECT_EQ(Tree->Items()->Count(), 10);
    // Red was selected and had no next sibling, so the selection went to its parent, Group.
    EXPECT_EQ(Tree->Selected(), Group);
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{Group}));
}

TEST_F(TreeViewTest, LeftClickSelectsThenClicksRightClickSelectsOnlyWhenAsked)
{
    Tree->FullExpand();
    TTreeNode* seenOnClick = nullptr;
    int clicks = 0;
    Tree->OnClick = [&](TObject*) {
        ++clicks;
        seenOnClick = Tree->Selected();
    };
    TPoint p = NodePoint(NoGroup);
    // A left click selects before OnClick fires, so the handler already sees the new node, and the
    // tree takes the focus.
    UiTest::Click(Tree, p.X, p.Y);
    EXPECT_EQ(Tree->Selected(), NoGroup);
    EXPECT_EQ(seenOnClick, NoGroup);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(Tree->Focused());
    p = NodePoint(Type->Item(1));
    // With RightClickSelect off, a right click neither selects nor fires OnClick.
    UiTest::RightClick(Tree, p.X, p.Y);
    EXPECT_EQ(Tree->Selected(), NoGroup);
    EXPECT_EQ(clicks, 1);
    // Once enabled, the same right click selects and reports the change.
    Tree->SetRightClickSelect(true);
    UiTest::RightClick(Tree, p.X, p.Y);
    EXPECT_EQ(Tree->Selected(), Type->Item(1));
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{NoGroup, Type->Item(1)}));
}

TEST_F(TreeViewTest, ButtonsAndDoubleClicksExpandAndCollapse)
{
    UiTest::Settle();
    // The expand button left of "Class".
    TPoint p = NodePoint(Class);
    // p.X - 8 is the text's left edge; half an indent further left lands on the expand button,
    // which expands without selecting.
    UiTest::Click(Tree, p.X - 8 - Tree->Indent() / 2, p.Y);
    EXPECT_TRUE(Class->Expanded());
    EXPECT_EQ(Tree->Selected(), nullptr);
    UiTest::Settle();
    EXPECT_TRUE(View()->isExpanded(IndexOf(Class)));
    p = NodePoint(Group);
    // A double click selects the node and toggles its expansion; the second one collapses it
    // again.
    UiTest::DoubleClick(Tree, p.X, p.Y);
    EXPECT_TRUE(Group->Expanded());
    EXPECT_EQ(Tree->Selected(), Group);
    UiTest::DoubleClick(Tree, p.X, p.Y);
    EXPECT_FALSE(Group->Expanded());
}

TEST_F(TreeViewTest, KeysWalkTheShownNodes)
{
    UiTest::Settle();
    Tree->SetFocus();
    // With nothing selected, Down selects the first shown node.
    UiTest::PressKey(Tree, Qt::Key_Down);
    EXPECT_EQ(Tree->Selected(), All);
    UiTest::PressKey(Tree, Qt::Key_Down);
    EXPECT_EQ(Tree->Selected(), Class);
    UiTest::PressKey(Tree, Qt::Key_Down);   // "No Class" is collapsed away
    EXPECT_EQ(Tree->Selected(), Group);
    // Right on a collapsed node expands it, and a second Right moves to its first child.
    UiTest::PressKey(Tree, Qt::Key_Right);
    EXPECT_TRUE(Group->Expanded());
    UiTest::PressKey(Tree, Qt::Key_Right);
    EXPECT_EQ(Tree->Selected(), NoGroup);
    // Left on a child moves to its parent, and Left on an expanded node collapses it.
    UiTest::PressKey(Tree, Qt::Key_Left);
    EXPECT_EQ(Tree->Selected(), Group);
    UiTest::PressKey(Tree, Qt::Key_Left);
    EXPECT_FALSE(Group->Expanded());
    // End goes to the last shown row; Type is collapsed, so it is Type and not its last child.
    UiTest::PressKey(Tree, Qt::Key_End);
    EXPECT_EQ(Tree->Selected(), Type);
}

TEST_F(TreeViewTest, ThePeerLearnsOfAddsOncePerTurnAndOfDeletesAtOnce)
{
    Tree->FullExpand();
    UiTest::Settle();
    QAbstractItemModel* model = View()->model();
    int resets = 0;
    std::vector<std::tuple<AnsiString, int, int>> inserts, removals;
    auto parentText = [&](const QModelIndex& parent) { return parent.isValid() ? AnsiString(parent.data().toString().toStdString()) : ""; };
    // A reset would mean the model was rebuilt instead of updated row by row.
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex& parent, int first, int last) { inserts.emplace_back(parentText(parent), first, last); });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex& parent, int first, int last) { removals.emplace_back(parentText(parent), first, last); });
    // Index taken before the delete, to check it later reads empty rather than freed data.
    QModelIndex stale = IndexOf(NoClass);
    // Queued as one batch and delivered at the next Settle.
    for (int i = 0; i < 50; ++i) Tree->Items()->AddChild(Group, "G" + IntToStr(i));
    TTreeNode* last = Tree->Items()->AddChild(nullptr, "Last");
    Tree->Items()->AddChild(last, "Inner");
    EXPECT_EQ(model->rowCount(IndexOf(Group)), 1);   // not told yet
    // The delete reaches the model at once, even with adds still pending.
    NoClass->Delete();
    EXPECT_EQ(model->data(stale).toString(), "");   // gone, not dangling
    EXPECT_EQ(removals, (std::vector<std::tuple<AnsiString, int, int>>{{"Class", 0, 0}}));
    UiTest::Settle();
    EXPECT_EQ(resets, 0);
    // One range per parent: G0 to G49 go in rows 1 to 50 under Group after "No Group", and Last is
    // row 4 after the four old roots. Inner arrives inside Last, so it has no insertion of its
    // own.
    EXPECT_EQ(inserts, (std::vector<std::tuple<AnsiString, int, int>>{{"Group", 1, 50}, {"", 4, 4}}));
    EXPECT_EQ(model->rowCount(IndexOf(Group)), 51);
    EXPECT_EQ(model->rowCount(IndexOf(last)), 1);
    EXPECT_EQ(model->rowCount(IndexOf(Class)), 0);
    EXPECT_TRUE(View()->isExpanded(IndexOf(Group)));
    EXPECT_EQ(model->index(50, 0, IndexOf(Group)).data().toString(), "G49");
}

// What the Qt view holds: every node as "text" with "+" when expanded, children indented.
std::vector<std::string> ViewNodes(QTreeView* view, const QModelIndex& parent = {}, const std::string& indent = "")
{
    // Walks the model depth-first and recurses into every row, collapsed or not.
    std::vector<std::string> nodes;
    QAbstractItemModel* model = view->model();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex index = model->index(row, 0, parent);
        nodes.push_back(indent + index.data().toString().toStdString() + (view->isExpanded(index) ? "+" : ""));
        for (auto& child : ViewNodes(view, index, indent + " ")) nodes.push_back(child);
    }
    return nodes;
}

// The same from the control.
std::vector<std::string> ControlNodes(TTreeNode* node, const std::string& indent = "")
{
    // Walks siblings through GetNextSibling and recurses into each first child, matching
    // ViewNodes' format exactly.
    std::vector<std::string> nodes;
    for (; node; node = node->GetNextSibling()) {
        nodes.push_back(indent + node->Text() + (node->Expanded() ? "+" : ""));
        for (auto& child : ControlNodes(node->GetFirstChild(), indent + " ")) nodes.push_back(child);
    }
    return nodes;
}

// The rows a person sees, top to bottom.
std::vector<std::string> ShownRows(QTreeView* view)
{
    std::vector<std::string> rows;
    // indexBelow visits only expanded rows, so these are exactly the rows on screen.
    for (QModelIndex i = view->model()->index(0, 0); i.isValid(); i = view->indexBelow(i)) rows.push_back(i.data().toString().toStdString());
    return rows;
}

TEST_F(TreeViewTest, TheViewShowsTheControlsNodesAndExpansionAcrossAddsAndDeletes)
{
    TTreeNode* red = nullptr;
    TTreeNode* blue = nullptr;
    struct Step {
        const char* Name;
        std::function<void()> Change;
        std::vector<std::string> Rows;   // shown afterwards
    };
    // Steps run in order and build on each other; each one is settled once and then compared.
    std::vector<Step> steps = {
        {"expanded headings", [&] { Class->Expand(false); Group->Expand(false); },
         {"All", "Class", "No Class", "Group", "No Group", "Message Type"}},
        {"names added under expanded and collapsed nodes",
         [&] {
             Tree->Items()->AddChild(Class, "TForm1");
             red = Tree->Items()->AddChild(Group, "Red");
             // Type is collapsed, so Debug stays hidden until a later step expands Type.
             Tree->Items()->AddChild(Type, "Debug");
             Tree->Items()->AddChild(red, "Dark red");
         },
         {"All", "Class", "No Class", "TForm1", "Group", "No Group", "Red", "Message Type"}},
        {"a node added, expanded and given a child in one turn",
         [&] {
             blue = Tree->Items()->AddChild(Group, "Blue");
             blue->Expand(false);
             Tree->Items()->AddChild(blue, "Navy");
         },
         {"All", "Class", "No Class", "TForm1", "Group", "No Group", "Red", "Blue", "Navy", "Message Type"}},
        {"a known node deleted between adds in one turn",
         [&] {
             Tree->Items()->AddChild(Class, "TForm2");
             // Item(1) is TForm1, since "No Class" is Item(0).
             Class->Item(1)->Delete();
             Tree->Items()->AddChild(Class, "TForm3");
         },
         {"All", "Class", "No Class", "TForm2", "TForm3", "Group", "No Group", "Red", "Blue", "Navy", "Message Type"}},
        {"a node added and deleted in one turn",
         [&] {
             // A node added and deleted in one turn must leave no row behind in the view.
             Tree->Items()->AddChild(Class, "Gone")->Delete();
             red->Expand(false);
         },
         {"All", "Class", "No Class", "TForm2", "TForm3", "Group", "No Group", "Red", "Dark red", "Blue", "Navy", "Message Type"}},
        {"an expanded subtree deleted, a collapsed heading expanded",
         [&] {
             red->Delete();
             Type->Expand(false);
         },
         {"All", "Class", "No Class", "TForm2", "TForm3", "Group", "No Group", "Blue", "Navy", "Message Type", "General",
          "Information", "Warning", "Error", "Debug"}},
        {"cleared and filled again",
         [&] {
             Tree->Items()->Clear();
             TTreeNode* top = Tree->Items()->AddChild(nullptr, "Top");
             Tree->Items()->AddChild(top, "Child");
             top->Expand(false);
         },
         {"Top", "Child"}},
    };
    // Both the whole structure with its expansion marks and the visible rows are checked after
    // every step.
    for (auto& step : steps) {
        step.Change();
        UiTest::Settle();
        EXPECT_EQ(ViewNodes(View()), ControlNodes(Tree->Items()->GetFirstNode())) << step.Name;
        EXPECT_EQ(ShownRows(View()), step.Rows) << step.Name;
    }
}

TEST_F(TreeViewTest, SelectionStaysAcrossAddsAndDeletesAndFollowsADeletedNode)
{
    Group->Expand(false);
    std::vector<TTreeNode*> names;
    for (int i = 0; i < 5; ++i) names.push_back(Tree->Items()->AddChild(Group, "G" + IntToStr(i)));
    names[2]->SetSelected(true);
    UiTest::Settle();
    Changes.clear();
    // Many adds and two deletes of other nodes must keep the selection and raise no change.
    for (int i = 5; i < 200; ++i) Tree->Items()->AddChild(Group, "G" + IntToStr(i));
    names[0]->Delete();
    names[4]->Delete();
    UiTest::Settle();
    EXPECT_EQ(Tree->Selected(), names[2]);
    EXPECT_TRUE(Changes.empty());
    // The selected node goes: its next sibling is selected, and the view clicks onto it.
    names[2]->Delete();
    // names[4] is already gone, but names[3] remains names[2]'s next sibling.
    EXPECT_EQ(Tree->Selected(), names[3]);
    EXPECT_EQ(Changes, (std::vector<TTreeNode*>{names[3]}));
    TPoint p = NodePoint(names[3]);
    // Hit-testing the view's row finds the same node, so the view's rows line up with the control.
    EXPECT_EQ(Tree->GetNodeAt(p.X, p.Y), names[3]);
    EXPECT_EQ(ViewNodes(View()), ControlNodes(Tree->Items()->GetFirstNode()));
}

// In a tree of many nodes, names appended one per turn under an expanded node may reach the view
// later than their turn, but they all do; a node selected from code shows at once.
TEST_F(TreeViewTest, NamesUnderAnExpandedNodeOfABigTreeAllReachTheView)
{
    // 12000 names under a collapsed Group make the later expansion and layouts slow.
    for (int i = 0; i < 12000; ++i) Tree->Items()->AddChild(Group, "G" + IntToStr(i));
    Class->Expand(false);
    Group->Expand(false);
    UiTest::Settle();
    QAbstractItemModel* model = View()->model();
    for (int i = 0; i < 30; ++i) {
        Tree->Items()->AddChild(Class, "C" + IntToStr(i));
        UiTest::Settle();
    }
    QElapsedTimer waited;
    waited.start();
    // Generous: the wait is some layouts' time, a loaded machine's included.
    while (model->rowCount(IndexOf(Class)) < Class->Count() && waited.elapsed() < 20000) UiTest::Settle();
    EXPECT_EQ(model->rowCount(IndexOf(Class)), Class->Count());
    EXPECT_EQ(model->index(30, 0, IndexOf(Class)).data().toString(), "C29");
    TTreeNode* chosen = Tree->Items()->AddChild(Class, "Chosen");
    Tree->SetSelected(chosen);
    UiTest::Settle();
    EXPECT_EQ(model->rowCount(IndexOf(Class)), Class->Count());
    // The selected node must be scrolled into the viewport.
    EXPECT_TRUE(View()->visualRect(IndexOf(chosen)).intersects(View()->viewport()->rect()));
}

// The selected node carries the focus frame; taking the focus with none selected, the tree frames
// its first node and selects nothing (no change is reported). The frame goes with the focus.
TEST_F(TreeViewTest, TheFocusFrameIsOnTheSelectedNodeOrElseOnTheFirst)
{
    // All has no children; this step only leaves Class, Group and Type as visible rows.
    All->SetExpanded(true);
    auto* other = new TTreeView(Form.get());
    other->SetParent(Form.get());
    other->SetBounds(260, 0, 30, 30);
    // The second tree takes the focus, so the tested tree starts unfocused.
    other->SetFocus();
    // A dotted line along the top of a node's row is the frame: nothing else draws there.
    auto framed = [&](const QImage& image, TTreeNode* node) {
        QRect r = View()->visualRect(IndexOf(node));
        QPoint at = View()->viewport()->mapTo(View(), r.topLeft());
        int changes = 0;
        for (int x = at.x() + 1; x < at.x() + std::min(r.width(), 80); ++x)
            if (image.pixel(x, at.y()) != image.pixel(x - 1, at.y())) ++changes;
        return changes >= 4;
    };
    auto framedNodes = [&] {
        QImage image = UiTest::Render(Form.get());
        std::vector<AnsiString> texts;
        for (TTreeNode* node : {All, Class, Group, Type})
            if (framed(image, node)) texts.push_back(node->Text());
        return texts;
    };
    struct TStep {
        const char* Name;
        std::function<void()> Act;
        std::vector<AnsiString> Framed;
        std::vector<TTreeNode*> Changes;
    };
    // Changes are not cleared between steps, so each expected list includes the earlier steps'
    // reports. Taking the focus with nothing selected frames All but reports nothing.
    const TStep steps[] = {
        {"unfocused", [] {}, {}, {}},
        {"focus taken, nothing selected", [&] { Tree->SetFocus(); }, {"All"}, {}},
        {"a node selected", [&] { Tree->SetSelected(Group); }, {"Group"}, {Group}},
        {"focus gone", [&] { other->SetFocus(); }, {}, {Group}},
        {"focus back", [&] { Tree->SetFocus(); }, {"Group"}, {Group}},
        {"nothing selected", [&] { Tree->SetSelected(nullptr); }, {"All"}, {Group, nullptr}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.Name);
        step.Act();
        EXPECT_EQ(framedNodes(), step.Framed);
        EXPECT_EQ(Changes, step.Changes);
    }
    // Framing All did not select it.
    EXPECT_EQ(Tree->Selected(), nullptr);
    // An empty tree frames nothing until its first node comes.
    Tree->Items()->Clear();
    // Rendered once while empty, so the frame must appear when the first node is added, not only
    // at creation.
    UiTest::Render(Form.get());
    TTreeNode* first = Tree->Items()->AddChild(nullptr, "First");
    EXPECT_TRUE(framed(UiTest::Render(Form.get()), first));
}

TEST_F(TreeViewTest, StateImageZeroIsNeverShown)
{
    // Three 16 by 16 images in red, lime and blue, at indexes 0, 1 and 2.
    auto* images = new TImageList(Form.get());
    for (TColor color : {clRed, clLime, clBlue}) {
        images->AddDrawn([color](TCanvas& c) {
            c.Brush().SetColor(color);
            c.FillRect(Rect(0, 0, 16, 16));
        });
    }
    Tree->SetStateImages(images);
    // State index 0 would be red, which must not appear; index 2 draws blue for Class.
    All->SetStateIndex(0);
    Class->SetStateIndex(2);
    auto has = [](const QImage& image, QRgb rgb) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF)) return true;
        return false;
    };
    QImage shown = UiTest::Render(Form.get());
    EXPECT_FALSE(has(shown, qRgb(255, 0, 0)));
    EXPECT_TRUE(has(shown, qRgb(0, 0, 255)));
    // Freeing the list clears the tree's reference to it, and the render after that must not use
    // it.
    TComponent::Free(images);
    EXPECT_EQ(Tree->StateImages(), nullptr);
    UiTest::Render(Form.get());
}

// A node's name far longer than its row paints as any name longer than the row does.
TEST_F(TreeViewTest, AHugeNamePaintsAsAnyNameLongerThanItsRow)
{
    Tree->SetSelected(Class);
    // Keeps the selection highlight drawn even though the tree lacks the focus, so both renders
    // show it.
    Tree->SetHideSelection(false);
    auto render = [&](size_t length) {
        Class->SetText(AnsiString(length, 'W'));
        return UiTest::Render(Form.get());
    };
    QImage longer = render(200);
    // 20 << 20 is 20,971,520 characters; the render must equal the 200-character one pixel for
    // pixel.
    QImage huge = render(20u << 20);
    EXPECT_EQ(longer, huge);
}
