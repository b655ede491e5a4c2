/*
 * Builds the Add New Message Track dialog and decides, when OK is pressed, which of the three
 * kinds the entered text is added as. OK is enabled only while at least one kind is ticked.
 * Button_OkClick compares the text, ignoring case, with the track nodes of the main window's
 * tracking tree. It sets an Add flag for each ticked kind not yet present and refuses the others
 * with a message box. The dialog then closes with mrOk, and the main window, a friend, reads the
 * flags.
 */
#include "NewMessageTrack.h"

#include "DialogParts.h"
#include "MainFormUnit.h"
#include "WinApi.h"

TForm_NewMessageTrack::TForm_NewMessageTrack(TComponent* AOwner) : TForm(AOwner)
{
    BeginLoading();
    SetName("Form_NewMessageTrack");
    SetCaption("Add New Message Track");
    SetBorderStyle(bsToolWindow);
    SetPosition(poScreenCenter);
    SetClientWidth(350);
    SetClientHeight(230);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);

    Label1 = MakePlaced<TLabel>(this, "Label1", this, 12, 10, 200, 13);
    Label1->SetCaption("Enter Message to Track for :");
    Edit_Message = MakePlaced<TEdit>(this, "Edit_Message", this, 12, 28, 326, 21);
    Panel1 = MakePlaced<TPanel>(this, "Panel1", this, 12, 60, 326, 120);
    Panel1->SetBevelOuter(bvLowered);
    Label2 = MakePlaced<TLabel>(this, "Label2", Panel1, 8, 8, 310, 13);
    Label2->SetCaption("Message Track Options (All options are not case sensitive)");
    CheckBox_Exact = MakePlaced<TCheckBox>(this, "CheckBox_Exact", Panel1, 16, 32, 200, 17);
    CheckBox_Exact->SetCaption("Exact Match");
    CheckBox_StartWith = MakePlaced<TCheckBox>(this, "CheckBox_StartWith", Panel1, 16, 60, 200, 17);
    CheckBox_StartWith->SetCaption("Starting With Match");
    CheckBox_Containing = MakePlaced<TCheckBox>(this, "CheckBox_Containing", Panel1, 16, 88, 200, 17);
    CheckBox_Containing->SetCaption("Containing Match");
    for (TCheckBox* box : {CheckBox_Exact, CheckBox_StartWith, CheckBox_Containing})
        box->OnClick = [this](TObject* s) { CheckBox_ExactClick(s); };
    Button_Ok = MakePlaced<TButton>(this, "Button_Ok", this, 182, 192, 75, 25);
    Button_Ok->SetCaption("&Ok");
    Button_Ok->SetEnabled(false);
    Button_Ok->OnClick = [this](TObject* s) { Button_OkClick(s); };
    Button2 = MakePlaced<TButton>(this, "Button2", this, 263, 192, 75, 25);
    Button2->SetCaption("&Cancel");
    Button2->SetModalResult(mrCancel);
    // Cancel closes with mrCancel and leaves every Add flag unset; SetCancel also lets Escape
    // press this button.
    Button2->SetCancel(true);
    OnCreate = [this](TObject* s) { FormCreate(s); };
    EndLoading();
}

void TForm_NewMessageTrack::FormCreate(TObject*)
{
    AddExactTrack = false;
    AddStartWithTrack = false;
    AddContainingTrack = false;
}

void TForm_NewMessageTrack::CheckBox_ExactClick(TObject*)
{
    Button_Ok->SetEnabled(CheckBox_Exact->Checked() || CheckBox_StartWith->Checked() || CheckBox_Containing->Checked());
}

void TForm_NewMessageTrack::Button_OkClick(TObject*)
{
    // Which kinds hold a track of this text, told by the tracks' roots.
    bool exists[3] = {false, false, false};
    const AnsiString text = UpperCase(Edit_Message->Text());
    TTreeNodes* nodes = Form_Main->TreeView_Tracking->Items();
    for (int i = 0; i < nodes->Count(); ++i) {
        TTreeNode* node = nodes->Item(i);
        // Roots and any node outside the three roots give -1 and are skipped, so a root's caption
        // never counts as a track. Example: an exact track "Error" and the entered text "error"
        // set exists[0].
        int kind = Form_Main->KindOfTrackNode(node);
        if (kind >= 0 && UpperCase(node->Text()) == text) exists[kind] = true;
    }
    struct TKindChoice {
        TCheckBox* Box;
        bool* Flag;
        const char* Refusal;
    };
    // The rows are indexed by the same kind number as exists, so they stay in the order exact,
    // starting with, containing.
    const TKindChoice kinds[] = {
        {CheckBox_Exact, &AddExactTrack, "Failed to add exact track.  Tracking name already exists!"},
        {CheckBox_StartWith, &AddStartWithTrack, "Failed to add starting with track.  Tracking name already exists!"},
        {CheckBox_Containing, &AddContainingTrack, "Failed to add containing track.  Tracking name already exists!"}};
    for (int kind = 0; kind < 3; ++kind) {
        if (!kinds[kind].Box->Checked()) continue;
        if (exists[kind]) MessageBoxA(Handle(), kinds[kind].Refusal, "Information", MB_OK | MB_ICONINFORMATION);
        else *kinds[kind].Flag = true;
    }
    // This is reached even when every ticked kind was refused; the caller then finds all Add flags
    // false.
    SetModalResult(mrOk);
}
