#include "ListViewEx.h"

#include "DC_Graphics.h"
#include "Win32Utils.h"
#include "WinApi.h"

#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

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
template <class Key>
struct TEntry {
    Key K;
    int Row;   // the row whose texts stand at this entry's position
};

// A text key: as a number the first eight bytes of the cell after the beginning that every cell
// of the sort shares (zeros past its end), and how many bytes follow that beginning (9 standing
// for more than 8). Unsigned bytes compare as the number's big-endian digits, so the order is
// the texts' own; an entry is 16 bytes, so that a million of them stay in the cache, and only
// keys equal in their first bytes reach the texts.
struct TTextKey {
    // The head in two halves, so that the entry packs into 16 bytes.
    std::uint32_t High, Low;
    std::uint32_t Length;
    std::uint64_t Head() const { return std::uint64_t(High) << 32 | Low; }
};
static_assert(sizeof(TEntry<TTextKey>) == 16);

// Text order: unsigned bytes, a text before every longer text that it begins. Cells holds the
// texts of the sorted rows, the first at index 0.
struct TTextOrder {
    const std::vector<std::string_view>* Cells;
    int First;
    bool Less(const TEntry<TTextKey>& a, const TEntry<TTextKey>& b) const
    {
        if (a.K.Head() != b.K.Head()) return a.K.Head() < b.K.Head();
        // Heads that hold the whole of both texts differ in their zero padding alone.
        if (a.K.Length <= 8 && b.K.Length <= 8) return a.K.Length < b.K.Length;
        // Each pass of the sort meets its pivot's own row: no text need be read for that.
        if (a.Row == b.Row) return false;
        return (*Cells)[size_t(a.Row - First)] < (*Cells)[size_t(b.Row - First)];
    }
};
struct TAscending {
    TTextOrder Texts{};
    bool operator()(const TEntry<TTextKey>& a, const TEntry<TTextKey>& b) const { return Texts.Less(a, b); }
    bool operator()(const TEntry<TDateTime>& a, const TEntry<TDateTime>& b) const { return a.K < b.K; }
};
struct TDescending {
    TTextOrder Texts{};
    bool operator()(const TEntry<TTextKey>& a, const TEntry<TTextKey>& b) const { return Texts.Less(b, a); }
    bool operator()(const TEntry<TDateTime>& a, const TEntry<TDateTime>& b) const { return a.K > b.K; }
};

// The quicksort of all four variants, run on the rows' keys rather than on the rows: each cell is
// read or converted once, and exchanging two positions exchanges their entries. The rows then
// take the order reached, so they end as exchanging the rows themselves would leave them.
// Before(a, b) holds when a sorts before b. The smaller part is sorted by recursion and the
// larger one by the loop, so no order of rows can exhaust the stack; the result is the same, as
// the parts are disjoint.
template <class Key, class Before>
void QuickSort(std::vector<TEntry<Key>>& entries, int L, int R, const Before& before)
{
    auto entry = [&](int position) -> const TEntry<Key>& { return entries[size_t(position)]; };
    for (;;) {
        const TEntry<Key> P = entry((L + R) / 2);
        int I = L, J = R;
        do {
            while (before(entry(I), P)) ++I;
            while (before(P, entry(J))) --J;
            if (I <= J) {
                std::swap(entries[size_t(I)], entries[size_t(J)]);
                ++I;
                --J;
            }
        } while (I <= J);
        bool left = L < J, right = I < R;
        if (left && right) {
            if (J - L < R - I) {
                QuickSort(entries, L, J, before);
                L = I;
            } else {
                QuickSort(entries, I, R, before);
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

// The cells of rows L to R in column Column (row i at index i - L), valid while the rows do not
// change.
std::vector<std::string_view> CellsOf(TListItems* rows, int Column, int L, int R)
{
    std::vector<std::string_view> cells;
    cells.reserve(size_t(R - L + 1));
    for (int i = L; i <= R; ++i) cells.push_back(rows->Cell(i, Column));
    return cells;
}

// The entries of the rows whose cells these are, the first being row L.
std::vector<TEntry<TTextKey>> TextKeys(const std::vector<std::string_view>& cells, int L)
{
    std::string_view shared = cells.empty() ? std::string_view() : cells.front();
    for (std::string_view cell : cells) {
        size_t n = 0;
        while (n < shared.size() && n < cell.size() && shared[n] == cell[n]) ++n;
        shared = shared.substr(0, n);
    }
    std::vector<TEntry<TTextKey>> entries;
    entries.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        std::uint64_t head = 0;
        std::string_view rest = cells[i].substr(shared.size());
        for (size_t k = 0; k < 8; ++k) head = head << 8 | (k < rest.size() ? static_cast<unsigned char>(rest[k]) : 0u);
        entries.push_back({{std::uint32_t(head >> 32), std::uint32_t(head), std::uint32_t(std::min<size_t>(rest.size(), 9))}, L + int(i)});
    }
    return entries;
}

std::vector<TEntry<TDateTime>> DateKeys(const std::vector<TDateTime>& dates, int L, int R)
{
    std::vector<TEntry<TDateTime>> entries;
    entries.reserve(size_t(R - L + 1));
    for (int i = L; i <= R; ++i) entries.push_back({dates[size_t(i)], i});
    return entries;
}

std::vector<TDateTime> ConvertedDates(TListItems* rows, int Column, int L, int R)
{
    std::vector<TDateTime> dates(static_cast<size_t>(rows->Count()));
    for (int i = L; i <= R; ++i) dates[size_t(i)] = DateTimeTextToDateTime(AnsiString(rows->Cell(i, Column)));
    return dates;
}

template <class Key, class Before>
void SortRows(TListItems* rows, std::vector<TEntry<Key>> entries, int L, int R, const Before& before)
{
    if (L > R) return;
    QuickSort(entries, 0, R - L, before);
    std::vector<int> order(static_cast<size_t>(rows->Count()));
    for (int i = 0; i < rows->Count(); ++i) order[size_t(i)] = i;
    for (int i = L; i <= R; ++i) order[size_t(i)] = entries[size_t(i - L)].Row;
    rows->Permute(order);
}
}  // namespace

TListViewEx::TListViewEx(TComponent* AOwner) : TCustomListView(AOwner)
{
    OnColumnClick = [this](TObject* Sender, TListColumn* Column) { ColumnClicked(Sender, Column); };
    SetColumnClick(true);
    UpdateSortMarker();
}

void TListViewEx::Notification(TComponent* component, TOperation operation)
{
    TCustomListView::Notification(component, operation);
    if (operation == opRemove && component == SortMarker) SortMarker = nullptr;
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
        // The date test converts every filled cell; the sort takes those values, not new ones.
        std::vector<TDateTime> dates;
        if (DateKeysOf(SortColumn, dates)) {
            if (SortAscending) SortRows(Items(), DateKeys(dates, 0, last), 0, last, TAscending{});
            else SortRows(Items(), DateKeys(dates, 0, last), 0, last, TDescending{});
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
    std::vector<TDateTime> dates;
    return DateKeysOf(Column, dates);
}

bool TListViewEx::DateKeysOf(int Column, std::vector<TDateTime>& dates)
{
    bool result = false;
    const int count = Items()->Count();
    dates.assign(size_t(count), DateTimeTextToDateTime(""));
    for (int i = 0; i < count; ++i) {
        try {
            std::string_view cell = Items()->Cell(i, Column);
            if (cell.empty() || cell == " ") continue;
            AnsiString text(cell);
            if (!IsDateTimeText(text)) return false;
            // Shaped like a date but impossible ("32/13/2024 10:20"): the column sorts as text.
            dates[size_t(i)] = DateTimeTextToDateTime(text);
        } catch (const Exception&) {
            return false;
        }
        result = true;
    }
    return result;
}

void TListViewEx::QuickSortTextAsc(int Column, int L, int R)
{
    const std::vector<std::string_view> cells = CellsOf(Items(), Column, L, R);
    SortRows(Items(), TextKeys(cells, L), L, R, TAscending{{&cells, L}});
}

void TListViewEx::QuickSortTextDesc(int Column, int L, int R)
{
    const std::vector<std::string_view> cells = CellsOf(Items(), Column, L, R);
    SortRows(Items(), TextKeys(cells, L), L, R, TDescending{{&cells, L}});
}

void TListViewEx::QuickSortDateAsc(int Column, int L, int R) { SortRows(Items(), DateKeys(ConvertedDates(Items(), Column, L, R), L, R), L, R, TAscending{}); }
void TListViewEx::QuickSortDateDesc(int Column, int L, int R) { SortRows(Items(), DateKeys(ConvertedDates(Items(), Column, L, R), L, R), L, R, TDescending{}); }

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
        // Only as much of the cell as was typed is read, however long the cell.
        std::string_view cell = Items()->Cell(i, SortColumn == 0 ? 0 : 1);
        if (UpperCase(AnsiString(cell.substr(0, wanted.size()))) == wanted) {
            TListItem* item = Items()->Item(i);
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
