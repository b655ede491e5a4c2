#include "PanelExpander.h"

#include "QzShape.h"
#include "WinApi.h"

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
    if (Parent()) PostMessage(Parent()->Handle(), WM_PARENTNOTIFY, WM_LBUTTONDOWN, LPARAM(Handle()));
}

void TPanelExpander::SetExpand(bool Value)
{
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
    auto* box = new TCheckBox(this);
    box->SetCaption(Caption);
    box->SetWidth(Width() - 15);
    box->SetChecked(Checked);   // before the click event is attached: no notification
    box->OnClick = [this](TObject* s) { CheckBoxClick(s); };
    box->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { ControlMouseUp(s, b, sh, x, y); };
    FCurrentItem->CheckBox = box;
    FShapes.push_back(new TQzShape(this));
    FCurrentItem->Key = Key;
    if (InsertFirst) {
        FItems->Insert(0, FCurrentItem);
        box->SetTag(0);
    } else {
        FItems->Add(FCurrentItem);
        box->SetTag(FItems->Count() - 1);
    }
    ArrangeCheckBoxes(Left);
}

void TPanelExpander::ArrangeCheckBoxes(int Left)
{
    if (FItems->Count() == 0) return;
    for (int i = 0; i < FItems->Count(); ++i) {
        TCheckBox* box = Row(i)->CheckBox;
        box->SetBounds(Left, 30 + i * (box->Height() + 2), box->Width(), box->Height());
        box->SetParent(this);
    }
    FExpandHeightTo = ContentHeight();
    if (FExpandButton->Caption() == "-") SetHeight(FExpandHeightTo);
}

int TPanelExpander::ContentHeight() const
{
    TCheckBox* last = Row(FItems->Count() - 1)->CheckBox;
    return last->Top() + last->Height() + 10;
}

void TPanelExpander::ClearCheckBoxes()
{
    // The boxes and their shapes go now; kept until the panel's end they would pile up with
    // every clearing.
    for (int i = 0; i < FItems->Count(); ++i) TComponent::Free(Row(i)->CheckBox);
    for (TQzShape* shape : FShapes) TComponent::Free(shape);
    FShapes.clear();
    FItems->Clear();
    FCurrentItem = nullptr;
    if (FExpandButton->Caption() == "-") SetHeight(40);
    FExpandHeightTo = 40;
}

bool TPanelExpander::IsChecked(int Index) const
{
    if (Index < 0 || Index >= FItems->Count()) return false;
    return Row(Index)->CheckBox->Checked();
}

int TPanelExpander::IndexOfKey(const AnsiString& Key) const
{
    for (int i = 0; i < FItems->Count(); ++i)
        if (Row(i)->Key == Key) return i;
    return -1;
}

void TPanelExpander::ControlMouseUp(TObject*, TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbRight || !FEnablePopupMenu) return;
    TPoint p;
    GetCursorPos(&p);
    ShowSelectMenu(p.X, p.Y);
}

void TPanelExpander::ShowSelectMenu(int X, int Y)
{
    // The menu of the last right click has closed; it goes rather than piling up.
    TComponent::Free(FSelectMenu);
    FSelectMenu = new TPopupMenu(this);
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
    FNotifyEnabled = false;
    for (int i = 0; i < n; ++i) {
        if (i == n - 1) {
            FNotifyEnabled = true;
            FNotified = false;
        }
        Row(i)->CheckBox->SetChecked(checked);
    }
    if (!FNotified) CheckBoxClick(Row(n - 1)->CheckBox);
    FNotifyEnabled = true;
}

void TPanelExpander::CheckBoxClick(TObject* Sender)
{
    TCustomForm* form = Parent() ? GetParentForm(Parent()) : nullptr;
    if (!FNotifyEnabled) return;
    auto* box = dynamic_cast<TCheckBox*>(Sender);
    if (form && box) SendMessage(form->Handle(), WM_EXPANDERCHECKCLICK, WPARAM(Handle()), LPARAM(box->Handle()));
    FNotified = true;
}

TPanelExpander* ExpanderCheckClickPanel(const TMessage& message)
{
    return dynamic_cast<TPanelExpander*>(FindControl(HWND(message.WParam)));
}

TCheckBox* ExpanderCheckClickBox(const TMessage& message)
{
    TPanelExpander* panel = ExpanderCheckClickPanel(message);
    auto* box = dynamic_cast<TCheckBox*>(FindControl(HWND(message.LParam)));
    return panel && box && box->Owner() == panel ? box : nullptr;
}
