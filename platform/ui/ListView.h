#pragma once
// The report-style list view: columns and rows live here, a Qt table shows them through a model
// adapter (ListViewPeer.h) that is told of changes once per turn of the message loop.
//
// A row has a caption, sub-items (any number, whatever the columns: column c shows sub-item
// c - 1, and a removed column leaves the rows' texts alone), an image, a state image, a data
// reference and selected and focused marks, which are distinct. OnChange runs for every change of
// a caption, sub-item, image, state image, selected or focused mark, from code as from the user.
// Columns are inserted and removed through LVM_INSERTCOLUMN and LVM_DELETECOLUMN so that a derived
// control can take those messages over; the header's notifications arrive as WM_NOTIFY.

#include "CommCtrl.h"
#include "Controls.h"
#include "PackedTexts.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

class TCustomListView;
class TListItem;
class TImageList;
class TListViewPeer;

enum TItemChange { ctText, ctImage, ctState };
class TListColumn;
using TLVChangeEvent = std::function<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVColumnClickEvent = std::function<void(TObject* Sender, TListColumn* Column)>;
using TLVEditedEvent = std::function<void(TObject* Sender, TListItem* Item, AnsiString& S)>;

class TListColumn {
public:
    TCustomListView* ListView() const { return FListView; }
    int Index() const;
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    // The width the control has now, a user's drag included. 0 hides the column;
    // LVSCW_AUTOSIZE and LVSCW_AUTOSIZE_USEHEADER fit it to its cells (and its caption).
    int Width() const { return FWidth; }
    void SetWidth(int width);

private:
    friend class TCustomListView;
    explicit TListColumn(TCustomListView* listView) : FListView(listView) {}
    TCustomListView* FListView;
    AnsiString FCaption;
    int FWidth = 50;
};

class TListColumns {
public:
    int Count() const { return int(FItems.size()); }
    TListColumn* Items(int index) const;
    // Appends a column; nullptr when the control refused the insertion.
    TListColumn* Add();
    TListColumn* Insert(int index);
    void Delete(int index);
    void Clear();

private:
    friend class TCustomListView;
    friend class TListColumn;
    explicit TListColumns(TCustomListView* listView) : FListView(listView) {}
    TCustomListView* FListView;
    std::vector<std::unique_ptr<TListColumn>> FItems;
};

// A row's sub-items: a view of the row, cheap to pass by value.
class TListSubItems {
public:
    int Count() const;
    AnsiString Strings(int index) const;   // EListError "List index out of bounds (%d)"
    void SetString(int index, const AnsiString& text);
    int Add(const AnsiString& text);
    void Insert(int index, const AnsiString& text);
    void Delete(int index);
    void Clear();

private:
    friend class TListItem;
    explicit TListSubItems(TListItem* item) : FItem(item) {}
    TListItem* FItem;
};

class TListItem {
public:
    TCustomListView* ListView() const { return FListView; }
    int Index() const { return FIndex; }
    AnsiString Caption() const;
    void SetCaption(const AnsiString& caption);
    TListSubItems SubItems() const { return TListSubItems(const_cast<TListItem*>(this)); }
    // Sets the caption and the sub-items at once: one change of the row's text.
    void SetTexts(std::initializer_list<std::string_view> captionAndSubItems);
    // The text of column c: the caption for 0, else sub-item c - 1 (EListError when missing).
    // Valid until the row next changes.
    std::string_view Cell(int column) const;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    // -1: none; k shows image k of the state images.
    int StateIndex() const { return FStateIndex; }
    void SetStateIndex(int index);
    void* Data() const { return FData; }
    void SetData(void* data) { FData = data; }
    bool Selected() const { return FSelected; }
    void SetSelected(bool selected);
    bool Focused() const { return FFocused; }
    void SetFocused(bool focused);
    // Scrolls the row into view; with partialOK a row that shows in part is left as it is.
    void MakeVisible(bool partialOK);
    // Starts in-place editing of the caption (when the list is not read-only).
    void EditCaption();
    // Removes the row; the item is gone afterwards.
    void Delete();

private:
    friend class TListItems;
    friend class TListSubItems;
    friend class TCustomListView;
    explicit TListItem(TCustomListView* listView) : FListView(listView) {}
    void TextChanged();
    // The row's texts, kept by the list: text 0 is the caption, text k + 1 sub-item k; a row
    // without texts has an empty caption.
    TPackedTexts& Texts() const;
    TCustomListView* FListView;
    void* FData = nullptr;
    int FIndex = 0;
    int FImageIndex = 0;
    int FStateIndex = -1;
    bool FSelected = false;
    bool FFocused = false;
};

// The rows. A row's item is made when a caller first asks for it and lives as long as the row;
// a row that nobody asks for as an item (a big unit's lines) costs its texts and a few bytes.
class TListItems {
public:
    int Count() const { return int(FRows.size()); }
    TListItem* Item(int index) const;   // EListError
    TListItem* operator[](int index) const { return Item(index); }
    TListItem* Add();
    // Appends a row with these texts and state image as Add, SetTexts and SetStateIndex do, its
    // texts in the list's store and its item made only when a change handler is to hear of it or
    // the row has a state image.
    void AddTexts(std::initializer_list<std::string_view> captionAndSubItems, int stateIndex = -1);
    // The text of column c of a row (as TListItem::Cell) and its number of sub-items, read
    // without making its item.
    std::string_view Cell(int index, int column) const;
    int SubItemCount(int index) const;
    // The row's item when one was made, else nullptr: such a row has the marks and images of a
    // new row.
    const TListItem* Made(int index) const;
    TListItem* Insert(int index);
    void Delete(int index);
    void Clear();
    int IndexOf(const TListItem* item) const;
    // Rearranges the rows' texts and selected marks at once: position i takes those of row
    // order[i] (order holds every index once). Everything else stays at its position; each row
    // whose texts or mark moved reports its change afterwards.
    void Permute(const std::vector<int>& order);

private:
    friend class TCustomListView;
    friend class TListItem;
    explicit TListItems(TCustomListView* listView) : FListView(listView) {}
    void CheckIndex(int index) const;
    void Renumber(int from);
    TListItem* MakeItem(int index) const;
    struct TRow {
        TPackedTexts Texts;
        mutable TListItem* Item = nullptr;
    };
    TCustomListView* FListView;
    // Chunks, not one array: millions of rows are never copied to grow, nor doubled.
    std::deque<TRow> FRows;
    // Items are made in blocks that live until the list is emptied, and a deleted row's item is
    // made anew for a later row: a million rows asked for as items cost no allocation each.
    mutable std::vector<std::unique_ptr<std::byte[]>> FItemBlocks;
    mutable std::size_t FItemsLeft = 0;
    mutable std::vector<TListItem*> FFreeItems;
    // The records of rows appended in bulk, in blocks that never move, freed with every row.
    std::vector<std::unique_ptr<char[]>> FStore;
    char* FStoreNext = nullptr;
    std::size_t FStoreLeft = 0;
};

class TCustomListView : public TWinControl {
public:
    explicit TCustomListView(TComponent* AOwner);
    ~TCustomListView() override;
    AnsiString ClassName() const override { return "TCustomListView"; }

    TListColumns* Columns() { return &FColumns; }
    TListItems* Items() { return &FItems; }
    const TListItems* Items() const { return &FItems; }

    // The first selected row, or nullptr; setting selects that row (nullptr: none).
    TListItem* Selected() const;
    void SetSelected(TListItem* item);
    int SelCount() const { return int(FSelection.size()); }
    TListItem* ItemFocused() const { return FFocusedItem; }
    void SetItemFocused(TListItem* item);

    // The first row shown, or nullptr.
    TListItem* TopItem();
    // Rows that fit wholly into the view.
    int VisibleRowCount();
    // The row at (x, y) in the control's coordinates, or nullptr.
    TListItem* GetItemAt(int x, int y);
    // Scrolls by dx pixels and dy pixels (whole rows, rounded away from zero).
    void Scroll(int dx, int dy);

    bool MultiSelect() const { return FMultiSelect; }
    void SetMultiSelect(bool on);
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool on) { FReadOnly = on; }
    bool RowSelect() const { return FRowSelect; }
    void SetRowSelect(bool on);
    bool HideSelection() const { return FHideSelection; }
    void SetHideSelection(bool on);
    bool GridLines() const { return FGridLines; }
    void SetGridLines(bool on);
    // Whether header clicks are column clicks.
    bool ColumnClick() const { return FColumnClick; }
    void SetColumnClick(bool on);
    // Image lists are the form's; the list view lets go of one that is freed.
    TImageList* SmallImages() const { return FSmallImages; }
    void SetSmallImages(TImageList* images) { ReplaceImages(FSmallImages, images); }
    TImageList* StateImages() const { return FStateImages; }
    void SetStateImages(TImageList* images) { ReplaceImages(FStateImages, images); }
    bool IsEditing() const { return FEditItem != nullptr; }

    TLVChangeEvent OnChange;
    TLVColumnClickEvent OnColumnClick;
    TLVEditedEvent OnEdited;

    void WndProc(TMessage& message) override;
    TWindowScrollBar* ScrollBarOf(int bar) override;
    void ScrollBarChanged() override;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void DefaultHandler(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void ColClick(TListColumn* column);
    virtual void Change(TListItem* item, TItemChange change);

private:
    friend class TListColumn;
    friend class TListColumns;
    friend class TListItem;
    friend class TListItems;
    friend class TListSubItems;
    friend class TListViewPeer;
    TListViewPeer* ListPeer() const;
    void InsertColumn(TMessage& message);
    void DeleteColumn(TMessage& message);
    int FittedWidth(int column, bool withCaption) const;
    void HeaderNotify(int code, int column);
    void ColumnChanged(TListColumn* column);
    void ItemChanged(TListItem* item, TItemChange change);
    void ItemRemoved(TListItem* item);
    void StructureChanged();
    void SelectOnly(TListItem* item);
    void SelectRange(int from, int to);
    void MouseSelect(TMouseButton button, WPARAM keys, int x, int y, bool dblClick);
    void KeyNavigate(int key);
    void BeginEdit(TListItem* item);
    // Called by the peer when the in-place edit ends.
    void EndEdit(const AnsiString& text, bool accept);
    // Called by the peer after a user's drag changed a column.
    void ColumnResizedByUser(int column, int width);
    // The pending scroll-into-view request, applied by the peer's next update.
    TListItem* FScrollItem = nullptr;
    bool FScrollPartial = false;

    TListColumns FColumns;
    TListItems FItems;
    // The selected rows in row order. Deleting or inserting rows keeps the order of the others,
    // so only a permutation has to sort them anew.
    struct TRowOrder {
        bool operator()(const TListItem* a, const TListItem* b) const { return a->Index() < b->Index(); }
    };
    std::set<TListItem*, TRowOrder> FSelection;
    TListItem* FFocusedItem = nullptr;
    TListItem* FAnchorItem = nullptr;
    TListItem* FEditItem = nullptr;
    // Counts the clicks that may start editing; a double click outdates the pending one.
    unsigned FEditClick = 0;
    // The rows a delayed edit and a finishing edit act upon; each is dropped when its row goes
    // (or, for the delayed edit, when the row's texts move away).
    TListItem* FPendingEdit = nullptr;
    TListItem* FEditedItem = nullptr;
    bool FMultiSelect = false;
    bool FReadOnly = false;
    bool FRowSelect = false;
    bool FHideSelection = true;
    bool FGridLines = false;
    bool FColumnClick = true;
    void ReplaceImages(TImageList*& slot, TImageList* images);
    TImageList* FSmallImages = nullptr;
    TImageList* FStateImages = nullptr;
    TWindowScrollBar FHorzBar;
    TWindowScrollBar FVertBar;
};

class TListView : public TCustomListView {
public:
    explicit TListView(TComponent* AOwner) : TCustomListView(AOwner) {}
    AnsiString ClassName() const override { return "TListView"; }
};
