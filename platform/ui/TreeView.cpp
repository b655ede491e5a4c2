/*
 * Holds the tree of nodes and the tree view that shows and drives them. Each node owns its
 * children through unique_ptr and keeps its index among its siblings. The view owns the roots in
 * FItems, maps node ids to nodes, and keeps a flat preorder list that is rebuilt on demand after
 * StructureChanged marks it stale. Node changes notify the Qt peer, but only for nodes whose index
 * falls within the shown counts of their levels. The selection and the scroll target live in the
 * view and are moved off nodes that are deleted, and the selection is also moved off nodes that a
 * collapse hides.
 */
#include "TreeView.h"

#include "ImgList.h"
#include "TreeViewPeer.h"

#include <algorithm>

// ---- TTreeNode

TTreeNode::TTreeNode(TCustomTreeView* tree, TTreeNode* parent, const AnsiString& text)
    : FTree(tree), FParent(parent), FText(text), FId(tree->FNextId++)
{
}

std::vector<std::unique_ptr<TTreeNode>>& TTreeNode::Siblings() const
{
    // Roots have no parent, so their siblings are the view's root list.
    return FParent ? FParent->FChildren : FTree->FItems.FRoots;
}

bool TTreeNode::KnownToView() const
{
    // A node is known only if it and every ancestor lie within the shown count of their level;
    // with 3 roots shown, the root at index 3 is not.
    for (const TTreeNode* n = this; n; n = n->FParent)
        if (n->FIndex >= FTree->FItems.ShownCount(n->FParent)) return false;
    return true;
}

void TTreeNode::SetText(const AnsiString& text)
{
    if (text == FText) return;
    FText = text;
    // A node the view has not learned of yet shows with its new text when it does.
    if (TTreeViewPeer* peer = FTree->TreePeer(); peer && KnownToView()) peer->DataChanged();
}

void TTreeNode::SetStateIndex(int index)
{
    if (index == FStateIndex) return;
    FStateIndex = index;
    if (TTreeViewPeer* peer = FTree->TreePeer(); peer && KnownToView()) peer->DataChanged();
}

TTreeNode* TTreeNode::Item(int index) const
{
    // An index outside 0 to Count()-1 raises.
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FChildren[size_t(index)].get();
}

int TTreeNode::AbsoluteIndex() const
{
    auto& flat = FTree->FItems.Flat();
    // This is the node's position in the preorder list, found by a linear search.
    return int(std::find(flat.begin(), flat.end(), this) - flat.begin());
}

int TTreeNode::Level() const
{
    int level = 0;
    for (TTreeNode* p = FParent; p; p = p->FParent) ++level;
    return level;
}

TTreeNode* TTreeNode::GetNextSibling() const
{
    auto& siblings = Siblings();
    // FIndex makes this lookup direct, and Delete renumbers the later siblings to keep it right.
    return size_t(FIndex + 1) < siblings.size() ? siblings[size_t(FIndex + 1)].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const { return FIndex > 0 ? Siblings()[size_t(FIndex - 1)].get() : nullptr; }

TTreeNode* TTreeNode::GetNext() const
{
    // Preorder: the first child, else the next sibling of the nearest node up the chain that has
    // one; expansion plays no part.
    if (!FChildren.empty()) return FChildren.front().get();
    for (const TTreeNode* n = this; n; n = n->FParent)
        if (TTreeNode* next = n->GetNextSibling()) return next;
    return nullptr;
}

void TTreeNode::SetExpanded(bool expanded)
{
    if (expanded == FExpanded) return;
    FExpanded = expanded;
    if (!expanded && FTree->FSelected) {
        // The selection cannot hide in a collapsed subtree: it comes up to this node.
        for (TTreeNode* p = FTree->FSelected->FParent; p; p = p->FParent)
            if (p == this) {
                FTree->Select(this, false);
                break;
            }
    }
    if (TTreeViewPeer* peer = FTree->TreePeer()) peer->ExpansionChanged(this);
}

void TTreeNode::Expand(bool recursive)
{
    SetExpanded(true);
    // A recursive expand sets each node before its children.
    if (recursive)
        for (auto& child : FChildren) child->Expand(true);
}

void TTreeNode::Collapse(bool recursive)
{
    SetExpanded(false);
    if (recursive)
        for (auto& child : FChildren) child->Collapse(true);
}

bool TTreeNode::Selected() const { return FTree->FSelected == this; }

void TTreeNode::SetSelected(bool selected)
{
    // Selecting through the node reveals it; unselecting clears the selection only when this node
    // is the selected one.
    if (selected) FTree->Select(this, true);
    else if (Selected()) FTree->Select(nullptr, false);
}

void TTreeNode::MakeVisible()
{
    // Expands every ancestor and records this node as the scroll target for the peer.
    for (TTreeNode* p = FParent; p; p = p->FParent) p->SetExpanded(true);
    FTree->FScrollNode = this;
    if (TTreeViewPeer* peer = FTree->TreePeer()) peer->ScrollChanged();
}

void TTreeNode::Delete() { FTree->FItems.Delete(this); }

// ---- TTreeNodes

const std::vector<TTreeNode*>& TTreeNodes::Flat() const
{
    // The list is rebuilt on the first use after any structural change, so Count and Item walk the
    // tree only once per change.
    if (!FFlatValid) {
        FFlat.clear();
        for (TTreeNode* n = GetFirstNode(); n; n = n->GetNext()) FFlat.push_back(n);
        FFlatValid = true;
    }
    return FFlat;
}

int TTreeNodes::Count() const { return int(Flat().size()); }

TTreeNode* TTreeNodes::Item(int index) const
{
    auto& flat = Flat();
    if (index < 0 || index >= int(flat.size())) RaiseListIndexError(index);
    return flat[size_t(index)];
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text)
{
    // Passing a sibling adds the node at the end of that sibling's level; passing nullptr adds a
    // root.
    return AddChild(sibling ? sibling->FParent : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text)
{
    auto* node = new TTreeNode(FTree, parent, text);
    auto& siblings = parent ? parent->FChildren : FRoots;
    // Appending makes the new index the old size, and the constructor gives each node the next id
    // from the view's counter.
    node->FIndex = int(siblings.size());
    siblings.emplace_back(node);
    FTree->Register(node);
    FTree->StructureChanged();
    if (TTreeViewPeer* peer = FTree->TreePeer()) peer->ChildAdded(parent);
    return node;
}

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* parent, const AnsiString& text, void* data)
{
    TTreeNode* node = AddChild(parent, text);
    node->FData = data;
    return node;
}

void TTreeNodes::Delete(TTreeNode* node)
{
    if (!node) return;
    TCustomTreeView* tree = FTree;
    bool selectionGoes = false;
    // The selection goes if it is the node or anything beneath it; its successor is found now,
    // while the links still hold.
    for (TTreeNode* n = tree->FSelected; n; n = n->FParent)
        if (n == node) selectionGoes = true;
    TTreeNode* successor = selectionGoes ? tree->SuccessorOf(node) : nullptr;
    // A scroll target inside the removed subtree is dropped.
    for (TTreeNode* n = tree->FScrollNode; n; n = n->FParent)
        if (n == node) tree->FScrollNode = nullptr;
    // Unregisters the whole subtree, lowers the shown count if the node was inside it, removes the
    // node (freeing its subtree) and renumbers the later siblings. Deleting index 1 of 4 leaves
    // indices 0, 1 and 2.
    auto erase = [&] {
        tree->Unregister(node);
        TTreeNode* parent = node->FParent;
        auto& siblings = node->Siblings();
        int index = node->FIndex;
        int& shown = ShownCount(parent);
        if (index < shown) --shown;
        siblings.erase(siblings.begin() + index);
        for (size_t i = size_t(index); i < siblings.size(); ++i) siblings[i]->FIndex = int(i);
    };
    TTreeViewPeer* peer = tree->TreePeer();
    // The erase for a node the view knows is handed to the peer's RemoveNode; any other node is
    // erased at once.
    if (peer && node->KnownToView()) peer->RemoveNode(node, erase);
    else erase();
    tree->StructureChanged();
    if (selectionGoes) {
        // FSelected is cleared first so that Select sees a change and fires OnChange for the
        // successor. With no successor, Select(nullptr) returns early, so Change(nullptr) reports
        // the empty selection.
        tree->FSelected = nullptr;
        tree->Select(successor, false);
        if (!successor) tree->Change(nullptr);
    }
}

void TTreeNodes::Clear()
{
    TCustomTreeView* tree = FTree;
    // The selection and scroll target are cleared before the nodes go, and OnChange runs with
    // nullptr only if something was selected.
    bool hadSelection = tree->FSelected != nullptr;
    tree->FSelected = nullptr;
    tree->FScrollNode = nullptr;
    auto clear = [&] {
        tree->FNodesById.Clear();
        FRoots.clear();
        FShownRoots = 0;
    };
    if (TTreeViewPeer* peer = tree->TreePeer()) peer->ResetAround(clear);
    else clear();
    tree->StructureChanged();
    if (hadSelection) tree->Change(nullptr);
}

// ---- TCustomTreeView

TCustomTreeView::TCustomTreeView(TComponent* AOwner) : TWinControl(AOwner), FItems(this)
{
    SetBounds(0, 0, 121, 97);
    SetColor(clWindow);
    SetTabStop(true);
}

TCustomTreeView::~TCustomTreeView()
{
    // The peer must not reach the nodes while they go.
    ReleasePeer();
}

// CreatePeer makes a TTreeViewPeer, and the static cast relies on that.
TTreeViewPeer* TCustomTreeView::TreePeer() const { return static_cast<TTreeViewPeer*>(Peer()); }

QWidget* TCustomTreeView::CreatePeer(QWidget* parentPeer) { return new TTreeViewPeer(this, parentPeer); }

void TCustomTreeView::UpdatePeer()
{
    TWinControl::UpdatePeer();
    if (TTreeViewPeer* peer = TreePeer()) {
        peer->setFont(Font().ToQFont());
        peer->setIndentation(FIndent);
        peer->DataChanged();
    }
}

TTreeNode* TCustomTreeView::NodeById(std::uint64_t id) const
{
    TTreeNode* const* node = FNodesById.Find(id);
    return node ? *node : nullptr;
}

void TCustomTreeView::Register(TTreeNode* node) { FNodesById.Insert(node->FId, node); }

void TCustomTreeView::Unregister(TTreeNode* node)
{
    FNodesById.Erase(node->FId);
    // The ids of the whole subtree leave the map, because the erase frees all of its nodes.
    for (auto& child : node->FChildren) Unregister(child.get());
}

void TCustomTreeView::StructureChanged() { FItems.FFlatValid = false; }

// The order is the next sibling, then the parent, then the previous sibling; a lone root gives
// nullptr.
TTreeNode* TCustomTreeView::SuccessorOf(TTreeNode* node) const
{
    if (TTreeNode* next = node->GetNextSibling()) return next;
    if (node->FParent) return node->FParent;
    return node->GetPrevSibling();
}

void TCustomTreeView::SetSelected(TTreeNode* node) { Select(node, true); }

void TCustomTreeView::Select(TTreeNode* node, bool reveal)
{
    // The node is revealed even when it is already selected, so selecting it again still scrolls
    // to it.
    if (node && reveal) node->MakeVisible();
    if (node == FSelected) return;
    FSelected = node;
    if (TTreeViewPeer* peer = TreePeer()) peer->DataChanged();
    Change(node);
}

void TCustomTreeView::Change(TTreeNode* node)
{
    if (OnChange) OnChange(this, node);
}

void TCustomTreeView::FullExpand()
{
    for (auto& root : FItems.FRoots) root->Expand(true);
}

void TCustomTreeView::FullCollapse()
{
    for (auto& root : FItems.FRoots) root->Collapse(true);
}

TTreeNode* TCustomTreeView::GetNodeAt(int x, int y)
{
    TTreeViewPeer* peer = TreePeer();
    if (!peer) return nullptr;
    peer->Flush();
    return peer->NodeAt(x, y);
}

void TCustomTreeView::SetHideSelection(bool on)
{
    FHideSelection = on;
    if (TTreeViewPeer* peer = TreePeer()) peer->DataChanged();
}

void TCustomTreeView::SetIndent(int indent)
{
    FIndent = indent;
    UpdatePeer();
}

void TCustomTreeView::SetStateImages(TImageList* images)
{
    if (images == FStateImages) return;
    // The free notification moves to the new list, so Notification can drop a list that is
    // destroyed.
    if (FStateImages) FStateImages->RemoveFreeNotification(this);
    FStateImages = images;
    if (images) images->FreeNotification(this);
    // The row height follows the images.
    if (TTreeViewPeer* peer = TreePeer()) peer->ResetLater();
}

void TCustomTreeView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component && component == FStateImages) SetStateImages(nullptr);
}

// ---- input

void TCustomTreeView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
        // The tree selects before the mouse events run, so their handlers see the new node.
        MouseSelect(mbLeft, m.LParamLo(), m.LParamHi(), false);
        break;
    case WM_LBUTTONDBLCLK:
        MouseSelect(mbLeft, m.LParamLo(), m.LParamHi(), true);
        break;
    case WM_RBUTTONDOWN:
        MouseSelect(mbRight, m.LParamLo(), m.LParamHi(), false);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        if (TTreeViewPeer* peer = TreePeer()) peer->DataChanged();
        break;
    default:
        break;
    }
    TWinControl::WndProc(m);
}

void TCustomTreeView::MouseSelect(TMouseButton button, int x, int y, bool dblClick)
{
    // A click focuses the tree first, even when no node lies under the point.
    if (CanFocus()) SetFocus();
    TTreeViewPeer* peer = TreePeer();
    if (!peer) return;
    peer->Flush();
    bool onButton = false;
    TTreeNode* node = peer->NodeAt(x, y, &onButton);
    if (!node) return;
    // The right button selects only when FRightClickSelect is set, and it never expands.
    if (button == mbRight) {
        if (FRightClickSelect) Select(node, false);
        return;
    }
    // A click on the expand button toggles the node without selecting it.
    if (onButton) {
        if (node->HasChildren()) node->SetExpanded(!node->Expanded());
        return;
    }
    Select(node, false);
    // A double click selects the node and also toggles it if it has children.
    if (dblClick && node->HasChildren()) node->SetExpanded(!node->Expanded());
}

void TCustomTreeView::DefaultHandler(TMessage& m)
{
    // Navigation runs only for key presses that reach DefaultHandler, and it runs before the base
    // handler.
    if (m.Msg == WM_KEYDOWN) KeyNavigate(int(m.WParam));
    TWinControl::DefaultHandler(m);
}

void TCustomTreeView::KeyNavigate(int key)
{
    // The nodes a person sees: those whose ancestors are all expanded.
    std::vector<TTreeNode*> shown;
    // Walks in preorder but descends only into expanded nodes; after a leaf or a collapsed node it
    // climbs to the nearest ancestor that has a next sibling.
    for (TTreeNode* n = FItems.GetFirstNode(); n;) {
        shown.push_back(n);
        if (n->HasChildren() && n->FExpanded) {
            n = n->GetFirstChild();
            continue;
        }
        while (n && !n->GetNextSibling()) n = n->FParent;
        if (n) n = n->GetNextSibling();
    }
    if (shown.empty()) return;
    // When nothing is selected, or the selection is not in the list, current equals the list size
    // and none is true.
    int current = int(std::find(shown.begin(), shown.end(), FSelected) - shown.begin());
    bool none = current >= int(shown.size());
    TTreeViewPeer* peer = TreePeer();
    // A page moves one row less than the peer shows, at least 1; 10 rows give 9.
    int page = peer ? std::max(1, peer->PageRows() - 1) : 1;
    int target = -1;
    switch (key) {
    case VK_UP: target = none ? 0 : current - 1; break;
    case VK_DOWN: target = none ? 0 : current + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = int(shown.size()) - 1; break;
    case VK_PRIOR: target = none ? 0 : current - page; break;
    case VK_NEXT: target = none ? 0 : current + page; break;
    case VK_LEFT:
        if (none) return;
        // Left collapses an expanded node, else moves to its parent; Right expands a collapsed
        // node, else steps to its first child.
        if (FSelected->FExpanded && FSelected->HasChildren()) FSelected->SetExpanded(false);
        else if (FSelected->FParent) Select(FSelected->FParent, true);
        return;
    case VK_RIGHT:
        if (none || !FSelected->HasChildren()) return;
        if (!FSelected->FExpanded) FSelected->SetExpanded(true);
        else Select(FSelected->GetFirstChild(), true);
        return;
    default:
        return;
    }
    // Targets past either end are clamped; Up on the first node gives -1, so the selection stays
    // on node 0.
    Select(shown[size_t(std::clamp(target, 0, int(shown.size()) - 1))], true);
}
