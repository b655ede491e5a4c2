// The message tree: fixed nodes, class and group nodes as new names arrive, the boxes of the
// filter panels that go with them, and which messages belong to a node.
//
// Under "Class" and "Group" the first child is the fixed "No Class" or "No Group" node; every
// later child is a name as first received. Names are compared upper-cased (a to z), and only
// with the nodes under their own heading, so that a class called "Error" or a class that equals
// a group still gets its node and its filter box.

#include "MainFormUnit.h"

namespace {

TTreeNode* Heading(TTreeView* tree, const char* text)
{
    for (TTreeNode* n = tree->Items()->GetFirstNode(); n; n = n->GetNextSibling())
        if (n->Text() == text) return n;
    return nullptr;
}

bool SameName(const AnsiString& value, const TTreeNode* node)
{
    return node->Index() == 0 ? value.empty() : SameText(value, node->Text());
}

int TypeOfNode(const AnsiString& text)
{
    static const char* const names[] = {"General", "Information", "Warning", "Error"};
    for (int t = 0; t < 4; ++t)
        if (text == names[t]) return t;
    return -1;
}

// Removes the name nodes under the heading, keeping its fixed first child.
void DropNames(TTreeNode* heading)
{
    while (heading->Count() > 1) heading->Item(heading->Count() - 1)->Delete();
}

} // namespace

TForm_Main::TNameKeys::TNameKeys(const TTraceInfo* TraceInfo)
    : Class(UpperCase(TraceInfo->ClassName)), Group(UpperCase(TraceInfo->MessageGroup)),
      Computer(UpperCase(TraceInfo->ComputerName))
{
}

void TForm_Main::UpdateTreeAndFilters(TTraceInfo* TraceInfo, const TNameKeys& Keys)
{
    // A named class or group has its node exactly when its box is in the panel: the panel's key
    // index answers for both, without a copy of a long name.
    if (!TraceInfo->ClassName.empty() && PanelExpander_Class->IndexOfKey(Keys.Class) == -1) AddClassNode(TraceInfo, Keys.Class);
    if (!TraceInfo->MessageGroup.empty() && PanelExpander_Group->IndexOfKey(Keys.Group) == -1) AddGroupNode(TraceInfo, Keys.Group);
    if (PanelExpander_Computer->IndexOfKey(Keys.Computer) == -1)
        PanelExpander_Computer->AddCheckBox(10, TraceInfo->ComputerName, Keys.Computer, true, false);
}

void TForm_Main::AddClassNode(TTraceInfo* TraceInfo, const AnsiString& Key)
{
    TreeView_Main->Items()->AddChild(Heading(TreeView_Main, "Class"), TraceInfo->ClassName)->SetStateIndex(1);
    PanelExpander_Class->AddCheckBox(10, TraceInfo->ClassName, Key, true, false);
}

void TForm_Main::AddGroupNode(TTraceInfo* TraceInfo, const AnsiString& Key)
{
    TreeView_Main->Items()->AddChild(Heading(TreeView_Main, "Group"), TraceInfo->MessageGroup)->SetStateIndex(1);
    PanelExpander_Group->AddCheckBox(10, TraceInfo->MessageGroup, Key, true, false);
}

bool TForm_Main::BelongsToNode(const TTraceInfo* TraceInfo, const TTreeNode* Node) const
{
    const TTreeNode* parent = Node->Parent();
    if (!parent) return true;
    if (parent->Text() == "Class") return SameName(TraceInfo->ClassName, Node);
    if (parent->Text() == "Group") return SameName(TraceInfo->MessageGroup, Node);
    if (parent->Text() == "Message Type") return TraceInfo->MessageType == TypeOfNode(Node->Text());
    return false;
}

void TForm_Main::ShowTraceIfSelected(TTraceInfo* TraceInfo)
{
    TTreeNode* node = TreeView_Main->Selected();
    if (node && BelongsToNode(TraceInfo, node)) ShowTrace(TraceInfo);
}

void TForm_Main::TreeView_MainChange(TObject*, TTreeNode* Node)
{
    ListViewEx_Messages->Items()->Clear();
    if (!Node) return;
    for (int i = 0; i < TraceList.Count(); ++i)
        if (BelongsToNode(Traces(i), Node)) ShowTrace(Traces(i));
}

void TForm_Main::ClearTreeAndFilters()
{
    DropNames(Heading(TreeView_Main, "Class"));
    DropNames(Heading(TreeView_Main, "Group"));
    for (TPanelExpander* panel : {PanelExpander_Class, PanelExpander_Group, PanelExpander_Computer})
        panel->ClearCheckBoxes();
    PanelExpander_Class->AddCheckBox(10, "No Class", "", true, false);
    PanelExpander_Group->AddCheckBox(10, "No Group", "", true, false);
}
