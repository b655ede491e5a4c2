/*
 * Draws a speed button and tracks a left-button press: FPressed holds from MouseDown to MouseUp
 * and makes Paint draw it sunken, and each mouse event repaints.
 */
#include "Buttons.h"

#include <QPainter>

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 23, 22); }

void TSpeedButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) FPressed = true;
    Invalidate();
    TGraphicControl::MouseDown(button, shift, x, y);
}

void TSpeedButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (button == mbLeft) FPressed = false;
    Invalidate();
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSpeedButton::Paint()
{
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    c.Brush().SetColor(Color());
    c.FillRect(r);
    // A raised frame is drawn always when not flat; a flat button is framed only while pressed,
    // and then with the shadow colour on both edges.
    if (!FFlat || FPressed) c.Frame3D(r, FPressed ? clBtnShadow : clBtnHighlight, FPressed ? clBtnShadow : clBtnHighlight, 1);
    if (!FGlyph.isNull()) {
        if (QPainter* p = c.Painter()) {
            // The glyph is a strip of NumGlyphs equal cells; a disabled button with two or more
            // takes the second. For example, a 32-pixel strip with 2 glyphs gives w 16 and a
            // source cell from x 16.
            int w = FGlyph.width() / FNumGlyphs;
            int part = (!Enabled() && FNumGlyphs > 1) ? 1 : 0;
            QRect source(part * w, 0, w, FGlyph.height());
            p->drawImage(QPoint((Width() - w) / 2, (Height() - FGlyph.height()) / 2), FGlyph, source);
        }
        return;
    }
    c.Font().Assign(Font());
    c.TextRect(ClientRect(), Caption(), true);
}
