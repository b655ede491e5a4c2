#pragma once
// The tree view's Qt peer: a tree over a model adapter whose indexes carry node numbers, never
// pointers, so that a node deleted before the next update is simply not found. Structure changes
// reach Qt once per turn of the message loop as one reset, after which the control's expansion
// is applied again. The tree never selects, expands or searches on its own: input goes to the
// control as window messages.

#include "TreeView.h"

#include "ControlPeer.h"

#include <QAbstractItemModel>
#include <QTreeView>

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
    void Reset();

private:
    TCustomTreeView* Control() const;
    const std::vector<std::unique_ptr<TTreeNode>>* ChildrenOf(const QModelIndex& parent) const;
};

class TTreeViewPeer : public QTreeView {
public:
    TTreeViewPeer(TCustomTreeView* control, QWidget* parent);
    TCustomTreeView* Control() const;
    void StructureChanged() { FReset = true; Schedule(); }
    void ExpansionChanged() { FExpansion = true; Schedule(); }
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
    TTreeModel* FModel;
    bool FPosted = false;
    TFramePacer FPacer;
    bool FReset = false;
    bool FExpansion = false;
    bool FDataDirty = false;
};
