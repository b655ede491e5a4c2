#pragma once
// The example's one window: a button that converts the edit box's text to an integer and
// reports the outcome to the viewer.

#include "Forms.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    explicit TForm1(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm1"; }

    TButton* Button1;
    TEdit* Edit1;
    void Button1Click(TObject* Sender);
};

extern TForm1* Form1;
