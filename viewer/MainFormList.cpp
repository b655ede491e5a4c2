// The message list: the column menu that hides and shows columns with remembered widths, the
// state images renewed after a sort, and following new rows unless "Hold List" is on.

#include "MainFormUnit.h"

namespace {

// Hides or shows one column: a visible column's width is remembered first; the column's own
// item then decides.
void ToggleColumn(TForm_Main* form, TObject* sender, int column, TMenuItem* item, int32_t& remembered)
{
    TListColumn* c = form->ListViewEx_Messages->Columns()->Items(column);
    if (c->Width() != 0) remembered = c->Width();
    form->ToggleMenuCheck(sender);
    c->SetWidth(item->Checked() ? remembered : 0);
}

} // namespace

void TForm_Main::ClassName1Click(TObject* Sender) { ToggleColumn(this, Sender, 0, ClassName1, ClassNameWidth); }
void TForm_Main::Message1Click(TObject* Sender) { ToggleColumn(this, Sender, 1, Message1, MessageWidth); }
void TForm_Main::Group1Click(TObject* Sender) { ToggleColumn(this, Sender, 2, Group1, GroupWidth); }
void TForm_Main::Date1Click(TObject* Sender) { ToggleColumn(this, Sender, 3, Date1, DateWidth); }
void TForm_Main::Time1Click(TObject* Sender) { ToggleColumn(this, Sender, 4, Time1, TimeWidth); }
void TForm_Main::ComputerName1Click(TObject* Sender)
{
    ToggleColumn(this, Sender, 5, ComputerName1, ComputerNameWidth);
}

void TForm_Main::ToggleMenuCheck(TObject* Sender)
{
    if (auto* item = dynamic_cast<TMenuItem*>(Sender)) item->SetChecked(!item->Checked());
}

void TForm_Main::ListViewEx_MessagesSorted(TObject*, int&)
{
    TListItems* rows = ListViewEx_Messages->Items();
    const int count = rows->Count();
    for (int i = 0; i < count; ++i) {
        TListItem* row = rows->Item(i);
        int type = StrToInt(AnsiString(row->Cell(8)));
        row->SetStateIndex(type >= 0 && type <= 3 ? type : -1);
    }
}

void TForm_Main::ListViewEx_MessagesChange(TObject*, TListItem* Item, TItemChange)
{
    if (!HoldList1->Checked()) Item->MakeVisible(false);
}

void TForm_Main::HoldList1Click(TObject*) { HoldList1->SetChecked(!HoldList1->Checked()); }
