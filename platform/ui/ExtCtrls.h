#pragma once
// Panels, bevels and the splitter.

#include "Controls.h"

#include <QPointer>
#include <QWidget>

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TCustomPanel : public TCustomControl {
public:
    explicit TCustomPanel(TComponent* AOwner);
    AnsiString ClassName() const override { return "TCustomPanel"; }
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut b);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut b);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int w);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int w);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment a);
    bool TakesCharacters() const override { return false; }

protected:
    void AdjustClientRect(TRect& rect) const override;
    void Paint() override;

private:
    TBevelCut FBevelOuter = bvRaised;
    TBevelCut FBevelInner = bvNone;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
public:
    explicit TPanel(TComponent* AOwner) : TCustomPanel(AOwner) {}
    AnsiString ClassName() const override { return "TPanel"; }
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

class TBevel : public TGraphicControl {
public:
    explicit TBevel(TComponent* AOwner);
    AnsiString ClassName() const override { return "TBevel"; }
    TBevelShape Shape() const { return FShape; }
    void SetShape(TBevelShape s) { FShape = s; Invalidate(); }
    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle s) { FStyle = s; Invalidate(); }

protected:
    void Paint() override;

private:
    TBevelShape FShape = bsBox;
    TBevelStyle FStyle = bsLowered;
};

// Resizes the control it stands beside when a drag ends: neither that control nor the space that
// is left for the rest becomes smaller than MinSize. OnMoved runs after each drag.
class TSplitter : public TGraphicControl {
public:
    explicit TSplitter(TComponent* AOwner);
    ~TSplitter() override;
    AnsiString ClassName() const override { return "TSplitter"; }
    int MinSize() const { return FMinSize; }
    void SetMinSize(int size) { FMinSize = size < 1 ? 1 : size; }
    bool Beveled() const { return FBeveled; }
    void SetBeveled(bool b) { FBeveled = b; Invalidate(); }
    // The control that the splitter resizes now, or nullptr.
    TControl* ResizedControl() const;
    TNotifyEvent OnMoved;

protected:
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    // The control that the drag in progress resizes, watched so that its freeing ends the drag.
    void SetDragControl(TControl* control);
    int NewSize(int split) const;
    // The line that shows where the drag would put the splitter; nullptr when not dragging.
    void ShowDragLine(bool show);
    int FMinSize = 30;
    bool FBeveled = false;
    TControl* FControl = nullptr;
    HWND FControlParent = 0;
    TPoint FDownPos;
    int FSplit = 0;
    int FMaxSize = 0;
    bool FDragging = false;
    QPointer<QWidget> FDragLine;   // the parent's window may go first
};
