/*
 * Keeps a Qt tree view in step with the control's nodes through a model whose indexes carry node
 * ids, which are looked up again on every call, so an index left over from a deleted node finds
 * nothing. The control reports changes as they happen: grown parents, changed expansion, a pending
 * reset, dirty text or a scroll target. A single posted event then runs Flush, which inserts the
 * pending child ranges, copies expansion to Qt, repaints and scrolls. Qt's own selection is off,
 * and the delegate paints the selection and focus from the control's state. In a large tree,
 * children added under an expanded parent can be held back to a later flush by a single-shot
 * timer.
 */
#include "TreeViewPeer.h"

#include "ControlPeer.h"
#include "Forms.h"
#include "ImgList.h"
#include "ItemViewInput.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace {
// Registered once per process; event() takes it as the request to run Flush and consumes it.
const QEvent::Type FlushEvent = QEvent::Type(QEvent::registerEventType());

// Paints a node: its state image, its text and the selection and focus marks from the control.
class TTreeDelegate : public QAbstractItemDelegate {
public:
    TTreeDelegate(TTreeViewPeer* peer, TTreeModel* model) : QAbstractItemDelegate(peer), FPeer(peer), FModel(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TCustomTreeView* tree = FPeer->Control();
        TTreeNode* node = FModel->NodeOf(index);
        // A peer released from its control, or an id whose node is gone, paints nothing for the
        // row.
        if (!tree || !node) return;
        painter->save();
        QRect r = option.rect;
        painter->setClipRect(r, Qt::IntersectClip);
        int x = r.left() + 1;
        // The image column is reserved whenever a list is set, even for nodes with no state image,
        // so texts stay aligned.
        if (TImageList* states = tree->StateImages()) {
            if (node->StateIndex() > 0) {
                TQtCanvas canvas(*painter);
                states->Draw(canvas, x, r.top() + (r.height() - states->Height()) / 2, node->StateIndex());
            }
            x += states->Width() + 2;
        }
        // Only what can show of the row is converted and measured; the label ends at the row's end.
        // It leaves the text room inside the focus frame.
        QString text = ShownPart(node->Text(), r.right() - x);
        // Text width plus 6 px of padding (the 3 px offset used by drawText), capped at the room
        // left and never negative; with r.right() 200, x 20 and an advance of 300 the width is
        // min(306, 181) = 181.
        QRect label(x, r.top(), std::min(option.fontMetrics.horizontalAdvance(text) + 6, std::max(0, r.right() - x + 1)), r.height());
        // The highlight shows while the tree has focus, or at any time when HideSelection is off.
        bool marked = node->Selected() && (tree->Focused() || !tree->HideSelection());
        if (marked) painter->fillRect(label, ToQColor(clHighlight));
        painter->setPen(ToQColor(marked ? clHighlightText : clWindowText));
        painter->drawText(label.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        // The frame is drawn only on the focus node, and only while the control has focus.
        if (tree->Focused() && node == FocusNode(tree)) DrawFocusFrame(*painter, label, marked);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        TCustomTreeView* tree = FPeer->Control();
        // Each row is one text line plus 2 px, or taller if the state images need it; the width is
        // nominal, since the view spans the row anyway.
        int height = option.fontMetrics.height() + 2;
        if (TImageList* states = tree ? tree->StateImages() : nullptr) height = std::max(height, states->Height() + 1);
        return {100, height};
    }

private:
    // The selected node carries the focus; taking the focus with none selected, the tree frames
    // its first node without selecting it, so nothing changes and the keys start from there.
    static const TTreeNode* FocusNode(TCustomTreeView* tree)
    {
        return tree->Selected() ? tree->Selected() : tree->Items()->GetFirstNode();
    }
    TTreeViewPeer* FPeer;
    TTreeModel* FModel;
};
}  // namespace

// ---- TTreeModel

TCustomTreeView* TTreeModel::Control() const { return static_cast<TTreeViewPeer*>(QObject::parent())->Control(); }

TTreeNode* TTreeModel::NodeOf(const QModelIndex& index) const
{
    TCustomTreeView* tree = Control();
    // A valid index whose id is no longer registered resolves to nullptr, so Qt holding a stale
    // index reads as an empty row.
    return tree && index.isValid() ? tree->NodeById(index.internalId()) : nullptr;
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const
{
    // The row is the node's place among its siblings, the same row index() hands out for it.
    return node ? createIndex(node->Index(), 0, quintptr(node->FId)) : QModelIndex();
}

const std::vector<std::unique_ptr<TTreeNode>>* TTreeModel::ChildrenOf(const QModelIndex& parent, int* shown) const
{
    TCustomTreeView* tree = Control();
    if (!tree) return nullptr;
    // An invalid parent stands for the top level; a valid one whose node is gone yields nullptr,
    // so rowCount gives 0 and index() returns invalid.
    TTreeNode* node = parent.isValid() ? NodeOf(parent) : nullptr;
    if (parent.isValid() && !node) return nullptr;
    if (shown) *shown = tree->FItems.ShownCount(node);
    return node ? &node->FChildren : &tree->FItems.FRoots;
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    int shown = 0;
    auto* children = ChildrenOf(parent, &shown);
    // Rows at or past the shown count do not exist for Qt yet, even though the children are
    // already in the vector.
    if (!children || column != 0 || row < 0 || row >= shown) return {};
    return createIndex(row, 0, quintptr((*children)[size_t(row)]->FId));
}

QModelIndex TTreeModel::parent(const QModelIndex& index) const
{
    TTreeNode* node = NodeOf(index);
    // Top-level nodes have no parent, and the resulting invalid index is Qt's root.
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TTreeModel::rowCount(const QModelIndex& parent) const
{
    int shown = 0;
    return ChildrenOf(parent, &shown) ? shown : 0;
}

int TTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TTreeModel::data(const QModelIndex& index, int role) const
{
    TTreeNode* node = NodeOf(index);
    if (!node || role != Qt::DisplayRole) return {};
    // Display text is cut by ShownPart to the viewport's width, the same way paint cuts it to the
    // row.
    return ShownPart(node->Text(), static_cast<const QTreeView*>(QObject::parent())->viewport()->width());
}

// Never selectable or editable in Qt; selection belongs to the control.
Qt::ItemFlags TTreeModel::flags(const QModelIndex&) const { return Qt::ItemIsEnabled; }

// Inserting a row gives Qt its whole subtree at once, so every descendant from index from onward
// must count all of its children as shown, or rowCount would hide them.
void TTreeModel::ShowSubtrees(TTreeNodes* nodes, const std::vector<std::unique_ptr<TTreeNode>>& children, size_t from)
{
    for (size_t i = from; i < children.size(); ++i) {
        TTreeNode* child = children[i].get();
        nodes->ShownCount(child) = child->Count();
        ShowSubtrees(nodes, child->FChildren, 0);
    }
}

void TTreeModel::InsertAdded(TTreeNode* parent)
{
    TCustomTreeView* tree = Control();
    if (!tree || (parent && !parent->KnownToView())) return;   // its children come with it
    int& shown = tree->FItems.ShownCount(parent);
    auto& children = parent ? parent->FChildren : tree->FItems.FRoots;
    const int count = int(children.size());
    // A repeated entry, or one already covered by a reset, finds nothing new. With shown 3 and
    // count 5, rows 3 to 4 are inserted.
    if (shown >= count) return;
    beginInsertRows(IndexOf(parent), shown, count - 1);
    ShowSubtrees(tree->Items(), children, size_t(shown));
    // Updated before endInsertRows, so Qt's queries during it see the new rows.
    shown = count;
    endInsertRows();
}

void TTreeModel::RemoveRow(const TTreeNode* node, const std::function<void()>& erase)
{
    // The row is read before erase runs, and the erase sits between begin and end, as Qt requires.
    beginRemoveRows(IndexOf(node->Parent()), node->Index(), node->Index());
    erase();
    endRemoveRows();
}

void TTreeModel::ResetAround(const std::function<void()>& change)
{
    beginResetModel();
    change();
    // Inside the reset, so the first rowCount after endResetModel already counts every node.
    ShowAll();
    endResetModel();
}

void TTreeModel::ShowAll()
{
    TCustomTreeView* tree = Control();
    if (!tree) return;
    tree->FItems.FShownRoots = int(tree->FItems.FRoots.size());
    ShowSubtrees(tree->Items(), tree->FItems.FRoots, 0);
}

// ---- TTreeViewPeer

TTreeViewPeer::TTreeViewPeer(TCustomTreeView* control, QWidget* parent)
    : QTreeView(parent), FPacer(this, FlushEvent)
{
    // Qt's own expansion, selection and editing are turned off; the control drives them through
    // window messages and ApplyExpansion.
    ControlPeer::Bind(this, control);
    FControl = control;
    FModel = new TTreeModel(this);
    setItemDelegate(new TTreeDelegate(this, FModel));
    TQuietScrollBar::InstallOn(this);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setExpandsOnDoubleClick(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setFocusPolicy(Qt::ClickFocus);
    setIndentation(control->Indent());
    // Before setModel, so the view's first queries see every existing node.
    FModel->ShowAll();
    setModel(FModel);
    installEventFilter(this);
    viewport()->installEventFilter(this);
    // Qt starts with everything collapsed, so the first flush copies all expansion over.
    FExpansionLost = true;
    Schedule();
}


void TTreeViewPeer::Schedule()
{
    // Many requests in one turn collapse into a single posted flush; Flush clears the flag.
    if (FPosted) return;
    FPosted = true;
    FPacer.Request();
}

bool TTreeViewPeer::event(QEvent* e)
{
    if (e->type() == FlushEvent) {
        // A flush event that arrives after Flush has already run and cleared FPosted does nothing.
        if (FPosted) CallGuarded([this] { Flush(); });
        return true;
    }
    return QTreeView::event(e);
}

void TTreeViewPeer::ChildAdded(TTreeNode* parent)
{
    // One entry per parent while its new children wait; a repeat is harmless.
    const int count = parent ? parent->Count() : int(Control()->Items()->FRoots.size());
    // Queued only when this child is the first beyond the shown count: with shown 4, a new child
    // makes count 5 and is queued, while the next makes 6 and is not.
    if (count - 1 == Control()->Items()->ShownCount(parent)) FGrownParents.push_back(parent ? parent->FId : 0);
    Schedule();
}

void TTreeViewPeer::ResetAround(const std::function<void()>& change)
{
    FModel->ResetAround(change);
    // After the reset every node is shown, so pending parents have nothing left to insert.
    FGrownParents.clear();
    FExpansionLost = true;
    Schedule();
}

void TTreeViewPeer::ExpansionChanged(const TTreeNode* node)
{
    FExpansionChanged.push_back(node->FId);
    Schedule();
}

void TTreeViewPeer::ApplyExpansion(const TTreeNode* node)
{
    // A node Qt has not been told of has no index Qt can expand.
    if (!node->KnownToView()) return;
    QModelIndex index = FModel->IndexOf(node);
    if (isExpanded(index) != node->Expanded()) setExpanded(index, node->Expanded());
}

void TTreeViewPeer::ApplyAllExpansion(const std::vector<std::unique_ptr<TTreeNode>>& nodes)
{
    for (auto& node : nodes) {
        // Only expanded nodes are applied, since after a reset Qt has every node collapsed. The
        // recursion still enters collapsed nodes to reach expanded descendants.
        if (node->Expanded()) ApplyExpansion(node.get());
        ApplyAllExpansion(node->FChildren);
    }
}

void TTreeViewPeer::Flush()
{
    // Cleared first, so a change made during the flush schedules another one.
    FPosted = false;
    FPacer.Applied();
    TCustomTreeView* tree = Control();
    if (!tree) return;
    // Read before the reset below, which sets FExpansionLost again so that all expansion is
    // reapplied in this same flush.
    const bool expansion = FExpansionLost || !FExpansionChanged.empty();
    if (FReset) {
        // The scroll position is carried across the reset.
        int top = verticalScrollBar()->value();
        ResetAround([] {});
        verticalScrollBar()->setValue(top);
    }
    // Whatever else changes this turn is laid out anew anyway; the new rows come along.
    const bool mayWait = !FReset && !expansion && !tree->FScrollNode && std::chrono::steady_clock::now() < FExpandedInsertsFrom;
    std::vector<std::uint64_t> waiting;
    for (std::uint64_t id : FGrownParents) {
        TTreeNode* parent = id ? tree->NodeById(id) : nullptr;
        // The parent was deleted since it was queued, so its entry is dropped.
        if (id && !parent) continue;
        // Top-level, unknown and collapsed parents cost no layout of shown rows, so they are
        // inserted at once.
        if (!parent || !parent->KnownToView() || !isExpanded(FModel->IndexOf(parent))) FModel->InsertAdded(parent);
        else if (mayWait) waiting.push_back(id);
        else InsertShownAndExpanded(parent);
    }
    FGrownParents = std::move(waiting);
    if (!FGrownParents.empty() && !FWaitTimerRunning) {
        FWaitTimerRunning = true;
        // Rounded up so the timer does not fire before the window closes; a time already past
        // gives 0.
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(FExpandedInsertsFrom - std::chrono::steady_clock::now());
        QTimer::singleShot(std::max<int>(0, int(wait.count())), this, [this] {
            FWaitTimerRunning = false;
            Schedule();
        });
    }
    // Expansion changes of nodes deleted since are skipped.
    if (FExpansionLost) ApplyAllExpansion(tree->Items()->FRoots);
    else
        for (std::uint64_t id : FExpansionChanged)
            if (TTreeNode* node = tree->NodeById(id)) ApplyExpansion(node);
    FExpansionChanged.clear();
    // Repaints only when something visible may have changed.
    if (FReset || expansion || FDataDirty) viewport()->update();
    FReset = FExpansionLost = FDataDirty = false;
    // Done last, so the target row has been inserted and its ancestors expanded in Qt.
    if (TTreeNode* node = tree->FScrollNode) {
        tree->FScrollNode = nullptr;
        scrollTo(FModel->IndexOf(node), QAbstractItemView::EnsureVisible);
    }
}

void TTreeViewPeer::InsertShownAndExpanded(TTreeNode* parent)
{
    // Laid out now, to learn what the layout costs with this many rows.
    auto start = std::chrono::steady_clock::now();
    FModel->InsertAdded(parent);
    // Forces the pending layout now, so the timing below measures it.
    executeDelayedItemsLayout();
    auto now = std::chrono::steady_clock::now();
    // Small trees never wait: every name shows in its turn.
    constexpr std::size_t ManyNodes = 10000;
    // A 20 ms layout holds later inserts under expanded nodes until 180 ms from now. With fewer
    // than 10000 nodes the window ends now, so mayWait is false.
    FExpandedInsertsFrom = Control()->FNodesById.Size() < ManyNodes ? now : now + 9 * (now - start);
}

TTreeNode* TTreeViewPeer::NodeAt(int x, int y, bool* onButton) const
{
    // Converts from the control's coordinates to the viewport's; points outside the viewport find
    // nothing.
    QPoint at = viewport()->mapFrom(this, QPoint(x, y));
    if (!viewport()->rect().contains(at)) return nullptr;
    QModelIndex index = indexAt(at);
    TTreeNode* node = FModel->NodeOf(index);
    if (!node) return nullptr;
    QRect item = visualRect(index);
    if (at.x() < item.left()) {
        // Left of the node: its expand button, or the lines of the levels above.
        if (onButton) *onButton = at.x() >= item.left() - indentation();
        // Callers that pass no onButton get nullptr for any point left of the item, button
        // included.
        if (!onButton || !*onButton) return nullptr;
    }
    return node;
}

int TTreeViewPeer::PageRows() const
{
    // The row height comes from the first row and is at least 1; a partly visible row is not
    // counted. A 200 px viewport with 18 px rows gives 11.
    int row = std::max(1, sizeHintForRow(0));
    return viewport()->height() / row;
}

bool TTreeViewPeer::eventFilter(QObject* watched, QEvent* e)
{
    // The binding changed (the control let go of its peer, or took it).
    if (watched == this && e->type() == QEvent::DynamicPropertyChange) {
        FControl = static_cast<TCustomTreeView*>(ControlPeer::ControlOf(this));
        // Returning false lets Qt handle the property change as usual.
        return false;
    }
    TCustomTreeView* tree = Control();
    if (!tree) return false;
    // Bound peers route viewport and view events through RouteItemViewInput, whose result decides
    // whether Qt still sees them.
    return RouteItemViewInput(tree, this, watched, e);
}
