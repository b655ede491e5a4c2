#include "TreeViewPeer.h"

#include "ControlPeer.h"
#include "Forms.h"
#include "ImgList.h"
#include "ItemViewInput.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace {
const QEvent::Type FlushEvent = QEvent::Type(QEvent::registerEventType());

// Paints a node: its state image, its text and the selection mark from the control.
class TTreeDelegate : public QAbstractItemDelegate {
public:
    TTreeDelegate(TTreeViewPeer* peer, TTreeModel* model) : QAbstractItemDelegate(peer), FPeer(peer), FModel(model) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TCustomTreeView* tree = FPeer->Control();
        TTreeNode* node = FModel->NodeOf(index);
        if (!tree || !node) return;
        painter->save();
        QRect r = option.rect;
        painter->setClipRect(r, Qt::IntersectClip);
        int x = r.left() + 1;
        if (TImageList* states = tree->StateImages()) {
            if (node->StateIndex() > 0) {
                TQtCanvas canvas(*painter);
                states->Draw(canvas, x, r.top() + (r.height() - states->Height()) / 2, node->StateIndex());
            }
            x += states->Width() + 2;
        }
        // Only what can show of the row is converted and measured; the label ends at the row's end.
        QString text = ShownPart(node->Text(), r.right() - x);
        QRect label(x, r.top(), std::min(option.fontMetrics.horizontalAdvance(text) + 4, std::max(0, r.right() - x + 1)), r.height());
        bool marked = node->Selected() && (tree->Focused() || !tree->HideSelection());
        if (marked) painter->fillRect(label, ToQColor(clHighlight));
        painter->setPen(ToQColor(marked ? clHighlightText : clWindowText));
        painter->drawText(label.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        TCustomTreeView* tree = FPeer->Control();
        int height = option.fontMetrics.height() + 2;
        if (TImageList* states = tree ? tree->StateImages() : nullptr) height = std::max(height, states->Height() + 1);
        return {100, height};
    }

private:
    TTreeViewPeer* FPeer;
    TTreeModel* FModel;
};
}  // namespace

// ---- TTreeModel

TCustomTreeView* TTreeModel::Control() const { return static_cast<TTreeViewPeer*>(QObject::parent())->Control(); }

TTreeNode* TTreeModel::NodeOf(const QModelIndex& index) const
{
    TCustomTreeView* tree = Control();
    return tree && index.isValid() ? tree->NodeById(index.internalId()) : nullptr;
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const
{
    return node ? createIndex(node->Index(), 0, quintptr(node->FId)) : QModelIndex();
}

const std::vector<std::unique_ptr<TTreeNode>>* TTreeModel::ChildrenOf(const QModelIndex& parent) const
{
    TCustomTreeView* tree = Control();
    if (!tree) return nullptr;
    if (!parent.isValid()) return &tree->FItems.FRoots;
    TTreeNode* node = NodeOf(parent);
    return node ? &node->FChildren : nullptr;
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    auto* children = ChildrenOf(parent);
    if (!children || column != 0 || row < 0 || size_t(row) >= children->size()) return {};
    return createIndex(row, 0, quintptr((*children)[size_t(row)]->FId));
}

QModelIndex TTreeModel::parent(const QModelIndex& index) const
{
    TTreeNode* node = NodeOf(index);
    return node ? IndexOf(node->Parent()) : QModelIndex();
}

int TTreeModel::rowCount(const QModelIndex& parent) const
{
    auto* children = ChildrenOf(parent);
    return children ? int(children->size()) : 0;
}

int TTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant TTreeModel::data(const QModelIndex& index, int role) const
{
    TTreeNode* node = NodeOf(index);
    if (!node || role != Qt::DisplayRole) return {};
    return ShownPart(node->Text(), static_cast<const QTreeView*>(QObject::parent())->viewport()->width());
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex&) const { return Qt::ItemIsEnabled; }

void TTreeModel::Reset()
{
    beginResetModel();
    endResetModel();
}

// ---- TTreeViewPeer

TTreeViewPeer::TTreeViewPeer(TCustomTreeView* control, QWidget* parent)
    : QTreeView(parent), FPacer(this, FlushEvent)
{
    ControlPeer::Bind(this, control);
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
    setModel(FModel);
    installEventFilter(this);
    viewport()->installEventFilter(this);
    FExpansion = true;
    Schedule();
}

TCustomTreeView* TTreeViewPeer::Control() const { return static_cast<TCustomTreeView*>(ControlPeer::ControlOf(this)); }

void TTreeViewPeer::Schedule()
{
    if (FPosted) return;
    FPosted = true;
    FPacer.Request();
}

bool TTreeViewPeer::event(QEvent* e)
{
    if (e->type() == FlushEvent) {
        if (FPosted) CallGuarded([this] { Flush(); });
        return true;
    }
    return QTreeView::event(e);
}

void TTreeViewPeer::ApplyExpansion(const TTreeNode* node)
{
    for (; node; node = node->GetNextSibling()) {
        if (!node->HasChildren()) continue;
        QModelIndex index = FModel->IndexOf(node);
        if (isExpanded(index) != node->Expanded()) setExpanded(index, node->Expanded());
        ApplyExpansion(node->GetFirstChild());
    }
}

void TTreeViewPeer::Flush()
{
    FPosted = false;
    FPacer.Applied();
    TCustomTreeView* tree = Control();
    if (!tree) return;
    if (FReset) {
        int top = verticalScrollBar()->value();
        FModel->Reset();
        FExpansion = true;
        verticalScrollBar()->setValue(top);
    }
    if (FExpansion) ApplyExpansion(tree->Items()->GetFirstNode());
    if (FReset || FExpansion || FDataDirty) viewport()->update();
    FReset = FExpansion = FDataDirty = false;
    if (TTreeNode* node = tree->FScrollNode) {
        tree->FScrollNode = nullptr;
        scrollTo(FModel->IndexOf(node), QAbstractItemView::EnsureVisible);
    }
}

TTreeNode* TTreeViewPeer::NodeAt(int x, int y, bool* onButton) const
{
    QPoint at = viewport()->mapFrom(this, QPoint(x, y));
    if (!viewport()->rect().contains(at)) return nullptr;
    QModelIndex index = indexAt(at);
    TTreeNode* node = FModel->NodeOf(index);
    if (!node) return nullptr;
    QRect item = visualRect(index);
    if (at.x() < item.left()) {
        // Left of the node: its expand button, or the lines of the levels above.
        if (onButton) *onButton = at.x() >= item.left() - indentation();
        if (!onButton || !*onButton) return nullptr;
    }
    return node;
}

int TTreeViewPeer::PageRows() const
{
    int row = std::max(1, sizeHintForRow(0));
    return viewport()->height() / row;
}

bool TTreeViewPeer::eventFilter(QObject* watched, QEvent* e)
{
    TCustomTreeView* tree = Control();
    if (!tree) return false;
    return RouteItemViewInput(tree, this, watched, e);
}
