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

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* AOwner);
    ~TComponent() override;
    AnsiString ClassName() const override { return "TComponent"; }

    // Runs BeforeDestruction, then deletes. Safe on nullptr.
    static void Free(TComponent* component);
    void Free() { Free(this); }

    TComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return int(FComponents.size()); }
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

    // True while the component still exists; a weak check for code holding plain references.
    static bool Alive(const TComponent* component);

protected:
    virtual void Loaded() {}
    virtual void BeforeDestruction();
    // Tells the component that another one is going away (it drops references to it).
    virtual void Notification(TComponent* component, bool removing);

private:
    void SetLoadingTree(bool on, std::vector<TComponent*>& loaded);
    TComponent* FOwner = nullptr;
    std::vector<TComponent*> FComponents;
    AnsiString FName;
    int FTag = 0;
    unsigned FState = 0;
    bool FBeforeDestructionDone = false;
};

// unique_ptr that frees a component the class library's way.
struct TComponentFree {
    void operator()(TComponent* c) const { TComponent::Free(c); }
};
template <class T>
using TOwnedPtr = std::unique_ptr<T, TComponentFree>;
