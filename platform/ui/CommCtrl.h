#pragma once
// Message numbers and records of the common controls: the list view's column messages and the
// notifications its column header sends to it (WM_NOTIFY, LParam a pointer to the record).

#include "Messages.h"

struct NMHDR {
    HWND hwndFrom = 0;   // 0: the list view's own header, which has no window of its own here
    std::uintptr_t idFrom = 0;
    int code = 0;
};

struct NMHEADER {
    NMHDR hdr;
    int iItem = -1;    // the column concerned
    int iButton = 0;   // 0 left, 1 right, 2 middle
};

// Sent by the header on every repaint.
constexpr int NM_CUSTOMDRAW = -12;
constexpr int HDN_ITEMCHANGED = -301;
constexpr int HDN_ITEMCLICK = -302;
constexpr int HDN_BEGINTRACK = -306;
constexpr int HDN_ENDTRACK = -307;

constexpr UINT LVM_FIRST = 0x1000;
// WParam the new column's index, LParam a pointer to an LVCOLUMN; the result is the index the
// column got, or -1.
constexpr UINT LVM_INSERTCOLUMN = LVM_FIRST + 27;
// WParam the column's index; the result is 1 when it was removed.
constexpr UINT LVM_DELETECOLUMN = LVM_FIRST + 28;

struct LVCOLUMN {
    int cx = 50;
    const char* pszText = "";
};

// Special column widths: fit the cells, fit the cells and the caption.
constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
