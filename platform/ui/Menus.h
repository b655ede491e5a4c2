#pragma once
// Main and popup menus. Captions use "&" for the accelerator and "-" for a separator line. A
// checked mark is ours: choosing an item runs its OnClick and leaves Checked as the handler set it.
// The Qt menu bar is rebuilt from the items once per loop turn after a change.

#include "Components.h"

#include <QMenuBar>
#include <QPointer>
#include <vector>

class TMenu;
class TCustomForm;
class QMenu;
class QAction;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* AOwner);
    ~TMenuItem() override;
    AnsiString ClassName() const override { return "TMenuItem"; }

    const AnsiString& Caption() const { return FCaption; }
    void SetCaption(const AnsiString& caption);
    bool Checked() const { return FChecked; }
    void SetChecked(bool checked);
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    int ShortCut() const { return FShortCut; }
    void SetShortCut(int shortCut) { FShortCut = shortCut; }
    int HelpContext() const { return FHelpContext; }
    void SetHelpContext(int context) { FHelpContext = context; }
    bool IsLine() const { return FCaption == "-"; }

    int Count() const { return int(FItems.size()); }
    TMenuItem* Items(int index) const;
    void Add(TMenuItem* item);
    void Insert(int index, TMenuItem* item);
    void Remove(TMenuItem* item);
    void Delete(int index);
    void Clear();   // frees the sub-items
    int IndexOf(const TMenuItem* item) const;
    TMenuItem* Parent() const { return FParent; }
    int MenuIndex() const { return FParent ? FParent->IndexOf(this) : -1; }
    TMenu* Menu() const;

    TNotifyEvent OnClick;
    virtual void Click();

private:
    void Changed();
    AnsiString FCaption;
    bool FChecked = false;
    bool FVisible = true;
    bool FEnabled = true;
    int FShortCut = 0;
    int FHelpContext = 0;
    std::vector<TMenuItem*> FItems;
    TMenuItem* FParent = nullptr;
    TMenu* FMenu = nullptr;   // set on the root item only
    friend class TMenu;
};

class TMenu : public TComponent {
public:
    explicit TMenu(TComponent* AOwner);
    ~TMenu() override;
    TMenuItem* Items() const { return FItems; }
    // An item changed: the shown menu follows on the next loop turn.
    virtual void MenuChanged() {}
    // Builds the Qt actions of an item's sub-items into the menu; with runClicks, choosing an
    // action runs the item's click at once (menu bars), else the caller reads the chosen action.
    static void BuildInto(QMenu* menu, const TMenuItem* parent, bool runClicks);

private:
    TMenuItem* FItems;
};

class TMainMenu : public TMenu {
public:
    explicit TMainMenu(TComponent* AOwner) : TMenu(AOwner) {}
    ~TMainMenu() override;
    AnsiString ClassName() const override { return "TMainMenu"; }
    void MenuChanged() override;
    // Rebuilds the bar of the form the menu belongs to now, if a change is pending.
    void UpdateBar();
    // The Qt action that shows the item on the bar, or nullptr.
    QAction* ActionOf(const TMenuItem* item);

private:
    friend class TCustomForm;
    void AttachBar(QMenuBar* bar);
    QPointer<QMenuBar> FBar;   // the form's window may go first
    bool FDirty = true;
    bool FScheduled = false;
};

class TPopupMenu : public TMenu {
public:
    explicit TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}
    AnsiString ClassName() const override { return "TPopupMenu"; }
    bool AutoPopup() const { return FAutoPopup; }
    void SetAutoPopup(bool on) { FAutoPopup = on; }
    TComponent* PopupComponent() const { return FPopupComponent; }
    void SetPopupComponent(TComponent* c);
    // Shows the menu at the screen point in its own modal loop, then runs the chosen item's click.
    virtual void Popup(int x, int y);
    TNotifyEvent OnPopup;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool FAutoPopup = true;
    TComponent* FPopupComponent = nullptr;
};

// The caption without "&" markers ("&&" stands for one "&").
AnsiString StripHotkey(const AnsiString& caption);
