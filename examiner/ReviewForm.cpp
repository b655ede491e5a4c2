/*
 * Builds the review window in code: a panel along the bottom holds a Close button that ends a
 * modal showing with mrOk, and a rich edit fills the rest, scrolling both ways without word wrap
 * so long lines stay whole.
 */
#include "ReviewForm.h"

TForm_Review::TForm_Review(TComponent* AOwner) : TForm(AOwner)
{
    BeginLoading();
    SetName("Form_Review");
    SetCaption("Review Unit");
    SetBounds(288, 160, 696, 480);

    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetHeight(41);
    Panel1->SetAlign(alBottom);

    Button1 = new TButton(this);
    Button1->SetName("Button1");
    Button1->SetParent(Panel1);
    Button1->SetCaption("&Close");
    Button1->SetBounds(604, 8, 75, 25);
    Button1->SetModalResult(mrOk);

    RichEdit_FileName = new TRichEdit(this);
    RichEdit_FileName->SetName("RichEdit_FileName");
    RichEdit_FileName->SetParent(this);
    RichEdit_FileName->SetAlign(alClient);
    RichEdit_FileName->SetScrollBars(ssBoth);
    RichEdit_FileName->SetWordWrap(false);
    EndLoading();
}
