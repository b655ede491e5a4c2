#pragma once
// Tests on a real X server with a window manager (run through scripts/with-desktop.sh). What a
// window manager does to a window is read from the X server itself, and input goes through the
// X server (xdotool), so that it takes the path a person's input takes. Every wait is bounded by
// a generous limit: a fault fails its test instead of hanging it, and no step assumes a speed.

#include "Forms.h"

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

class QProcess;
class QWidget;

namespace DesktopTest {
using XWindow = unsigned long;

// Bound for one wait on the window system; generous, since the machine may be loaded.
constexpr int WaitBoundMs = 30000;

// True when the program runs on an X server (not on the offscreen platform).
bool OnX();

// Serves Qt events and posted messages (inside a modal loop too) until `done` holds or the bound
// passes; false when it passed.
bool WaitUntil(const std::function<bool()>& done, int boundMs = WaitBoundMs);

// The X window of a top-level widget or form (made native if it is not yet).
XWindow WindowOf(QWidget* widget);
XWindow WindowOf(TCustomForm* form);
// The window the window manager put around the window (its ancestor below the root), or the
// window itself when it has no frame.
XWindow FrameOf(XWindow window);
// Map state on the X server: mapped and every ancestor mapped.
bool Viewable(XWindow window);
// The window's rectangle on the screen.
TRect ScreenRect(XWindow window);
// The window the window manager calls active (_NET_ACTIVE_WINDOW).
XWindow ActiveWindow();
// Shows the form and waits until the window manager has framed it and made it active; false when
// that did not happen within the bound.
bool ShowFramedAndActive(TCustomForm* form);
// Where the window manager's frame of the form lies when it is not wholly on the primary screen
// (in the X server's pixels, with the screen's size); empty when it is.
std::string FrameOffScreen(TCustomForm* form);
// _NET_WM_STATE holds both maximized states.
bool Maximized(XWindow window);
// ICCCM WM_STATE: 1 normal, 3 iconic, 0 withdrawn (no property).
int WmState(XWindow window);

// Asks the window manager to maximize or restore the window (an EWMH client message, as a
// pager or a keyboard shortcut would).
void RequestMaximized(XWindow window, bool maximized);
// Asks the window manager to activate the window (as a task bar would).
void RequestActive(XWindow window);
// Maximizes and restores the form's window 20 times by a window manager request and 20 times by a
// double click on its title bar; after each step, once the window manager and the form agree on
// the state, `check` runs with a name for the step, the state and the round. Returns the step on
// which they never agreed, or the empty text.
std::string MaximizeAndRestore(TCustomForm* form,
                               const std::function<void(const std::string& step, bool maximized, int round)>& check);

// Runs xdotool with these arguments, bounded; its exit status (-1 when it could not run) and,
// when asked, what it wrote.
int Xdotool(const QStringList& args, QString* output = nullptr);
// The left button clicked `count` times at the screen point.
void ClickAt(int x, int y, int count = 1);
// A key (an X key symbol such as "Escape", "Return", "alt+F4") to the window with the focus.
void Key(const char* keys);

// A window of another program (xmessage) at the screen point, for as long as the object lives.
class TOtherProgramWindow {
public:
    TOtherProgramWindow(int x, int y);
    ~TOtherProgramWindow();
    TOtherProgramWindow(const TOtherProgramWindow&) = delete;
    TOtherProgramWindow& operator=(const TOtherProgramWindow&) = delete;
    XWindow Window() const { return FWindow; }   // 0 when it did not show

private:
    QProcess* FProcess;
    XWindow FWindow = 0;
};

// What the modal windows opened through `open` did.
struct TModalRun {
    int Shown = 0;           // how many became viewable on the X server (and were answered)
    bool Answered = false;   // each answer had its window, and each closed without being forced
};
using TModalAnswer = std::function<void(QWidget* window)>;
// The shown form of that class, the program's active one first: found by class rather than by
// activation, which a loaded window manager reports late.
template <class T>
T* ShownForm()
{
    if (auto* active = dynamic_cast<T*>(Screen->ActiveForm())) return active;
    for (int i = 0; i < Screen->FormCount(); ++i)
        if (auto* form = dynamic_cast<T*>(Screen->Forms(i)); form && form->Visible()) return form;
    return nullptr;
}
// Calls `open`, which runs modal windows one after the other or one over the other (a form's
// ShowModal, a message box, a popup menu...). Each time a modal window other than the last one
// answered becomes viewable (and takes the focus, or has waited a few seconds for it), the next
// answer gets its top-level widget and closes it as a person
// would (a key, a click). Should a window never show or never close, it is closed by force after
// the bound, so that the test fails instead of hanging.
TModalRun RunModalWindows(const std::function<void()>& open, const std::vector<TModalAnswer>& answers,
                          int boundMs = WaitBoundMs);
inline TModalRun RunModalWindow(const std::function<void()>& open, const TModalAnswer& answer)
{
    return RunModalWindows(open, {answer});
}
}  // namespace DesktopTest
