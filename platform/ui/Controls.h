#pragma once
// Controls of the desktop class library, built on Qt widgets.
//
// How a control is built:
// - A control is a C++ object that owns its state (bounds, Align, Visible, Caption, font, ...).
//   Its owner (a TComponent) destroys it; its parent (a TWinControl) shows it and destroys it too
//   when the parent goes first. new TPanel(owner) then SetParent(container) is the usual pair.
// - The Qt widget is the control's peer: it only displays the state and delivers input. A peer is
//   made by the virtual CreatePeer once the control is placed on a parent that has a peer (forms
//   make theirs on first need). A state change calls PeerChanged; the virtual UpdatePeer then
//   pushes the whole state to the peer once at the next loop turn, however many changes came.
// - Windowed controls (TWinControl) get a handle when they get a parent (or when Handle() is
//   first asked for). Handles are never reused. SendMessage/PostMessage (WinApi.h) reach the
//   control's WndProc.
// - Every input event of a peer becomes a window message (WM_LBUTTONDOWN, WM_CHAR, ...) sent to
//   WndProc. A derived control takes a message over by overriding WndProc, handling the messages
//   it wants and calling the base class's WndProc for the rest (the inherited chain). A message
//   that runs down to TControl::DefaultHandler also gets the peer's native handling (for peers
//   that are native Qt widgets, such as an edit line or a list); one that a control keeps does not.
//   Typed characters are the exception: they always arrive as WM_CHAR and never go to the native
//   widget by themselves; a control's DefaultHandler decides (TEdit inserts them into its text,
//   native editors hand them on with ControlPeer::PassCharToNative).
// - The class library's events (OnClick, ...) are std::function members. Events that input
//   raises run inside the exception barrier (Forms.h): an uncaught exception reaches
//   Application->HandleException.
// - A peer that is a native Qt widget installs TPeerFilter (ControlPeer.h) to turn its input into
//   messages; a painted one uses TPeerWidget, whose paint runs the WM_PAINT message and Paint().

#include "Graphics.h"
#include "Messages.h"

#include <functional>
#include <vector>

class QWidget;
class TWinControl;
class TPopupMenu;
class TCustomForm;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftStateFlag : unsigned {
    ssShift = 1,
    ssAlt = 2,
    ssCtrl = 4,
    ssLeft = 8,
    ssRight = 16,
    ssMiddle = 32,
    ssDouble = 64
};
using TShiftState = unsigned;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;

using TCursor = int;
constexpr TCursor crDefault = 0;
constexpr TCursor crArrow = -2;
constexpr TCursor crIBeam = -4;
constexpr TCursor crSizeNS = -7;
constexpr TCursor crSizeWE = -9;
constexpr TCursor crHourGlass = -11;
constexpr TCursor crHSplit = -14;
constexpr TCursor crVSplit = -15;
constexpr TCursor crHandPoint = -21;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* AOwner);
    ~TControl() override;
    AnsiString ClassName() const override { return "TControl"; }

    TWinControl* Parent() const { return FParent; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetLeft(int v) { SetBounds(v, FTop, FWidth, FHeight); }
    void SetTop(int v) { SetBounds(FLeft, v, FWidth, FHeight); }
    void SetWidth(int v) { SetBounds(FLeft, FTop, v, FHeight); }
    void SetHeight(int v) { SetBounds(FLeft, FTop, FWidth, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
    virtual int ClientWidth() const { return FWidth; }
    virtual int ClientHeight() const { return FHeight; }
    TRect ClientRect() const { return Rect(0, 0, ClientWidth(), ClientHeight()); }
    TPoint ClientToScreen(TPoint p) const;
    TPoint ScreenToClient(TPoint p) const;

    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign align);
    bool Visible() const { return FVisible; }
    virtual void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    // Visible here and on every parent up to a visible form.
    bool Showing() const;
    bool Enabled() const { return FEnabled; }
    virtual void SetEnabled(bool enabled);
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    const AnsiString& Text() const { return FCaption; }
    void SetText(const AnsiString& text) { SetCaption(text); }
    TFont& Font() { return FFont; }
    const TFont& Font() const { return FFont; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    // The control's own menu; a right click on a control without one opens its parent's.
    TPopupMenu* PopupMenu() const { return FPopupMenu; }
    void SetPopupMenu(TPopupMenu* menu);
    TPopupMenu* GetPopupMenu() const;
    const AnsiString& Hint() const { return FHint; }
    void SetHint(const AnsiString& hint);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool show) { FShowHint = show; PeerChanged(); }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnResize;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Message dispatch. Perform calls WndProc at once and returns the message's Result.
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);
    virtual void WndProc(TMessage& message);
    // Sends the message through WndProc; true when it ran down to DefaultHandler.
    bool DeliverMessage(TMessage& message);

    // Raises OnClick.
    virtual void Click();
    virtual void DblClick();
    // A press and release of the left button inside the control, or its keyboard twin.
    virtual void UserClick() { Click(); }
    // Enter or Escape that no focused control kept: a default or cancel button takes it.
    virtual bool DialogKey(int) { return false; }
    // A mnemonic character typed on the form (with Alt, or where the focused control takes no
    // characters): the control whose caption names it acts and returns true.
    virtual bool DialogChar(char) { return false; }
    virtual void Invalidate();
    void Repaint();
    // Brings the peer up to date and paints it now, for long work that lets no loop turn through.
    void Update();

    // Paints the control onto the canvas (WM_PAINT through WndProc), as its peer does.
    void PaintTo(TCanvas& canvas);
    // The canvas of the paint in progress; outside a paint a canvas that draws nowhere.
    TCanvas& Canvas();

    QWidget* Peer() const { return FPeer; }
    // The state shown by the peer changed: UpdatePeer runs once at the next turn of the loop,
    // however many changes come before it.
    void PeerChanged();
    // Runs the pending UpdatePeer calls now (before a control is grabbed as a picture).
    static void UpdateChangedPeers();
    // Creates the peer (and its parents') when the control is placed; returns it or nullptr.
    QWidget* PeerNeeded();

protected:
    virtual QWidget* CreatePeer(QWidget* parentPeer);
    // Pushes the control's state to its peer.
    virtual void UpdatePeer();
    virtual void Paint() {}
    virtual void DefaultHandler(TMessage& message);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void Resize();
    virtual void TextChanged() { Invalidate(); }
    virtual void BoundsChanged() {}
    void BeforeDestruction() override;
    void Notification(TComponent* component, TOperation operation) override;
    void ReleasePeer();
    friend class TWinControl;

private:
    void RequestParentRealign();
    TWinControl* FParent = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
    TAlign FAlign = alNone;
    bool FVisible = true;
    bool FEnabled = true;
    AnsiString FCaption;
    TFont FFont;
    TColor FColor = clBtnFace;
    TPopupMenu* FPopupMenu = nullptr;
    AnsiString FHint;
    bool FShowHint = false;
    TCursor FCursor = crDefault;
    QWidget* FPeer = nullptr;
    TCanvas* FPaintCanvas = nullptr;
    bool FDefaultReached = false;
    bool FClickPending = false;
    bool FPeerChangePending = false;
};

// Scroll bar of a window of its own (the window's WS_VSCROLL bar).
struct TWindowScrollBar {
    bool Visible = false;
    int Min = 0;
    int Max = 0;
    int Pos = 0;
    int TrackPos = 0;   // where the thumb is being dragged; the scroll message holds 16 bits of it
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* AOwner);
    ~TWinControl() override;
    AnsiString ClassName() const override { return "TWinControl"; }

    int ControlCount() const { return int(FControls.size()); }
    TControl* Controls(int index) const;
    bool ContainsControl(const TControl* control) const;

    HWND Handle();
    bool HandleAllocated() const { return FHandle != 0; }

    int ClientWidth() const override;
    int ClientHeight() const override;
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    // Lays the aligned children out again.
    void Realign();
    void DisableAlign() { ++FAlignDisabled; }
    void EnableAlign();

    bool CanFocus() const;
    // Raises EInvalidOperation for a control that is hidden or disabled, or whose parents are.
    void SetFocus();
    bool Focused() const;
    // The control's place among its parent's windowed controls in the Tab walk. A control given
    // none takes the place after its siblings' when it is put on a parent; equal places keep the
    // order of creation.
    int TabOrder() const { return FTabOrder; }
    void SetTabOrder(int order);
    bool TabStop() const { return FTabStop; }
    void SetTabStop(bool stop) { FTabStop = stop; PeerChanged(); }
    // The class library's focus walk: every windowed control below this one, each followed by
    // those below it, siblings by TabOrder.
    void GetTabOrderList(std::vector<TWinControl*>& list) const;
    // The control after (forward) or before current in the walk, wrapping around, that can take
    // the focus (and is a tab stop, with checkTabStop); the first or last one when current is
    // not in the walk; nullptr when none can.
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const;
    // Gives the focus to the control FindNextControl finds.
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);
    // The area the aligned children share, in client coordinates.
    TRect AlignArea() const;

    TWindowScrollBar& VertScrollBar() { return FVertScroll; }
    bool VertScrollBarVisible() const { return FVertScroll.Visible; }
    // The state behind GetScrollPos and its kin (SB_HORZ or SB_VERT); nullptr for a bar the
    // window does not have. Controls whose peer scrolls natively report the peer's bars.
    virtual TWindowScrollBar* ScrollBarOf(int bar) { return bar == SB_VERT ? &FVertScroll : nullptr; }
    // Applies a change of the scroll-bar state to the peer.
    virtual void ScrollBarChanged();

    // Whether typed characters are the control's own (an edit, a list that finds by typing); on a
    // control that takes none, a letter alone presses its mnemonic.
    virtual bool TakesCharacters() const { return true; }
    // Offers the mnemonic to the controls below, in their order, until one takes it.
    bool DialogChar(char key) override;

    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    void WndProc(TMessage& message) override;
    // The widget that child peers are placed on.
    virtual QWidget* ChildPeerParent();

protected:
    // The area that aligned children share, in client coordinates.
    virtual void AdjustClientRect(TRect& rect) const;
    virtual void AlignControls(TRect rect);
    virtual void KeyPress(char& key);
    virtual void KeyDown(int& key, TShiftState shift);
    virtual void DoEnter();
    virtual void DoExit();
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void BoundsChanged() override;
    void CreateHandle();
    friend class TControl;

private:
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    void DestroyChildren();
    std::vector<TControl*> FControls;
    HWND FHandle = 0;
    int FAlignDisabled = 0;
    bool FAligning = false;
    int FTabOrder = -1;
    int FNextTabOrder = 0;   // past every windowed child's place, so placing a child scans none
    bool FTabStop = false;
    TWindowScrollBar FVertScroll;
    QWidget* FScrollBarPeer = nullptr;
};

// A control without a window of its own; it paints on its parent.
class TGraphicControl : public TControl {
public:
    explicit TGraphicControl(TComponent* AOwner) : TControl(AOwner) {}
    AnsiString ClassName() const override { return "TGraphicControl"; }
};

// A windowed control that paints itself on its canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* AOwner) : TWinControl(AOwner) {}
    AnsiString ClassName() const override { return "TCustomControl"; }
};

// The nearest form up the parent chain, starting at the control itself.
TCustomForm* GetParentForm(TControl* control);
// Whether the caption's mnemonic (the character after a single "&") is the key, in any case.
bool IsAccel(char key, const AnsiString& caption);
