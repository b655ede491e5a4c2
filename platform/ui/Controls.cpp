/*
 * Implements the class library's controls over Qt. TControl keeps a control's bounds, visibility,
 * caption and other state, sends Windows-style messages through WndProc to its event handlers and
 * DefaultHandler, and copies that state onto a Qt peer widget that PeerNeeded makes on demand.
 * Setters call PeerChanged, which queues the control in a list that UpdateChangedPeers empties
 * once at a later loop turn, so many changes in one turn cost one UpdatePeer. TWinControl adds
 * children aligned in a fixed order, one global focused control, tab-order walking, window handles
 * that notify their ancestors, and a native vertical scroll bar that turns Qt slider actions into
 * WM_VSCROLL.
 */
#include "Controls.h"

#include "ControlPeer.h"
#include "Forms.h"
#include "Menus.h"
#include "WinApi.h"

#include <QApplication>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>

namespace {
// Draws nowhere: the canvas of a control outside its paint.
class TNullCanvas : public TCanvas {
protected:
    // Every drawing primitive is dropped, so code that draws on Canvas() outside PaintTo has no
    // effect.
    void DoRectangle(int, int, int, int) override {}
    void DoEllipse(int, int, int, int) override {}
    void DoPolygon(const std::vector<TPoint>&) override {}
    void DoFillRect(const TRect&) override {}
    void DoLine(TPoint, TPoint) override {}
    void DoText(const TRect&, const AnsiString&, int) override {}
};

// The one focused control across all forms; SetFocus sets it, and a TWinControl being destroyed
// clears it if it is that control.
TWinControl* GFocused = nullptr;

// Controls whose peers wait for UpdatePeer at the next flush; a control is listed only while its
// FPeerChangePending is set, so it appears at most once. GPeerFlushScheduled is true while a flush
// call is queued.
std::vector<TControl*> GChangedPeers;
bool GPeerFlushScheduled = false;

// The first control under the window that takes Enter or Escape (a default or cancel button).
bool FindDialogKeyTaker(TWinControl* window, int key)
{
    // Depth first in child order; an invisible or disabled control is skipped together with
    // everything below it, and the walk stops at the first DialogKey that returns true.
    for (int i = 0; i < window->ControlCount(); ++i) {
        TControl* c = window->Controls(i);
        if (!c->Visible() || !c->Enabled()) continue;
        if (c->DialogKey(key)) return true;
        if (auto* w = dynamic_cast<TWinControl*>(c); w && FindDialogKeyTaker(w, key)) return true;
    }
    return false;
}

// Reads the MK_ flags of a mouse message's WParam, which carry no Alt, so ssAlt is never set here;
// MK_SHIFT with MK_LBUTTON gives ssShift plus ssLeft.
TShiftState ShiftFromKeys(WPARAM keys)
{
    TShiftState s = 0;
    if (keys & MK_SHIFT) s |= ssShift;
    if (keys & MK_CONTROL) s |= ssCtrl;
    if (keys & MK_LBUTTON) s |= ssLeft;
    if (keys & MK_RBUTTON) s |= ssRight;
    if (keys & MK_MBUTTON) s |= ssMiddle;
    return s;
}

Qt::CursorShape ToQtCursor(TCursor cursor)
{
    // Any cursor not listed shows as the arrow.
    switch (cursor) {
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNS: case crVSplit: return Qt::SizeVerCursor;
    case crSizeWE: case crHSplit: return Qt::SizeHorCursor;
    case crHourGlass: return Qt::WaitCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}
}  // namespace

// ---- TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner)
{
    // A font change both reapplies the peer's state and repaints it.
    FFont.OnChange = [this](TObject*) {
        PeerChanged();
        Invalidate();
    };
}

TControl::~TControl()
{
    // Taken out of the pending list first, so a queued flush never reaches a freed control; then
    // it leaves its parent and gives up its peer.
    if (FPeerChangePending) GChangedPeers.erase(std::remove(GChangedPeers.begin(), GChangedPeers.end(), this), GChangedPeers.end());
    if (FParent) FParent->RemoveControl(this);
    ReleasePeer();
}

void TControl::PeerChanged()
{
    // Without a peer there is nothing to update, since PeerNeeded runs UpdatePeer when it makes
    // one. Only the first change in a turn queues a flush: three setters in one turn leave one
    // list entry and one queued UpdateChangedPeers.
    if (!FPeer || FPeerChangePending) return;
    FPeerChangePending = true;
    GChangedPeers.push_back(this);
    if (GPeerFlushScheduled) return;
    GPeerFlushScheduled = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { UpdateChangedPeers(); }, Qt::QueuedConnection);
}

void TControl::UpdateChangedPeers()
{
    // The flag is cleared and the list swapped out before any update runs, so a change made during
    // UpdatePeer queues a new flush instead of growing the list being walked. An entry whose flag
    // Update already cleared is skipped.
    GPeerFlushScheduled = false;
    std::vector<TControl*> changed;
    changed.swap(GChangedPeers);
    for (TControl* c : changed) {
        if (!c->FPeerChangePending) continue;
        c->FPeerChangePending = false;
        CallGuarded([c] { c->UpdatePeer(); });
    }
}

void TControl::BeforeDestruction() { TComponent::BeforeDestruction(); }
void TControl::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // SetPopupMenu asks the menu for a free notification, so this clears the reference when the
    // menu is freed.
    if (operation == opRemove && component == FPopupMenu) FPopupMenu = nullptr;
}

void TControl::ReleasePeer()
{
    if (!FPeer) return;
    // The control forgets and unbinds the widget first, so the widget, while it waits for
    // deletion, no longer leads back to the control.
    QWidget* peer = FPeer;
    FPeer = nullptr;
    ControlPeer::Bind(peer, nullptr);
    peer->hide();
    // Deleted later: the peer may be inside one of its own event handlers now.
    peer->setParent(nullptr);
    peer->deleteLater();
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == FParent) return;
    if (parent == this) throw EInvalidOperation("A control cannot have itself as its parent");
    if (FParent) FParent->RemoveControl(this);
    FParent = parent;
    if (parent) {
        parent->InsertControl(this);
        // A windowed control gets its handle as soon as it has a parent, which tells every
        // ancestor with a handle through WM_PARENTNOTIFY.
        if (auto* win = dynamic_cast<TWinControl*>(this); win && !win->HandleAllocated()) win->CreateHandle();
        // Peers follow the parent: an existing peer moves under the parent's ChildPeerParent,
        // otherwise one is made, but only when the parent already has a peer.
        if (parent->Peer()) {
            if (FPeer) {
                FPeer->setParent(parent->ChildPeerParent());
                PeerChanged();
            } else {
                PeerNeeded();
            }
        }
        parent->Realign();
    } else if (FPeer) {
        FPeer->hide();
        FPeer->setParent(nullptr);
    }
}

QWidget* TControl::PeerNeeded()
{
    if (FPeer) return FPeer;
    QWidget* parentPeer = nullptr;
    if (FParent) {
        // Peers are made from the top down; a chain of parents that does not end at a form gives
        // no peer, and neither does a parentless control that is not a form.
        if (!FParent->PeerNeeded()) return nullptr;
        if (FPeer) return FPeer;   // made while the parent made its children's
        parentPeer = FParent->ChildPeerParent();
    } else if (!dynamic_cast<TCustomForm*>(this)) {
        return nullptr;
    }
    Application->EnsureQt();
    FPeer = CreatePeer(parentPeer);
    if (!FPeer) return nullptr;   // a control that its parent draws
    ControlPeer::Bind(FPeer, this);
    // The peer takes the control's state before the children's peers are made under it, and the
    // scroll bar can only be made once the peer exists.
    UpdatePeer();
    if (auto* win = dynamic_cast<TWinControl*>(this)) {
        for (int i = 0; i < win->ControlCount(); ++i) win->Controls(i)->PeerNeeded();
        win->ScrollBarChanged();
    }
    return FPeer;
}

QWidget* TControl::CreatePeer(QWidget* parentPeer) { return new TPeerWidget(this, parentPeer); }

void TControl::UpdatePeer()
{
    if (!FPeer) return;
    // A peer that is a window (a form) keeps its own geometry and visibility; a negative width or
    // height is given to Qt as 0.
    if (!FPeer->isWindow()) FPeer->setGeometry(FLeft, FTop, std::max(0, FWidth), std::max(0, FHeight));
    FPeer->setEnabled(FEnabled);
    FPeer->setToolTip(FShowHint ? QString::fromStdString(FHint) : QString());
    FPeer->setCursor(ToQtCursor(FCursor));
    if (!FPeer->isWindow()) FPeer->setVisible(FVisible);
    FPeer->update();
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    // Equal bounds return at once, so no events run and nothing is realigned.
    if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
    bool resized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = width;
    FHeight = height;
    PeerChanged();
    // BoundsChanged runs before Resize; for a TWinControl it realigns the children.
    // RequestParentRealign acts only for an aligned control, so moving or resizing an unaligned
    // one leaves its siblings in place.
    BoundsChanged();
    if (FAlign != alNone || resized) RequestParentRealign();
    if (resized) Resize();
}

void TControl::RequestParentRealign()
{
    if (FParent && FAlign != alNone) FParent->Realign();
}

void TControl::Resize()
{
    if (OnResize) OnResize(this);
}

// A form starts from its ClientOrigin; any other control adds its Left and Top to its parent's
// mapping, recursively. A control at (10,20) in a form with client origin (100,200) maps (5,5) to
// (115,225).
TPoint TControl::ClientToScreen(TPoint p) const
{
    TPoint origin;
    if (auto* form = dynamic_cast<const TCustomForm*>(this)) {
        origin = form->ClientOrigin();
    } else if (FParent) {
        origin = FParent->ClientToScreen({FLeft, FTop});
    } else {
        origin = {FLeft, FTop};
    }
    return {origin.X + p.X, origin.Y + p.Y};
}

TPoint TControl::ScreenToClient(TPoint p) const
{
    TPoint origin = ClientToScreen({0, 0});
    return {p.X - origin.X, p.Y - origin.Y};
}

void TControl::SetAlign(TAlign align)
{
    if (align == FAlign) return;
    FAlign = align;
    if (FParent) FParent->Realign();
}

void TControl::SetVisible(bool visible)
{
    if (visible == FVisible) return;
    FVisible = visible;
    PeerChanged();
    if (FParent) FParent->Realign();
}

bool TControl::Showing() const
{
    // True only when the control and every parent are visible and the chain ends at a form.
    if (!FVisible) return false;
    if (FParent) return FParent->Showing();
    return dynamic_cast<const TCustomForm*>(this) != nullptr;
}

void TControl::SetEnabled(bool enabled)
{
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    PeerChanged();
}

void TControl::SetCaption(const AnsiString& caption)
{
    if (caption == FCaption) return;
    FCaption = caption;
    TextChanged();
    PeerChanged();
}

void TControl::SetColor(TColor color)
{
    if (color == FColor) return;
    FColor = color;
    Invalidate();
}

void TControl::SetPopupMenu(TPopupMenu* menu)
{
    if (menu == FPopupMenu) return;
    if (FPopupMenu) FPopupMenu->RemoveFreeNotification(this);
    FPopupMenu = menu;
    if (menu) menu->FreeNotification(this);
}

TPopupMenu* TControl::GetPopupMenu() const
{
    // The nearest menu up the parents, matching how WM_CONTEXTMENU is passed up to the parent when
    // a control has no menu.
    for (const TControl* c = this; c; c = c->FParent)
        if (c->FPopupMenu) return c->FPopupMenu;
    return nullptr;
}

void TControl::SetHint(const AnsiString& hint)
{
    FHint = hint;
    PeerChanged();
}

void TControl::SetCursor(TCursor cursor)
{
    FCursor = cursor;
    PeerChanged();
}

LRESULT TControl::Perform(UINT msg, WPARAM wParam, LPARAM lParam)
{
    TMessage m{msg, wParam, lParam, 0};
    // A message sent while another is being delivered (the focus leaving on Tab) tells nothing
    // of whether that one reached the default handling.
    bool delivering = FDefaultReached;
    // The control may be freed by its handlers; then the saved flag is not written back to freed
    // memory.
    TComponentRef<TControl> self(this);
    WndProc(m);
    if (self) FDefaultReached = delivering;
    return m.Result;
}

// Returns whether DefaultHandler ran for this message. Nested messages sent through Perform
// restore the flag themselves, so they do not change the answer, and the outer delivery's flag is
// restored afterwards.
bool TControl::DeliverMessage(TMessage& message)
{
    bool saved = FDefaultReached;
    FDefaultReached = false;
    TComponentRef<TControl> self(this);
    WndProc(message);
    // A handler may have freed the control; then nothing native is left to do.
    if (!self) return false;
    bool reached = FDefaultReached;
    FDefaultReached = saved;
    return reached;
}

void TControl::DefaultHandler(TMessage& message)
{
    // Reaching this is what DeliverMessage reports, and what lets the native widget see the event.
    FDefaultReached = true;
    if (message.Msg == WM_MOUSEWHEEL && FParent) {
        // As the system does: a wheel that a window leaves goes to its parent.
        message.Result = FParent->Perform(message.Msg, message.WParam, message.LParam);
        return;
    }
    if (message.Msg == WM_RBUTTONUP) {
        // As the system does: a right button released asks for the context menu.
        TPoint p = ClientToScreen({message.LParamLo(), message.LParamHi()});
        Perform(WM_CONTEXTMENU, 0, MakeLParam(p.X, p.Y));
    }
}

void TControl::WndProc(TMessage& m)
{
    // Decoded for every message, though the values mean something only for mouse messages.
    int x = m.LParamLo(), y = m.LParamHi();
    TShiftState shift = ShiftFromKeys(m.WParam);
    TComponentRef<TControl> self(this);   // the events below may free the control
    switch (m.Msg) {
    case WM_PAINT:
        // Returns before DefaultHandler, so a paint never counts as having reached the default
        // handling.
        Paint();
        return;
    case WM_LBUTTONDOWN:
        FClickPending = true;
        MouseDown(mbLeft, shift, x, y);
        break;
    case WM_RBUTTONDOWN:
        MouseDown(mbRight, shift, x, y);
        break;
    case WM_MBUTTONDOWN:
        MouseDown(mbMiddle, shift, x, y);
        break;
    case WM_LBUTTONDBLCLK:
        // Cleared so that the release after a double click does not click again.
        FClickPending = false;
        MouseDown(mbLeft, shift | ssDouble, x, y);
        if (self) DblClick();
        break;
    case WM_LBUTTONUP: {
        // A click needs a press on this control and a release inside its client rect: a press at
        // (5,5) dragged out to (-3,5) and released gives no click.
        bool click = FClickPending && ClientRect().Contains({x, y});
        FClickPending = false;
        MouseUp(mbLeft, shift, x, y);
        if (click && self) UserClick();
        break;
    }
    case WM_RBUTTONUP:
        MouseUp(mbRight, shift, x, y);
        break;
    case WM_MBUTTONUP:
        MouseUp(mbMiddle, shift, x, y);
        break;
    case WM_MOUSEMOVE:
        MouseMove(shift, x, y);
        break;
    case WM_CONTEXTMENU:
        if (FPopupMenu && FPopupMenu->AutoPopup()) {
            FPopupMenu->SetPopupComponent(this);
            TPoint p{x, y};
            // An LParam of -1 asks for a menu from the keyboard, with no point, so the cursor
            // position is used.
            if (m.LParam == -1) GetCursorPos(&p);
            FPopupMenu->Popup(p.X, p.Y);
            // Handled: the message does not reach DefaultHandler.
            m.Result = 1;
            return;
        }
        if (FParent) {
            m.Result = FParent->Perform(m.Msg, m.WParam, m.LParam);
            return;
        }
        break;
    default:
        break;
    }
    if (self) DefaultHandler(m);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}
void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}
void TControl::MouseMove(TShiftState shift, int x, int y)
{
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}
void TControl::Click()
{
    if (OnClick) OnClick(this);
}
void TControl::DblClick()
{
    if (OnDblClick) OnDblClick(this);
}

void TControl::Invalidate()
{
    // update() schedules a paint at a later turn, whereas Repaint's repaint() paints before
    // returning.
    if (FPeer) FPeer->update();
}

void TControl::Repaint()
{
    if (FPeer) FPeer->repaint();
}

void TControl::Update()
{
    // Applies pending peer changes now instead of at the flush, then paints synchronously.
    if (!FPeer) return;
    if (FPeerChangePending) {
        // Out of the turn's list too: only a pending control is taken out of it when freed.
        FPeerChangePending = false;
        std::erase(GChangedPeers, this);
        CallGuarded([this] { UpdatePeer(); });
    }
    FPeer->repaint();
}

void TControl::PaintTo(TCanvas& canvas)
{
    // The canvas is set only for the length of the paint and restored even when painting throws,
    // so nested PaintTo calls unwind correctly.
    TCanvas* saved = FPaintCanvas;
    FPaintCanvas = &canvas;
    try {
        Perform(WM_PAINT, 0, 0);
    } catch (...) {
        FPaintCanvas = saved;
        throw;
    }
    FPaintCanvas = saved;
}

TCanvas& TControl::Canvas()
{
    static TNullCanvas nowhere;
    // Outside PaintTo every control shares the null canvas.
    return FPaintCanvas ? *FPaintCanvas : nowhere;
}

TCustomForm* GetParentForm(TControl* control)
{
    for (TControl* c = control; c; c = c->Parent())
        if (auto* form = dynamic_cast<TCustomForm*>(c)) return form;
    return nullptr;
}

bool IsAccel(char key, const AnsiString& caption)
{
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    // Finds the first "&" not followed by another "&". In "Save && &Quit", the "&" at index 5 is
    // followed by "&", so the search resumes at 7, finds index 8 and compares "Q" with the key.
    // Only ASCII letters compare case-insensitively, and a trailing "&" matches nothing.
    for (size_t i = caption.find('&'); i != AnsiString::npos && i + 1 < caption.size(); i = caption.find('&', i + 2)) {
        if (caption[i + 1] != '&') return upper(caption[i + 1]) == upper(key);
        // "&&" shows one "&"
    }
    return false;
}

// ---- TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

TWinControl::~TWinControl()
{
    // The focus is cleared and the children are freed before the parent is told that the handle is
    // gone; a parent being destroyed is not told.
    if (GFocused == this) GFocused = nullptr;
    DestroyChildren();
    if (FHandle) {
        if (Parent() && Parent()->HandleAllocated() && !Parent()->Destroying())
            SendMessage(Parent()->Handle(), WM_PARENTNOTIFY, WM_DESTROY, LPARAM(FHandle));
        ReleaseWindowHandle(FHandle);
        FHandle = 0;
    }
}

void TWinControl::DestroyChildren()
{
    // Alignment is held off so each removal does not realign the remaining children; children are
    // freed from the last one back.
    ++FAlignDisabled;
    while (!FControls.empty()) {
        TControl* child = FControls.back();
        RemoveControl(child);
        child->FParent = nullptr;
        TComponent::Free(child);
    }
    --FAlignDisabled;
}

TControl* TWinControl::Controls(int index) const
{
    // An out-of-range index raises the list index error rather than reading past the list.
    if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
    return FControls[size_t(index)];
}

bool TWinControl::ContainsControl(const TControl* control) const
{
    for (const TControl* c = control; c; c = c->Parent())
        if (c == this) return true;
    return false;
}

void TWinControl::InsertControl(TControl* control)
{
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // A windowed child without a tab order (negative) gets the next free one, and the next
        // free order stays above every order given: children with orders 0 and 5 make the next one
        // 6.
        if (win->FTabOrder < 0) win->FTabOrder = FNextTabOrder;
        FNextTabOrder = std::max(FNextTabOrder, win->FTabOrder + 1);
    }
    FControls.push_back(control);
}

void TWinControl::SetTabOrder(int order)
{
    // Duplicates are allowed; GetTabOrderList keeps equal orders in insertion order.
    FTabOrder = order;
    if (Parent()) Parent()->FNextTabOrder = std::max(Parent()->FNextTabOrder, order + 1);
}

void TWinControl::RemoveControl(TControl* control)
{
    // From the back: children usually go in the reverse of their placing.
    auto it = std::find(FControls.rbegin(), FControls.rend(), control);
    if (it == FControls.rend()) return;
    // The base of the following reverse iterator is the forward iterator to the found element.
    FControls.erase(std::next(it).base());
    control->FParent = nullptr;
    if (!Destroying()) Realign();
}

HWND TWinControl::Handle()
{
    if (!FHandle) CreateHandle();
    return FHandle;
}

void TWinControl::CreateHandle()
{
    if (FHandle) return;
    FHandle = AllocateWindowHandle(this);
    // As the system tells a parent and its ancestors of a new child window.
    for (TWinControl* p = Parent(); p; p = p->Parent())
        if (p->HandleAllocated()) SendMessage(p->FHandle, WM_PARENTNOTIFY, WM_CREATE, LPARAM(FHandle));
}

int TWinControl::ClientWidth() const
{
    // A visible vertical bar takes its system width from the client area, clamped at 0. With a bar
    // 16 wide, a width of 200 gives 184, and SetClientWidth(100) sets the width to 200 - 184 + 100
    // = 116.
    int w = Width() - (FVertScroll.Visible ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    return w < 0 ? 0 : w;
}
int TWinControl::ClientHeight() const { return Height(); }
void TWinControl::SetClientWidth(int width) { SetWidth(Width() - ClientWidth() + width); }
void TWinControl::SetClientHeight(int height) { SetHeight(Height() - ClientHeight() + height); }

void TWinControl::EnableAlign()
{
    // Pairs with a hold count; the children are realigned once, when the last hold ends, and calls
    // beyond the holds are ignored.
    if (FAlignDisabled > 0 && --FAlignDisabled == 0) Realign();
}

void TWinControl::AdjustClientRect(TRect&) const {}

TRect TWinControl::AlignArea() const
{
    TRect rect = ClientRect();
    AdjustClientRect(rect);
    return rect;
}

void TWinControl::Realign()
{
    // FAligning stops the reentry caused by children's SetBounds asking for a realign; the flag is
    // reset even when alignment throws.
    if (FAligning || FAlignDisabled > 0 || Destroying()) return;
    TRect rect = AlignArea();
    FAligning = true;
    try {
        AlignControls(rect);
    } catch (...) {
        FAligning = false;
        throw;
    }
    FAligning = false;
}

void TWinControl::AlignControls(TRect r)
{
    // Top, then bottom, left, right and client; within each kind, children go in list order, and
    // each takes its edge from what is left. In a 300 by 200 area, a top child 30 high gets
    // (0,0,300,30), a left child 50 wide gets (0,30,50,170), and a client child gets
    // (50,30,250,170). Every client child gets the same remaining rect.
    static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
    for (TAlign align : order) {
        for (size_t i = 0; i < FControls.size(); ++i) {
            TControl* c = FControls[i];
            if (c->Align() != align || !c->Visible()) continue;
            int w = std::max(0, r.Width()), h = std::max(0, r.Height());
            switch (align) {
            case alTop:
                c->SetBounds(r.Left, r.Top, w, c->Height());
                r.Top += c->Height();
                break;
            case alBottom:
                c->SetBounds(r.Left, r.Bottom - c->Height(), w, c->Height());
                r.Bottom -= c->Height();
                break;
            case alLeft:
                c->SetBounds(r.Left, r.Top, c->Width(), h);
                r.Left += c->Width();
                break;
            case alRight:
                c->SetBounds(r.Right - c->Width(), r.Top, c->Width(), h);
                r.Right -= c->Width();
                break;
            case alClient:
                c->SetBounds(r.Left, r.Top, w, h);
                break;
            default:
                break;
            }
        }
    }
}

void TWinControl::BoundsChanged() { Realign(); }

bool TWinControl::CanFocus() const
{
    // Every control up the parents must be visible and enabled; reaching a form is not required.
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::SetFocus()
{
    if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
    if (GFocused == this) return;
    TComponentRef<TWinControl> old(GFocused);
    // The global focus moves before any message, then the old control gets WM_KILLFOCUS and this
    // one WM_SETFOCUS; the old one is held by reference in case a handler frees it.
    GFocused = this;
    if (TCustomForm* form = GetParentForm(this); form && form != this) form->SetFocusedControl(this);
    if (old) old->Perform(WM_KILLFOCUS, WPARAM(Handle()), 0);
    Perform(WM_SETFOCUS, old ? WPARAM(old->Handle()) : 0, 0);
    // A control that its parent draws has the keyboard through the nearest peer up its parents.
    for (TControl* c = this; c; c = c->Parent())
        if (c->Peer()) {
            c->Peer()->setFocus(Qt::OtherFocusReason);
            // The focus is always drawn, as the class library's controls draw it; some styles
            // draw it only after the keyboard moved it.
            c->Peer()->window()->setAttribute(Qt::WA_KeyboardFocusChange);
            break;
        }
}

bool TWinControl::Focused() const { return GFocused == this; }

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const
{
    // Depth first: each windowed child comes before its own children, and siblings are
    // stable-sorted by tab order.
    std::vector<TWinControl*> children;
    for (TControl* c : FControls)
        if (auto* win = dynamic_cast<TWinControl*>(c)) children.push_back(win);
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->FTabOrder < b->FTabOrder; });
    for (TWinControl* child : children) {
        list.push_back(child);
        child->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const
{
    std::vector<TWinControl*> walk;
    GetTabOrderList(walk);
    if (!forward) std::reverse(walk.begin(), walk.end());
    auto at = std::find(walk.begin(), walk.end(), current);
    // The search starts just after the current control and wraps, so the current one is tried
    // last: in [A,B,C] from B forward it tries C, A, B. An unknown current starts at the first.
    // Backward reverses the whole list.
    size_t start = at == walk.end() ? 0 : size_t(at - walk.begin()) + 1;
    for (size_t i = 0; i < walk.size(); ++i) {
        TWinControl* c = walk[(start + i) % walk.size()];
        if (c->CanFocus() && (!checkTabStop || c->TabStop())) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop)
{
    if (TWinControl* next = FindNextControl(current, forward, checkTabStop)) next->SetFocus();
}

void TWinControl::WndProc(TMessage& m)
{
    TComponentRef<TWinControl> self(this);   // the events below may free the control
    switch (m.Msg) {
    case WM_CHAR: {
        // KeyPress may change the character; a zero character is swallowed and stops here.
        char key = char(m.WParam & 0xFF);
        KeyPress(key);
        m.WParam = WPARAM(static_cast<unsigned char>(key));
        if (key == 0 || !self) return;
        m.WParam = WPARAM(static_cast<unsigned char>(key));
        break;
    }
    case WM_KEYDOWN: {
        int key = int(m.WParam);
        TShiftState shift = 0;
        // Shift state comes from the keyboard's modifiers, not from WParam as it does for mouse
        // messages.
        Qt::KeyboardModifiers modifiers = ControlPeer::KeyModifiers();
        if (modifiers & Qt::ShiftModifier) shift |= ssShift;
        if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
        if (modifiers & Qt::AltModifier) shift |= ssAlt;
        if (key == VK_TAB && !(shift & ssCtrl)) {
            // Tab is the form's dialog key: it walks the tab order and reaches no handler.
            if (TCustomForm* form = GetParentForm(this)) form->SelectNext(this, !(shift & ssShift), true);
            return;
        }
        // KeyDown may change the key; a zero key stops here. Then CM_CHILDKEY goes up the parents,
        // and a nonzero result from any of them consumes the key before Enter or Escape is offered
        // to this control's DialogKey and then to the form's first taker.
        KeyDown(key, shift);
        m.WParam = WPARAM(key);
        if (key == 0 || !self) return;
        m.WParam = WPARAM(key);
        if (Perform(CM_CHILDKEY, WPARAM(key), LPARAM(Handle())) != 0 || !self) return;
        if ((key == VK_RETURN || key == VK_ESCAPE) && DialogKey(key)) return;
        if (key == VK_RETURN || key == VK_ESCAPE)
            if (TCustomForm* form = GetParentForm(this); form && form != this && FindDialogKeyTaker(form, key)) return;
        break;
    }
    case WM_SETFOCUS:
        Invalidate();   // the focus is drawn
        DoEnter();
        break;
    case WM_KILLFOCUS:
        Invalidate();
        DoExit();
        break;
    case CM_CHILDKEY:
        // Passed up unchanged; at the top the result stays 0.
        if (Parent()) m.Result = Parent()->Perform(m.Msg, m.WParam, m.LParam);
        return;
    default:
        break;
    }
    if (self) TControl::WndProc(m);
}

bool TWinControl::DialogChar(char key)
{
    TComponentRef<TWinControl> self(this);   // a pressed button may free the form
    for (size_t i = 0; i < FControls.size(); ++i) {
        TControl* c = FControls[i];
        if (c->Visible() && c->Enabled() && c->DialogChar(key)) return true;
        // A freed form counts as the key having been taken.
        if (!self) return true;
    }
    return false;
}

void TWinControl::KeyPress(char& key)
{
    if (OnKeyPress) OnKeyPress(this, key);
}
void TWinControl::KeyDown(int& key, TShiftState shift)
{
    if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::DoEnter()
{
    if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit()
{
    if (OnExit) OnExit(this);
}

QWidget* TWinControl::ChildPeerParent() { return Peer(); }

QWidget* TWinControl::CreatePeer(QWidget* parentPeer) { return TControl::CreatePeer(parentPeer); }

void TWinControl::UpdatePeer()
{
    TControl::UpdatePeer();
    // Controls that take part in tabbing get the focus from the Tab key as well as from clicks.
    if (auto* painted = dynamic_cast<TPeerWidget*>(Peer())) painted->setFocusPolicy(FTabStop ? Qt::StrongFocus : Qt::ClickFocus);
    if (FScrollBarPeer) {
        auto* bar = static_cast<QScrollBar*>(FScrollBarPeer);
        int w = GetSystemMetrics(SM_CXVSCROLL);
        // The bar covers the right edge at full height and is raised above the child peers.
        bar->setGeometry(Width() - w, 0, w, Height());
        bar->raise();
    }
}

void TWinControl::ScrollBarChanged()
{
    if (Peer()) {
        if (FVertScroll.Visible && !FScrollBarPeer) {
            auto* bar = new QScrollBar(Qt::Vertical, Peer());
            FScrollBarPeer = bar;
            // Handle() creates the handle if needed. The slot captures the handle rather than the
            // control, and looks the control up again on each action, so a freed control is not
            // touched.
            HWND self = Handle();
            QObject::connect(bar, &QScrollBar::actionTriggered, bar, [self, bar](int action) {
                int code = -1;
                switch (action) {
                case QAbstractSlider::SliderSingleStepAdd: code = SB_LINEDOWN; break;
                case QAbstractSlider::SliderSingleStepSub: code = SB_LINEUP; break;
                case QAbstractSlider::SliderPageStepAdd: code = SB_PAGEDOWN; break;
                case QAbstractSlider::SliderPageStepSub: code = SB_PAGEUP; break;
                case QAbstractSlider::SliderMove: code = SB_THUMBTRACK; break;
                default: break;
                }
                // Only step, page and drag actions become WM_VSCROLL codes; any other action is
                // ignored.
                if (code < 0) return;
                int pos = bar->sliderPosition();
                if (auto* window = FindControl(self)) window->VertScrollBar().TrackPos = pos;
                CallGuarded([&] { SendMessage(self, WM_VSCROLL, MakeWParam(code, pos), 0); });
                // Our position rules; put the bar back to it once Qt has applied its own step.
                QMetaObject::invokeMethod(bar, [self, bar] {
                    if (IsWindow(self)) {
                        QSignalBlocker block(bar);
                        bar->setValue(GetScrollPos(self, SB_VERT));
                    }
                }, Qt::QueuedConnection);
            });
        }
        if (FScrollBarPeer) {
            auto* bar = static_cast<QScrollBar*>(FScrollBarPeer);
            // Blocked so that setting the range and value here emits no signals.
            QSignalBlocker block(bar);
            bar->setRange(FVertScroll.Min, FVertScroll.Max);
            // The page and single steps are fixed, whatever the range.
            bar->setPageStep(25);
            bar->setSingleStep(8);
            bar->setValue(FVertScroll.Pos);
            bar->setVisible(FVertScroll.Visible);
        }
        // Queues UpdatePeer, which places the bar on the control's current size.
        PeerChanged();
    }
}
