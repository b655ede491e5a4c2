#pragma once
// The About box: version, an animated picture and a close button.

#include "Buttons.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "GIFAnimator.h"
#include "StdCtrls.h"

class TForm_About : public TForm {
public:
    explicit TForm_About(TComponent* AOwner);
    AnsiString ClassName() const override { return "TForm_About"; }

    TPanel* Panel1;
    TRxGIFAnimator* RxGIFAnimator1;
    TLabel* Label1;
    TLabel* Label5;
    TSpeedButton* SpeedButton_Close;

    void SpeedButton_CloseClick(TObject* Sender);
};
