#pragma once
// The operating system's window calls that the program uses: messages, scroll bars, metrics,
// the cursor, window placement, message boxes and the paint device context.

#include "Graphics.h"
#include "Messages.h"

class TWinControl;

// Handles.
HWND AllocateWindowHandle(TWinControl* control);
void ReleaseWindowHandle(HWND handle);
TWinControl* FindControl(HWND handle);
bool IsWindow(HWND handle);

// Synchronous: the control's WndProc runs now. 0 for a handle that names no window.
LRESULT SendMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return SendMessage(h, m, w, l); }
// Queued for the running message loop (any loop, modal ones too), served in posting order; a
// message whose window is gone by then is dropped. False for a handle that names no window.
bool PostMessage(HWND handle, UINT msg, WPARAM wParam, LPARAM lParam);
inline bool PostMessageA(HWND h, UINT m, WPARAM w, LPARAM l) { return PostMessage(h, m, w, l); }
// Serves the messages queued so far (and Qt's pending events); used by loops and tests.
void ProcessPostedMessages();
int PostedMessageCount();

// The window's own scroll bar (SB_VERT only).
bool ShowScrollBar(HWND handle, int bar, bool show);
bool SetScrollRange(HWND handle, int bar, int minPos, int maxPos, bool redraw);
// Sets the position held within the range; returns the previous position.
int SetScrollPos(HWND handle, int bar, int pos, bool redraw);
int GetScrollPos(HWND handle, int bar);
bool GetScrollRange(HWND handle, int bar, int* minPos, int* maxPos);
// Where the bar's thumb is being dragged, in full (the scroll message carries its low 16 bits).
int GetScrollTrackPos(HWND handle, int bar);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYMENU = 15;
int GetSystemMetrics(int index);

bool GetCursorPos(TPoint* point);

constexpr UINT SW_HIDE = 0;
constexpr UINT SW_SHOWNORMAL = 1;
constexpr UINT SW_SHOWMINIMIZED = 2;
constexpr UINT SW_SHOWMAXIMIZED = 3;
struct WINDOWPLACEMENT {
    UINT length = sizeof(WINDOWPLACEMENT);
    UINT flags = 0;
    UINT showCmd = SW_SHOWNORMAL;
    TPoint ptMinPosition;
    TPoint ptMaxPosition;
    TRect rcNormalPosition;
};
bool GetWindowPlacement(HWND handle, WINDOWPLACEMENT* placement);
bool SetWindowPlacement(HWND handle, const WINDOWPLACEMENT* placement);

// Message boxes: through the modal driver; never reactivate the form below.
constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONHAND = MB_ICONERROR;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_DEFBUTTON1 = 0x0000;
constexpr UINT MB_DEFBUTTON2 = 0x0100;
constexpr UINT MB_APPLMODAL = 0x0000;
constexpr UINT MB_SYSTEMMODAL = 0x1000;
constexpr UINT MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
int MessageBoxA(HWND owner, const AnsiString& text, const AnsiString& caption, UINT type);

// Paint device context: the canvas of the paint in progress on the window.
using HDC = TCanvas*;
struct PAINTSTRUCT {
    HDC hdc = nullptr;
    TRect rcPaint;
};
HDC BeginPaint(HWND handle, PAINTSTRUCT* paint);
bool EndPaint(HWND handle, const PAINTSTRUCT* paint);

// A pen or brush is named by a handle looked up in a table: a stock object's handle for ever, the
// handle SelectObject hands back for as long as the table keeps it (its last 64 selections). A
// handle that names nothing selects nothing. Handles are never reused.
struct HGDIOBJ__;
using HGDIOBJ = HGDIOBJ__*;
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
HGDIOBJ GetStockObject(int index);
// Puts the pen or brush into the device context and returns the one it held; nullptr, and the
// context unchanged, for a handle that names nothing.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
bool Polygon(HDC dc, const TPoint* points, int count);
