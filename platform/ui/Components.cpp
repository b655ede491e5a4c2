#include "Components.h"

#include <algorithm>
#include <unordered_set>

namespace {
std::unordered_set<const TComponent*>& LiveComponents()
{
    static std::unordered_set<const TComponent*> live;
    return live;
}
}  // namespace

TComponent::TComponent(TComponent* AOwner)
{
    LiveComponents().insert(this);
    if (AOwner) {
        AOwner->InsertComponent(this);
        if (AOwner->Loading()) FState |= csLoading;
    }
}

TComponent::~TComponent()
{
    FState |= csDestroying;
    while (!FComponents.empty()) {
        TComponent* last = FComponents.back();
        RemoveComponent(last);
        Free(last);
    }
    if (FOwner) FOwner->RemoveComponent(this);
    LiveComponents().erase(this);
}

void TComponent::Free(TComponent* component)
{
    if (!component) return;
    if (!component->FBeforeDestructionDone) {
        component->FBeforeDestructionDone = true;
        component->FState |= csDestroying;
        component->BeforeDestruction();
    }
    delete component;
}

void TComponent::BeforeDestruction() {}

void TComponent::Notification(TComponent*, bool) {}

bool TComponent::Alive(const TComponent* component)
{
    return component && LiveComponents().count(component) != 0;
}

TComponent* TComponent::Components(int index) const
{
    if (index < 0 || index >= ComponentCount()) RaiseListIndexError(index);
    return FComponents[size_t(index)];
}

void TComponent::InsertComponent(TComponent* component)
{
    if (component->FOwner) component->FOwner->RemoveComponent(component);
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* component)
{
    auto it = std::find(FComponents.begin(), FComponents.end(), component);
    if (it == FComponents.end()) return;
    FComponents.erase(it);
    component->FOwner = nullptr;
    if (!Destroying()) Notification(component, true);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    for (TComponent* c : FComponents)
        if (!name.empty() && SameText(c->Name(), name)) return c;
    return nullptr;
}

void TComponent::BeginLoading()
{
    FState |= csLoading;
    for (TComponent* c : FComponents) c->BeginLoading();
}

void TComponent::SetLoadingTree(bool on, std::vector<TComponent*>& loaded)
{
    for (TComponent* c : FComponents) c->SetLoadingTree(on, loaded);
    if (Loading()) {
        FState &= ~unsigned(csLoading);
        loaded.push_back(this);
    }
}

void TComponent::EndLoading()
{
    std::vector<TComponent*> loaded;
    SetLoadingTree(false, loaded);
    for (TComponent* c : loaded)
        if (Alive(c)) c->Loaded();
}
