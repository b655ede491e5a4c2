#pragma once
// Forms, the screen and the application object with its one message loop.
//
// A form class builds its components in one place (its form resource function) between
// BeginLoading and EndLoading. Its creation event runs in AfterConstruction, which
// TApplication::CreateForm and NewForm call once the constructor chain has finished; its
// destruction event runs in BeforeDestruction (destroy forms with Free or TOwnedPtr).
//
// Activation is the class library's, not Qt's: a form's OnActivate runs when it is shown, whenever
// a modal window of the program opened over it closes (forms, ShowMessage, InputQuery), and when
// the user turns to it from another form of the program; never after message boxes, the open
// dialog or popup menus, never when the focus comes back from another program.

#include "Controls.h"

#include <functional>
#include <vector>

class TMainMenu;
class QWidget;

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poDefault, poScreenCenter, poMainFormCenter };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;

using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;
using TCloseQueryEvent = std::function<void(TObject* Sender, bool& CanClose)>;

// Runs fn; an exception that leaves it goes to Application->HandleException.
void CallGuarded(const std::function<void()>& fn);

class TCustomForm : public TWinControl {
public:
    explicit TCustomForm(TComponent* AOwner);
    ~TCustomForm() override;
    AnsiString ClassName() const override { return "TForm"; }

    // Raises OnCreate (inside the exception barrier).
    virtual void AfterConstruction();

    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState state);
    // The restored rectangle: the bounds the form has, or returns to, in the normal state.
    TRect NormalBounds() const;
    void SetNormalBounds(const TRect& r);
    void SetBounds(int left, int top, int width, int height) override;
    int ClientWidth() const override;
    int ClientHeight() const override;
    TPoint ClientOrigin() const;   // the client area's top left on the screen
    TMainMenu* Menu() const { return FMenu; }
    void SetMenu(TMainMenu* menu);

    void SetVisible(bool visible) override;
    void Close();
    TModalResult ShowModal();
    TModalResult ModalResult() const { return FModalResult; }
    void SetModalResult(TModalResult result);
    bool Modal() const { return FModal; }
    bool Active() const;
    // Makes the form the screen's active form, gives the focus back to its active control (the
    // first in its tab order when it has none yet) and raises OnActivate.
    void Activate();
    // The control of the form that has the focus, or had it last while the form was active.
    TWinControl* ActiveControl() const { return FActiveControl; }
    void SetFocusedControl(TWinControl* control);
    // Frees the form once the events in progress have been handled.
    void Release();
    // The modal driver's way to end the loop the form is shown in.
    void SetModalLoopQuit(std::function<void()> quit) { FModalQuit = std::move(quit); }

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    TNotifyEvent OnActivate;
    TNotifyEvent OnDeactivate;
    TNotifyEvent OnShow;
    TNotifyEvent OnHide;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    QWidget* ChildPeerParent() override;
    // The frame around the client area: left/right, top (caption) and bottom, by border style.
    void FrameSize(int& side, int& top, int& bottom) const;

protected:
    QWidget* CreatePeer(QWidget* parentPeer) override;
    void UpdatePeer() override;
    void BeforeDestruction() override;
    void Notification(TComponent* component, TOperation operation) override;
    void WndProc(TMessage& message) override;
    virtual bool CloseQuery();
    friend class TFormPeer;
    // What the window system did to the window (the user moved, sized, maximised it).
    void PeerResized(int clientWidth, int clientHeight);
    void PeerMoved(int clientLeft, int clientTop);
    void PeerStateChanged(TWindowState state);
    void PeerActivated();
    void ShowPeerState();

private:
    int MenuHeight() const;
    void ApplyPosition();
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    TWindowState FWindowState = wsNormal;
    TRect FNormalBounds;
    TMainMenu* FMenu = nullptr;
    TWinControl* FActiveControl = nullptr;
    TModalResult FModalResult = mrNone;
    bool FModal = false;
    bool FShownOnce = false;
    bool FPositioned = false;
    bool FSyncingPeer = false;
    QWidget* FClientPeer = nullptr;
    QWidget* FBarPeer = nullptr;
    std::function<void()> FModalQuit;
};

class TForm : public TCustomForm {
public:
    explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

// Constructs a form and raises its creation event.
template <class T, class... Args>
T* NewForm(Args&&... args)
{
    T* form = new T(std::forward<Args>(args)...);
    form->AfterConstruction();
    return form;
}

class TScreen : public TComponent {
public:
    TScreen() : TComponent(nullptr) {}
    AnsiString ClassName() const override { return "TScreen"; }
    // Size of the primary display; a test may set its own (0 by 0 restores the display's).
    int Width() const;
    int Height() const;
    void SetTestSize(int width, int height) { FTestWidth = width; FTestHeight = height; }
    // The mouse cursor on the screen; a test may set where it stands.
    TPoint CursorPos() const;
    void SetCursorPos(TPoint p) { FCursorPos = p; FCursorSet = true; }
    void ResetCursorPos() { FCursorSet = false; }
    TCursor Cursor() const { return FCursor; }
    void SetCursor(TCursor cursor);

    TCustomForm* ActiveForm() const;
    TWinControl* ActiveControl() const;
    int FormCount() const { return int(FForms.size()); }
    TCustomForm* Forms(int index) const { return FForms.at(size_t(index)); }

private:
    friend class TCustomForm;
    int FTestWidth = 0, FTestHeight = 0;
    TPoint FCursorPos;
    bool FCursorSet = false;
    TCursor FCursor = crDefault;
    std::vector<TCustomForm*> FForms;
    TCustomForm* FActiveForm = nullptr;
    TCustomForm* FActivating = nullptr;   // made active by the program; the window system may lag
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    AnsiString ClassName() const override { return "TApplication"; }

    void Initialize() { EnsureQt(); }
    // Makes sure the Qt application object exists (tests and programs alike).
    void EnsureQt();
    const AnsiString& Title() const { return FTitle; }
    void SetTitle(const AnsiString& title) { FTitle = title; }

    // Creates the form owned by the application, sets ref before the creation event runs; the
    // first form created becomes the main form.
    template <class T>
    void CreateForm(T*& ref)
    {
        ref = new T(this);
        if (!FMainForm) FMainForm = ref;
        ref->AfterConstruction();
    }
    TCustomForm* MainForm() const { return FMainForm; }
    void SetMainForm(TCustomForm* form) { FMainForm = form; }

    // Shows the main form and runs the message loop until Terminate or the main form closes.
    void Run();
    void Terminate();
    bool Terminated() const { return FTerminated; }
    // Destroys the application object with the forms it owns (their destruction events run);
    // the program calls it after Run returns.
    static void DoneApplication();
    // Serves the pending Qt events and posted messages once.
    void ProcessMessages();

    // Shows the exception's message, with "." added when its last character sorts after ".",
    // in an error box captioned with the title.
    void HandleException(const std::exception& e);
    int MessageBox(const AnsiString& text, const AnsiString& caption, unsigned flags);
    // Called instead of the error box when set (tests).
    std::function<void(const std::exception&)> OnException;

private:
    AnsiString FTitle;
    TCustomForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FRunning = false;
};

// The application and screen objects, made on first use.
struct TApplicationRef {
    TApplication* operator->() const;
    operator TApplication*() const { return operator->(); }
};
struct TScreenRef {
    TScreen* operator->() const;
    operator TScreen*() const { return operator->(); }
};
extern TApplicationRef Application;
extern TScreenRef Screen;

// Adds "." to an exception message whose last character sorts after ".".
AnsiString ErrorBoxText(const AnsiString& message);
