#pragma once
// The sortable list view: a report-style list that sorts its rows by a clicked column (as text,
// or by date and time when every filled cell is a day-first date-time text), finds rows by typed
// characters and marks the sort column with a small black triangle, its sort marker.
//
// A sort moves texts, not rows: captions, sub-items and selected marks change places among the
// row positions, each moved row reporting its change; images, state images, data and focus stay
// at their positions.

#include "DateTime.h"
#include "ListView.h"
#include "SysServices.h"

#include <vector>

class TListViewEx;

using TLVSortedEvent = std::function<void(TObject* Sender, int& Column)>;

constexpr DWORD SearchKeyTimeout = 1000;

// The sort marker: a 10 by 10 window of its own over the list view's header, a sibling of the
// list view in the list view's parent.
class TListViewExTag : public TCustomControl {
public:
    explicit TListViewExTag(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 0, 0); }
    AnsiString ClassName() const override { return "TListViewExTag"; }
    void WndProc(TMessage& message) override;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;

private:
    void WMPaint(TMessage& message);
};

class TListViewEx : public TCustomListView {
public:
    explicit TListViewEx(TComponent* AOwner);
    AnsiString ClassName() const override { return "TListViewEx"; }

    bool SortAscending = false;
    AnsiString SearchText;
    DWORD LastKeyTime = 0;
    int SortColumn = 0;
    TListViewExTag* SortMarker = nullptr;
    int HorzScrollPos = 0;
    TLVSortedEvent OnSorted;

    void ColumnClicked(TObject* Sender, TListColumn* Column);
    void SortByColumn(int Column);
    void SortItems();
    bool IsDateColumn(int Column);
    void QuickSortTextAsc(int Column, int L, int R);
    void QuickSortTextDesc(int Column, int L, int R);
    void QuickSortDateAsc(int Column, int L, int R);
    void QuickSortDateDesc(int Column, int L, int R);
    void ExchangeItems(int I, int J);
    void FindIncremental(const AnsiString& Text);
    void UpdateSortMarker();
    void WndProc(TMessage& message) override;
    void SetParent(TWinControl* parent) override;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Headers are always clickable and the list sorts on a click itself.
    using TCustomListView::OnColumnClick;
    using TCustomListView::SetColumnClick;
    void WMChar(TMessage& message);
    void WMNotify(TMessage& message);
    void LVMInsertColumn(TMessage& message);
    void DestroySortMarker();
    // Whether the column is a date-time column, with each row's date and time when it is (the
    // empty text and a single blank read as the fallback date).
    bool DateKeysOf(int Column, std::vector<TDateTime>& dates);
};
