/*
 * Emulates the operating system's window calls on the program's own controls and Qt. Handles are
 * numbers from a growing counter, mapped to controls in a hash. Each call that takes a handle
 * looks the control up there and does nothing (0, false or nullptr) once it is gone. Posted
 * messages wait in one queue that a single Qt event object drains, so nested loops serve them as
 * well. Scroll-bar calls act on the control's own bar, and pen and brush handles name a stock
 * table or a bounded table of saved selections.
 */
#include "WinApi.h"

#include "Controls.h"
#include "Forms.h"
#include "IncrementalHash.h"
#include "ModalDriver.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>
#include <unordered_map>

namespace {
// Every box of every filter panel has a handle: hundreds of thousands of them.
TIncrementalHash<HWND, TWinControl*>& Windows()
{
    // Built on first use. Handle lookups, posting and serving all go through this one table.
    static TIncrementalHash<HWND, TWinControl*> windows;
    return windows;
}
// Each allocation takes this value and adds 4, giving 0x100, 0x104, 0x108 and so on. The counter
// only grows, so a released handle's number is not handed out again.
HWND NextHandle = 0x100;

// A posted message, held until Serve sends it.
struct TPosted {
    HWND Handle;
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
};
// FIFO shared by PostMessage, Serve, ProcessPostedMessages and PostedMessageCount.
std::deque<TPosted>& Queue()
{
    static std::deque<TPosted> queue;
    return queue;
}

// Qt's posted events reach every running loop, nested ones included; one event stands for the
// messages queued so far.
class TMessagePump : public QObject {
public:
    // Created on first use and held by a static pointer with no delete, so the object lives for
    // the rest of the process.
    static TMessagePump& Instance()
    {
        static TMessagePump* pump = new TMessagePump;
        return *pump;
    }
    // FScheduled keeps at most one QEvent::User of ours pending. A burst of PostMessage calls
    // between turns costs one Qt event.
    void Schedule()
    {
        if (FScheduled) return;
        FScheduled = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::User));
    }
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User) return QObject::event(e);
        // The flag is cleared before Serve, so a message posted during Serve schedules a fresh
        // event instead of being skipped.
        FScheduled = false;
        Serve();
        return true;
    }
    void Serve()
    {
        // Only what was queued before this turn; a handler that posts again waits for the next.
        size_t count = Queue().size();
        // The count is fixed at the start of the turn. With 3 queued and a handler posting 2 more,
        // this turn sends 3, and the 2 left make the check below schedule another turn. The
        // emptiness test covers a handler that drained the queue itself through
        // ProcessPostedMessages.
        while (count-- > 0 && !Queue().empty()) {
            TPosted p = Queue().front();
            Queue().pop_front();
            // A window released after the message was posted loses the message silently.
            if (!IsWindow(p.Handle)) continue;
            CallGuarded([&] { SendMessage(p.Handle, p.Msg, p.WParam, p.LParam); });
        }
        if (!Queue().empty()) Schedule();
    }

private:
    bool FScheduled = false;
};

// Resolves the handle to its control and that control's bar for `bar`. `owner` is filled only when
// both exist, so a caller may use it after a non-null return.
TWindowScrollBar* VertBar(HWND handle, int bar, TWinControl** owner = nullptr)
{
    TWinControl* c = FindControl(handle);
    if (!c) return nullptr;
    TWindowScrollBar* s = c->ScrollBarOf(bar);
    if (s && owner) *owner = c;
    return s;
}
}  // namespace

HWND AllocateWindowHandle(TWinControl* control)
{
    HWND h = NextHandle;
    NextHandle += 4;
    Windows().Insert(h, control);
    return h;
}

// After this, FindControl gives nullptr, and Serve drops any queued message for the handle.
void ReleaseWindowHandle(HWND handle) { Windows().Erase(handle); }

TWinControl* FindControl(HWND handle)
{
    TWinControl* const* control = Windows().Find(handle);
    return control ? *control : nullptr;
}

bool IsWindow(HWND handle) { return FindControl(handle) != nullptr; }

LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    TWinControl* c = FindControl(handle);
    return c ? c->Perform(msg, wParam, lParam) : 0;
}

bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // The handle is checked here and again when the message is served.
    if (!IsWindow(handle)) return false;
    Application->EnsureQt();
    Queue().push_back({handle, msg, wParam, lParam});
    TMessagePump::Instance().Schedule();
    return true;
}

void ProcessPostedMessages()
{
    Application->EnsureQt();
    // sendPostedEvents delivers the pump's pending event, which serves the queue, and
    // processEvents handles the rest. Serve then takes anything posted meanwhile. A pump event
    // still pending after that finds an empty queue and does nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!Queue().empty()) TMessagePump::Instance().Serve();
}

int PostedMessageCount() { return int(Queue().size()); }

bool ShowScrollBar(HWND handle, int bar, bool show)
{
    TWinControl* c = nullptr;
    TWindowScrollBar* s = VertBar(handle, bar, &c);
    if (!s) return false;
    // The control is notified and realigned only when visibility actually changes.
    if (s->Visible != show) {
        s->Visible = show;
        c->ScrollBarChanged();
        c->Realign();
    }
    return true;
}

bool SetScrollRange(HWND handle, int bar, int minPos, int maxPos, bool)
{
    TWinControl* c = nullptr;
    TWindowScrollBar* s = VertBar(handle, bar, &c);
    if (!s) return false;
    s->Min = minPos;
    // Max is held at no less than Min, and Pos is clamped into the range. For example, min 0, max
    // -5 and Pos 7 give Max 0 and Pos 0. The redraw flag is ignored; the control is notified every
    // time.
    s->Max = maxPos < minPos ? minPos : maxPos;
    if (s->Pos < s->Min) s->Pos = s->Min;
    if (s->Pos > s->Max) s->Pos = s->Max;
    c->ScrollBarChanged();
    return true;
}

int SetScrollPos(HWND handle, int bar, int pos, bool)
{
    TWinControl* c = nullptr;
    TWindowScrollBar* s = VertBar(handle, bar, &c);
    if (!s) return 0;
    int previous = s->Pos;
    // Clamped into the current range: with range 0..100, pos 150 stores 100 and returns the old
    // position.
    s->Pos = pos < s->Min ? s->Min : pos > s->Max ? s->Max : pos;
    c->ScrollBarChanged();
    return previous;
}

int GetScrollPos(HWND handle, int bar)
{
    TWindowScrollBar* s = VertBar(handle, bar);
    return s ? s->Pos : 0;
}

bool GetScrollRange(HWND handle, int bar, int* minPos, int* maxPos)
{
    TWindowScrollBar* s = VertBar(handle, bar);
    if (!s) return false;
    if (minPos) *minPos = s->Min;
    if (maxPos) *maxPos = s->Max;
    return true;
}

int GetScrollTrackPos(HWND handle, int bar)
{
    TWindowScrollBar* s = VertBar(handle, bar);
    return s ? s->TrackPos : 0;
}

int GetSystemMetrics(int index)
{
    // Screen size comes from Screen. Bars, caption, borders and menu have fixed pixel sizes, and
    // any other index gives 0.
    switch (index) {
    case SM_CXSCREEN: return Screen->Width();
    case SM_CYSCREEN: return Screen->Height();
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 19;
    case SM_CXBORDER: return 1;
    case SM_CYBORDER: return 1;
    case SM_CYMENU: return 20;
    default: return 0;
    }
}

bool GetCursorPos(TPoint* point)
{
    if (!point) return false;
    *point = Screen->CursorPos();
    return true;
}

bool GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement)
{
    // Only forms have a placement. flags is 0, ptMinPosition and ptMaxPosition are left as they
    // were, and the normal rectangle comes from NormalBounds whatever the state.
    auto* form = dynamic_cast<TCustomForm*>(FindControl(handle));
    if (!form || !placement) return false;
    placement->flags = 0;
    placement->showCmd = form->WindowState() == wsMaximized   ? SW_SHOWMAXIMIZED
                         : form->WindowState() == wsMinimized ? SW_SHOWMINIMIZED
                                                              : SW_SHOWNORMAL;
    placement->rcNormalPosition = form->NormalBounds();
    return true;
}

bool SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement)
{
    auto* form = dynamic_cast<TCustomForm*>(FindControl(handle));
    if (!form || !placement) return false;
    form->SetNormalBounds(placement->rcNormalPosition);
    // Any showCmd other than maximized or minimized, SW_HIDE included, gives wsNormal.
    form->SetWindowState(placement->showCmd == SW_SHOWMAXIMIZED   ? wsMaximized
                         : placement->showCmd == SW_SHOWMINIMIZED ? wsMinimized
                                                                  : wsNormal);
    return true;
}

// The owner is ignored. The result is whatever RunModal leaves in w.Result.
int MessageBoxA(HWND, const AnsiString& text, const AnsiString& caption, UINT type)
{
    TModalWindow w;
    w.Kind = TModalKind::MessageBox;
    w.Caption = caption;
    w.Text = text;
    w.Flags = type;
    RunModal(w);
    return w.Result;
}

HDC BeginPaint(HWND handle, PAINTSTRUCT* paint)
{
    TWinControl* c = FindControl(handle);
    if (!c || !paint) return nullptr;
    // The device context is the control's canvas itself, and rcPaint is the whole client
    // rectangle, not an invalidated part. EndPaint therefore has nothing to release.
    paint->hdc = &c->Canvas();
    paint->rcPaint = c->ClientRect();
    return paint->hdc;
}

bool EndPaint(HWND, const PAINTSTRUCT*) { return true; }

namespace {
// One pen or brush. Null means a clear style; Width matters only for pens.
struct TGdiObject {
    enum Kind { Brush, Pen } ObjectKind = Brush;
    TColor Color = clBlack;
    bool Null = false;
    int Width = 1;
};

// The order matches WHITE_BRUSH through NULL_PEN (0 to 8), and GetStockObject hands out index + 1.
const TGdiObject StockObjects[] = {
    {TGdiObject::Brush, clWhite, false, 1}, {TGdiObject::Brush, clSilver, false, 1},
    {TGdiObject::Brush, clGray, false, 1},  {TGdiObject::Brush, 0x404040, false, 1},
    {TGdiObject::Brush, clBlack, false, 1}, {TGdiObject::Brush, clWhite, true, 1},
    {TGdiObject::Pen, clWhite, false, 1},   {TGdiObject::Pen, clBlack, false, 1},
    {TGdiObject::Pen, clBlack, true, 1},
};
// Stock objects are handles 1 to 9; what SelectObject hands back is numbered from here on.
constexpr uintptr_t FirstSelectedHandle = 0x10000;
constexpr size_t SelectedKept = 64;

// What SelectObject handed back, the most recent few: a paint handler selects a handful and puts
// them back before it ends.
struct TSelectedObjects {
    std::unordered_map<uintptr_t, TGdiObject> Objects;
    std::deque<uintptr_t> Order;
    uintptr_t Next = FirstSelectedHandle;
};
// Objects maps a handle number to its saved pen or brush. Order lists those numbers oldest first
// for eviction.
TSelectedObjects& Selected()
{
    static TSelectedObjects selected;
    return selected;
}

const TGdiObject* LookUpGdiObject(HGDIOBJ handle)
{
    auto number = reinterpret_cast<uintptr_t>(handle);
    // Numbers 1 to 9 are stock objects. Any other number, 0 or an evicted one included, must be in
    // the table or gives nullptr.
    if (number >= 1 && number <= std::size(StockObjects)) return &StockObjects[number - 1];
    auto found = Selected().Objects.find(number);
    return found == Selected().Objects.end() ? nullptr : &found->second;
}

HGDIOBJ KeepSelected(const TGdiObject& object)
{
    TSelectedObjects& s = Selected();
    // At 64 entries the oldest goes. The 65th selection drops 0x10000 and gets 0x10040.
    if (s.Order.size() >= SelectedKept) {
        s.Objects.erase(s.Order.front());
        s.Order.pop_front();
    }
    uintptr_t number = s.Next++;
    s.Objects.emplace(number, object);
    s.Order.push_back(number);
    return reinterpret_cast<HGDIOBJ>(number);
}
}  // namespace

HGDIOBJ GetStockObject(int index)
{
    if (index < 0 || index >= int(std::size(StockObjects))) return nullptr;
    // Index 0 maps to handle 1, so no stock object's handle is null.
    return reinterpret_cast<HGDIOBJ>(uintptr_t(index) + 1);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle)
{
    const TGdiObject* found = dc ? LookUpGdiObject(handle) : nullptr;
    if (!found) return nullptr;
    // Copied because KeepSelected may evict the very entry `found` points to when it is the oldest
    // of 64.
    const TGdiObject object = *found;   // the table may drop it below
    // The dc's current state becomes a new table entry, and its handle is returned, so selecting
    // that handle puts the old pen or brush back. Example: a black solid brush with WHITE_BRUSH
    // selected turns white, and a new handle holding black solid is returned.
    TGdiObject previous;
    previous.ObjectKind = object.ObjectKind;
    if (object.ObjectKind == TGdiObject::Brush) {
        previous.Color = dc->Brush().Color();
        previous.Null = dc->Brush().Style() == TBrushStyle::bsClear;
        dc->Brush().SetColor(object.Color);
        dc->Brush().SetStyle(object.Null ? TBrushStyle::bsClear : TBrushStyle::bsSolid);
    } else {
        previous.Color = dc->Pen().Color();
        previous.Null = dc->Pen().Style() == TPenStyle::psClear;
        previous.Width = dc->Pen().Width();
        dc->Pen().SetColor(object.Color);
        dc->Pen().SetStyle(object.Null ? TPenStyle::psClear : TPenStyle::psSolid);
        dc->Pen().SetWidth(object.Width);
    }
    return KeepSelected(previous);
}

bool Polygon(HDC dc, const TPoint* points, int count)
{
    // Fewer than two points draws nothing and gives false.
    if (!dc || !points || count < 2) return false;
    dc->Polygon(std::vector<TPoint>(points, points + count));
    return true;
}
