#pragma once
// The review window: a copy of the examiner's working text that the user can read and scroll.

#include "ComCtrls.h"
#include "StdCtrls.h"

class TForm_Review : public TForm {
public:
    explicit TForm_Review(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm_Review"; }

    TPanel* Panel1;
    TButton* Button1;
    TRichEdit* RichEdit_FileName;
};
