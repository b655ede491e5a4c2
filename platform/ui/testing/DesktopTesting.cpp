/*
 * Drives real windows on an X server for tests. A private xcb connection reads window trees, map
 * state, geometry and EWMH properties straight from the server. Client messages to the root window
 * ask the window manager to act, and xdotool and xmessage processes supply input and a foreign
 * window. Waits go through WaitUntil, which polls a condition while running short nested Qt event
 * loops, so Qt keeps serving events until the condition holds or the bound passes. RunModalWindows
 * combines these: a timer watches for each new viewable modal window while `open` sits in its
 * loop, then answers it or closes it by force.
 */
#include "DesktopTesting.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>
#include <xcb/xcb.h>

namespace DesktopTest {
namespace {
// A connection of our own, apart from Qt's, that reads the server's state as it is.
struct TXConnection {
    xcb_connection_t* Connection = nullptr;
    xcb_window_t Root = 0;
    TXConnection()
    {
        int screenNumber = 0;
        // Connects to DISPLAY, and a failed connection throws. Root is the root of the screen
        // number xcb_connect reports, reached by stepping the iterator that many times.
        Connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(Connection)) throw std::runtime_error("no X server on DISPLAY");
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(Connection));
        for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&it);
        Root = it.data->root;
    }
    ~TXConnection() { xcb_disconnect(Connection); }
};

TXConnection& X()
{
    // Built on first use, so the throw for a missing server happens at the first call that needs
    // X.
    static TXConnection connection;
    return connection;
}

// xcb allocates replies with malloc; the deleter frees them with free, and a null reply holds
// nothing.
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
TReply<T> Reply(T* reply)
{
    return TReply<T>(reply, &std::free);
}

xcb_atom_t Atom(const char* name)
{
    // Interns the name, creating the atom if needed, with one round trip per call. It gives
    // XCB_ATOM_NONE when no reply comes.
    auto reply = Reply(xcb_intern_atom_reply(X().Connection, xcb_intern_atom(X().Connection, 0, uint16_t(strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The property's 32-bit values (atoms, windows, cardinals).
std::vector<uint32_t> Property32(XWindow window, const char* name, xcb_atom_t type)
{
    // Reads at most 64 units from offset 0. The value length is in bytes, so it is divided by 4
    // for format 32, and any other format gives an empty vector.
    auto reply = Reply(xcb_get_property_reply(
        X().Connection, xcb_get_property(X().Connection, 0, xcb_window_t(window), Atom(name), type, 0, 64), nullptr));
    if (!reply || reply->format != 32) return {};
    auto* values = static_cast<uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

void SendToRoot(XWindow window, const char* type, std::initializer_list<uint32_t> data)
{
    // An EWMH client message: its window field names the target, and it is sent to the root with
    // the substructure masks the window manager listens on. Flushed at once so the request leaves
    // now.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window);
    event.type = Atom(type);
    std::copy(data.begin(), data.end(), event.data.data32);
    xcb_send_event(X().Connection, 0, X().Root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(X().Connection);
}

// The modal window open now: a popup menu, a dialog or a form shown modally.
QWidget* ModalWindowNow()
{
    // A popup is taken first, since it can sit over a modal dialog.
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    return QApplication::activeModalWidget();
}

void CloseByForce(QWidget* window)
{
    // A dialog is rejected and any other widget closed. With no widget, every modal form gets
    // mrCancel.
    if (auto* dialog = qobject_cast<QDialog*>(window)) dialog->reject();
    else if (window) window->close();
    else
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (Screen->Forms(i)->Modal()) Screen->Forms(i)->SetModalResult(mrCancel);
}
}  // namespace

bool OnX() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

bool WaitUntil(const std::function<bool()>& done, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    // Done is tested before the clock, so a condition that already holds returns true even with a
    // bound of 0. Each turn runs a local loop for 10 ms, which keeps events served inside modal
    // loops too.
    while (!done()) {
        if (clock.elapsed() > boundMs) return false;
        QEventLoop turn;
        QTimer::singleShot(10, &turn, &QEventLoop::quit);
        turn.exec();
    }
    return true;
}

// winId makes the widget's window native when it is not.
XWindow WindowOf(QWidget* widget) { return XWindow(widget->window()->winId()); }

XWindow WindowOf(TCustomForm* form) { return WindowOf(form->PeerNeeded()); }

XWindow FrameOf(XWindow window)
{
    xcb_window_t w = xcb_window_t(window);
    // Climbs parents until the parent is the root. A client reparented into frame F under the root
    // returns F. A failed query stops at the current window.
    for (;;) {
        auto tree = Reply(xcb_query_tree_reply(X().Connection, xcb_query_tree(X().Connection, w), nullptr));
        if (!tree || tree->parent == X().Root || tree->parent == XCB_WINDOW_NONE) return w;
        w = tree->parent;
    }
}

bool Viewable(XWindow window)
{
    // Handle 0 is false without asking the server.
    if (!window) return false;
    auto attributes = Reply(xcb_get_window_attributes_reply(
        X().Connection, xcb_get_window_attributes(X().Connection, xcb_window_t(window)), nullptr));
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

TRect ScreenRect(XWindow window)
{
    // The origin (0,0) is translated to root coordinates, and the geometry size is added. A
    // missing reply gives an empty rectangle.
    auto geometry = Reply(xcb_get_geometry_reply(X().Connection, xcb_get_geometry(X().Connection, xcb_window_t(window)), nullptr));
    auto origin = Reply(xcb_translate_coordinates_reply(
        X().Connection, xcb_translate_coordinates(X().Connection, xcb_window_t(window), X().Root, 0, 0), nullptr));
    if (!geometry || !origin) return {};
    return {origin->dst_x, origin->dst_y, origin->dst_x + geometry->width, origin->dst_y + geometry->height};
}

XWindow ActiveWindow()
{
    std::vector<uint32_t> active = Property32(X().Root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
    // 0 when the property is unset.
    return active.empty() ? 0 : active[0];
}

bool ShowFramedAndActive(TCustomForm* form)
{
    form->Show();
    XWindow window = WindowOf(form);
    // Holds only once the window is mapped, framed (its frame differs from it) and active, all
    // three together.
    return WaitUntil([&] { return Viewable(window) && FrameOf(window) != window && ActiveWindow() == window; });
}

std::string FrameOffScreen(TCustomForm* form)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    TRect frame = ScreenRect(FrameOf(WindowOf(form)));
    // X coordinates are device pixels, so the logical size is scaled: 1920x1080 at ratio 2 gives
    // 3840x2160. A frame at -5,0 then yields "-5,0 800x600 on 3840x2160".
    QRect physical(QPoint(0, 0), screen->geometry().size() * screen->devicePixelRatio());
    if (physical.contains(QRect(frame.Left, frame.Top, frame.Width(), frame.Height()))) return {};
    return std::to_string(frame.Left) + "," + std::to_string(frame.Top) + " " + std::to_string(frame.Width()) + "x" +
           std::to_string(frame.Height()) + " on " + std::to_string(physical.width()) + "x" +
           std::to_string(physical.height());
}

bool Maximized(XWindow window)
{
    std::vector<uint32_t> states = Property32(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    auto has = [&](const char* name) { return std::find(states.begin(), states.end(), Atom(name)) != states.end(); };
    // Both atoms are needed; a window maximized in one direction alone counts as not maximized.
    return has("_NET_WM_STATE_MAXIMIZED_VERT") && has("_NET_WM_STATE_MAXIMIZED_HORZ");
}

int WmState(XWindow window)
{
    // The WM_STATE property's type is the WM_STATE atom itself.
    std::vector<uint32_t> state = Property32(window, "WM_STATE", Atom("WM_STATE"));
    return state.empty() ? 0 : int(state[0]);
}

void RequestMaximized(XWindow window, bool maximized)
{
    // The words are the action (1 add, 0 remove), the two properties, and source 1, a normal
    // application.
    SendToRoot(window, "_NET_WM_STATE",
               {maximized ? 1u : 0u, Atom("_NET_WM_STATE_MAXIMIZED_VERT"), Atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1u, 0u});
}

void RequestActive(XWindow window)
{
    // Source 2: a pager or task bar, which window managers obey without a time stamp.
    SendToRoot(window, "_NET_ACTIVE_WINDOW", {2u, 0u, 0u, 0u, 0u});
}

std::string MaximizeAndRestore(TCustomForm* form,
                               const std::function<void(const std::string& step, bool maximized, int round)>& check)
{
    // The frame is read once, before any round.
    XWindow window = WindowOf(form);
    XWindow frame = FrameOf(window);
    struct Way {
        const char* what;
        std::function<void(bool maximized)> ask;
    } ways[] = {
        {"window manager request", [&](bool maximized) { RequestMaximized(window, maximized); }},
        {"double click on the title bar",
         [&](bool) {
             TRect outer = ScreenRect(frame), inner = ScreenRect(window);
             // Clicks the centre of the title bar: horizontally the frame's middle, vertically
             // halfway between the frame top and the client top (tops 100 and 130 give 115). It
             // toggles and ignores `maximized`, relying on the rounds alternating.
             ClickAt((outer.Left + outer.Right) / 2, (outer.Top + inner.Top) / 2, 2);
         }},
    };
    // Even rounds maximize and odd ones restore, so each way ends restored after round 19. The
    // first step that never agrees returns at once, and any later way is not tried.
    for (const Way& way : ways)
        for (int round = 0; round < 20; ++round) {
            bool maximized = round % 2 == 0;
            std::string step = std::string(way.what) + " round " + std::to_string(round);
            way.ask(maximized);
            if (!WaitUntil([&] {
                    return Maximized(window) == maximized && form->WindowState() == (maximized ? wsMaximized : wsNormal);
                }))
                return step;
            check(step, maximized, round);
        }
    return {};
}

int Xdotool(const QStringList& args, QString* output)
{
    QProcess process;
    process.start("xdotool", args);
    // A timeout, or a program that never started, is killed and gives -1, as does a crash.
    if (!process.waitForFinished(WaitBoundMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

TOtherProgramWindow::TOtherProgramWindow(int x, int y) : FProcess(new QProcess)
{
    // The title carries the process id so concurrent test runs cannot find each other's window.
    QString title = QString("other program %1").arg(QCoreApplication::applicationPid());
    FProcess->start("xmessage", {"-geometry", QString("+%1+%2").arg(x).arg(y), "-title", title, "another program"});
    if (!FProcess->waitForStarted(WaitBoundMs)) return;
    QString found;
    // --sync makes xdotool wait for the window, within Xdotool's bound. The name is anchored at
    // both ends, and the first id found is taken. FWindow stays 0 when any step fails.
    if (Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, &found) == 0)
        FWindow = found.split('\n').first().toULong();
}

TOtherProgramWindow::~TOtherProgramWindow()
{
    // Killed whether or not it ever started.
    FProcess->kill();
    FProcess->waitForFinished(WaitBoundMs);
    delete FProcess;
}

void ClickAt(int x, int y, int count)
{
    // Clicks in a row are clicks, not a double click: one near an earlier click waits out the
    // interval, for Qt and for the window manager alike.
    struct TClick {
        QPoint At;
        QElapsedTimer Since;
    };
    static std::vector<TClick> recent;
    // With a 400 ms double-click interval the gap is 500 ms. A click 30 pixels from one made 200
    // ms ago then waits 300 ms first; only clicks closer than 40 pixels (Manhattan) count.
    const int gap = QApplication::doubleClickInterval() + 100;
    const QPoint at(x, y);
    qint64 wait = 0;
    for (const TClick& click : recent)
        if ((click.At - at).manhattanLength() < 40) wait = std::max(wait, gap - click.Since.elapsed());
    QElapsedTimer waited;
    waited.start();
    WaitUntil([&] { return waited.elapsed() > wait; });
    // Entries older than the gap can no longer pair with a click and are dropped.
    recent.erase(std::remove_if(recent.begin(), recent.end(), [&](const TClick& c) { return c.Since.elapsed() > gap; }),
                 recent.end());
    // The 80 ms between repeats stays within the double-click interval, so a count of 2 is a
    // double click.
    Xdotool({"mousemove", QString::number(x), QString::number(y), "click", "--repeat", QString::number(count),
             "--delay", "80", "1"});
    recent.push_back({at, {}});
    // Timed from after xdotool returns.
    recent.back().Since.start();
}

void Key(const char* keys) { Xdotool({"key", keys}); }

namespace {
// How long an unfocused modal window waits before a key-based answer is sent to it anyway.
constexpr int FocusGraceMs = 5000;
}  // namespace

TModalRun RunModalWindows(const std::function<void()>& open, const std::vector<TModalAnswer>& answers, int boundMs)
{
    TModalRun run;
    bool forced = false;
    QPointer<QWidget> lastAnswered;
    QElapsedTimer clock;
    QTimer watch;
    watch.setInterval(10);
    // While an answer runs, ticks from the nested modal loops it starts return at once, so no
    // window is answered twice over.
    bool answering = false;   // an answer may run modal windows of its own
    QPointer<QWidget> seen;   // the window viewable since `seenClock` started
    QElapsedTimer seenClock;
    // The timer fires only inside event loops, which `open` runs, so all these locals are used
    // while this frame is alive.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (answering) return;
        QWidget* window = ModalWindowNow();
        // internalWinId is tested rather than winId, so no native window is created just to look.
        // lastAnswered stops a window that is still closing from taking the next answer.
        bool fresh = window && window != lastAnswered && window->internalWinId() &&
                     Viewable(XWindow(window->internalWinId()));
        if (fresh && window != seen) {
            seen = window;
            seenClock.start();
        }
        // Keys go to the window with the focus, which a loaded window manager gives a mapped window
        // a little later; an answer that clicks still comes when the focus never does.
        fresh = fresh && (window->isActiveWindow() || window->windowType() == Qt::Popup ||
                          seenClock.elapsed() > FocusGraceMs);
        // Once the answers run out, any further window waits the bound and is closed by force. The
        // clock restarts after each answer or forced close, so the bound applies to each window.
        if (fresh && run.Shown < int(answers.size())) {
            lastAnswered = window;
            answering = true;
            answers[size_t(run.Shown++)](window);
            answering = false;
            clock.restart();
        } else if (clock.elapsed() > boundMs) {
            forced = true;
            CloseByForce(window);
            clock.restart();
        }
    });
    clock.start();
    watch.start();
    open();
    watch.stop();
    // True only when every answer found its window and nothing was forced closed.
    run.Answered = run.Shown == int(answers.size()) && !forced;
    return run;
}
}  // namespace DesktopTest
