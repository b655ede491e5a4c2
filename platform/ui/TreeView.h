#pragma once
// The tree view: nodes live here, a Qt tree shows them through a model adapter (TreeViewPeer.h)
// that is told of changes once per turn of the message loop.
//
// Selection is the control's: OnChange runs whenever the selected node changes, from the user or
// from code, also when the selected node goes. A node that is deleted with the selection in its
// subtree hands the selection to its next sibling, else to its parent, else to its previous
// sibling, else to none. Collapsing a node around the selection selects that node. Selecting a
// node from code expands its ancestors and scrolls it into view.

#include "Controls.h"
#include "IncrementalHash.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TCustomTreeView;
class TTreeNodes;
class TImageList;
class TTreeViewPeer;

class TTreeNode {
public:
    TCustomTreeView* TreeView() const { return FTree; }
    const AnsiString& Text() const { return FText; }
    void SetText(const AnsiString& text);
    // 0 and -1: none; k shows image k of the state images.
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int index);
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }
    TTreeNode* Parent() const { return FParent; }
    int Count() const { return int(FChildren.size()); }
    TTreeNode* Item(int index) const;   // children; EListError
    bool HasChildren() const { return !FChildren.empty(); }
    int Index() const { return FIndex; }   // among its siblings
    int AbsoluteIndex() const;             // in display order, collapsed nodes counted
    int Level() const;
    TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
    TTreeNode* GetNextSibling() const;
    TTreeNode* GetPrevSibling() const;
    // The next node in display order, collapsed ones included.
    TTreeNode* GetNext() const;
    bool Expanded() const { return FExpanded; }
    void SetExpanded(bool expanded);
    void Expand(bool recursive);
    void Collapse(bool recursive);
    bool Selected() const;
    void SetSelected(bool selected);
    void MakeVisible();
    // Deletes the node with its subtree; the node is gone afterwards.
    void Delete();

private:
    friend class TTreeNodes;
    friend class TCustomTreeView;
    friend class TTreeModel;
    friend class TTreeViewPeer;
    TTreeNode(TCustomTreeView* tree, TTreeNode* parent, const AnsiString& text);
    std::vector<std::unique_ptr<TTreeNode>>& Siblings() const;
    // Whether the Qt view has been told of this node (and so of its ancestors).
    bool KnownToView() const;
    TCustomTreeView* FTree;
    TTreeNode* FParent;
    std::vector<std::unique_ptr<TTreeNode>> FChildren;
    AnsiString FText;
    void* FData = nullptr;
    int FStateIndex = -1;
    int FIndex = 0;
    // The Qt view knows of the first FShownChildren children; later ones reach it at its update.
    int FShownChildren = 0;
    bool FExpanded = false;
    std::uint64_t FId;
};

class TTreeNodes {
public:
    // All nodes, collapsed ones included.
    int Count() const;
    // By absolute index, in display order.
    TTreeNode* Item(int index) const;
    TTreeNode* operator[](int index) const { return Item(index); }
    TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front().get(); }
    // The last node on the sibling's level (the top level when sibling is nullptr).
    TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
    // The last child of parent (a top-level node when parent is nullptr).
    TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
    TTreeNode* AddChildObject(TTreeNode* parent, const AnsiString& text, void* data);
    void Delete(TTreeNode* node);
    void Clear();

private:
    friend class TTreeNode;
    friend class TCustomTreeView;
    friend class TTreeModel;
    friend class TTreeViewPeer;
    explicit TTreeNodes(TCustomTreeView* tree) : FTree(tree) {}
    const std::vector<TTreeNode*>& Flat() const;
    // How many children of parent (top-level nodes for nullptr) the Qt view knows of.
    int& ShownCount(TTreeNode* parent) { return parent ? parent->FShownChildren : FShownRoots; }
    TCustomTreeView* FTree;
    std::vector<std::unique_ptr<TTreeNode>> FRoots;
    int FShownRoots = 0;
    mutable std::vector<TTreeNode*> FFlat;
    mutable bool FFlatValid = true;
};

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

class TCustomTreeView : public TWinControl {
public:
    explicit TCustomTreeView(TComponent* AOwner);
    ~TCustomTreeView() override;
    AnsiString ClassName() const override { return "TCustomTreeView"; }

    TTreeNodes* Items() { return &FItems; }
    const TTreeNodes* Items() const { return &FItems; }
    TTreeNode* Selected() const { return FSelected; }
    void SetSelected(TTreeNode* node);
    void FullExpand();
    void FullCollapse();
    // The node at (x, y) in the control's coordinates, or nullptr.
    TTreeNode* GetNodeAt(int x, int y);

    // Whether a right click selects the node under the mouse.
    bool RightClickSelect() const { return FRightClickSelect; }
    void SetRightClickSelect(bool on) { FRightClickSelect = on; }
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool on);
    int Indent() const { return FIndent; }
    void SetIndent(int indent);
    // The form's image list; the tree lets go of it when it is freed.
    TImageList* StateImages() const { return FStateImages; }
    void SetStateImages(TImageList* images);

    TTVChangedEvent OnChange;

    void WndProc(TMessage& message) override;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void DefaultHandler(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void Change(TTreeNode* node);

private:
    friend class TTreeNode;
    friend class TTreeNodes;
    friend class TTreeViewPeer;
    friend class TTreeModel;
    TTreeViewPeer* TreePeer() const;
    TTreeNode* NodeById(std::uint64_t id) const;
    void Register(TTreeNode* node);
    void Unregister(TTreeNode* node);
    void StructureChanged();
    void Select(TTreeNode* node, bool reveal);
    void MouseSelect(TMouseButton button, int x, int y, bool dblClick);
    void KeyNavigate(int key);
    // The node the selection goes to when node and its subtree are deleted.
    TTreeNode* SuccessorOf(TTreeNode* node) const;
    TTreeNodes FItems;
    TTreeNode* FSelected = nullptr;
    TTreeNode* FScrollNode = nullptr;
    TIncrementalHash<std::uint64_t, TTreeNode*> FNodesById;
    std::uint64_t FNextId = 1;
    bool FRightClickSelect = false;
    bool FHideSelection = true;
    int FIndent = 19;
    TImageList* FStateImages = nullptr;
};

class TTreeView : public TCustomTreeView {
public:
    explicit TTreeView(TComponent* AOwner) : TCustomTreeView(AOwner) {}
    AnsiString ClassName() const override { return "TTreeView"; }
};
