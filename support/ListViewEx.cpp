#include "ListViewEx.h"

#include "DC_Graphics.h"
#include "Win32Utils.h"
#include "WinApi.h"

#include <QWidget>

// ---- TListViewExTag

QWidget* TListViewExTag::CreatePeer(QWidget* parentPeer)
{
    QWidget* peer = TCustomControl::CreatePeer(parentPeer);
    // The system erases a window before it paints; the triangle leaves the rest erased.
    QPalette palette = peer->palette();
    std::uint32_t rgb = ColorToRGB(Color());
    palette.setColor(QPalette::Window, QColor(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)));
    peer->setPalette(palette);
    peer->setAutoFillBackground(true);
    return peer;
}

void TListViewExTag::WndProc(TMessage& message)
{
    if (message.Msg == WM_PAINT) {
        WMPaint(message);
        return;
    }
    TCustomControl::WndProc(message);
}

void TListViewExTag::WMPaint(TMessage&)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(Handle(), &paint);
    HGDIOBJ kept = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    int w = Width(), h = Height();
    DrawPolygon(dc, {{w, h}, {0, 0}, {w, 0}, {w, h}});
    SelectObject(dc, kept);
    EndPaint(Handle(), &paint);
}

// ---- TListViewEx

namespace {
// The quicksort of all four variants: Before(a, b) holds when a sorts before b. The smaller part
// is sorted by recursion and the larger one by the loop, so no order of rows can exhaust the
// stack; the result is the same, as the parts are disjoint.
template <class KeyOf, class Before>
void QuickSort(TListViewEx& lv, int L, int R, const KeyOf& keyOf, const Before& before)
{
    for (;;) {
        const auto P = keyOf.Copy((L + R) / 2);
        int I = L, J = R;
        do {
            while (before(keyOf(I), P)) ++I;
            while (before(P, keyOf(J))) --J;
            if (I <= J) {
                lv.ExchangeItems(I, J);
                ++I;
                --J;
            }
        } while (I <= J);
        bool left = L < J, right = I < R;
        if (left && right) {
            if (J - L < R - I) {
                QuickSort(lv, L, J, keyOf, before);
                L = I;
            } else {
                QuickSort(lv, I, R, keyOf, before);
                R = J;
            }
        } else if (left) {
            R = J;
        } else if (right) {
            L = I;
        } else {
            return;
        }
    }
}

struct TTextKey {
    TListViewEx& List;
    int Column;
    std::string_view operator()(int row) const { return List.Items()->Item(row)->Cell(Column); }
    AnsiString Copy(int row) const { return AnsiString((*this)(row)); }
};

struct TDateKey {
    TListViewEx& List;
    int Column;
    TDateTime operator()(int row) const { return DateTimeTextToDateTime(AnsiString(List.Items()->Item(row)->Cell(Column))); }
    TDateTime Copy(int row) const { return (*this)(row); }
};

// Text order: unsigned bytes, a text before every longer text that it begins.
struct TAscending {
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    bool operator()(TDateTime a, TDateTime b) const { return a < b; }
};
struct TDescending {
    bool operator()(std::string_view a, std::string_view b) const { return a > b; }
    bool operator()(TDateTime a, TDateTime b) const { return a > b; }
};
}  // namespace

TListViewEx::TListViewEx(TComponent* AOwner) : TCustomListView(AOwner)
{
    OnColumnClick = [this](TObject* Sender, TListColumn* Column) { ColumnClicked(Sender, Column); };
    SetColumnClick(true);
    UpdateSortMarker();
}

void TListViewEx::Notification(TComponent* component, bool removing)
{
    TCustomListView::Notification(component, removing);
    if (removing && component == SortMarker) SortMarker = nullptr;
}

void TListViewEx::SetParent(TWinControl* parent)
{
    TCustomListView::SetParent(parent);
    // The marker stands beside the list in the list's parent, also when it was made before.
    if (SortMarker) SortMarker->SetParent(parent);
}

void TListViewEx::ColumnClicked(TObject*, TListColumn* Column)
{
    if (Items()->Count() == 0) return;
    SortByColumn(Column->Index());
}

void TListViewEx::SortByColumn(int Column)
{
    SortAscending = Column == SortColumn ? !SortAscending : true;
    SortColumn = Column;
    SortItems();
    if (OnSorted) {
        // The handler gets a copy: what it writes there changes nothing.
        int column = Column;
        OnSorted(this, column);
    }
}

void TListViewEx::SortItems()
{
    int last = Items()->Count() - 1;
    if (last >= 0) {
        if (IsDateColumn(SortColumn)) {
            if (SortAscending) QuickSortDateAsc(SortColumn, 0, last);
            else QuickSortDateDesc(SortColumn, 0, last);
        } else {
            if (SortAscending) QuickSortTextAsc(SortColumn, 0, last);
            else QuickSortTextDesc(SortColumn, 0, last);
        }
    }
    UpdateSortMarker();
    if (TListItem* item = Selected()) item->MakeVisible(false);
}

bool TListViewEx::IsDateColumn(int Column)
{
    bool result = false;
    for (int i = 0; i < Items()->Count(); ++i) {
        try {
            std::string_view cell = Items()->Item(i)->Cell(Column);
            if (cell.empty() || cell == " ") continue;
            AnsiString text(cell);
            if (!IsDateTimeText(text)) return false;
            // Shaped like a date but impossible ("32/13/2024 10:20"): the column sorts as text.
            DateTimeTextToDateTime(text);
        } catch (const Exception&) {
            return false;
        }
        result = true;
    }
    return result;
}

void TListViewEx::QuickSortTextAsc(int Column, int L, int R) { QuickSort(*this, L, R, TTextKey{*this, Column}, TAscending{}); }
void TListViewEx::QuickSortTextDesc(int Column, int L, int R) { QuickSort(*this, L, R, TTextKey{*this, Column}, TDescending{}); }
void TListViewEx::QuickSortDateAsc(int Column, int L, int R) { QuickSort(*this, L, R, TDateKey{*this, Column}, TAscending{}); }
void TListViewEx::QuickSortDateDesc(int Column, int L, int R) { QuickSort(*this, L, R, TDateKey{*this, Column}, TDescending{}); }

void TListViewEx::ExchangeItems(int I, int J)
{
    TListItem* A = Items()->Item(I);
    TListItem* B = Items()->Item(J);
    AnsiString caption = A->Caption();
    A->SetCaption(B->Caption());
    B->SetCaption(caption);
    bool selected = A->Selected();
    A->SetSelected(B->Selected());
    B->SetSelected(selected);
    TListSubItems a = A->SubItems(), b = B->SubItems();
    int common = std::min(a.Count(), b.Count());
    for (int k = 0; k < common; ++k) {
        AnsiString text = a.Strings(k);
        a.SetString(k, b.Strings(k));
        b.SetString(k, text);
    }
    // Rows of unequal length: the surplus moves too, so every text stays with its caption.
    if (a.Count() > common) {
        while (a.Count() > common) {
            b.Add(a.Strings(common));
            a.Delete(common);
        }
    } else {
        while (b.Count() > common) {
            a.Add(b.Strings(common));
            b.Delete(common);
        }
    }
}

void TListViewEx::FindIncremental(const AnsiString& Text)
{
    TListItem* selected = Selected();
    if (!selected) return;
    AnsiString wanted = UpperCase(Text);
    for (int i = selected->Index(); i < Items()->Count(); ++i) {
        TListItem* item = Items()->Item(i);
        AnsiString cell = SortColumn == 0 ? item->Caption() : item->SubItems().Strings(0);
        if (UpperCase(Copy(cell, 1, Length(Text))) == wanted) {
            item->SetSelected(true);
            item->MakeVisible(false);
            SetItemFocused(item);
            return;
        }
    }
}

void TListViewEx::WMChar(TMessage& message)
{
    if (!Selected()) return;
    char c = char(message.WParam & 0xFF);
    // Unsigned, so that the wrap of the tick count does not disturb the pause.
    DWORD pause = GetTickCount() - LastKeyTime;
    if (SearchText.empty() || pause > SearchKeyTimeout) SearchText = AnsiString(1, c);
    else SearchText += c;
    FindIncremental(SearchText);
    LastKeyTime = GetTickCount();
}

void TListViewEx::DestroySortMarker()
{
    TListViewExTag* marker = SortMarker;
    SortMarker = nullptr;
    TComponent::Free(marker);
}

void TListViewEx::UpdateSortMarker()
{
    if (!SortMarker) {
        SortMarker = new TListViewExTag(this);
        SortMarker->SetParent(Parent());
    }
    if (Columns()->Count() == 0) return;
    int sum = 0;
    for (int i = 0; i <= SortColumn; ++i) sum += Columns()->Items(i)->Width();
    if (Width() - GetSystemMetrics(SM_CXVSCROLL) - 4 < sum - HorzScrollPos) {
        SortMarker->Hide();
        return;
    }
    if (Columns()->Items(SortColumn)->Width() < SortMarker->Width() + 5) {
        SortMarker->Hide();
        return;
    }
    SortMarker->SetHeight(10);
    SortMarker->SetWidth(10);
    SortMarker->SetLeft(sum - SortMarker->Width() - 1 + Left() - HorzScrollPos);
    SortMarker->SetTop(Top() + 3);
    SortMarker->SetVisible(SortMarker->Left() > Left());
}

void TListViewEx::WMNotify(TMessage& message)
{
    TCustomListView::WndProc(message);
    if (Columns()->Count() == 0) return;
    HorzScrollPos = GetScrollPos(Handle(), SB_HORZ);
    const auto* header = reinterpret_cast<const NMHDR*>(message.LParam);
    int code = header ? header->code : 0;
    if (code == HDN_BEGINTRACK && SortMarker) {
        DestroySortMarker();
        UpdateSortMarker();
    }
    if (code == HDN_ENDTRACK) UpdateSortMarker();
    UpdateSortMarker();
}

void TListViewEx::LVMInsertColumn(TMessage& message)
{
    TCustomListView::WndProc(message);
    if (SortMarker) DestroySortMarker();
    SetRowSelect(true);
}

void TListViewEx::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case WM_CHAR:
        // Every character is the search's; neither OnKeyPress nor the base list sees one.
        WMChar(message);
        return;
    case WM_NOTIFY:
        WMNotify(message);
        return;
    case LVM_INSERTCOLUMN:
        LVMInsertColumn(message);
        return;
    default:
        TCustomListView::WndProc(message);
    }
}
