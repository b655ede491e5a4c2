#pragma once
// The dialog "Add New Message Track": a track text and the kinds to add it as. A kind whose
// track already exists (same text ignoring case) is refused with a note; the others are added.

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm_NewMessageTrack : public TForm {
public:
    explicit TForm_NewMessageTrack(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm_NewMessageTrack"; }

    TLabel* Label1;
    TEdit* Edit_Message;
    TPanel* Panel1;
    TLabel* Label2;
    TCheckBox* CheckBox_Exact;
    TCheckBox* CheckBox_StartWith;
    TCheckBox* CheckBox_Containing;
    TButton* Button_Ok;
    TButton* Button2;

    void FormCreate(TObject* Sender);
    void CheckBox_ExactClick(TObject* Sender);
    void Button_OkClick(TObject* Sender);

private:
    // The kinds to add once the dialog closed with OK; the main window reads them.
    friend class TForm_Main;
    bool AddExactTrack = false;
    bool AddStartWithTrack = false;
    bool AddContainingTrack = false;
};
