/*
 * Implements TComponent's ownership list, free notifications, weak cells and loading state. Each
 * owner keeps a list of owned components in which removals leave nullptr gaps, and each child
 * records its own index there so that removal takes constant time. Free notifications are kept in
 * pairs: FFreeNotifies on the watched component and FWatched on the watcher, and both sides are
 * unlinked when either goes. Free revokes weak cells, runs BeforeDestruction and sends
 * notifications once, before delete; the destructor repeats these steps, which then find nothing
 * left to do.
 */
#include "Components.h"

#include <algorithm>

TComponent::TComponent(TComponent* AOwner)
{
    if (AOwner) {
        AOwner->InsertComponent(this);
        // A component created under a loading owner starts loading, so the owner's EndLoading
        // clears it and calls its Loaded.
        if (AOwner->Loading()) FState |= csLoading;
    }
}

TComponent::~TComponent()
{
    FState |= csDestroying;
    RevokeWeakRefs();
    RemoveFreeNotifications();
    // Owned components go before this one leaves its owner's list.
    DestroyComponents();
    if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::DestroyComponents()
{
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        // Removal first sets the child's FOwner to null, so its destructor does not touch this
        // list again; Destroying is set, so no Notification runs.
        RemoveComponent(last);
        Free(last);
    }
}

void TComponent::Free(TComponent* component)
{
    if (!component) return;
    // The flag lets the destructor, reached through delete, skip these steps after they have run
    // once.
    if (!component->FBeforeDestructionDone) {
        component->FBeforeDestructionDone = true;
        component->FState |= csDestroying;
        component->RevokeWeakRefs();
        component->BeforeDestruction();
        // Told while the whole object still exists, before any destructor runs.
        component->RemoveFreeNotifications();
    }
    delete component;
}

void TComponent::BeforeDestruction() {}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::FreeNotification(TComponent* AComponent)
{
    if (!AComponent || AComponent == this) return;
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) != FFreeNotifies.end()) return;
    FFreeNotifies.push_back(AComponent);
    AComponent->FWatched.push_back(this);
}

namespace {
void EraseOne(std::vector<TComponent*>& list, TComponent* component)
{
    auto it = std::find(list.begin(), list.end(), component);
    if (it != list.end()) list.erase(it);
}
}  // namespace

void TComponent::RemoveFreeNotification(TComponent* AComponent)
{
    auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
    if (it == FFreeNotifies.end()) return;
    FFreeNotifies.erase(it);
    EraseOne(AComponent->FWatched, this);
}

void TComponent::RemoveFreeNotifications()
{
    // Those that watch this component are told; those this one watches forget it.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        EraseOne(other->FWatched, this);
        other->Notification(this, opRemove);
    }
    while (!FWatched.empty()) {
        TComponent* watched = FWatched.back();
        FWatched.pop_back();
        EraseOne(watched->FFreeNotifies, this);
    }
}

void TComponent::RevokeWeakRefs()
{
    if (FWeakCell) *FWeakCell = nullptr;
}

const std::shared_ptr<TComponent*>& TComponent::WeakCell()
{
    // A cell made after freeing has begun starts null, so a new reference never sees a dying
    // component.
    if (!FWeakCell) FWeakCell = std::make_shared<TComponent*>(Destroying() ? nullptr : this);
    return FWeakCell;
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    CloseGaps();
    return FComponents[size_t(index)];
}

void TComponent::CloseGaps() const
{
    if (FGaps == 0) return;
    std::erase(FComponents, nullptr);
    // Every survivor gets its new index, because RemoveComponent relies on FOwnerIndex.
    for (std::size_t i = 0; i < FComponents.size(); ++i) FComponents[i]->FOwnerIndex = i;
    FGaps = 0;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    component->FOwnerIndex = FComponents.size();
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (!component || component->FOwner != this) return;
    // With [a,b,c,d], removing b gives [a,null,c,d], FGaps 1 and ComponentCount 3. Removing d then
    // pops the trailing gap, leaving [a,null,c] and FGaps 1.
    FComponents[component->FOwnerIndex] = nullptr;
    ++FGaps;
    while (!FComponents.empty() && !FComponents.back()) {
        FComponents.pop_back();
        --FGaps;
    }
    if (FGaps > ComponentCount()) CloseGaps();
    component->FOwner = nullptr;
    // An owner that is itself being destroyed is not told.
    if (!Destroying()) Notification(component, opRemove);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    if (name.empty()) return nullptr;
    for (TComponent* c : FComponents)
        if (c && SameText(c->Name(), name)) return c;
    return nullptr;
}

void TComponent::BeginLoading()
{
    FState |= csLoading;
    for (TComponent* c : FComponents)
        if (c) c->BeginLoading();
}

void TComponent::SetLoadingTree(bool on, std::vector<TComponent*>& loaded)
{
    // Owned components are added before their owner, so Loaded runs on owned components before the
    // owner's.
    for (TComponent* c : FComponents)
        if (c) c->SetLoadingTree(on, loaded);
    if (Loading()) {
        FState &= ~unsigned(csLoading);
        loaded.push_back(this);
    }
}

void TComponent::EndLoading()
{
    std::vector<TComponent*> loaded;
    SetLoadingTree(false, loaded);
    // A Loaded handler may free components still waiting for theirs.
    std::vector<TComponentRef<TComponent>> waiting(loaded.begin(), loaded.end());
    for (const TComponentRef<TComponent>& c : waiting)
        if (c) c->Loaded();
}
