/*
 * Builds the About dialog in code: a fixed-size dialog centred on the screen, with one bevelled
 * panel holding an animated picture, a version label and a flat close button. Each control is made
 * through Make with its owner, name, parent and position, between BeginLoading and EndLoading. A
 * click on the close button sets the modal result to mrCancel, which ends a modal showing.
 */
#include "About.h"

#include "AboutPicture.h"
#include "ViewerImages.h"

namespace {

template <class T>
T* Make(TComponent* owner, const char* name, TWinControl* parent, int left, int top)
{
    auto* c = new T(owner);
    c->SetName(name);
    c->SetParent(parent);
    c->SetLeft(left);
    c->SetTop(top);
    return c;
}

} // namespace

TForm_About::TForm_About(TComponent* AOwner) : TForm(AOwner)
{
    BeginLoading();
    SetName("Form_About");
    SetCaption("About Zorvane");
    SetBorderStyle(bsDialog);
    SetClientWidth(354);
    SetClientHeight(149);
    SetPosition(poScreenCenter);
    Font().SetName("MS Sans Serif");
    Font().SetSize(8);

    Panel1 = Make<TPanel>(this, "Panel1", this, 8, 8);
    // Make gives only the position; SetBounds repeats it and adds the size.
    Panel1->SetBounds(8, 8, 337, 133);
    Panel1->SetBevelInner(bvRaised);
    Panel1->SetBevelOuter(bvLowered);
    RxGIFAnimator1 = Make<TRxGIFAnimator>(this, "RxGIFAnimator1", Panel1, 224, 4);
    RxGIFAnimator1->SetBounds(224, 4, 109, 53);
    RxGIFAnimator1->SetGIF(AboutPictureGif());
    RxGIFAnimator1->SetStretch(true);
    Label1 = Make<TLabel>(this, "Label1", Panel1, 16, 16);
    Label1->SetCaption("Version :");
    Label5 = Make<TLabel>(this, "Label5", Panel1, 68, 16);
    Label5->SetCaption("1.0.0");
    Label5->Font().SetColor(clNavy);
    Label5->Font().SetStyle(fsBold);
    SpeedButton_Close = Make<TSpeedButton>(this, "SpeedButton_Close", Panel1, 284, 84);
    SpeedButton_Close->SetBounds(284, 84, 49, 45);
    SpeedButton_Close->SetFlat(true);
    SpeedButton_Close->SetGlyph(CloseGlyphs());
    // The glyph image holds two pictures side by side.
    SpeedButton_Close->SetNumGlyphs(2);
    SpeedButton_Close->OnClick = [this](TObject* s) { SpeedButton_CloseClick(s); };
    EndLoading();
}

void TForm_About::SpeedButton_CloseClick(TObject*) { SetModalResult(mrCancel); }
