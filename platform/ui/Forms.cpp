/*
 * Implements forms, the screen and the application object on top of Qt widgets. Each form owns a
 * TFormPeer top-level widget that holds a client widget, where the child controls' peers live,
 * and, when the form has a menu, a QMenuBar above it. The peer reports moves, resizes, state and
 * activation changes back to the form, which converts between the peer's geometry and its own
 * outer bounds through FrameSize and MenuHeight. FSyncingPeer is set while the form pushes its own
 * state into the peer, so that the reports this causes are ignored. The Application and Screen
 * objects are made on first access, and each method here that needs Qt calls EnsureQt before using
 * it.
 */
#include "Forms.h"

#include "ControlPeer.h"
#include "Menus.h"
#include "ModalDriver.h"
#include "WinApi.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMoveEvent>
#include <QCursor>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <algorithm>

// ---- exception barrier

AnsiString ErrorBoxText(const AnsiString& message)
{
    AnsiString text = message;
    // The unsigned cast makes bytes above 127 count as sorting after '.'. So "File not found" and
    // "Error 5" ('5' is 53, '.' is 46) gain a ".", while a text ending in '.' or ')' (41) is left
    // as is. An empty message stays empty.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.')) text += '.';
    return text;
}

// A std::exception is passed on as it is; anything else thrown becomes an Exception reading
// "Unknown error", so nothing escapes into Qt's event dispatch.
void CallGuarded(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        Application->HandleException(e);
    } catch (...) {
        Application->HandleException(Exception("Unknown error"));
    }
}

// ---- form peer

class TFormPeer : public QWidget {
public:
    explicit TFormPeer(TCustomForm* form) : QWidget(nullptr), FForm(form)
    {
        // Child controls' peers are parented on this client widget rather than on the top-level
        // window, which also holds the menu bar.
        FClient = new TPeerWidget(form, this);
        ControlPeer::Bind(FClient, form);
    }
    QWidget* Client() const { return FClient; }
    // Qt adds hints to the flags it is given, so the flags asked for are kept to compare with:
    // new flags make a new native window, which a window manager sees withdrawn and mapped anew.
    void SetFlags(Qt::WindowFlags flags)
    {
        if (flags == FFlagsAsked) return;
        FFlagsAsked = flags;
        bool shown = isVisible();
        // setWindowFlags hides the widget, so a window that was visible is shown again.
        setWindowFlags(flags);
        if (shown) show();
    }

protected:
    void closeEvent(QCloseEvent* e) override
    {
        // The form decides: Close runs its events and hides or keeps the window.
        e->ignore();
        if (TCustomForm* form = FForm.Get()) CallGuarded([form] { form->Close(); });
    }
    void moveEvent(QMoveEvent* e) override
    {
        QWidget::moveEvent(e);
        // For a top-level widget, geometry() excludes the window frame, so this is the peer's top
        // left, where the menu bar starts when there is one.
        QPoint client = geometry().topLeft();
        if (TCustomForm* form = FForm.Get()) CallGuarded([&] { form->PeerMoved(client.x(), client.y()); });
    }
    void changeEvent(QEvent* e) override
    {
        QWidget::changeEvent(e);
        // ActivationChange also arrives when the window loses activation; only the gain is passed
        // on.
        if (e->type() == QEvent::ActivationChange && isActiveWindow())
            if (TCustomForm* form = FForm.Get()) CallGuarded([form] { form->PeerActivated(); });
        if (e->type() != QEvent::WindowStateChange) return;
        // Minimised is tested first, so it wins when both states hold.
        TWindowState state = isMinimized() ? wsMinimized : isMaximized() ? wsMaximized : wsNormal;
        if (TCustomForm* form = FForm.Get()) CallGuarded([&] { form->PeerStateChanged(state); });
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (TCustomForm* form = FForm.Get()) CallGuarded([&] { form->PeerResized(e->size().width(), e->size().height()); });
    }
    bool focusNextPrevChild(bool next) override
    {
        // A native part that moves the focus by Tab itself walks the form's tab order too.
        if (TCustomForm* form = FForm.Get()) CallGuarded([&] { form->SelectNext(form->ActiveControl(), next, true); });
        // Returning true tells Qt that the move was handled, so its own focus chain is not walked.
        return true;
    }

private:
    TComponentRef<TCustomForm> FForm;   // the peer is deleted later than its form
    QWidget* FClient;
    // Starts empty, so the first SetFlags call with any flags applies them.
    Qt::WindowFlags FFlagsAsked;
};

// ---- TCustomForm

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner)
{
    // The base class versions bypass the form's overrides, so no position is applied and no peer
    // is made during construction. FNormalBounds starts as 0,0,320,240.
    TControl::SetVisible(false);
    TControl::SetBounds(0, 0, 320, 240);
    FNormalBounds = BoundsRect();
    // Registered for the screen's form list; the destructor removes it again.
    Screen->FForms.push_back(this);
}

TCustomForm::~TCustomForm()
{
    // Every pointer the screen and the application keep to this form is cleared here, and a modal
    // loop showing the form is ended.
    auto& forms = Screen->FForms;
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    if (Screen->FActiveForm == this) Screen->FActiveForm = nullptr;
    if (Screen->FActivating == this) Screen->FActivating = nullptr;
    if (Application->MainForm() == this) Application->SetMainForm(nullptr);
    if (FModalQuit) FModalQuit();
    // Detaching the menu means it no longer refers to a bar that belongs to this form's peer.
    if (FMenu) FMenu->AttachBar(nullptr);
    FMenu = nullptr;
}

void TCustomForm::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == FActiveControl) FActiveControl = nullptr;
    if (operation != opRemove || component != FMenu) return;
    // While the form is being destroyed, only the pointer is dropped; SetMenu would also rebuild
    // the bar and realign the form.
    if (Destroying()) FMenu = nullptr;
    else SetMenu(nullptr);
}

void TCustomForm::AfterConstruction()
{
    if (OnCreate) CallGuarded([this] { OnCreate(this); });
}

void TCustomForm::BeforeDestruction()
{
    if (OnDestroy) CallGuarded([this] { OnDestroy(this); });
    TWinControl::BeforeDestruction();
}

void TCustomForm::FrameSize(int& side, int& top, int& bottom) const
{
    // For example, bsSizeable with a caption height of 20 gives side 4, top 24 and bottom 4. Tool
    // windows use a fixed caption of 15, and the default branch covers bsSingle and bsDialog.
    switch (FBorderStyle) {
    case bsNone: side = top = bottom = 0; break;
    case bsSizeable: side = 4; top = 4 + GetSystemMetrics(SM_CYCAPTION); bottom = 4; break;
    case bsToolWindow:
    case bsSizeToolWin: side = 3; top = 3 + 15; bottom = 3; break;
    default: side = 3; top = 3 + GetSystemMetrics(SM_CYCAPTION); bottom = 3; break;
    }
}

int TCustomForm::MenuHeight() const { return FMenu ? GetSystemMetrics(SM_CYMENU) : 0; }

int TCustomForm::ClientWidth() const
{
    int side, top, bottom;
    FrameSize(side, top, bottom);
    // For example, a 320-wide bsSizeable form with no vertical scroll bar has a client width of
    // 320 - 8 = 312. The result is clamped at 0.
    return std::max(0, Width() - 2 * side - (VertScrollBarVisible() ? GetSystemMetrics(SM_CXVSCROLL) : 0));
}

int TCustomForm::ClientHeight() const
{
    int side, top, bottom;
    FrameSize(side, top, bottom);
    // With a frame of 4/24/4 and a menu height of 19, a form 240 high has a client height of 240 -
    // 24 - 4 - 19 = 193.
    return std::max(0, Height() - top - bottom - MenuHeight());
}

TPoint TCustomForm::ClientOrigin() const
{
    int side, top, bottom;
    FrameSize(side, top, bottom);
    // The menu bar sits between the caption and the client area, so the origin moves down by its
    // height.
    return {Left() + side, Top() + top + MenuHeight()};
}

void TCustomForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == FBorderStyle) return;
    // The outer size follows so that the client area keeps its size, as a designed form does.
    int cw = ClientWidth(), ch = ClientHeight();
    FBorderStyle = style;
    SetClientWidth(cw);
    SetClientHeight(ch);
    PeerChanged();
}

void TCustomForm::SetBounds(int left, int top, int width, int height)
{
    TWinControl::SetBounds(left, top, width, height);
    // Only bounds set in the normal state are remembered as the restored rectangle.
    if (FWindowState == wsNormal) FNormalBounds = BoundsRect();
}

TRect TCustomForm::NormalBounds() const { return FWindowState == wsNormal ? BoundsRect() : FNormalBounds; }

void TCustomForm::SetNormalBounds(const TRect& r)
{
    if (FWindowState == wsNormal) SetBounds(r.Left, r.Top, r.Width(), r.Height());
    else FNormalBounds = r;
}

void TCustomForm::SetWindowState(TWindowState state)
{
    if (state == FWindowState) return;
    // Read before the state changes, because NormalBounds returns the live bounds while the form
    // is still normal. For example, a form at 100,100 sized 400x300 that is maximised gets the
    // screen's bounds and keeps 100,100,400x300 here. Minimising leaves the bounds as they are.
    TRect normal = NormalBounds();
    FWindowState = state;
    if (state == wsMaximized) {
        TWinControl::SetBounds(0, 0, Screen->Width(), Screen->Height());
    } else if (state == wsNormal) {
        TWinControl::SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
    }
    FNormalBounds = normal;
    PeerChanged();
    ShowPeerState();
}

void TCustomForm::ShowPeerState()
{
    QWidget* peer = Peer();
    if (!peer || !Visible()) return;
    // The show calls below raise state and geometry events; the flag makes the form ignore them.
    FSyncingPeer = true;
    if (FWindowState == wsMaximized) peer->showMaximized();
    else if (FWindowState == wsMinimized) peer->showMinimized();
    else peer->showNormal();
    FSyncingPeer = false;
}

void TCustomForm::PeerStateChanged(TWindowState state)
{
    if (FSyncingPeer || state == FWindowState) return;
    if (state == wsMinimized && FBorderStyle == bsDialog) {
        // A dialog cannot be minimised; from a window manager that offers it anyway the window
        // comes back once the change is done.
        TComponentRef<TCustomForm> self(this);
        // With the peer as the timer's context, the call is dropped if the peer goes first; self
        // becomes empty if the form is freed first.
        QTimer::singleShot(0, Peer(), [self] {
            if (self) self->ShowPeerState();
        });
        return;
    }
    // This mirrors SetWindowState without pushing the state back to the peer, and the flag keeps
    // the resulting bounds updates from echoing.
    FSyncingPeer = true;
    TRect normal = NormalBounds();
    FWindowState = state;
    if (state == wsMaximized) TWinControl::SetBounds(0, 0, Screen->Width(), Screen->Height());
    else if (state == wsNormal) TWinControl::SetBounds(normal.Left, normal.Top, normal.Width(), normal.Height());
    FNormalBounds = normal;
    FSyncingPeer = false;
}

void TCustomForm::PeerMoved(int clientLeft, int clientTop)
{
    // Only the restored window's place is the form's own; a maximised one keeps its normal
    // rectangle.
    if (FSyncingPeer || FWindowState != wsNormal || !Visible()) return;
    int side, top, bottom;
    FrameSize(side, top, bottom);
    // For example, a client left of 104 with a side of 4 gives a left edge of 100.
    int left = clientLeft - side, topEdge = clientTop - top;
    // The comparison keeps the echo of a move the form made itself from setting the bounds again.
    if (left != Left() || topEdge != Top()) SetBounds(left, topEdge, Width(), Height());
}

void TCustomForm::SetMenu(TMainMenu* menu)
{
    if (menu == FMenu) return;
    if (FMenu) {
        FMenu->AttachBar(nullptr);
        // The old menu's free notification is no longer needed once it is detached.
        FMenu->RemoveFreeNotification(this);
    }
    FMenu = menu;
    if (menu) menu->FreeNotification(this);
    // The window keeps its size, as the system's SetMenu does: the menu bar takes its height
    // from the client area.
    if (FBarPeer) {
        // deleteLater defers the deletion to the event loop, so a bar whose own signal is being
        // handled is not destroyed beneath it.
        FBarPeer->deleteLater();
        FBarPeer = nullptr;
    }
    // Without a peer yet, CreatePeer builds the bar later.
    if (Peer() && FMenu) {
        auto* bar = new QMenuBar(Peer());
        FBarPeer = bar;
        FMenu->AttachBar(bar);
    }
    PeerChanged();
    Realign();
}

QWidget* TCustomForm::CreatePeer(QWidget*)
{
    auto* peer = new TFormPeer(this);
    // Kept so that ChildPeerParent hands out the client widget instead of the top-level window.
    FClientPeer = peer->Client();
    if (FMenu) {
        auto* bar = new QMenuBar(peer);
        FBarPeer = bar;
        FMenu->AttachBar(bar);
    }
    return peer;
}

QWidget* TCustomForm::ChildPeerParent()
{
    // Makes sure the peer exists, so FClientPeer is set before it is returned.
    PeerNeeded();
    return FClientPeer;
}

void TCustomForm::UpdatePeer()
{
    QWidget* peer = Peer();
    if (!peer) return;
    FSyncingPeer = true;
    peer->setWindowTitle(QString::fromStdString(Caption()));
    Qt::WindowFlags flags = Qt::Window;
    // bsSingle and bsSizeable keep a plain Qt::Window; what separates them is the fixed size set
    // below.
    if (FBorderStyle == bsDialog) flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    else if (FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin) flags = Qt::Tool;
    else if (FBorderStyle == bsNone) flags = Qt::Window | Qt::FramelessWindowHint;
    static_cast<TFormPeer*>(peer)->SetFlags(flags);
    TPoint origin = ClientOrigin();
    int menu = MenuHeight();
    int cw = ClientWidth(), ch = ClientHeight();
    // The peer covers the client area plus the menu bar, placed at the client origin moved up by
    // the menu height. The frame is left to the window manager. Maximised or minimised geometry is
    // left to the window system.
    if (FWindowState == wsNormal) peer->setGeometry(origin.X, origin.Y - menu, cw, ch + menu);
    if (FBorderStyle == bsSingle || FBorderStyle == bsDialog || FBorderStyle == bsToolWindow)
        peer->setFixedSize(cw, ch + menu);
    else {
        // Limits are lifted for sizeable styles, so a form switched from a fixed style can be
        // resized again.
        peer->setMinimumSize(0, 0);
        peer->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
    // The menu bar takes the top row and the client widget the area below it.
    if (FBarPeer) FBarPeer->setGeometry(0, 0, cw, menu);
    if (FClientPeer) {
        FClientPeer->setGeometry(0, menu, cw, ch);
        FClientPeer->update();
    }
    peer->setEnabled(Enabled());
    FSyncingPeer = false;
}

void TCustomForm::PeerResized(int clientWidth, int clientHeight)
{
    if (FSyncingPeer || FWindowState != wsNormal || !Visible()) return;
    int side, top, bottom;
    FrameSize(side, top, bottom);
    // This is the inverse of ClientHeight, since the peer's height includes the menu. A 312x212
    // peer with a 4/24/4 frame gives a 320x240 form.
    int w = clientWidth + 2 * side, h = clientHeight + top + bottom;
    if (w != Width() || h != Height()) SetBounds(Left(), Top(), w, h);
}

void TCustomForm::ApplyPosition()
{
    // Runs only once for each form; later showings keep the place the form had.
    if (FPositioned) return;
    FPositioned = true;
    // A sizeable window designed larger than the screen (a small or highly scaled display) is
    // shown within it.
    if (FBorderStyle == bsSizeable || FBorderStyle == bsSizeToolWin) {
        // For example, a 1600x1000 form on a 1280x800 screen becomes 1280x800, and its position is
        // clamped to 0,0.
        int width = std::min(Width(), Screen->Width()), height = std::min(Height(), Screen->Height());
        if (width != Width() || height != Height())
            SetBounds(std::clamp(Left(), 0, Screen->Width() - width), std::clamp(Top(), 0, Screen->Height() - height),
                      width, height);
    }
    // poMainFormCenter with no main form falls back to the screen centre. A main form set to
    // poMainFormCenter keeps its place, because both of its offsets are 0.
    if (FPosition == poScreenCenter || (FPosition == poMainFormCenter && !Application->MainForm()))
        SetBounds((Screen->Width() - Width()) / 2, (Screen->Height() - Height()) / 2, Width(), Height());
    else if (FPosition == poMainFormCenter) {
        TCustomForm* main = Application->MainForm();
        SetBounds(main->Left() + (main->Width() - Width()) / 2, main->Top() + (main->Height() - Height()) / 2,
                  Width(), Height());
    }
}

void TCustomForm::SetVisible(bool visible)
{
    if (visible == Visible()) return;
    // The position is applied before the form becomes visible, so the peer is created at the final
    // bounds.
    if (visible) ApplyPosition();
    TWinControl::SetVisible(visible);
    // Showing creates the peer when needed; hiding only touches a peer that already exists.
    if (QWidget* peer = visible ? PeerNeeded() : Peer()) {
        if (visible) {
            UpdatePeer();
            FSyncingPeer = true;
            if (FWindowState == wsMaximized) peer->showMaximized();
            else if (FWindowState == wsMinimized) peer->showMinimized();
            else peer->show();
            // The keyboard comes with the new window, also a tool window, which a window
            // manager may leave unfocused.
            if (FWindowState != wsMinimized) peer->activateWindow();
            FSyncingPeer = false;
        } else {
            peer->hide();
        }
    }
    Realign();
    if (visible) {
        FShownOnce = true;
        if (OnShow) OnShow(this);
        // The form is activated after OnShow, so the handler can choose the active control first.
        Activate();
    } else if (OnHide) {
        OnHide(this);
    }
}

bool TCustomForm::Active() const { return Screen->ActiveForm() == this; }

void TCustomForm::Activate()
{
    TCustomForm* previous = Screen->FActiveForm;
    if (previous && previous != this && previous->OnDeactivate)
        CallGuarded([previous] { previous->OnDeactivate(previous); });
    Screen->FActiveForm = this;
    // Marks an activation made by the program, so that late window-system reports for other forms
    // are ignored in PeerActivated.
    Screen->FActivating = this;
    // The remembered control gets the focus back if it can still take it; otherwise the first
    // control in tab order does.
    TWinControl* focus = FActiveControl && FActiveControl->CanFocus() ? FActiveControl : FindNextControl(nullptr, true, true);
    if (focus && !focus->Focused()) CallGuarded([focus] { focus->SetFocus(); });
    if (OnActivate) CallGuarded([this] { OnActivate(this); });
}

void TCustomForm::PeerActivated()
{
    // A report for another form than the one made active last comes from before it: the window
    // system has not caught up yet.
    if (Screen->FActivating && Screen->FActivating != this) return;
    Screen->FActivating = nullptr;
    // The focus back from another program, or a click on the form that was active, changes
    // nothing; while a modal window is open, no other form takes the focus.
    if (!Visible() || Active() || (ModalDepth() > 0 && !FModal)) return;
    Activate();
    // Activate set FActivating to this form; it is cleared because this activation came from the
    // window system, which has already caught up.
    Screen->FActivating = nullptr;
}

void TCustomForm::SetFocusedControl(TWinControl* control)
{
    if (control == FActiveControl) return;
    // The free notification lets Notification clear FActiveControl when the control is freed.
    if (FActiveControl) FActiveControl->RemoveFreeNotification(this);
    FActiveControl = control;
    if (control) control->FreeNotification(this);
}

bool TCustomForm::CloseQuery()
{
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    return canClose;
}

void TCustomForm::Close()
{
    if (!CloseQuery()) return;
    // caMinimize takes the same path as caHide, because only caFree releases the form.
    TCloseAction action = caHide;
    if (OnClose) OnClose(this, action);
    if (action == caNone) return;
    // A modal form is not hidden here: setting a result ends its loop, and a result set earlier is
    // kept.
    if (FModal) {
        if (FModalResult == mrNone) SetModalResult(mrCancel);
        return;
    }
    // Closing the main form ends the application instead of hiding the form.
    if (Application->MainForm() == this) {
        Application->Terminate();
        return;
    }
    if (action == caFree) Release();
    else Hide();
}

void TCustomForm::SetModalResult(TModalResult result)
{
    FModalResult = result;
    // mrNone never ends the loop.
    if (FModal && result != mrNone && FModalQuit) FModalQuit();
}

TModalResult TCustomForm::ShowModal()
{
    if (Visible() || FModal) throw EInvalidOperation("Cannot make a visible window modal");
    FModal = true;
    FModalResult = mrNone;
    TModalWindow w;
    w.Kind = TModalKind::Form;
    w.Form = this;
    w.Caption = Caption();
    // The form may be freed during the loop, so the handle is kept to check afterwards, through
    // IsWindow, whether it still exists before any member is touched.
    HWND self = Handle();
    try {
        RunModal(w);
    } catch (...) {
        if (IsWindow(self)) FModal = false;
        throw;
    }
    if (!IsWindow(self)) return mrCancel;
    FModal = false;
    return FModalResult;
}

void TCustomForm::Release()
{
    // The form is looked up again by its handle when the timer fires, so a form freed in the
    // meantime is not freed twice.
    HWND self = Handle();
    Application->EnsureQt();
    QTimer::singleShot(0, qApp, [self] {
        if (auto* form = dynamic_cast<TCustomForm*>(FindControl(self))) TComponent::Free(form);
    });
}

void TCustomForm::WndProc(TMessage& m)
{
    // WM_CLOSE takes the same path as closing the window, with the query and close events.
    if (m.Msg == WM_CLOSE) {
        Close();
        return;
    }
    TWinControl::WndProc(m);
}

// ---- TScreen

int TScreen::Width() const
{
    if (FTestWidth > 0) return FTestWidth;
    Application->EnsureQt();
    QScreen* s = QGuiApplication::primaryScreen();
    // Without a primary screen, 1024 by 768 is assumed.
    return s ? s->geometry().width() : 1024;
}

int TScreen::Height() const
{
    if (FTestHeight > 0) return FTestHeight;
    Application->EnsureQt();
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

TPoint TScreen::CursorPos() const
{
    if (FCursorSet) return FCursorPos;
    Application->EnsureQt();
    QPoint p = QCursor::pos();
    return {p.x(), p.y()};
}

void TScreen::SetCursor(TCursor cursor)
{
    if (cursor == FCursor) return;
    FCursor = cursor;
    Application->EnsureQt();
    // Any cursor other than the hourglass restores the override that the hourglass set.
    if (cursor == crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

TCustomForm* TScreen::ActiveForm() const { return FActiveForm; }
TWinControl* TScreen::ActiveControl() const { return FActiveForm ? FActiveForm->ActiveControl() : nullptr; }

// ---- TApplication

namespace {
TApplication* GApplication = nullptr;
TScreen* GScreen = nullptr;
}  // namespace

TApplicationRef Application;
TScreenRef Screen;

TApplication* TApplicationRef::operator->() const
{
    if (!GApplication) GApplication = new TApplication;
    return GApplication;
}

TScreen* TScreenRef::operator->() const
{
    if (!GScreen) GScreen = new TScreen;
    return GScreen;
}

// The application has no owner; it owns the forms made with CreateForm.
TApplication::TApplication() : TComponent(nullptr) {}
// The forms it owns ask the application of its main form while they go.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::DoneApplication()
{
    TApplication* app = GApplication;
    if (!app) return;
    TComponent::Free(app);
    // Cleared only after Free, because the forms destroyed inside it still reach
    // Application->MainForm.
    GApplication = nullptr;
}

void TApplication::EnsureQt()
{
    if (QCoreApplication::instance()) return;
    // Static, because QApplication keeps references to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "zorvane";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // The program ends when the main form closes or Terminate is called, not with Qt's last window.
    QApplication::setQuitOnLastWindowClosed(false);
}

void TApplication::Run()
{
    EnsureQt();
    if (FMainForm) FMainForm->Show();
    FRunning = true;
    while (!FTerminated && FMainForm) QApplication::exec();
    FRunning = false;
}

void TApplication::Terminate()
{
    FTerminated = true;
    // Outside Run, the flag alone is enough to keep Run's loop from starting.
    if (FRunning) QCoreApplication::exit(0);
}

void TApplication::ProcessMessages() { ProcessPostedMessages(); }

void TApplication::HandleException(const std::exception& e)
{
    if (OnException) {
        OnException(e);
        return;
    }
    AnsiString message = e.what();
    // Failures of the error box are swallowed, so HandleException never throws from inside
    // CallGuarded.
    try {
        MessageBox(ErrorBoxText(message), FTitle, MB_OK | MB_ICONERROR);
    } catch (...) {
        // The error box itself failed; nothing is left to tell it to.
    }
}

int TApplication::MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags)
{
    // The main form, when there is one, owns the box; otherwise the box has no owner window.
    return MessageBoxA(FMainForm ? FMainForm->Handle() : 0, text, caption, flags);
}
