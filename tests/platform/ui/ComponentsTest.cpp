/*
 * Tests TComponent ownership, loading and free notification through two logging components. TProbe
 * records its destruction and its Loaded call. TWatcher holds one reference, records each opRemove
 * it is sent and clears the reference when the watched component goes. Both append to a vector the
 * test owns, so a test checks order by comparing the whole log. TComponent::Free, TOwnedPtr and
 * TComponentRef destroy components and show whether a reference was cleared.
 */
#include "Components.h"
#include "Controls.h"
#include "Forms.h"

#include <gtest/gtest.h>

namespace {
// Records its own destruction and loading.
class TProbe : public TComponent {
public:
    // Keeps a reference to the log, so the log must outlive the probe.
    TProbe(TComponent* owner, std::vector<AnsiString>& log, AnsiString name) : TComponent(owner), FLog(log)
    {
        SetName(std::move(name));
    }
    ~TProbe() override { FLog.push_back("destroy " + Name()); }
    bool LoadingSeen = false;

protected:
    void Loaded() override { FLog.push_back("loaded " + Name()); }

private:
    std::vector<AnsiString>& FLog;
};

// Keeps a reference to another component and logs the notifications it is sent.
class TWatcher : public TComponent {
public:
    TWatcher(TComponent* owner, std::vector<AnsiString>& log, AnsiString name) : TComponent(owner), FLog(log)
    {
        SetName(std::move(name));
    }
    void Watch(TComponent* other)
    {
        // Withdraws the earlier request before making a new one, so Watch(nullptr) leaves no
        // request behind.
        if (Watched) Watched->RemoveFreeNotification(this);
        Watched = other;
        if (other) other->FreeNotification(this);
    }
    TComponent* Watched = nullptr;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        // The base handling runs first, before the log entry and the reference clear.
        TComponent::Notification(component, operation);
        if (operation != opRemove) return;
        FLog.push_back(Name() + " told of " + component->Name());
        if (component == Watched) Watched = nullptr;
    }

private:
    std::vector<AnsiString>& FLog;
};
}  // namespace

TEST(Components, OwnerDestroysOwnedLastFirst)
{
    std::vector<AnsiString> log;
    auto* owner = new TProbe(nullptr, log, "owner");
    new TProbe(owner, log, "a");
    auto* b = new TProbe(owner, log, "b");
    new TProbe(b, log, "b1");
    // Counts only directly owned components; b1 belongs to b.
    EXPECT_EQ(owner->ComponentCount(), 2);
    // FindComponent matches names in any case.
    EXPECT_EQ(owner->FindComponent("B"), b);
    TComponent::Free(owner);
    // Each destructor's own body runs before the components it owns go.
    EXPECT_EQ(log, (std::vector<AnsiString>{"destroy owner", "destroy b", "destroy b1", "destroy a"}));
}

TEST(Components, FreedComponentLeavesItsOwner)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TProbe> owner(new TProbe(nullptr, log, "owner"));
    TComponentRef<TProbe> a(new TProbe(owner.get(), log, "a"));
    TComponent::Free(a.Get());
    // The freed component left its owner's list, and the reference was cleared.
    EXPECT_EQ(owner->ComponentCount(), 0);
    EXPECT_FALSE(a);
}

// Components freed in any order, as a panel frees its boxes last first while their shapes stay:
// the rest keep their creation order, by index and by name, and the owner still frees them.
TEST(Components, FreeingInAnyOrderKeepsTheOthersInTheirOrder)
{
    std::vector<AnsiString> log;
    auto* owner = new TProbe(nullptr, log, "owner");
    std::vector<TProbe*> made;
    // made holds box0, shape0, box1, shape1 and so on: even indices are boxes, odd ones shapes,
    // numbered i / 2.
    for (int i = 0; i < 8; ++i) made.push_back(new TProbe(owner, log, (i % 2 ? "shape" : "box") + IntToStr(i / 2)));
    auto names = [&] {
        std::vector<AnsiString> left;
        for (int i = 0; i < owner->ComponentCount(); ++i) left.push_back(owner->Components(i)->Name());
        return left;
    };
    // Frees made[6], made[4] and made[2], that is box3, box2 and box1, last first.
    for (int box = 3; box >= 1; --box) TComponent::Free(made[size_t(box * 2)]);
    EXPECT_EQ(owner->ComponentCount(), 5);
    EXPECT_EQ(names(), (std::vector<AnsiString>{"box0", "shape0", "shape1", "shape2", "shape3"}));
    EXPECT_EQ(owner->FindComponent("shape2"), made[5]);
    EXPECT_EQ(owner->FindComponent("box2"), nullptr);
    // Taken over by another owner from the middle, then one made after the gaps.
    auto* other = new TProbe(nullptr, log, "other");
    // made[3] is shape1; the new owner takes it out of the old owner's list.
    other->InsertComponent(made[3]);
    new TProbe(owner, log, "late");
    EXPECT_EQ(names(), (std::vector<AnsiString>{"box0", "shape0", "shape2", "shape3", "late"}));
    EXPECT_EQ(other->ComponentCount(), 1);
    log.clear();
    TComponent::Free(owner);
    // The owner goes first, then the components it still owns in reverse order; shape1 now belongs
    // to other.
    EXPECT_EQ(log, (std::vector<AnsiString>{"destroy owner", "destroy late", "destroy shape3", "destroy shape2",
                                            "destroy shape0", "destroy box0"}));
    // other frees shape1, which the old owner no longer listed.
    TComponent::Free(other);
}

TEST(Components, LoadingStateThenLoadedForEveryComponent)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TProbe> owner(new TProbe(nullptr, log, "form"));
    owner->BeginLoading();
    // Created while the owner is loading, so it starts in the loading state too.
    auto* child = new TProbe(owner.get(), log, "child");
    EXPECT_TRUE(child->Loading());
    // Loaded is not called before EndLoading.
    EXPECT_TRUE(log.empty());
    owner->EndLoading();
    EXPECT_FALSE(child->Loading());
    EXPECT_FALSE(owner->Loading());
    // The child's Loaded runs before the owner's own.
    EXPECT_EQ(log, (std::vector<AnsiString>{"loaded child", "loaded form"}));
}

TEST(Components, ChildControlsGoWithTheirParentAndOwnedOnesWithTheOwner)
{
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    // Owned by the form but parented to the panel.
    TComponentRef<TWinControl> inner(new TWinControl(form.get()));
    inner->SetParent(panel);
    // Off the screen but still owned: destroyed with the owner.
    TComponentRef<TControl> offScreen(new TControl(form.get()));
    offScreen->SetParent(panel);
    // Taken off the panel again, so the panel's destruction does not reach it.
    offScreen->SetParent(nullptr);
    TComponent::Free(panel);
    // Freeing the parent destroyed its child control although the form owns it.
    EXPECT_FALSE(inner);
    EXPECT_TRUE(offScreen);
    // Only offScreen is left; panel and inner have gone from the form's list.
    EXPECT_EQ(form->ComponentCount(), 1);
    form.reset();
    EXPECT_FALSE(offScreen);
}

TEST(Components, FreeNotificationReachesEveryComponentThatAskedAndOnlyThose)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TWatcher> form(new TWatcher(nullptr, log, "form"));
    auto* images = new TProbe(form.get(), log, "images");
    TOwnedPtr<TWatcher> elsewhere(new TWatcher(nullptr, log, "elsewhere"));
    auto* sibling = new TWatcher(form.get(), log, "sibling");
    auto* changedItsMind = new TWatcher(form.get(), log, "changedItsMind");
    elsewhere->Watch(images);
    sibling->Watch(images);
    sibling->Watch(images);   // asking twice is asking once
    changedItsMind->Watch(images);
    changedItsMind->Watch(nullptr);
    // The two watchers that asked are told before the component's own destructor body runs.
    TComponent::Free(images);
    EXPECT_EQ(elsewhere->Watched, nullptr);
    EXPECT_EQ(sibling->Watched, nullptr);
    // The owner hears of it as the owner; the one that took its request back hears nothing.
    EXPECT_EQ(log, (std::vector<AnsiString>{"sibling told of images", "elsewhere told of images",
                                            "destroy images", "form told of images"}));
}

TEST(Components, AWatcherFreedFirstIsNotToldLater)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TProbe> images(new TProbe(nullptr, log, "images"));
    auto* watcher = new TWatcher(nullptr, log, "watcher");
    watcher->Watch(images.get());
    // A second request straight through FreeNotification, so the watcher is listed twice over.
    images->FreeNotification(watcher);
    TComponent::Free(watcher);
    images.reset();   // would reach the freed watcher if it were still listed
    // Freeing the watcher removed every listing, so nothing was sent when images went.
    EXPECT_EQ(log, (std::vector<AnsiString>{"destroy images"}));
}

TEST(Components, AReferenceIsClearedBeforeTheDestructionEventRuns)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TForm> form(new TForm(nullptr));
    TComponentRef<TForm> ref(form.get());
    bool seenDuringDestroy = true;
    // Checks the reference while the form's destruction event runs.
    form->OnDestroy = [&](TObject*) { seenDuringDestroy = bool(ref); };
    EXPECT_EQ(ref.Get(), form.get());
    form.reset();
    // The reference was already empty inside the event.
    EXPECT_FALSE(seenDuringDestroy);
    EXPECT_FALSE(ref);
    // A default-constructed reference is empty.
    EXPECT_FALSE(TComponentRef<TForm>());
}
