/*
 * Implements the list-view control's model and behaviour. Row texts live in TListItems as packed
 * records, and TListItem objects are made only when asked for, from pooled blocks, with FIndex
 * kept equal to their row by Renumber. Column inserts and deletes travel as LVM messages through
 * WndProc; every change to items or columns goes to the peer when one exists and then to OnChange
 * or a header notification. Selection, focus, anchor, scroll and edit targets are pointers the
 * control holds, which Delete, Clear and Permute keep valid; mouse and key messages drive
 * selection, and a slow second click or F2 starts caption editing.
 */
#include "ListView.h"

#include "Forms.h"
#include "ImgList.h"
#include "ItemViewInput.h"
#include "ListViewPeer.h"

#include "WinApi.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <new>
#include <type_traits>
#include <utility>

namespace {
// Added to every fitted width as the cell's margins.
constexpr int CellPadding = 12;
// No screen shows a wider column: fitting measures no more of a cell than this.
constexpr int MaxFittedWidth = 8192;

// Test the MK_ modifier flags a mouse message carries in WPARAM.
bool Shift(WPARAM keys) { return (keys & MK_SHIFT) != 0; }
bool Ctrl(WPARAM keys) { return (keys & MK_CONTROL) != 0; }
}  // namespace

// ---- TListColumn, TListColumns

int TListColumn::Index() const
{
    // Linear search by identity; -1 when the column is not in its list.
    auto& items = FListView->FColumns.FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this) return int(i);
    return -1;
}

void TListColumn::SetCaption(const AnsiString& caption)
{
    if (caption == FCaption) return;
    FCaption = caption;
    // ColumnChanged informs the peer and sends HDN_ITEMCHANGED, also for changes made from code.
    FListView->ColumnChanged(this);
}

void TListColumn::SetWidth(int width)
{
    // The autosize values are replaced by a measured width before the range check;
    // LVSCW_AUTOSIZE_USEHEADER also counts the caption and, on the last column, the rest of the
    // client width.
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER)
        width = FListView->FittedWidth(Index(), width == LVSCW_AUTOSIZE_USEHEADER);
    // Any other negative width raises; an unchanged width notifies nobody.
    if (width < 0) RaiseRangeError();
    if (width == FWidth) return;
    FWidth = width;
    FListView->ColumnChanged(this);
}

TListColumn* TListColumns::Items(int index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[size_t(index)].get();
}

TListColumn* TListColumns::Add() { return Insert(Count()); }

TListColumn* TListColumns::Insert(int index)
{
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    LVCOLUMN column;
    // The column is made by InsertColumn through the control's messages, so message handling sees
    // every insert; the result is the new column's index.
    LRESULT result = FListView->Perform(LVM_INSERTCOLUMN, WPARAM(index), LPARAM(&column));
    // A result outside the list gives nullptr.
    return result >= 0 && result < Count() ? FItems[size_t(result)].get() : nullptr;
}

void TListColumns::Delete(int index)
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    // Goes through DeleteColumn as LVM_DELETECOLUMN, like Insert.
    FListView->Perform(LVM_DELETECOLUMN, WPARAM(index), 0);
}

// Deletes from the last column down, so each index passed to Delete stays valid.
void TListColumns::Clear()
{
    while (Count() > 0) Delete(Count() - 1);
}

// ---- TListSubItems

int TListSubItems::Count() const { return std::max(0, FItem->Texts().Count() - 1); }

AnsiString TListSubItems::Strings(int index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    // Slot 0 of the texts is the caption, so sub item n is slot n + 1.
    return AnsiString(FItem->Texts().Get(index + 1));
}

void TListSubItems::SetString(int index, const AnsiString& text)
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    // An equal text raises no change.
    if (FItem->Texts().Get(index + 1) == text) return;
    FItem->Texts().Set(index + 1, text);
    FItem->TextChanged();
}

int TListSubItems::Add(const AnsiString& text)
{
    Insert(Count(), text);
    // Returns the new last index, the one Insert just filled.
    return Count() - 1;
}

void TListSubItems::Insert(int index, const AnsiString& text)
{
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    // A row with no texts gets an empty caption first, so the new sub item lands in slot 1 and not
    // as the caption.
    if (FItem->Texts().Count() == 0) FItem->Texts().Insert(0, "");
    FItem->Texts().Insert(index + 1, text);
    FItem->TextChanged();
}

void TListSubItems::Delete(int index)
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    FItem->Texts().Delete(index + 1);
    FItem->TextChanged();
}

void TListSubItems::Clear()
{
    if (Count() == 0) return;
    // Keeps only a non-empty caption; an empty one leaves the row with no texts at all, which Cell
    // still reads as an empty caption.
    AnsiString caption = FItem->Caption();
    FItem->Texts().Clear();
    if (!caption.empty()) FItem->Texts().Insert(0, caption);
    FItem->TextChanged();
}

// ---- TListItem

TPackedTexts& TListItem::Texts() const { return FListView->FItems.FRows[size_t(FIndex)].Texts; }

AnsiString TListItem::Caption() const { return AnsiString(Cell(0)); }

std::string_view TListItem::Cell(int column) const { return FListView->FItems.Cell(FIndex, column); }

void TListItem::SetCaption(const AnsiString& caption)
{
    // Cell(0) is empty for a row without texts, so setting an empty caption there changes nothing.
    if (Cell(0) == caption) return;
    if (Texts().Count() == 0) Texts().Insert(0, caption);
    else Texts().Set(0, caption);
    TextChanged();
}

void TListItem::SetTexts(std::initializer_list<std::string_view> captionAndSubItems)
{
    // Replaces the caption and all sub items at once and raises a single change.
    Texts().Assign(captionAndSubItems);
    TextChanged();
}

// Every text change reaches the peer and OnChange as ctText.
void TListItem::TextChanged() { FListView->ItemChanged(this, ctText); }

void TListItem::SetImageIndex(int index)
{
    if (index == FImageIndex) return;
    FImageIndex = index;
    FListView->ItemChanged(this, ctImage);
}

void TListItem::SetStateIndex(int index)
{
    if (index == FStateIndex) return;
    FStateIndex = index;
    FListView->ItemChanged(this, ctState);
}

void TListItem::SetSelected(bool selected)
{
    if (selected == FSelected) return;
    TCustomListView* lv = FListView;
    // The old row is deselected first, so OnChange reports the deselection before the new
    // selection.
    if (selected && !lv->FMultiSelect) {
        // One selected row at most: the old one goes first, as the control reports it.
        while (TListItem* other = lv->Selected()) other->SetSelected(false);
    }
    FSelected = selected;
    // FSelection mirrors FSelected of the made items; Selected returns its first entry.
    if (selected) lv->FSelection.insert(this);
    else lv->FSelection.erase(this);
    lv->ItemChanged(this, ctState);
}

void TListItem::SetFocused(bool focused)
{
    if (focused == FFocused) return;
    TCustomListView* lv = FListView;
    // At most one focused row: the previous one loses focus and raises its own change first.
    if (focused && lv->FFocusedItem) lv->FFocusedItem->SetFocused(false);
    FFocused = focused;
    lv->FFocusedItem = focused ? this : nullptr;
    lv->ItemChanged(this, ctState);
}

void TListItem::MakeVisible(bool partialOK)
{
    // Coalesced: the last request before the peer's next update wins.
    FListView->FScrollItem = this;
    FListView->FScrollPartial = partialOK;
    if (TListViewPeer* peer = FListView->ListPeer()) peer->ScrollRequested();
}

void TListItem::EditCaption() { FListView->BeginEdit(this); }

// The whole row is removed through the list, not just this item.
void TListItem::Delete() { FListView->FItems.Delete(FIndex); }

// ---- TListItems

void TListItems::CheckIndex(int index) const
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
}

TListItem* TListItems::Item(int index) const
{
    CheckIndex(index);
    const TRow& row = FRows[size_t(index)];
    // Items are made on first request only; rows added through AddTexts may have none until then.
    if (!row.Item) row.Item = MakeItem(index);
    return row.Item;
}

TListItem* TListItems::MakeItem(int index) const
{
    // Blocks are freed without running destructors, which this assertion allows.
    static_assert(std::is_trivially_destructible_v<TListItem>, "items are dropped with their blocks");
    constexpr std::size_t BlockItems = 4096;
    void* slot;
    // Slots of deleted items are reused before a block is carved further.
    if (!FFreeItems.empty()) {
        slot = FFreeItems.back();
        FFreeItems.pop_back();
    } else {
        if (FItemsLeft == 0) {
            FItemBlocks.emplace_back(new std::byte[BlockItems * sizeof(TListItem)]);
            FItemsLeft = BlockItems;
        }
        // Slots are handed out from the start of the newest block: with 4096 left the offset is 0,
        // with 4095 left it is one item further.
        slot = FItemBlocks.back().get() + (BlockItems - FItemsLeft--) * sizeof(TListItem);
    }
    auto* item = new (slot) TListItem(FListView);
    item->FIndex = index;
    return item;
}

const TListItem* TListItems::Made(int index) const
{
    CheckIndex(index);
    // Unlike Item, never makes an item: nullptr means the row has none yet.
    return FRows[size_t(index)].Item;
}

std::string_view TListItems::Cell(int index, int column) const
{
    CheckIndex(index);
    const TPackedTexts& texts = FRows[size_t(index)].Texts;
    // Column 0 reads as empty on a row with no texts; a missing sub item raises with its sub item
    // index, column - 1.
    if (column == 0) return texts.Count() ? texts.Get(0) : std::string_view();
    if (column < 1 || column >= texts.Count()) RaiseListIndexError(column - 1);
    return texts.Get(column);
}

int TListItems::SubItemCount(int index) const
{
    CheckIndex(index);
    return std::max(0, FRows[size_t(index)].Texts.Count() - 1);
}

TListItem* TListItems::Add()
{
    FRows.emplace_back();
    // Add makes the item at once and tells the peer that rows were appended, not that the
    // structure changed.
    TListItem* item = Item(Count() - 1);
    if (TListViewPeer* peer = FListView->ListPeer()) peer->RowsAppended();
    return item;
}

void TListItems::AddTexts(std::initializer_list<std::string_view> captionAndSubItems, int stateIndex)
{
    // Records start at even addresses: the texts tell a borrowed record by its address's low bit.
    std::size_t size = (TPackedTexts::RecordSize(captionAndSubItems) + 1) & ~std::size_t(1);
    if (size > FStoreLeft) {
        // A block is at least 1 MiB, or the record's size when larger; what was left of the
        // previous block stays unused.
        std::size_t block = std::max<std::size_t>(size, 1 << 20);
        FStore.emplace_back(new char[block]);
        FStoreNext = FStore.back().get();
        FStoreLeft = block;
    }
    TPackedTexts::WriteRecord(FStoreNext, captionAndSubItems);
    FRows.emplace_back();
    // The row points into the store instead of copying, so the store must last as long as the
    // rows; Clear frees both together.
    FRows.back().Texts.Borrow(FStoreNext);
    FStoreNext += size;
    FStoreLeft -= size;
    if (TListViewPeer* peer = FListView->ListPeer()) peer->RowsAppended();
    // An item is made only when OnChange is set or a state index is given, so bulk appends without
    // a handler make no TListItem.
    if (FListView->OnChange) Item(Count() - 1)->TextChanged();
    if (stateIndex != -1) Item(Count() - 1)->SetStateIndex(stateIndex);
}

void TListItems::Renumber(int from)
{
    // Only made items carry an index; rows without one need no update.
    for (int i = from; i < Count(); ++i)
        if (TListItem* item = FRows[size_t(i)].Item) item->FIndex = i;
}

TListItem* TListItems::Insert(int index)
{
    // Inserting at the end is an append, reported as RowsAppended.
    if (index == Count()) return Add();
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    // Rows from index on shift down one, so their items are renumbered before the new item is
    // made.
    FRows.emplace(FRows.begin() + index);
    Renumber(index);
    TListItem* item = Item(index);
    FListView->StructureChanged();
    return item;
}

void TListItems::Delete(int index)
{
    CheckIndex(index);
    if (TListItem* item = FRows[size_t(index)].Item) {
        // ItemRemoved clears every control pointer to the item before its slot goes on the free
        // list; the object itself is not destroyed.
        FListView->ItemRemoved(item);
        FFreeItems.push_back(item);
    }
    FRows.erase(FRows.begin() + index);
    Renumber(index);
    FListView->StructureChanged();
}

void TListItems::Clear()
{
    if (FRows.empty()) return;
    // Every pointer into the items is reset and the editor stopped before their blocks are freed,
    // so nothing refers to freed memory.
    FListView->FEditItem = nullptr;
    if (TListViewPeer* peer = FListView->ListPeer()) peer->StopEditor();
    FListView->FSelection.clear();
    FListView->FFocusedItem = nullptr;
    FListView->FAnchorItem = nullptr;
    FListView->FScrollItem = nullptr;
    FListView->FPendingEdit = nullptr;
    FListView->FEditedItem = nullptr;
    FRows.clear();
    // Nothing is kept for rows to come: a list emptied of a million rows gives their memory back.
    FRows.shrink_to_fit();
    FItemBlocks.clear();
    FItemsLeft = 0;
    FFreeItems.clear();
    FFreeItems.shrink_to_fit();
    FStore.clear();
    FStore.shrink_to_fit();
    FStoreNext = nullptr;
    FStoreLeft = 0;
    if (TListViewPeer* peer = FListView->ListPeer()) peer->Cleared();
}

int TListItems::IndexOf(const TListItem* item) const
{
    // Linear search over the rows' made items by identity; -1 when none matches.
    for (size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].Item == item) return int(i);
    return -1;
}

// order[i] is the old index of the row that ends up at i: with order {2, 0, 1}, old row 2 becomes
// row 0. Only the texts and selection marks move; item objects, with their image and state
// indexes, stay with their positions.
void TListItems::Permute(const std::vector<int>& order)
{
    const int count = Count();
    // An order of the wrong length raises with its length before anything changes.
    if (int(order.size()) != count) RaiseListIndexError(int(order.size()));
    // Marks are read before the texts move, since afterwards they would be read at the wrong rows.
    std::vector<bool> selected(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const TListItem* item = FRows[size_t(i)].Item;
        selected[size_t(i)] = item && item->FSelected;
    }
    // A wrong order is refused before any row moves.
    std::vector<bool> taken(static_cast<size_t>(count));
    for (int from : order) {
        // Out-of-range or repeated indexes raise, so an accepted order is a permutation.
        if (from < 0 || from >= count || taken[size_t(from)]) RaiseListIndexError(from);
        taken[size_t(from)] = true;
    }
    // Gathered in order and put back: the rows are read independently of each other, so that a
    // million scattered reads overlap instead of waiting one for another along the cycles.
    std::vector<TPackedTexts> texts(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) texts[size_t(i)] = std::move(FRows[size_t(order[size_t(i)])].Texts);
    for (int i = 0; i < count; ++i) FRows[size_t(i)].Texts = std::move(texts[size_t(i)]);
    // FSelection is rebuilt in ascending row order, so each insert can use the end as its hint.
    FListView->FSelection.clear();
    for (int i = 0; i < count; ++i) {
        bool mark = selected[size_t(order[size_t(i)])];
        // Item(i) makes an item only where a mark changes or the row ends up selected.
        if (mark != selected[size_t(i)]) Item(i)->FSelected = mark;
        if (mark) FListView->FSelection.insert(FListView->FSelection.end(), Item(i));
    }
    // A slow second click meant the texts it hit, which now stand elsewhere.
    if (TListItem* pending = FListView->FPendingEdit; pending && order[size_t(pending->FIndex)] != pending->FIndex)
        FListView->FPendingEdit = nullptr;
    // Told only once every row stands in its place, so that handlers see the whole new order.
    for (int i = 0; i < count; ++i) {
        int from = order[size_t(i)];
        // Rows that stayed put raise no change; a moved row raises ctText and, if its mark
        // changed, ctState.
        if (from == i) continue;
        TListItem* item = Item(i);
        FListView->ItemChanged(item, ctText);
        if (item->FSelected != selected[size_t(i)]) FListView->ItemChanged(item, ctState);
    }
}

// ---- TCustomListView

TCustomListView::TCustomListView(TComponent* AOwner) : TWinControl(AOwner), FColumns(this), FItems(this)
{
    SetBounds(0, 0, 250, 150);
    SetColor(clWindow);
    SetTabStop(true);
}

TCustomListView::~TCustomListView()
{
    // The peer must not reach the rows while they go.
    ReleasePeer();
}

TListViewPeer* TCustomListView::ListPeer() const { return static_cast<TListViewPeer*>(Peer()); }

QWidget* TCustomListView::CreatePeer(QWidget* parentPeer) { return new TListViewPeer(this, parentPeer); }

void TCustomListView::UpdatePeer()
{
    TWinControl::UpdatePeer();
    if (TListViewPeer* peer = ListPeer()) {
        // The peer takes the control's font and redraws its rows.
        peer->setFont(Font().ToQFont());
        peer->DataChanged();
    }
}

TListItem* TCustomListView::Selected() const { return FSelection.empty() ? nullptr : *FSelection.begin(); }

// A non-null item joins the selection, clearing the others only in single-select mode; nullptr
// deselects every row one at a time, raising a change for each.
void TCustomListView::SetSelected(TListItem* item)
{
    if (item) {
        item->SetSelected(true);
        return;
    }
    while (TListItem* s = Selected()) s->SetSelected(false);
}

void TCustomListView::SetItemFocused(TListItem* item)
{
    if (item) item->SetFocused(true);
    else if (FFocusedItem) FFocusedItem->SetFocused(false);
}

TListItem* TCustomListView::TopItem()
{
    if (FItems.Count() == 0) return nullptr;
    TListViewPeer* peer = ListPeer();
    if (!peer) return FItems.Item(0);
    // Flush applies pending changes to the peer before its geometry is read; without a peer the
    // first row counts as the top.
    peer->Flush();
    // The peer's top row is clamped into the list's range.
    return FItems.Item(std::clamp(peer->TopRow(), 0, FItems.Count() - 1));
}

int TCustomListView::VisibleRowCount()
{
    TListViewPeer* peer = ListPeer();
    if (!peer) return 0;
    peer->Flush();
    return peer->FullyVisibleRows();
}

TListItem* TCustomListView::GetItemAt(int x, int y)
{
    TListViewPeer* peer = ListPeer();
    if (!peer) return nullptr;
    peer->Flush();
    int row = peer->RowAt(x, y);
    // A position off the rows gives nullptr.
    return row >= 0 && row < FItems.Count() ? FItems.Item(row) : nullptr;
}

void TCustomListView::Scroll(int dx, int dy)
{
    TListViewPeer* peer = ListPeer();
    if (!peer) return;
    peer->Flush();
    int rowHeight = std::max(1, peer->RowHeight());
    // Pixels become whole rows, rounded away from zero: with 18-pixel rows, dy 20 scrolls 2 rows
    // and dy -20 scrolls -2; dx stays in pixels.
    int rows = dy > 0 ? (dy + rowHeight - 1) / rowHeight : dy < 0 ? -((-dy + rowHeight - 1) / rowHeight) : 0;
    peer->ScrollByRows(rows);
    if (dx != 0) peer->horizontalScrollBar()->setValue(peer->horizontalScrollBar()->value() + dx);
}

void TCustomListView::SetMultiSelect(bool on)
{
    if (on == FMultiSelect) return;
    FMultiSelect = on;
    if (!on) {
        // Keep the first selected row only.
        TListItem* first = Selected();
        // Deselecting the others raises a change for each of them.
        for (auto& row : FItems.FRows)
            if (row.Item && row.Item != first && row.Item->FSelected) row.Item->SetSelected(false);
    }
}

void TCustomListView::SetRowSelect(bool on)
{
    if (on == FRowSelect) return;
    FRowSelect = on;
    // Row select changes how rows are drawn, so the peer redraws its data; grid lines and column
    // clicks go to the peer's columns instead.
    if (TListViewPeer* peer = ListPeer()) peer->DataChanged();
}

void TCustomListView::SetHideSelection(bool on)
{
    if (on == FHideSelection) return;
    FHideSelection = on;
    if (TListViewPeer* peer = ListPeer()) peer->DataChanged();
}

void TCustomListView::SetGridLines(bool on)
{
    if (on == FGridLines) return;
    FGridLines = on;
    if (TListViewPeer* peer = ListPeer()) peer->ColumnsChanged();
}

void TCustomListView::SetColumnClick(bool on)
{
    if (on == FColumnClick) return;
    FColumnClick = on;
    if (TListViewPeer* peer = ListPeer()) peer->ColumnsChanged();
}

void TCustomListView::ReplaceImages(TImageList*& slot, TImageList* images)
{
    if (images == slot) return;
    TImageList* old = slot;
    // The slot is updated before the check below, so it compares the old list against both current
    // slots: a list still held by the other slot keeps its notification.
    slot = images;
    // One image list may serve both slots.
    if (old && old != FSmallImages && old != FStateImages) old->RemoveFreeNotification(this);
    if (images) images->FreeNotification(this);
    if (TListViewPeer* peer = ListPeer()) peer->StructureChanged();
}

void TCustomListView::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation != opRemove || !component) return;
    // Both slots are cleared when they share the removed list.
    if (component == FSmallImages) ReplaceImages(FSmallImages, nullptr);
    if (component == FStateImages) ReplaceImages(FStateImages, nullptr);
}

void TCustomListView::ColumnChanged(TListColumn* column)
{
    if (TListViewPeer* peer = ListPeer()) peer->ColumnsChanged();
    // The header reports every change of one of its items, from code as from a drag.
    HeaderNotify(HDN_ITEMCHANGED, column->Index());
}

void TCustomListView::ColumnResizedByUser(int column, int width)
{
    if (column < 0 || column >= FColumns.Count()) return;
    // Sets the width directly, not through SetWidth, so ColumnsChanged is not called; only the
    // header notification is sent.
    FColumns.FItems[size_t(column)]->FWidth = width;
    HeaderNotify(HDN_ITEMCHANGED, column);
}

void TCustomListView::HeaderNotify(int code, int column)
{
    NMHEADER header;
    header.hdr.code = code;
    header.iItem = column;
    // Sent through Perform so the control's message handling, including WndProc's WM_NOTIFY case,
    // sees it.
    Perform(WM_NOTIFY, 0, LPARAM(&header));
}

int TCustomListView::FittedWidth(int column, bool withCaption) const
{
    // Qt must be running to measure text.
    Application->EnsureQt();
    QFontMetrics metrics(Font().ToQFont());
    int width = 0;
    for (int i = 0; i < FItems.Count(); ++i) {
        // Rows with too few sub items have no cell in the column and are skipped.
        if (column > 0 && column > FItems.SubItemCount(i)) continue;
        // Each cell is measured on a prefix bounded by MaxFittedWidth and capped there, so a very
        // long text costs no more than one that fills the screen.
        width = std::max(width, std::min(MaxFittedWidth, metrics.horizontalAdvance(ShownPart(FItems.Cell(i, column), MaxFittedWidth))));
    }
    if (column == 0) {
        // Column 0 also holds the state and small images, plus 1 and 2 pixels of gap: with
        // 16-pixel small images and a widest text of 50, the width is 50 + 18 + 12 = 80.
        if (TImageList* states = StateImages()) width += states->Width() + 1;
        if (TImageList* images = SmallImages()) width += images->Width() + 2;
    }
    width += CellPadding;
    if (withCaption) {
        width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(FColumns.Items(column)->Caption())) + CellPadding);
        if (column == FColumns.Count() - 1) {
            // The last column takes what is left of the client area.
            int others = 0;
            for (int i = 0; i < column; ++i) others += FColumns.Items(i)->Width();
            // 4 pixels are kept back from the client width; if the other columns already exceed
            // it, the measured width stands.
            width = std::max(width, ClientWidth() - 4 - others);
        }
    }
    return width;
}

void TCustomListView::ItemChanged(TListItem* item, TItemChange change)
{
    // The peer repaints the row before OnChange runs.
    if (TListViewPeer* peer = ListPeer()) peer->RowChanged(item->FIndex);
    Change(item, change);
}

void TCustomListView::Change(TListItem* item, TItemChange change)
{
    if (OnChange) OnChange(this, item, change);
}

void TCustomListView::ItemRemoved(TListItem* item)
{
    // Removing the row being edited ends the editor.
    if (item == FEditItem) {
        FEditItem = nullptr;
        if (TListViewPeer* peer = ListPeer()) peer->StopEditor();
    }
    // Every pointer the control holds to the item is cleared, since its slot will be reused.
    if (item->FSelected) FSelection.erase(item);
    if (item == FFocusedItem) FFocusedItem = nullptr;
    if (item == FAnchorItem) FAnchorItem = nullptr;
    if (item == FScrollItem) FScrollItem = nullptr;
    if (item == FPendingEdit) FPendingEdit = nullptr;
    if (item == FEditedItem) FEditedItem = nullptr;
}

void TCustomListView::StructureChanged()
{
    if (TListViewPeer* peer = ListPeer()) peer->StructureChanged();
}

void TCustomListView::ColClick(TListColumn* column)
{
    if (OnColumnClick) OnColumnClick(this, column);
}

// ---- messages

void TCustomListView::InsertColumn(TMessage& m)
{
    const auto* spec = reinterpret_cast<const LVCOLUMN*>(m.LParam);
    // Out-of-range indexes are clamped: inserting at 10 into a 3-column list appends.
    int index = std::clamp(int(m.WParam), 0, FColumns.Count());
    auto* column = new TListColumn(this);
    FColumns.FItems.emplace(FColumns.FItems.begin() + index, column);
    // A null spec leaves the caption and width at the column's defaults.
    if (spec) {
        // The caption is set and the column is already in the list before FittedWidth runs, since
        // fitting with the header reads both.
        column->FCaption = spec->pszText ? spec->pszText : "";
        bool fit = spec->cx == LVSCW_AUTOSIZE || spec->cx == LVSCW_AUTOSIZE_USEHEADER;
        // Negative widths other than the autosize values become 0.
        column->FWidth = fit ? FittedWidth(index, spec->cx == LVSCW_AUTOSIZE_USEHEADER) : std::max(0, spec->cx);
    }
    StructureChanged();
    m.Result = index;
}

void TCustomListView::DeleteColumn(TMessage& m)
{
    int index = int(m.WParam);
    if (index < 0 || index >= FColumns.Count()) {
        // Result 0 for an out-of-range index, 1 when a column was removed.
        m.Result = 0;
        return;
    }
    FColumns.FItems.erase(FColumns.FItems.begin() + index);
    StructureChanged();
    m.Result = 1;
}

void TCustomListView::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case LVM_INSERTCOLUMN:
        InsertColumn(m);
        return;
    case LVM_DELETECOLUMN:
        DeleteColumn(m);
        return;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHEADER*>(m.LParam);
        // Header clicks count only while ColumnClick is on and the column exists.
        if (header && header->hdr.code == HDN_ITEMCLICK && FColumnClick && header->iItem >= 0 &&
            header->iItem < FColumns.Count())
            ColClick(FColumns.Items(header->iItem));
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The control selects before the mouse events run, so their handlers see the new rows.
        MouseSelect(mbLeft, m.WParam, m.LParamLo(), m.LParamHi(), m.Msg == WM_LBUTTONDBLCLK);
        break;
    case WM_RBUTTONDOWN:
        MouseSelect(mbRight, m.WParam, m.LParamLo(), m.LParamHi(), false);
        break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        // Gaining or losing focus redraws the rows through the peer.
        if (TListViewPeer* peer = ListPeer()) peer->DataChanged();
        break;
    default:
        break;
    }
    // Every message, handled here or not, continues to the base class.
    TWinControl::WndProc(m);
}

void TCustomListView::DefaultHandler(TMessage& m)
{
    // Arrow, page, Home, End and F2 keys act in the default handling of WM_KEYDOWN.
    if (m.Msg == WM_KEYDOWN) KeyNavigate(int(m.WParam));
    TWinControl::DefaultHandler(m);
}

TWindowScrollBar* TCustomListView::ScrollBarOf(int bar)
{
    // The bars are refreshed from the peer before being returned; ScrollBarChanged pushes edits
    // back to it.
    if (TListViewPeer* peer = ListPeer()) peer->SyncScrollBars(FHorzBar, FVertBar);
    return bar == SB_HORZ ? &FHorzBar : bar == SB_VERT ? &FVertBar : nullptr;
}

void TCustomListView::ScrollBarChanged()
{
    if (TListViewPeer* peer = ListPeer()) peer->ApplyScrollBars(FHorzBar, FVertBar);
}

// ---- input

void TCustomListView::SelectOnly(TListItem* item)
{
    // Only the selected rows are visited, in row order, however many rows the list holds.
    std::vector<TListItem*> others;
    for (TListItem* selected : FSelection)
        if (selected != item) others.push_back(selected);
    // Collected first: SetSelected erases from FSelection, which would break a loop over it.
    for (TListItem* other : others) other->SetSelected(false);
    if (item) item->SetSelected(true);
}

void TCustomListView::SelectRange(int from, int to)
{
    // Reversed ranges are swapped: 5 to 2 selects 2 to 5.
    if (from > to) std::swap(from, to);
    // The rows outside the range that lose their mark, then the range in row order.
    std::vector<TListItem*> outside;
    for (TListItem* selected : FSelection)
        if (selected->FIndex < from || selected->FIndex > to) outside.push_back(selected);
    for (TListItem* row : outside)
        if (row->FIndex < from) row->SetSelected(false);
    for (int i = from; i <= to; ++i) {
        TListItem* item = FItems.Item(i);
        if (!item->FSelected) item->SetSelected(true);
    }
    // Rows after the range lose their marks last, so changes are raised in ascending row order
    // throughout.
    for (TListItem* row : outside)
        if (row->FIndex > to) row->SetSelected(false);
}

void TCustomListView::MouseSelect(TMouseButton button, WPARAM keys, int x, int y, bool dblClick)
{
    if (dblClick) {
        // A double click bumps the click counter, which voids any pending slow-click edit, and
        // drops its target.
        ++FEditClick;
        FPendingEdit = nullptr;
    }
    if (CanFocus()) SetFocus();
    TListViewPeer* peer = ListPeer();
    if (!peer) return;
    // Pending changes reach the peer before hit testing.
    peer->Flush();
    int column = -1;
    int row = peer->RowAt(x, y, &column);
    // Outside RowSelect only the caption column hits a row.
    TListItem* hit = row >= 0 && row < FItems.Count() && (FRowSelect || column == 0) ? FItems.Item(row) : nullptr;
    if (!hit) {
        // A plain left click on empty space clears the selection; Ctrl or Shift keep it.
        if (button == mbLeft && !Ctrl(keys) && !Shift(keys)) SetSelected(nullptr);
        return;
    }
    // Read before the selection changes: only a click on the sole selected, focused row can start
    // an edit.
    bool wasCurrent = hit->FSelected && hit->FFocused && SelCount() == 1;
    if (FMultiSelect && button == mbLeft && Ctrl(keys)) {
        hit->SetSelected(!hit->FSelected);
        // Ctrl toggles one row and moves the anchor there; Shift extends from the anchor, or from
        // row 0 without one, and keeps the anchor; a right click on a selected row keeps the whole
        // selection.
        FAnchorItem = hit;
    } else if (FMultiSelect && button == mbLeft && Shift(keys)) {
        SelectRange(FAnchorItem ? FAnchorItem->FIndex : 0, row);
    } else if (!(button == mbRight && hit->FSelected)) {
        SelectOnly(hit);
        FAnchorItem = hit;
    }
    hit->SetFocused(true);
    hit->MakeVisible(false);
    // A second, slow click on the current row's caption edits it.
    if (button == mbLeft && !dblClick && wasCurrent && column == 0 && !FReadOnly && !(keys & (MK_SHIFT | MK_CONTROL))) {
        // The timer holds the window handle and a click number, not the control: it acts only if
        // the control still exists, no later click or double click came, and the row is still
        // focused.
        HWND self = Handle();
        FPendingEdit = hit;
        unsigned click = ++FEditClick;
        // The wait is one double-click interval so that a double click can void it; with the peer
        // as context, it never fires once the peer is gone.
        QTimer::singleShot(QApplication::doubleClickInterval(), peer, [self, click] {
            auto* lv = dynamic_cast<TCustomListView*>(FindControl(self));
            if (!lv || lv->FEditClick != click) return;
            TListItem* target = std::exchange(lv->FPendingEdit, nullptr);
            if (target && target->FFocused) CallGuarded([&] { lv->BeginEdit(target); });
        });
    }
}

void TCustomListView::KeyNavigate(int key)
{
    if (key == VK_F2) {
        // F2 edits the focused row's caption.
        if (FFocusedItem) BeginEdit(FFocusedItem);
        return;
    }
    if (key != VK_UP && key != VK_DOWN && key != VK_HOME && key != VK_END && key != VK_PRIOR && key != VK_NEXT) return;
    int count = FItems.Count();
    if (count == 0) return;
    TListViewPeer* peer = ListPeer();
    // A page is one less than the fully visible rows, at least 1: with 20 visible rows, Page Down
    // from row 10 goes to 29.
    int page = peer ? std::max(1, peer->FullyVisibleRows() - 1) : 1;
    int current = FFocusedItem ? FFocusedItem->FIndex : -1;
    int target = current;
    switch (key) {
    case VK_UP: target = current < 0 ? 0 : current - 1; break;
    case VK_DOWN: target = current + 1; break;
    case VK_HOME: target = 0; break;
    case VK_END: target = count - 1; break;
    case VK_PRIOR: target = current - page; break;
    // Without a focused row, Down and Up both go to row 0 and Page Down to row page.
    case VK_NEXT: target = current < 0 ? page : current + page; break;
    default: break;
    }
    // Targets past either end stop at the first or last row.
    target = std::clamp(target, 0, count - 1);
    TListItem* item = FItems.Item(target);
    bool shift = (QApplication::keyboardModifiers() & Qt::ShiftModifier) != 0;
    bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    // Shift extends from the anchor, or just selects the target without one; Ctrl moves only the
    // focus; otherwise the target alone is selected and becomes the anchor.
    if (FMultiSelect && shift) {
        SelectRange(FAnchorItem ? FAnchorItem->FIndex : target, target);
    } else if (!(FMultiSelect && ctrl)) {
        SelectOnly(item);
        FAnchorItem = item;
    }
    item->SetFocused(true);
    item->MakeVisible(false);
}

void TCustomListView::BeginEdit(TListItem* item)
{
    if (FReadOnly || !item) return;
    TListViewPeer* peer = ListPeer();
    if (!peer) return;
    // The first flush brings the peer up to date; MakeVisible then queues a scroll, which the
    // second flush performs so the editor opens at the row's visible position.
    peer->Flush();
    FEditItem = item;
    item->MakeVisible(false);
    peer->Flush();
    peer->StartEditor(item->FIndex, item->Caption());
}

void TCustomListView::EndEdit(const AnsiString& text, bool accept)
{
    TListItem* item = FEditItem;
    // Cleared before the handler runs, so a cancelled or repeated end does nothing further.
    FEditItem = nullptr;
    if (!accept || !item) return;
    AnsiString s = text;
    // The handler may delete the row: then there is no caption to set.
    FEditedItem = item;
    if (OnEdited) OnEdited(this, item, s);
    // ItemRemoved clears FEditedItem if the handler deleted the row; otherwise the caption becomes
    // s after the handler has seen it.
    if (TListItem* edited = std::exchange(FEditedItem, nullptr)) edited->SetCaption(s);
}
