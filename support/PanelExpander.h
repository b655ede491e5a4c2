#pragma once
// TPanelExpander: a collapsible filter panel with one check box per key under a header with a
// caption and an expand button; a right click offers Select All / Clear All.
//
// Every change of a box by the user, and each Select All or Clear All, is sent to the nearest
// form as WM_EXPANDERCHECKCLICK with the panel's window handle as WParam and the box's window
// handle as LParam. Receivers look both up with ExpanderCheckClickPanel / ExpanderCheckClickBox;
// a stale or foreign value yields nullptr.
//
// A panel may hold a box for each of many thousands of names: its boxes are check-box controls
// that the panel draws and hands its mouse input to, not windows of their own on screen, keys
// are found through a hash, and adding, arranging and clearing cost the same for every box.

#include "ExtCtrls.h"
#include "Buttons.h"
#include "Menus.h"
#include "OBList.h"
#include "StdCtrls.h"

#include <memory>
#include "IncrementalHash.h"

#include <unordered_map>
#include <vector>

constexpr UINT WM_EXPANDERCHECKCLICK = WM_USER + 100;

class TQzShape;

// One row: its box (owned by the panel, not by the row) and its key.
class TMultiObj : public TObject {
public:
    AnsiString ClassName() const override { return "TMultiObj"; }
    TCheckBox* CheckBox = nullptr;
    AnsiString Key;
};

class TPanelExpander : public TCustomPanel {
public:
    explicit TPanelExpander(TComponent* AOwner);
    ~TPanelExpander() override;
    AnsiString ClassName() const override { return "TPanelExpander"; }

    void AddCheckBox(int Left, const AnsiString& Caption, const AnsiString& Key, bool Checked, bool InsertFirst);
    void ClearCheckBoxes();
    bool IsChecked(int Index) const;
    int IndexOfKey(const AnsiString& Key) const;
    // Changes whenever a row's index may come to name another key (clearing, inserting first);
    // an index found by IndexOfKey holds while it stays the same.
    unsigned RowsGeneration() const { return FRowsGeneration; }
    void SelectAll();
    void ClearAll();

    bool CollapseAtRunTime() const { return FCollapseAtRunTime; }
    void SetCollapseAtRunTime(bool value) { FCollapseAtRunTime = value; }
    int ExpandHeightTo() const { return FExpandHeightTo; }
    void SetExpandHeightTo(int value) { FExpandHeightTo = value; }
    bool Expand() const { return FExpand; }
    void SetExpand(bool Value);
    // The header's text; the panel's own caption stays empty.
    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& Value);
    bool EnablePopupMenu() const { return FEnablePopupMenu; }
    void SetEnablePopupMenu(bool value) { FEnablePopupMenu = value; }

    TSpeedButton* ExpandButton() const { return FExpandButton; }
    TPanel* HeaderPanel() const { return FHeaderPanel; }
    int CollapsedHeight() const { return FCollapsedHeight; }
    TObjectList& Items() const { return *FItems; }
    TMultiObj* Row(int index) const { return static_cast<TMultiObj*>(FItems->Items(index)); }
    TPopupMenu* SelectMenu() const { return FSelectMenu; }

    void ExpandButtonClick(TObject* Sender);
    void ControlMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void ShowSelectMenu(int X, int Y);
    void SelectMenuClick(TObject* Sender);
    void CheckBoxClick(TObject* Sender);

    void WndProc(TMessage& message) override;

protected:
    // Only the header is aligned; the boxes stand where ArrangeCheckBoxes puts them.
    void AlignControls(TRect rect) override;
    void Paint() override;

private:
    void ArrangeCheckBoxes(int Left);
    int ContentHeight() const;
    void SetAllChecked(bool checked);
    void IndexKeys();
    // The part of the panel that its parents leave on screen, in the panel's coordinates.
    TRect VisibleRect() const;
    // The rows whose boxes reach into the band from top to bottom: [first, last).
    std::pair<int, int> RowsWithin(int top, int bottom) const;
    TCheckBox* BoxAt(TPoint p) const;
    // The point of a mouse message; coordinates beyond the message's 16 bits are taken back
    // from the part of the panel on screen.
    TPoint MousePoint(const TMessage& message) const;
    void DrawBox(TCanvas& canvas, TCheckBox* box);

    TSpeedButton* FExpandButton = nullptr;
    TPanel* FHeaderPanel = nullptr;
    int FCollapsedHeight = 25;
    std::unique_ptr<TObjectList> FItems;
    TMultiObj* FCurrentItem = nullptr;
    bool FNotifyEnabled = true;
    bool FNotified = false;
    int FExpandHeightTo = 100;
    bool FExpand = false;
    AnsiString FCaption;
    bool FCollapseAtRunTime = true;
    bool FEnablePopupMenu = true;
    TPopupMenu* FSelectMenu = nullptr;
    // Shapes made for the boxes; freed with their boxes so that clearing does not pile them up.
    std::vector<TQzShape*> FShapes;
    // The first row of each key.
    TIncrementalHash<AnsiString, int> FKeyIndex;
    // Rows [0, FArrangedCount) stand where ArrangeCheckBoxes with FArrangedLeft put them.
    int FArrangedCount = 0;
    int FArrangedLeft = 0;
    unsigned FRowsGeneration = 0;
    // The box that took the last button press: it gets the release and the moves until then.
    TComponentRef<TCheckBox> FMouseBox;
};

// The panel and the box that a WM_EXPANDERCHECKCLICK names, or nullptr for a value that names no
// filter panel, or no box of that panel.
TPanelExpander* ExpanderCheckClickPanel(const TMessage& message);
TCheckBox* ExpanderCheckClickBox(const TMessage& message);
