/*
 * A collapsible panel: a header strip whose +/- speed button toggles the panel between a collapsed
 * height and the height of its content, and below it a column of check boxes that have no windows
 * and that the panel both paints and feeds with mouse input. Rows are TMultiObj objects owned by
 * FItems, each holding its box and key; FKeyIndex maps keys to row positions and FShapes gets one
 * shape per added row. Painting and hit testing find rows by binary search over box tops, which
 * works because ArrangeCheckBoxes stacks the boxes in index order. A change of a box sends
 * WM_EXPANDERCHECKCLICK to the parent form, and the two functions at the end turn that message
 * back into the panel and the box.
 */
#include "PanelExpander.h"

#include "Forms.h"
#include "QzShape.h"
#include "WinApi.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

namespace {

// A box that its panel draws: no window of its own on screen, however many boxes there are. Its
// mouse input comes from the panel; a change of its look repaints its place on the panel.
class TExpanderCheckBox : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
    // With no window of its own, the box repaints its rectangle on the parent's widget; without a
    // parent or a parent widget nothing is repainted.
    void Invalidate() override
    {
        if (QWidget* panel = Parent() ? Parent()->Peer() : nullptr) panel->update(Left(), Top(), Width(), Height());
    }

protected:
    QWidget* CreatePeer(QWidget*) override { return nullptr; }
};

// Side of the drawn indicator square; the caption starts IndicatorSize + 4 = 17 pixels right of
// the box's left edge.
constexpr int IndicatorSize = 13;

// As much of the caption as a line of the given width can show: no glyph is narrower than a
// pixel, so a 1 MB caption costs what its first few hundred characters cost.
AnsiString ShowablePart(const AnsiString& caption, int width)
{
    // The loop takes width + 1 characters, each lead byte together with the UTF-8 continuation
    // bytes after it, so a character is never cut. With width 1 and "héllo": 'h' ends at 1, 'é'
    // ends at 3 after its continuation byte, and the result is "hé".
    size_t end = 0;
    for (int chars = 0; end < caption.size() && chars <= width; ++chars) {
        ++end;
        while (end < caption.size() && (static_cast<unsigned char>(caption[end]) & 0xC0) == 0x80) ++end;
    }
    return caption.substr(0, end);
}

bool IsMouseMessage(UINT msg)
{
    switch (msg) {
    // Only the left double click is routed; right and middle double clicks reach the panel itself.
    case WM_LBUTTONDOWN: case WM_RBUTTONDOWN: case WM_MBUTTONDOWN: case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP: case WM_RBUTTONUP: case WM_MBUTTONUP: case WM_MOUSEMOVE:
        return true;
    default:
        return false;
    }
}

bool IsButtonDown(UINT msg)
{
    return msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN || msg == WM_MBUTTONDOWN || msg == WM_LBUTTONDBLCLK;
}

bool IsButtonUp(UINT msg) { return msg == WM_LBUTTONUP || msg == WM_RBUTTONUP || msg == WM_MBUTTONUP; }

} // namespace

// One mouse-up handler serves the header, the button and the panel, so a right click on any of
// them can open the select menu.
TPanelExpander::TPanelExpander(TComponent* AOwner) : TCustomPanel(AOwner), FItems(new TObjectList)
{
    auto mouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ControlMouseUp(s, b, sh, x, y); };
    FHeaderPanel = new TPanel(this);
    FHeaderPanel->SetParent(this);
    FHeaderPanel->SetHeight(20);
    FHeaderPanel->SetAlign(alTop);
    FHeaderPanel->SetBevelInner(bvNone);
    FHeaderPanel->SetBevelOuter(bvNone);
    FHeaderPanel->OnMouseUp = mouseUp;

    FExpandButton = new TSpeedButton(this);
    FExpandButton->SetParent(FHeaderPanel);
    FExpandButton->SetBounds(0, 0, 20, 20);
    FExpandButton->SetFlat(true);
    FExpandButton->SetCaption("+");
    FExpandButton->OnClick = [this](TObject* s) { ExpandButtonClick(s); };
    FExpandButton->OnMouseUp = mouseUp;

    SetHeight(25);
    SetCaption("");
    OnMouseUp = mouseUp;
}

TPanelExpander::~TPanelExpander()
{
    // Resetting the list deletes the row objects before the header and button are freed.
    FItems.reset();
    TComponent::Free(FExpandButton);
    TComponent::Free(FHeaderPanel);
}

void TPanelExpander::SetCaption(const AnsiString& Value)
{
    FCaption = Value;
    FHeaderPanel->SetCaption(Value);
}

void TPanelExpander::ExpandButtonClick(TObject*)
{
    // The button's caption holds the state: "+" means collapsed. Expanding resets the collapsed
    // height to 25 and grows the panel to the height ArrangeCheckBoxes last computed.
    if (FExpandButton->Caption() == "+") {
        FCollapsedHeight = 25;
        FExpandButton->SetCaption("-");
        SetHeight(FExpandHeightTo);
        FExpand = true;
        FHeaderPanel->Font().SetStyle(FHeaderPanel->Font().Style() | fsBold);
    } else {
        SetHeight(FCollapsedHeight);
        FExpandButton->SetCaption("+");
        FExpand = false;
        FHeaderPanel->Font().SetStyle(FHeaderPanel->Font().Style() & ~TFontStyles(fsBold));
    }
    // The parent hears of the change through a posted WM_PARENTNOTIFY shaped like a left-button
    // press on this panel; being posted, it arrives after the new height is already set.
    if (Parent()) PostMessage(Parent()->Handle(), WM_PARENTNOTIFY, WM_LBUTTONDOWN, LPARAM(Handle()));
}

void TPanelExpander::SetExpand(bool Value)
{
    // While loading, a stored true expands the panel, and with FCollapseAtRunTime a second toggle
    // collapses it again; a stored false needs nothing, as the panel starts collapsed.
    if (Loading()) {
        if (!Value) return;
        ExpandButtonClick(this);
        if (FCollapseAtRunTime) ExpandButtonClick(this);
        return;
    }
    // A write of the state the panel has already changes nothing.
    if (Value != FExpand) ExpandButtonClick(this);
}

void TPanelExpander::AddCheckBox(int Left, const AnsiString& Caption, const AnsiString& Key, bool Checked, bool InsertFirst)
{
    FCurrentItem = new TMultiObj;
    auto* box = new TExpanderCheckBox(this);
    box->SetCaption(Caption);
    box->SetWidth(Width() - 15);
    box->SetChecked(Checked);   // before the click event is attached: no notification
    box->OnClick = [this](TObject* s) { CheckBoxClick(s); };
    box->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ControlMouseUp(s, b, sh, x, y); };
    FCurrentItem->CheckBox = box;
    FShapes.push_back(new TQzShape(this));
    FCurrentItem->Key = Key;
    // Inserting at the front shifts every row down one place, so the key index is rebuilt and
    // arrangement restarts from row 0; appending adds one key entry and places only the new box.
    if (InsertFirst) {
        FItems->Insert(0, FCurrentItem);
        box->SetTag(0);
        // Every row moves down one place.
        FArrangedCount = 0;
        ++FRowsGeneration;
        IndexKeys();
    } else {
        FItems->Add(FCurrentItem);
        box->SetTag(FItems->Count() - 1);
        FKeyIndex.Insert(Key, FItems->Count() - 1);
    }
    ArrangeCheckBoxes(Left);
}

void TPanelExpander::IndexKeys()
{
    FKeyIndex.Clear();
    for (int i = 0; i < FItems->Count(); ++i) FKeyIndex.Insert(Row(i)->Key, i);
}

// Worked case: five rows placed at Left 10 and a sixth appended at Left 10 give from = 5, so only
// the new box moves; any other Left replaces every box.
void TPanelExpander::ArrangeCheckBoxes(int Left)
{
    if (FItems->Count() == 0) return;
    // Rows already standing at their places for this offset are passed over: appending a box
    // moves no other box.
    int from = Left == FArrangedLeft ? std::min(FArrangedCount, FItems->Count()) : 0;
    for (int i = from; i < FItems->Count(); ++i) {
        TCheckBox* box = Row(i)->CheckBox;
        // Row i stands at top 30 + i * (height + 2), below the 20-pixel header; a 17-pixel box at
        // row 5 goes to 125.
        box->SetBounds(Left, 30 + i * (box->Height() + 2), box->Width(), box->Height());
        box->SetParent(this);
    }
    FArrangedLeft = Left;
    FArrangedCount = FItems->Count();
    // The expanded height follows the content: the last box's bottom plus 10, applied at once when
    // the panel is expanded.
    FExpandHeightTo = ContentHeight();
    if (FExpandButton->Caption() == "-") SetHeight(FExpandHeightTo);
    Invalidate();
}

int TPanelExpander::ContentHeight() const
{
    // Needs at least one row; ArrangeCheckBoxes returns early on an empty list, before this is
    // reached.
    TCheckBox* last = Row(FItems->Count() - 1)->CheckBox;
    return last->Top() + last->Height() + 10;
}

void TPanelExpander::ClearCheckBoxes()
{
    // The boxes and their shapes go now; kept until the panel's end they would pile up with
    // every clearing. Last first, as they were made, so that each leaves its lists at the end.
    for (int i = FItems->Count() - 1; i >= 0; --i) {
        TComponent::Free(FShapes[size_t(i)]);
        TComponent::Free(Row(i)->CheckBox);
    }
    FShapes.clear();
    FItems->Clear();
    FKeyIndex.Clear();
    ++FRowsGeneration;
    FArrangedCount = 0;
    FCurrentItem = nullptr;
    FMouseBox = nullptr;
    Invalidate();
    // An empty panel is 40 high when expanded, now or at its next expansion.
    if (FExpandButton->Caption() == "-") SetHeight(40);
    FExpandHeightTo = 40;
}

bool TPanelExpander::IsChecked(int Index) const
{
    // An index out of range reads as unchecked instead of failing.
    if (Index < 0 || Index >= FItems->Count()) return false;
    return Row(Index)->CheckBox->Checked();
}

int TPanelExpander::IndexOfKey(const AnsiString& Key) const
{
    const int* index = FKeyIndex.Find(Key);
    // An absent key gives -1.
    return index ? *index : -1;
}

void TPanelExpander::AlignControls(TRect rect)
{
    // Only the header is placed here; the boxes keep the bounds ArrangeCheckBoxes gave them.
    if (FHeaderPanel->Align() == alTop && FHeaderPanel->Visible())
        FHeaderPanel->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), FHeaderPanel->Height());
}

TRect TPanelExpander::VisibleRect() const
{
    // The client rectangle is clipped by each ancestor's client area up to the form, in the
    // panel's own coordinates. A panel at top -100 in a parent whose client is 300 high gives Top
    // max(0, 100) = 100 and Bottom min(height, 400).
    TRect r = ClientRect();
    int dx = 0, dy = 0;   // the panel's origin in the coordinates of the parent reached
    const TControl* child = this;
    for (TWinControl* parent = Parent(); parent; child = parent, parent = parent->Parent()) {
        dx += child->Left();
        dy += child->Top();
        TRect client = parent->ClientRect();
        r = {std::max(r.Left, client.Left - dx), std::max(r.Top, client.Top - dy),
             std::min(r.Right, client.Right - dx), std::min(r.Bottom, client.Bottom - dy)};
        if (dynamic_cast<TCustomForm*>(parent)) break;
    }
    return r;
}

std::pair<int, int> TPanelExpander::RowsWithin(int top, int bottom) const
{
    // Boxes stand in index order from the top.
    int lo = 0, hi = FItems->Count();
    // Binary search for the first box whose bottom lies below top, then a walk to the first box
    // starting at or below bottom; the result is the half-open range of rows that meet the band.
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        TCheckBox* box = Row(mid)->CheckBox;
        if (box->Top() + box->Height() <= top) lo = mid + 1;
        else hi = mid;
    }
    int last = lo;
    while (last < FItems->Count() && Row(last)->CheckBox->Top() < bottom) ++last;
    return {lo, last};
}

TCheckBox* TPanelExpander::BoxAt(TPoint p) const
{
    // A one-pixel band at the point's row narrows the test to the boxes on that line.
    auto [first, last] = RowsWithin(p.Y, p.Y + 1);
    for (int i = first; i < last; ++i) {
        TCheckBox* box = Row(i)->CheckBox;
        if (box->Visible() && box->Parent() == this && box->BoundsRect().Contains(p)) return box;
    }
    return nullptr;
}

TPoint TPanelExpander::MousePoint(const TMessage& message) const
{
    TPoint p{message.LParamLo(), message.LParamHi()};
    // Message coordinates carry 16 bits, so on a panel taller than 32767 pixels Y arrives wrapped.
    if (Height() <= 0x7FFF) return p;
    // The point lies in the part on screen, which is far less than 65,536 pixels high.
    int top = VisibleRect().Top;
    // Y is taken as the value within 65536 above the visible top. With top 70000 and a press at
    // 70100, which arrives as 4564: (4564 - 70000) % 65536 = -65436, plus 65536 gives 100, and the
    // point is 70100 again.
    p.Y = top + ((p.Y - top) % 0x10000 + 0x10000) % 0x10000;
    return p;
}

void TPanelExpander::WndProc(TMessage& message)
{
    if (IsMouseMessage(message.Msg)) {
        TPoint p = MousePoint(message);
        // The box pressed keeps the mouse until the button is released, so moves and the release
        // reach it even outside its bounds.
        TCheckBox* box = FMouseBox.Get();
        if (!box || IsButtonDown(message.Msg)) box = BoxAt(p);
        if (IsButtonDown(message.Msg)) FMouseBox = box;
        if (IsButtonUp(message.Msg)) FMouseBox = nullptr;
        // A disabled box takes no mouse input, as a disabled window gets none.
        if (box && box->Enabled()) {
            // A box pressed takes the focus, as a check-box window does.
            if (message.Msg == WM_LBUTTONDOWN && box->CanFocus()) box->SetFocus();
            // The box receives the message with the point translated into its own coordinates, as
            // its own window would.
            box->Perform(message.Msg, message.WParam, MakeLParam(p.X - box->Left(), p.Y - box->Top()));
            return;
        }
    }
    // Messages that meet no enabled box, and all other messages, go to the panel.
    TCustomPanel::WndProc(message);
}

void TPanelExpander::Paint()
{
    TCustomPanel::Paint();
    TRect shown = VisibleRect();
    // Only rows meeting the visible part are drawn, so a paint costs what the rows on screen cost,
    // not the whole list.
    auto [first, last] = RowsWithin(shown.Top, shown.Bottom);
    for (int i = first; i < last; ++i) {
        TCheckBox* box = Row(i)->CheckBox;
        if (box->Visible() && box->Parent() == this) DrawBox(Canvas(), box);
    }
}

void TPanelExpander::DrawBox(TCanvas& canvas, TCheckBox* box)
{
    const TRect r = box->BoundsRect();
    // The indicator is centred vertically: a 17-pixel box puts it 2 pixels below its top.
    const int top = r.Top + (r.Height() - IndicatorSize) / 2;
    const TRect text = Rect(r.Left + IndicatorSize + 4, r.Top, r.Right, r.Bottom);
    canvas.Brush().SetColor(box->Color());
    canvas.FillRect(r);
    QPainter* painter = canvas.Painter();
    // With a painter and a widget the platform style draws the indicator in its checked, grayed or
    // clear state; otherwise a plain rectangle stands in.
    if (painter && Peer()) {
        QStyleOptionButton option;
        option.initFrom(Peer());
        option.rect = QRect(r.Left, top, IndicatorSize, IndicatorSize);
        option.state |= box->State() == cbChecked ? QStyle::State_On
                        : box->State() == cbGrayed ? QStyle::State_NoChange : QStyle::State_Off;
        if (!box->Enabled()) option.state &= ~QStyle::State_Enabled;
        Peer()->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, painter, Peer());
    } else {
        canvas.Brush().SetColor(clWindow);
        canvas.Rectangle(r.Left, top, r.Left + IndicatorSize, top + IndicatorSize);
    }
    canvas.Font().Assign(box->Font());
    AnsiString shown = ShowablePart(box->Caption(), text.Width());
    canvas.TextRect(text, shown, false);
    if (box->Focused())
        canvas.DrawFocusRect(Rect(text.Left - 2, r.Top, std::min(r.Right, text.Left + canvas.TextWidth(shown) + 2), r.Bottom));
}

void TPanelExpander::ControlMouseUp(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbRight || !FEnablePopupMenu) return;
    TPoint p;
    // The screen position of the cursor is used, since the x and y passed are relative to
    // whichever control sent the event.
    GetCursorPos(&p);
    ShowSelectMenu(p.X, p.Y);
}

void TPanelExpander::ShowSelectMenu(int X, int Y)
{
    // The menu of the last right click has closed; it goes rather than piling up.
    TComponent::Free(FSelectMenu);
    FSelectMenu = new TPopupMenu(this);
    // SelectMenuClick tells the items apart by position: 0 selects all, 1 clears all, and the
    // separator and Cancel do nothing.
    for (const char* caption : {"Select All", "Clear All", "-", "Cancel"}) {
        auto* item = new TMenuItem(FSelectMenu);
        item->SetCaption(caption);
        item->OnClick = [this](TObject* s) { SelectMenuClick(s); };
        FSelectMenu->Items()->Add(item);
    }
    FSelectMenu->Popup(X, Y);
}

void TPanelExpander::SelectMenuClick(TObject* Sender)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item) return;
    if (item->MenuIndex() == 0) SelectAll();
    else if (item->MenuIndex() == 1) ClearAll();
}

void TPanelExpander::SelectAll() { SetAllChecked(true); }
void TPanelExpander::ClearAll() { SetAllChecked(false); }

void TPanelExpander::SetAllChecked(bool checked)
{
    int n = FItems->Count();
    if (n == 0) return;
    // Notifications stay off for every box but the last, so a call reports one change instead of
    // one per box.
    FNotifyEnabled = false;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            FNotifyEnabled = true;
            FNotified = false;
        }
        Row(i)->CheckBox->SetChecked(checked);
    }
    // When setting the last box raised no click, as when it already had that state, the
    // notification is sent directly.
    if (!FNotified) CheckBoxClick(Row(n - 1)->CheckBox);
    FNotifyEnabled = true;
}

void TPanelExpander::CheckBoxClick(TObject* Sender)
{
    // With notification off the call returns without marking FNotified, which SetAllChecked
    // depends on.
    TCustomForm* form = Parent() ? GetParentForm(Parent()) : nullptr;
    if (!FNotifyEnabled) return;
    auto* box = dynamic_cast<TCheckBox*>(Sender);
    if (form && box) SendMessage(form->Handle(), WM_EXPANDERCHECKCLICK, WPARAM(Handle()), LPARAM(box->Handle()));
    FNotified = true;
}

TPanelExpander* ExpanderCheckClickPanel(const TMessage& message)
{
    // The panel comes from the window handle in WParam; null when it is not a TPanelExpander.
    return dynamic_cast<TPanelExpander*>(FindControl(HWND(message.WParam)));
}

TCheckBox* ExpanderCheckClickBox(const TMessage& message)
{
    TPanelExpander* panel = ExpanderCheckClickPanel(message);
    auto* box = dynamic_cast<TCheckBox*>(FindControl(HWND(message.LParam)));
    // The box is returned only when the panel found owns it.
    return panel && box && box->Owner() == panel ? box : nullptr;
}
