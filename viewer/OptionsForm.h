#pragma once
// The Options dialog: five check boxes that the main window sets before showing it and reads
// back when it closes with OK.

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm_Options : public TForm {
public:
    explicit TForm_Options(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm_Options"; }

    TPanel* Panel1;
    TCheckBox* CheckBox_ExpandMessages;
    TCheckBox* CheckBox_ExpandFilters;
    TBevel* Bevel1;
    TCheckBox* CheckBox_ShowLineNumbers;
    TBevel* Bevel2;
    TCheckBox* CheckBox_SaveKeys;
    TCheckBox* CheckBox_SaveTracking;
    TButton* Button1;
    TButton* Button2;
};
