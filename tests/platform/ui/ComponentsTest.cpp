#include "Components.h"
#include "Controls.h"
#include "Forms.h"

#include <gtest/gtest.h>

namespace {
// Records its own destruction and loading.
class TProbe : public TComponent {
public:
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
}  // namespace

TEST(Components, OwnerDestroysOwnedLastFirst)
{
    std::vector<AnsiString> log;
    auto* owner = new TProbe(nullptr, log, "owner");
    new TProbe(owner, log, "a");
    auto* b = new TProbe(owner, log, "b");
    new TProbe(b, log, "b1");
    EXPECT_EQ(owner->ComponentCount(), 2);
    EXPECT_EQ(owner->FindComponent("B"), b);
    TComponent::Free(owner);
    // Each destructor's own body runs before the components it owns go.
    EXPECT_EQ(log, (std::vector<AnsiString>{"destroy owner", "destroy b", "destroy b1", "destroy a"}));
}

TEST(Components, FreedComponentLeavesItsOwner)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TProbe> owner(new TProbe(nullptr, log, "owner"));
    auto* a = new TProbe(owner.get(), log, "a");
    TComponent::Free(a);
    EXPECT_EQ(owner->ComponentCount(), 0);
    EXPECT_FALSE(TComponent::Alive(a));
}

TEST(Components, LoadingStateThenLoadedForEveryComponent)
{
    std::vector<AnsiString> log;
    TOwnedPtr<TProbe> owner(new TProbe(nullptr, log, "form"));
    owner->BeginLoading();
    auto* child = new TProbe(owner.get(), log, "child");
    EXPECT_TRUE(child->Loading());
    EXPECT_TRUE(log.empty());
    owner->EndLoading();
    EXPECT_FALSE(child->Loading());
    EXPECT_FALSE(owner->Loading());
    EXPECT_EQ(log, (std::vector<AnsiString>{"loaded child", "loaded form"}));
}

TEST(Components, ChildControlsGoWithTheirParentAndOwnedOnesWithTheOwner)
{
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* panel = new TWinControl(form.get());
    panel->SetParent(form.get());
    auto* inner = new TWinControl(form.get());
    inner->SetParent(panel);
    // Off the screen but still owned: destroyed with the owner.
    auto* offScreen = new TControl(form.get());
    offScreen->SetParent(panel);
    offScreen->SetParent(nullptr);
    TComponent::Free(panel);
    EXPECT_FALSE(TComponent::Alive(inner));
    EXPECT_TRUE(TComponent::Alive(offScreen));
    EXPECT_EQ(form->ComponentCount(), 1);
    form.reset();
    EXPECT_FALSE(TComponent::Alive(offScreen));
}
