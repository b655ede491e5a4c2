/*
 * Builds the Options dialog: five check boxes for startup and saving settings on a bevelled panel,
 * split into three groups by lines, and OK and Cancel buttons whose modal results close it. Three
 * local helpers fix each control kind's left edge, size and row, so the constructor passes only
 * name, parent, top and caption. No box is given a check state here; the caller sets and reads
 * them around showing the dialog.
 */
#include "OptionsForm.h"

#include "DialogParts.h"

namespace {

TCheckBox* CheckBox(TComponent* owner, const char* name, TWinControl* parent, int top, const char* caption,
                    int tabOrder)
{
    // Left 16 and width 270 keep every box inside the 301-wide panel.
    auto* box = MakePlaced<TCheckBox>(owner, name, parent, 16, top, 270, 17);
    box->SetCaption(caption);
    box->SetTabOrder(tabOrder);
    return box;
}

TBevel* Line(TComponent* owner, const char* name, TWinControl* parent, int top)
{
    auto* bevel = MakePlaced<TBevel>(owner, name, parent, 4, top, 293, 5);
    bevel->SetShape(bsTopLine);
    return bevel;
}

TButton* Button(TComponent* owner, const char* name, TWinControl* parent, int left, const char* caption,
                TModalResult result, int tabOrder)
{
    // All buttons share one row at top 220, below the panel, which ends at 209.
    auto* button = MakePlaced<TButton>(owner, name, parent, left, 220, 75, 25);
    button->SetCaption(caption);
    button->SetModalResult(result);
    button->SetTabOrder(tabOrder);
    return button;
}

} // namespace

TForm_Options::TForm_Options(TComponent* AOwner) : TForm(AOwner)
{
    BeginLoading();
    SetName("Form_Options");
    SetCaption("Zorvane Options");
    SetBorderStyle(bsDialog);
    SetLeft(434);
    SetTop(232);
    SetClientWidth(318);
    SetClientHeight(253);
    Font().SetName("MS Sans Serif");
    Font().SetHeight(-11);

    Panel1 = MakePlaced<TPanel>(this, "Panel1", this, 8, 8, 301, 201);
    Panel1->SetBevelInner(bvRaised);
    Panel1->SetBevelOuter(bvLowered);
    Panel1->SetTabOrder(0);
    CheckBox_ExpandMessages = CheckBox(this, "CheckBox_ExpandMessages", Panel1, 20, "Expand All Message Nodes On Startup", 1);
    CheckBox_ExpandFilters = CheckBox(this, "CheckBox_ExpandFilters", Panel1, 48, "Expand All Filters On Startup", 2);
    Bevel1 = Line(this, "Bevel1", Panel1, 76);
    // Tab order 0 makes this box, the third one shown, the first one inside the panel that Tab
    // reaches.
    CheckBox_ShowLineNumbers = CheckBox(this, "CheckBox_ShowLineNumbers", Panel1, 96, "Show Line Numbers in Code Window", 0);
    Bevel2 = Line(this, "Bevel2", Panel1, 124);
    CheckBox_SaveKeys = CheckBox(this, "CheckBox_SaveKeys", Panel1, 140, "Save User Key Marks", 3);
    CheckBox_SaveTracking = CheckBox(this, "CheckBox_SaveTracking", Panel1, 168, "Save Message Tracking (Expert Mode)", 4);
    Button1 = Button(this, "Button1", this, 8, "&Ok", mrOk, 1);
    Button2 = Button(this, "Button2", this, 92, "&Cancel", mrCancel, 2);
    EndLoading();
}
