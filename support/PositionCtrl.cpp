#include "PositionCtrl.h"

#include "Registry.h"
#include "WinApi.h"

#include <algorithm>

namespace {
AnsiString PlacementKey(const AnsiString& keyName) { return "\\Software\\Varnox\\WindowPlacement\\" + keyName; }

AnsiString ColumnValue(const AnsiString& prefix, int index)
{
    return "ReportColWidth : " + prefix + "[" + IntToStr(index) + "]";
}

int32_t ReadStored(TRegistry& reg, const AnsiString& name)
{
    if (!reg.ValueExists(name)) throw ERegistryException("Failed to get data for '" + name + "'");
    return reg.ReadInteger(name);
}

// A stored size is kept between a window one can still see and grab and the screen: a negative
// width would give an invisible window that saves itself so again, a huge one costs memory and
// time to paint.
constexpr int MinWindowWidth = 120;
constexpr int MinWindowHeight = 60;

int32_t SaneSize(int32_t stored, int minimum, int screen) { return std::clamp(stored, minimum, std::max(minimum, screen)); }

// Window coordinates are 16-bit on the window system: a stored position beyond them is no place
// a window was left at.
constexpr int32_t MaxCoordinate = 32767;

bool Lost(int32_t coordinate) { return coordinate < -MaxCoordinate - 1 || coordinate > MaxCoordinate; }

// Where an edge goes so that the whole extent lies on the screen (from its start when it cannot).
int32_t Inside(int32_t edge, int32_t extent, int32_t screen) { return std::clamp(edge, 0, std::max(0, screen - extent)); }

// Wide enough for any column a user drags, small enough that the widths of all columns still add
// up within 32 bits.
constexpr int32_t MaxColumnWidth = 32767;
}  // namespace

void SaveWindowPlacement(TCustomForm* Form, const AnsiString& KeyName, const AnsiString& Prefix)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(PlacementKey(KeyName), true)) return;
    WINDOWPLACEMENT placement;
    GetWindowPlacement(Form->Handle(), &placement);
    const TRect& r = placement.rcNormalPosition;
    reg.WriteInteger(Prefix + " : ShowCmd", int32_t(Form->WindowState()));
    reg.WriteInteger(Prefix + " : Left", r.Left);
    reg.WriteInteger(Prefix + " : Top", r.Top);
    reg.WriteInteger(Prefix + " : Width", CheckedSub(r.Right, r.Left));
    reg.WriteInteger(Prefix + " : Height", CheckedSub(r.Bottom, r.Top));
    reg.CloseKey();
}

void LoadWindowPlacement(TCustomForm* Form, const AnsiString& KeyName, const AnsiString& Prefix, bool SkipPosition)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(PlacementKey(KeyName), false)) return;
    if (!reg.ValueExists(Prefix + " : Left")) return;
    try {
        bool lost = false;
        if (!SkipPosition) {
            Form->SetLeft(ReadStored(reg, Prefix + " : Left"));
            Form->SetTop(ReadStored(reg, Prefix + " : Top"));
            lost = Lost(Form->Left()) || Lost(Form->Top());
        }
        TFormBorderStyle border = Form->BorderStyle();
        int screenWidth = Screen->Width(), screenHeight = Screen->Height();
        if (border != bsSingle && border != bsDialog && border != bsToolWindow) {
            int32_t width = ReadStored(reg, Prefix + " : Width");
            Form->SetWidth(SaneSize(width, MinWindowWidth, screenWidth));
            int32_t height = ReadStored(reg, Prefix + " : Height");
            Form->SetHeight(SaneSize(height, MinWindowHeight, screenHeight));
            // Larger than the screen it is shown on (saved at a smaller scale, or on a larger
            // screen), the window is cut to the screen and placed on it whole, title bar
            // included, rather than pushed off it by its old position.
            lost = lost || width > screenWidth || height > screenHeight;
        }
        if (lost) {
            Form->SetLeft(Inside(Form->Left(), Form->Width(), screenWidth));
            Form->SetTop(Inside(Form->Top(), Form->Height(), screenHeight));
        }
        if (Form->Left() > CheckedSub(screenWidth, 50)) Form->SetLeft(screenWidth - 50);
        if (Form->Top() > CheckedSub(screenHeight, 50)) Form->SetTop(screenHeight - 50);
        if (CheckedAdd(Form->Left(), Form->Width()) < 60) Form->SetLeft(CheckedSub(60, Form->Width()));
        if (CheckedAdd(Form->Top(), Form->Height()) < 50) Form->SetTop(CheckedSub(50, Form->Height()));
        int32_t state = ReadStored(reg, Prefix + " : ShowCmd");
        // A state outside the three known ones leaves the form as it is.
        if (state >= wsNormal && state <= wsMaximized) Form->SetWindowState(TWindowState(state));
    } catch (const std::exception&) {
        // The restore ends silently at the failing step; what was set stays.
    }
    reg.CloseKey();
}

void SaveColumnWidths(TCustomListView* ListView, const AnsiString& KeyName, const AnsiString& Prefix)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(PlacementKey(KeyName), true)) return;
    TListColumns* columns = ListView->Columns();
    for (int i = 0; i < columns->Count(); ++i) reg.WriteInteger(ColumnValue(Prefix, i), columns->Items(i)->Width());
    reg.CloseKey();
}

void LoadColumnWidths(TCustomListView* ListView, const AnsiString& KeyName, const AnsiString& Prefix)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(PlacementKey(KeyName), false)) return;
    TListColumns* columns = ListView->Columns();
    for (int i = 0; i < columns->Count(); ++i) {
        AnsiString name = ColumnValue(Prefix, i);
        if (!reg.ValueExists(name)) continue;
        int32_t width = reg.ReadInteger(name);
        if (width < -2) throw ERangeError(Format("Range check error: '%s' holds %d", {name, width}));
        columns->Items(i)->SetWidth(width == 0 ? 50 : std::min(width, MaxColumnWidth));
    }
    reg.CloseKey();
}
