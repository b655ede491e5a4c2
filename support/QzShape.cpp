/*
 * Draws a square, circle or triangle in the control from its own pen and brush. Either of them
 * changing repaints the control through StyleChanged. Paint fits the figure into the largest
 * square that the bounds and the pen width allow.
 */
#include "QzShape.h"

#include <algorithm>

TQzShape::TQzShape(TComponent* AOwner) : TGraphicControl(AOwner), FBrush(new TBrush), FPen(new TPen)
{
    SetBounds(Left(), Top(), 65, 65);
    // Any change made through Brush() or Pen() calls StyleChanged, which invalidates the control.
    FBrush->OnChange = [this](TObject* sender) { StyleChanged(sender); };
    FPen->OnChange = [this](TObject* sender) { StyleChanged(sender); };
}

TQzShape::~TQzShape()
{
    FBrush.reset();
    FPen.reset();
}

void TQzShape::SetShape(TQzShapeType value)
{
    if (value == FShape) return;
    FShape = value;
    Invalidate();
}

void TQzShape::StyleChanged(TObject*) { Invalidate(); }

void TQzShape::Paint()
{
    TCanvas& canvas = Canvas();
    canvas.Pen().Assign(*FPen);
    canvas.Brush().Assign(*FBrush);
    int p = FPen->Width();
    int x = p / 2, y = p / 2;
    int w = Width() - p + 1, h = Height() - p + 1;
    if (p == 0) {
        --w;
        --h;
    }
    // Width 65, height 40, pen 1: w=65, h=40, s=40, x=0+25/2=12, so the square runs from 12 to 52
    // across and from 0 to 40 down.
    int s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = s;
    h = s;
    switch (FShape) {
    case QzSquare: canvas.Rectangle(x, y, x + w, y + h); break;
    case QzCircle: canvas.Ellipse(x, y, x + w, y + h); break;
    case QzTriangle: canvas.Polygon({{x, y + h}, {x + w, y + h}, {x + w / 2, y}}); break;
    }
}
