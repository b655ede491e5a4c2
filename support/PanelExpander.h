#pragma once
// TPanelExpander: a collapsible filter panel with one check box per key under a header with a
// caption and an expand button; a right click offers Select All / Clear All.
//
// Every change of a box by the user, and each Select All or Clear All, is sent to the nearest
// form as WM_EXPANDERCHECKCLICK with the panel's window handle as WParam and the box's window
// handle as LParam. Receivers look both up with ExpanderCheckClickPanel / ExpanderCheckClickBox;
// a stale or foreign value yields nullptr.

#include "ExtCtrls.h"
#include "Buttons.h"
#include "Menus.h"
#include "OBList.h"
#include "StdCtrls.h"

#include <memory>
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

private:
    void ArrangeCheckBoxes(int Left);
    int ContentHeight() const;
    void SetAllChecked(bool checked);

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
};

// The panel and the box that a WM_EXPANDERCHECKCLICK names, or nullptr for a value that names no
// filter panel, or no box of that panel.
TPanelExpander* ExpanderCheckClickPanel(const TMessage& message);
TCheckBox* ExpanderCheckClickBox(const TMessage& message);
