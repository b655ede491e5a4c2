#pragma once
// The tree view's Qt peer: a tree over a model adapter whose indexes carry node numbers, never
// pointers. The model shows Qt only the children it has been told of: children appended in a turn
// of the message loop reach Qt at the next update as one inserted range per parent, a deletion
// at once as one removed row, clearing as a reset. Expansion is passed on for the nodes whose
// expansion changed (for all after a reset). The tree never selects, expands or searches on its
// own: input goes to the control as window messages.

#include "TreeView.h"

#include "ControlPeer.h"

#include <QAbstractItemModel>
#include <QTreeView>

#include <chrono>
#include <functional>

class TTreeModel : public QAbstractItemModel {
public:
    explicit TTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    TTreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTreeNode* node) const;
    // Tells Qt of the children of parent appended since it last learned of them.
    void InsertAdded(TTreeNode* parent);
    void RemoveRow(const TTreeNode* node, const std::function<void()>& erase);
    void ResetAround(const std::function<void()>& change);
    // Qt is told of every node (a new view, or a reset).
    void ShowAll();

private:
    TCustomTreeView* Control() const;
    const std::vector<std::unique_ptr<TTreeNode>>* ChildrenOf(const QModelIndex& parent, int* shown = nullptr) const;
    void ShowSubtrees(TTreeNodes* nodes, const std::vector<std::unique_ptr<TTreeNode>>& children, size_t from);
};

class TTreeViewPeer : public QTreeView {
public:
    TTreeViewPeer(TCustomTreeView* control, QWidget* parent);
    TCustomTreeView* Control() const { return FControl; }
    void ChildAdded(TTreeNode* parent);
    void RemoveNode(const TTreeNode* node, const std::function<void()>& erase) { FModel->RemoveRow(node, erase); }
    void ResetAround(const std::function<void()>& change);
    void ResetLater() { FReset = true; Schedule(); }
    void ExpansionChanged(const TTreeNode* node);
    void ScrollChanged() { Schedule(); }
    void DataChanged() { FDataDirty = true; Schedule(); }
    void Flush();
    // The node at a point of the control's coordinates; onButton tells whether the point lies on
    // its expand button.
    TTreeNode* NodeAt(int x, int y, bool* onButton = nullptr) const;
    int PageRows() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Schedule();
    void ApplyExpansion(const TTreeNode* node);
    void ApplyAllExpansion(const std::vector<std::unique_ptr<TTreeNode>>& nodes);
    // The bound control, read again whenever the binding changes: the model asks for it on every
    // call, too often for a property lookup.
    TCustomTreeView* FControl = nullptr;
    TTreeModel* FModel;
    bool FPosted = false;
    TFramePacer FPacer;
    bool FReset = false;
    // Qt forgot the expansion of every node.
    bool FExpansionLost = false;
    bool FDataDirty = false;
    // Node numbers (0: the top level) whose children grew, and whose expansion changed, this turn.
    std::vector<std::uint64_t> FGrownParents;
    std::vector<std::uint64_t> FExpansionChanged;
    // Children appended under a shown, expanded node make Qt lay out every shown row again. In a
    // tree of many nodes they are handed on only once nine times the last such layout's time has
    // passed, so that a flood of new names under an expanded node costs about what it costs
    // under a collapsed one; they show within a few layouts' time.
    void InsertShownAndExpanded(TTreeNode* parent);
    std::chrono::steady_clock::time_point FExpandedInsertsFrom{};
    bool FWaitTimerRunning = false;
};
