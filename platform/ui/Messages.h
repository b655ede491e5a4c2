/*
 * Defines the integer types of handles and message parameters, the TMessage record, packers for
 * two 16-bit halves, and the message, scroll, mouse-flag and virtual-key numbers, which follow the
 * Win32 numbering. A handler reads Msg, takes WParam and LParam apart with the half accessors, and
 * writes its answer into Result. Senders build the parameters with MakeLParam and MakeWParam, so
 * packing and unpacking agree.
 */
#pragma once
// Window handles and messages: the numbers and the message record that every windowed control's
// handler receives. Handles are plain numbers handed out once and never reused, so a stale handle
// finds nothing instead of another window.

#include <cstdint>

using HWND = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using UINT = std::uint32_t;

// All four fields start at zero, so a sender sets only what its message uses, and Result reads 0
// unless the handler writes it.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
    // The WParam halves are unsigned while the LParam halves below are signed, so a negative
    // coordinate packed into LParam comes back negative: LParamLo of MakeLParam(-1, 2) is -1, not
    // 65535.
    std::uint16_t WParamLo() const { return std::uint16_t(WParam & 0xFFFF); }
    std::uint16_t WParamHi() const { return std::uint16_t((WParam >> 16) & 0xFFFF); }
    std::int16_t LParamLo() const { return std::int16_t(LParam & 0xFFFF); }
    std::int16_t LParamHi() const { return std::int16_t((LParam >> 16) & 0xFFFF); }
};

// Each half is cut to 16 bits before the shift, so values outside that range wrap: MakeLParam(-1,
// 2) is 0xFFFF | 0x20000 = 0x2FFFF, and MakeLParam(70000, 0) keeps only 70000 - 65536 = 4464.
constexpr LPARAM MakeLParam(int lo, int hi)
{
    return LPARAM(std::uint32_t(std::uint16_t(lo)) | (std::uint32_t(std::uint16_t(hi)) << 16));
}
// Same packing as MakeLParam; the mask keeps only the 32 packed bits, whatever the width of
// LPARAM.
constexpr WPARAM MakeWParam(int lo, int hi) { return WPARAM(MakeLParam(lo, hi)) & 0xFFFFFFFFu; }

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
// Numbers from WM_USER up are left for a program's own messages, so they cannot clash with the
// system messages above.
constexpr UINT WM_USER = 0x0400;
// The class library's own: a key that the focused control left goes up its parents
// (WParam the key, LParam the control); one that returns non-zero took it.
constexpr UINT CM_CHILDKEY = 0xB01A;

// Scroll codes of WM_VSCROLL's low word.
constexpr int SB_LINEUP = 0;
// The line and page codes come in pairs, the even one moving up and the odd one down.
constexpr int SB_LINEDOWN = 1;
constexpr int SB_PAGEUP = 2;
constexpr int SB_PAGEDOWN = 3;
constexpr int SB_THUMBPOSITION = 4;
constexpr int SB_THUMBTRACK = 5;
constexpr int SB_TOP = 6;
constexpr int SB_BOTTOM = 7;
constexpr int SB_ENDSCROLL = 8;
// Scroll-bar selectors.
constexpr int SB_HORZ = 0;
constexpr int SB_VERT = 1;

// Mouse-key flags of mouse messages' WParam.
constexpr WPARAM MK_LBUTTON = 0x0001;
// Each flag is a single bit, so several combine in one WParam: the left button with Shift held
// gives 0x0001 | 0x0004 = 0x0005, and each is tested with &.
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;

// Virtual keys the layer produces.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_DELETE = 0x2E;
// VK_F1 to VK_F24 are consecutive, so key Fn is VK_F1 + n - 1: F24 is 0x70 + 23 = 0x87. The keys
// in between have no names of their own here.
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F24 = 0x87;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;   // Alt
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;   // Caps Lock
// VK_KANA and VK_HANGUL share 0x15, as VK_HANJA and VK_KANJI share 0x19, so one switch cannot use
// both names of a pair as case labels.
constexpr int VK_KANA = 0x15;
constexpr int VK_HANGUL = 0x15;
constexpr int VK_HANJA = 0x19;
constexpr int VK_KANJI = 0x19;
constexpr int VK_CONVERT = 0x1C;
constexpr int VK_NONCONVERT = 0x1D;
constexpr int VK_MODECHANGE = 0x1F;
constexpr int VK_SELECT = 0x29;
constexpr int VK_PRINT = 0x2A;
constexpr int VK_EXECUTE = 0x2B;
constexpr int VK_SNAPSHOT = 0x2C;   // Print Screen
constexpr int VK_INSERT = 0x2D;
constexpr int VK_HELP = 0x2F;
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;   // the context-menu key
constexpr int VK_SLEEP = 0x5F;
// The number-pad digits run from VK_NUMPAD0 up to 0x69 for 9, just below VK_MULTIPLY; only the
// first is named.
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;   // Scroll Lock
constexpr int VK_BROWSER_BACK = 0xA6;
constexpr int VK_BROWSER_FORWARD = 0xA7;
constexpr int VK_BROWSER_REFRESH = 0xA8;
constexpr int VK_BROWSER_STOP = 0xA9;
constexpr int VK_BROWSER_SEARCH = 0xAA;
constexpr int VK_BROWSER_FAVORITES = 0xAB;
constexpr int VK_BROWSER_HOME = 0xAC;
constexpr int VK_VOLUME_MUTE = 0xAD;
constexpr int VK_VOLUME_DOWN = 0xAE;
constexpr int VK_VOLUME_UP = 0xAF;
constexpr int VK_MEDIA_NEXT_TRACK = 0xB0;
constexpr int VK_MEDIA_PREV_TRACK = 0xB1;
constexpr int VK_MEDIA_STOP = 0xB2;
constexpr int VK_MEDIA_PLAY_PAUSE = 0xB3;
constexpr int VK_LAUNCH_MAIL = 0xB4;
constexpr int VK_LAUNCH_MEDIA_SELECT = 0xB5;
constexpr int VK_LAUNCH_APP1 = 0xB6;
constexpr int VK_LAUNCH_APP2 = 0xB7;
// The punctuation keys, named by what they type on a US keyboard.
constexpr int VK_OEM_1 = 0xBA;   // ; :
constexpr int VK_OEM_PLUS = 0xBB;   // = +
constexpr int VK_OEM_COMMA = 0xBC;   // , <
constexpr int VK_OEM_MINUS = 0xBD;   // - _
constexpr int VK_OEM_PERIOD = 0xBE;   // . >
constexpr int VK_OEM_2 = 0xBF;   // / ?
constexpr int VK_OEM_3 = 0xC0;   // ` ~
constexpr int VK_OEM_4 = 0xDB;   // [ {
constexpr int VK_OEM_5 = 0xDC;   // \ |
constexpr int VK_OEM_6 = 0xDD;   // ] }
constexpr int VK_OEM_7 = 0xDE;   // ' "
constexpr int VK_PLAY = 0xFA;
constexpr int VK_ZOOM = 0xFB;
