/*
 * Paints and lays out panels, bevels and splitters. A panel shrinks its children's shared area by
 * its border and bevels and paints matching frames through DrawBevel. A splitter resizes the
 * sibling that touches it: a left press finds that control and the largest size it may take, each
 * move places a dark line where the splitter would end up, and the release applies the clamped
 * size and raises OnMoved. A free notification drops the control if it is destroyed during the
 * drag.
 */
#include "ExtCtrls.h"

#include "WinApi.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace {
// bvSpace draws nothing and only moves r inward by width; raised and lowered swap which edge gets
// the highlight.
void DrawBevel(TCanvas& c, TRect& r, TBevelCut cut, int width)
{
    if (cut == bvNone) return;
    if (cut == bvSpace) {
        r = {r.Left + width, r.Top + width, r.Right - width, r.Bottom - width};
        return;
    }
    bool raised = cut == bvRaised;
    c.Frame3D(r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight, width);
}
}  // namespace

TCustomPanel::TCustomPanel(TComponent* AOwner) : TCustomControl(AOwner) { SetBounds(0, 0, 185, 41); }

// Bevel and border changes alter the inset from AdjustClientRect, so children are realigned as
// well as repainted.
void TCustomPanel::SetBevelOuter(TBevelCut b) { FBevelOuter = b; Realign(); Invalidate(); }
void TCustomPanel::SetBevelInner(TBevelCut b) { FBevelInner = b; Realign(); Invalidate(); }
void TCustomPanel::SetBevelWidth(int w) { FBevelWidth = w; Realign(); Invalidate(); }
void TCustomPanel::SetBorderWidth(int w) { FBorderWidth = w; Realign(); Invalidate(); }
void TCustomPanel::SetAlignment(TAlignment a) { FAlignment = a; Invalidate(); }

void TCustomPanel::AdjustClientRect(TRect& r) const
{
    // Each bevel that is drawn adds BevelWidth. BorderWidth 2, BevelWidth 1 and only an outer
    // bevel give an inset of 3, so a 185 x 41 panel shares (3, 3, 182, 38).
    int inset = FBorderWidth;
    if (FBevelOuter != bvNone) inset += FBevelWidth;
    if (FBevelInner != bvNone) inset += FBevelWidth;
    r = {r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
}

void TCustomPanel::Paint()
{
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    c.Brush().SetColor(Color());
    c.Brush().SetStyle(TBrushStyle::bsSolid);
    c.FillRect(r);
    DrawBevel(c, r, FBevelOuter, FBevelWidth);
    r = {r.Left + FBorderWidth, r.Top + FBorderWidth, r.Right - FBorderWidth, r.Bottom - FBorderWidth};
    DrawBevel(c, r, FBevelInner, FBevelWidth);
    if (!Caption().empty()) {
        c.Font().Assign(Font());
        // Only taCenter centres the caption; any other alignment uses TextRect's uncentred form.
        if (FAlignment == taCenter) c.TextRect(r, Caption(), true);
        else c.TextRect(r, Caption(), false);
    }
}

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 50, 50); }

void TBevel::Paint()
{
    TCanvas& c = Canvas();
    TColor first = FStyle == bsLowered ? clBtnShadow : clBtnHighlight;
    TColor second = FStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    int w = Width(), h = Height();
    c.Pen().SetWidth(1);
    auto line = [&](TColor color, int x1, int y1, int x2, int y2) {
        c.Pen().SetColor(color);
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    switch (FShape) {
    case bsBox: {
        TRect r = ClientRect();
        c.Frame3D(r, first, second, 1);
        break;
    }
    case bsFrame: {
        // Two frames a pixel apart, each drawn in one colour, make an etched double outline.
        TRect r = Rect(0, 0, w - 1, h - 1);
        c.Frame3D(r, first, first, 1);
        r = Rect(1, 1, w, h);
        c.Frame3D(r, second, second, 1);
        break;
    }
    case bsTopLine: line(first, 0, 0, w, 0); line(second, 0, 1, w, 1); break;
    case bsBottomLine: line(first, 0, h - 2, w, h - 2); line(second, 0, h - 1, w, h - 1); break;
    case bsLeftLine: line(first, 0, 0, 0, h); line(second, 1, 0, 1, h); break;
    case bsRightLine: line(first, w - 2, 0, w - 2, h); line(second, w - 1, 0, w - 1, h); break;
    case bsSpacer: break;
    }
}

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner)
{
    SetBounds(0, 0, 3, 100);
    SetAlign(alLeft);
    SetCursor(crHSplit);
}

TSplitter::~TSplitter() { ShowDragLine(false); }

TControl* TSplitter::ResizedControl() const
{
    TWinControl* parent = Parent();
    // A splitter not docked to an edge has nothing to resize.
    if (!parent || Align() == alNone || Align() == alClient) return nullptr;
    // The visible control on the same edge that ends where the splitter begins.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (c == this || !c->Visible() || c->Align() != Align()) continue;
        switch (Align()) {
        // With the splitter at Left 100, an alLeft panel at Left 0 and Width 100 ends at 100 and
        // is the one chosen.
        case alLeft: if (c->Left() + c->Width() == Left()) return c; break;
        case alRight: if (c->Left() == Left() + Width()) return c; break;
        case alTop: if (c->Top() + c->Height() == Top()) return c; break;
        case alBottom: if (c->Top() == Top() + Height()) return c; break;
        default: break;
        }
    }
    return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TGraphicControl::MouseDown(button, shift, x, y);
    if (button != mbLeft) return;
    SetDragControl(ResizedControl());
    if (!FControl) return;
    // Kept so that moves and the release can check with IsWindow that the parent still exists;
    // handles are never reused.
    FControlParent = Parent()->Handle();
    bool horizontal = Align() == alLeft || Align() == alRight;
    TWinControl* parent = Parent();
    // The room is the parent's aligned area: its borders and bevels are no space to share.
    TRect area = parent->AlignArea();
    // Every visible control on the same axis is subtracted, this splitter included, then the
    // target's size is added back. This leaves the rest at least FMinSize. For an area of 400 with
    // FMinSize 30, a 100-wide panel and this 3-wide splitter: 400 - 30 - 100 - 3 + 100 = 367.
    FMaxSize = (horizontal ? area.Width() : area.Height()) - FMinSize;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (!c->Visible()) continue;
        if (horizontal && (c->Align() == alLeft || c->Align() == alRight)) FMaxSize -= c->Width();
        if (!horizontal && (c->Align() == alTop || c->Align() == alBottom)) FMaxSize -= c->Height();
    }
    FMaxSize += horizontal ? FControl->Width() : FControl->Height();
    FDownPos = {x, y};
    FSplit = 0;
    FDragging = true;
    ShowDragLine(true);
}

void TSplitter::ShowDragLine(bool show)
{
    if (!show) {
        delete FDragLine.data();
        return;
    }
    // The line is a bare widget, not a control, so showing it changes no layout.
    QWidget* area = Parent() ? Parent()->ChildPeerParent() : nullptr;
    if (!area || !FControl) return;
    if (!FDragLine) {
        FDragLine = new QWidget(area);
        FDragLine->setAutoFillBackground(true);
        QPalette palette = FDragLine->palette();
        palette.setColor(QPalette::Window, QColor(64, 64, 64));
        FDragLine->setPalette(palette);
    }
    bool horizontal = Align() == alLeft || Align() == alRight;
    int size = NewSize(FSplit);
    int current = horizontal ? FControl->Width() : FControl->Height();
    // Where the splitter would stand once the control has its new size.
    int shift = (Align() == alLeft || Align() == alTop) ? size - current : current - size;
    if (horizontal) FDragLine->setGeometry(Left() + shift, Top(), Width(), Height());
    else FDragLine->setGeometry(Left(), Top() + shift, Width(), Height());
    FDragLine->raise();
    FDragLine->show();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y)
{
    TGraphicControl::MouseMove(shift, x, y);
    if (!FDragging) return;
    bool horizontal = Align() == alLeft || Align() == alRight;
    // Measured from the press point in the splitter's coordinates; the splitter itself does not
    // move until the release.
    FSplit = horizontal ? x - FDownPos.X : y - FDownPos.Y;
    if (FControl && IsWindow(FControlParent)) ShowDragLine(true);
}

int TSplitter::NewSize(int split) const
{
    int current = (Align() == alLeft || Align() == alRight) ? FControl->Width() : FControl->Height();
    // Dragging away from the control grows it when it lies left or above.
    int size = (Align() == alLeft || Align() == alTop) ? current + split : current - split;
    // FMinSize is applied last, so it wins when FMaxSize falls below it.
    if (size > FMaxSize) size = FMaxSize;
    if (size < FMinSize) size = FMinSize;
    return size;
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (FDragging && button == mbLeft) {
        FDragging = false;
        ShowDragLine(false);
        bool horizontal = Align() == alLeft || Align() == alRight;
        FSplit = horizontal ? x - FDownPos.X : y - FDownPos.Y;
        // The size is applied only while the control lives, the parent window exists and the
        // control is still a sibling.
        bool moved = FControl && IsWindow(FControlParent) && FControl->Parent() == Parent();
        if (moved) {
            int size = NewSize(FSplit);
            if (horizontal) FControl->SetWidth(size);
            else FControl->SetHeight(size);
        }
        SetDragControl(nullptr);
        if (moved && OnMoved) OnMoved(this);
    }
    TGraphicControl::MouseUp(button, shift, x, y);
}

void TSplitter::SetDragControl(TControl* control)
{
    // The old target is unregistered first, so only the current one reports its removal.
    if (control == FControl) return;
    if (FControl) FControl->RemoveFreeNotification(this);
    FControl = control;
    if (control) control->FreeNotification(this);
}

void TSplitter::Notification(TComponent* component, TOperation operation)
{
    TGraphicControl::Notification(component, operation);
    // Clears the target on its destruction, so a later release skips the resize.
    if (operation == opRemove && component == FControl) FControl = nullptr;
}

void TSplitter::Paint()
{
    TCanvas& c = Canvas();
    TRect r = ClientRect();
    c.Brush().SetColor(Color());
    c.FillRect(r);
    if (FBeveled) c.Frame3D(r, clBtnHighlight, clBtnShadow, 1);
}
