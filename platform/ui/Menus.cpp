/*
 * Keeps a tree of menu items and renders it into Qt menus. Each item owns its children and links
 * to its parent. The root item of a menu points back at that menu, so a change on any item reaches
 * MenuChanged by walking up. The main menu answers by marking itself dirty and rebuilding its bar
 * once on a zero-delay timer. Actions store their item's address, which ActionOf searches for. A
 * popup runs through the modal driver and clicks its chosen item afterwards.
 */
#include "Menus.h"

#include "Forms.h"
#include "ModalDriver.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <algorithm>

// A doubled ampersand yields one and a single one is dropped: "Save &As" gives "Save As", "A&&B"
// gives "A&B", and a trailing "&" vanishes.
AnsiString StripHotkey(const AnsiString& caption)
{
    AnsiString out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] == '&') {
            if (i + 1 < caption.size() && caption[i + 1] == '&') out += '&', ++i;
            continue;
        }
        out += caption[i];
    }
    return out;
}

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

TMenuItem::~TMenuItem()
{
    // Children are freed from the last; each parent link is cleared first, so a child's destructor
    // does not remove itself from this list mid-loop.
    while (!FItems.empty()) {
        TMenuItem* last = FItems.back();
        FItems.pop_back();
        last->FParent = nullptr;
        TComponent::Free(last);
    }
    // An item freed while still in a tree leaves its parent's list.
    if (FParent) FParent->Remove(this);
}

void TMenuItem::Changed()
{
    // Items not in a tree rooted at a menu report nothing.
    if (TMenu* menu = Menu()) menu->MenuChanged();
}

void TMenuItem::SetCaption(const AnsiString& caption)
{
    // Setting an unchanged value sends no notice; the same holds for the three setters below.
    if (caption == FCaption) return;
    FCaption = caption;
    Changed();
}
void TMenuItem::SetChecked(bool checked)
{
    if (checked == FChecked) return;
    FChecked = checked;
    Changed();
}
void TMenuItem::SetVisible(bool visible)
{
    if (visible == FVisible) return;
    FVisible = visible;
    Changed();
}
void TMenuItem::SetEnabled(bool enabled)
{
    if (enabled == FEnabled) return;
    FEnabled = enabled;
    Changed();
}

TMenuItem* TMenuItem::Items(int index) const
{
    // An index outside 0 to Count()-1 goes to RaiseListIndexError.
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[size_t(index)];
}
void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }
void TMenuItem::Insert(int index, TMenuItem* item)
{
    // Index Count() appends; an item with a parent leaves it first, and that removal notifies too.
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    if (item->FParent) item->FParent->Remove(item);
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    Changed();
}
void TMenuItem::Remove(TMenuItem* item)
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    // Removing an item that is not a child does nothing.
    if (it == FItems.end()) return;
    FItems.erase(it);
    item->FParent = nullptr;
    Changed();
}
void TMenuItem::Delete(int index) { Remove(Items(index)); }
// Each freed child's destructor takes it off this list, which ends the loop.
void TMenuItem::Clear()
{
    while (!FItems.empty()) TComponent::Free(FItems.back());
}
int TMenuItem::IndexOf(const TMenuItem* item) const
{
    auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : int(it - FItems.begin());
}
// Only a menu's root item has FMenu set.
TMenu* TMenuItem::Menu() const
{
    const TMenuItem* root = this;
    while (root->FParent) root = root->FParent;
    return root->FMenu;
}
void TMenuItem::Click()
{
    if (OnClick) OnClick(this);
}

// The root item has no owner; the menu frees it itself.
TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(nullptr))
{
    FItems->FMenu = this;
}
TMenu::~TMenu()
{
    // Cleared first, so the root's teardown does not call back into a menu being destroyed.
    FItems->FMenu = nullptr;
    TComponent::Free(FItems);
}

// Hidden items are skipped, lines become separators, items with children become submenus built the
// same way, and only leaves get click handlers, when runClicks is set.
void TMenu::BuildInto(QMenu* menu, const TMenuItem* parent, bool runClicks)
{
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        if (item->IsLine()) {
            menu->addSeparator();
            continue;
        }
        QAction* action;
        if (item->Count() > 0) {
            QMenu* sub = menu->addMenu(QString::fromStdString(item->Caption()));
            BuildInto(sub, item, runClicks);
            action = sub->menuAction();
        } else {
            action = menu->addAction(QString::fromStdString(item->Caption()));
            // The handler holds a TComponentRef, so an item freed after the build is recognized
            // and not clicked.
            if (runClicks) QObject::connect(action, &QAction::triggered, action, [item = TComponentRef<TMenuItem>(item), action] {
                // Qt's own toggle is undone: the handler decides the mark.
                if (!item) return;
                action->setChecked(item->Checked());
                CallGuarded([&item] { item->Click(); });
            });
        }
        // Only a checked item is checkable, so an unchecked item shows no mark.
        action->setCheckable(item->Checked());
        action->setChecked(item->Checked());
        action->setEnabled(item->Enabled());
        // ActionOf finds an action by this stored address.
        action->setData(QVariant::fromValue(quintptr(item)));
    }
}

TMainMenu::~TMainMenu()
{
    // The bar's commands call back into this menu.
    if (FBar) FBar->clear();
}

void TMainMenu::AttachBar(QMenuBar* bar)
{
    FBar = bar;
    // A rebuild pending on the old bar goes with that bar.
    FScheduled = false;
    // The new bar must be built whatever the state of the old one.
    FDirty = true;
    UpdateBar();
}

void TMainMenu::MenuChanged()
{
    FDirty = true;
    if (!FBar || FScheduled) return;
    FScheduled = true;
    QPointer<QMenuBar> bar = FBar;
    TComponentRef<TMainMenu> self(this);
    // A zero delay runs once control returns to the event loop, so a burst of changes rebuilds
    // once; the QPointer and TComponentRef checks skip the rebuild if the bar or menu is gone.
    QTimer::singleShot(0, bar, [self, bar] {
        if (!bar || !self) return;
        self->FScheduled = false;
        self->UpdateBar();
    });
}

void TMainMenu::UpdateBar()
{
    // Only a dirty menu rebuilds, so UpdateBar is cheap to call before lookups.
    if (!FBar || !FDirty) return;
    FDirty = false;
    FBar->clear();
    for (int i = 0; i < Items()->Count(); ++i) {
        TMenuItem* top = Items()->Items(i);
        if (!top->Visible()) continue;
        if (top->Count() == 0) {
            // A command on the bar itself: choosing it runs its click.
            QAction* action = FBar->addAction(QString::fromStdString(top->Caption()));
            action->setEnabled(top->Enabled());
            action->setData(QVariant::fromValue(quintptr(top)));
            TMainMenu* self = this;
            TComponentRef<TMenuItem> item(top);
            QObject::connect(action, &QAction::triggered, action, [self, item] {
                // An item freed or taken off the bar since it was built is no longer ours to click.
                TMenuItem* live = item.Get();
                if (live && self->Items()->IndexOf(live) >= 0) CallGuarded([live] { live->Click(); });
            });
            continue;
        }
        QMenu* menu = FBar->addMenu(QString::fromStdString(top->Caption()));
        menu->menuAction()->setEnabled(top->Enabled());
        menu->menuAction()->setData(QVariant::fromValue(quintptr(top)));
        BuildInto(menu, top, true);
    }
}

QAction* TMainMenu::ActionOf(const TMenuItem* item)
{
    // A rebuild still pending runs first, so the search sees the current tree, depth first through
    // submenus.
    UpdateBar();
    if (!FBar) return nullptr;
    std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) -> QAction* {
        for (QAction* a : actions) {
            if (a->data().value<quintptr>() == quintptr(item)) return a;
            if (a->menu())
                if (QAction* found = find(a->menu()->actions())) return found;
        }
        return nullptr;
    };
    return find(FBar->actions());
}

void TPopupMenu::Popup(int x, int y)
{
    // OnPopup runs before the menu shows and can still change items.
    if (OnPopup) OnPopup(this);
    TModalWindow w;
    w.Kind = TModalKind::PopupMenu;
    w.Menu = this;
    w.X = x;
    w.Y = y;
    RunModal(w);
    TMenuItem* chosen = w.Item;
    // The chosen item is checked again after the modal run, since handlers may have changed it
    // meanwhile.
    if (chosen && chosen->Enabled() && chosen->Visible() && !chosen->IsLine()) chosen->Click();
}

void TPopupMenu::SetPopupComponent(TComponent* c)
{
    if (c == FPopupComponent) return;
    // The free notice moves to the new component, so Notification clears the pointer if that
    // component is freed.
    if (FPopupComponent) FPopupComponent->RemoveFreeNotification(this);
    FPopupComponent = c;
    if (c) c->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation)
{
    TMenu::Notification(component, operation);
    if (operation == opRemove && component == FPopupComponent) FPopupComponent = nullptr;
}
