#pragma once
// TComponent: ownership, names, tags and the loading state of the class library.
//
// An owner destroys what it owns, last created first. Components are destroyed through Free()
// (or their owner), never by a bare delete, so that BeforeDestruction runs while the whole object
// still exists (a form raises its destruction event there).

#include "Classes.h"

#include <functional>
#include <memory>
#include <vector>

class TComponent;
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum TComponentStateFlag : unsigned { csLoading = 1, csDestroying = 2 };
enum TOperation { opRemove };

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    AnsiString ClassName() const override { return "TComponent"; }

    // Runs BeforeDestruction, then deletes. Safe on nullptr.
    static void Free(TComponent* component);
    void Free() { Free(this); }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()) - FGaps; }
    TComponent* Components(int index) const;
    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    TComponent* FindComponent(const AnsiString& name) const;

    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& name) { FName = name; }
    int Tag() const { return FTag; }
    void SetTag(int tag) { FTag = tag; }

    unsigned ComponentState() const { return FState; }
    bool Loading() const { return (FState & csLoading) != 0; }
    bool Destroying() const { return (FState & csDestroying) != 0; }

    // Stored properties are applied between BeginLoading and EndLoading; EndLoading clears the
    // state on the component and everything it owns and then calls Loaded on each, owned ones
    // first in creation order. Components created meanwhile with a loading owner start loading.
    void BeginLoading();
    void EndLoading();

    // AComponent is sent Notification(this, opRemove) when this component is freed; a component
    // that keeps a reference to this one asks for it, and takes it back when it lets go. Asking
    // twice is asking once.
    void FreeNotification(TComponent* AComponent);
    void RemoveFreeNotification(TComponent* AComponent);

protected:
    virtual void Loaded() {}
    virtual void BeforeDestruction();
    // Frees the owned components, last first. A derived class whose owned components use it while
    // they go calls this from its own destructor, while it is still whole.
    void DestroyComponents();
    // An owned component was removed, or a component this one asked to be told about is being
    // freed: references to it are dropped here.
    virtual void Notification(TComponent* AComponent, TOperation Operation);

private:
    template <class T>
    friend class TComponentRef;
    void SetLoadingTree(bool on, std::vector<TComponent*>& loaded);
    void RemoveFreeNotifications();
    void RevokeWeakRefs();
    void CloseGaps() const;
    const std::shared_ptr<TComponent*>& WeakCell();
    TComponent* FOwner = nullptr;
    // Owned components in creation order. A removal leaves a gap (nullptr) at the component's
    // place, so that freeing any number of them in any order costs time linear in their number;
    // gaps at the end go at once, the others when the list is next read by index or when they
    // outnumber the components.
    mutable std::vector<TComponent*> FComponents;
    mutable int FGaps = 0;
    // This component's place in its owner's list.
    mutable std::size_t FOwnerIndex = 0;
    AnsiString FName;
    int FTag = 0;
    unsigned FState = 0;
    bool FBeforeDestructionDone = false;
    std::vector<TComponent*> FFreeNotifies;   // told when this one is freed
    std::vector<TComponent*> FWatched;        // those that tell this one
    std::shared_ptr<TComponent*> FWeakCell;   // made on first need, emptied when freeing begins
};

// A reference to a component that becomes null once the component begins to be freed: for code
// that is not a component itself (a handler that may free its own control, a peer's callback).
template <class T>
class TComponentRef {
public:
    TComponentRef() = default;
    TComponentRef(T* component) : FCell(component ? component->WeakCell() : nullptr) {}
    T* Get() const { return FCell ? static_cast<T*>(*FCell) : nullptr; }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }

private:
    std::shared_ptr<TComponent*> FCell;
};

// unique_ptr that frees a component the class library's way.
struct TComponentFree {
    void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using TOwnedPtr = std::unique_ptr<T, TComponentFree>;
