#pragma once
// The line finder: the examiner's working text, one line per item, with the examined line
// selected.

#include "Buttons.h"
#include "StdCtrls.h"

class TForm_LineFinder : public TForm {
public:
    explicit TForm_LineFinder(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm_LineFinder"; }

    TPanel* Panel2;
    TLabel* Label1;
    TLabel* Label_LineNum;
    TSpeedButton* SpeedButton1;
    TLabel* Label2;
    TLabel* Label_CurrentLine;
    TListBox* ListBox_UnitFile;
    TPanel* Panel1;
    TButton* Button1;

    void ListBox_UnitFileClick(TObject* Sender);
    void SpeedButton1Click(TObject* Sender);
};
