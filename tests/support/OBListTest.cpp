/*
 * Tests TObjectList from OBList.h: adding and inserting shift later items up, deleting shifts them
 * down and frees the deleted object, bad indexes throw EListError naming the index and leave the
 * list untouched, and clearing or destroying the list frees its objects first to last. Each
 * TTracked appends its name to the fixture's Destroyed log when deleted, so the tests check
 * ownership by reading that log.
 */
#include "OBList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records its destruction in a shared log.
class TTracked : public TObject {
public:
    // FLog is a reference, so Destroyed must outlive every TTracked; lists local to a test body
    // are destroyed before the fixture.
    TTracked(std::string name, std::vector<std::string>& log) : FName(std::move(name)), FLog(log) {}
    ~TTracked() override { FLog.push_back(FName); }
    const std::string& Name() const { return FName; }

private:
    std::string FName;
    std::vector<std::string>& FLog;
};

class OBListTest : public ::testing::Test {
protected:
    TTracked* Make(const std::string& name) { return new TTracked(name, Destroyed); }
    std::string NameAt(const TObjectList& list, int index)
    {
        return static_cast<TTracked*>(list.Items(index))->Name();
    }
    // Returns the EListError message, or "<no error>" when f does not throw, so a missing throw
    // fails the comparison; other exception types propagate.
    std::string ErrorOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const EListError& e) {
            return e.Message();
        }
        return "<no error>";
    }
    std::vector<std::string> Destroyed;
};

TEST_F(OBListTest, AddInsertAndDeleteKeepIndexesWithoutGaps)
{
    TObjectList list;
    EXPECT_EQ(list.Add(Make("a")), 0);
    EXPECT_EQ(list.Add(Make("b")), 1);
    list.Insert(0, Make("first"));
    // Insert at Count() is accepted and appends; Count()+1 is refused, as the next test checks.
    list.Insert(list.Count(), Make("last"));
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(NameAt(list, 0), "first");
    EXPECT_EQ(NameAt(list, 3), "last");

    // Delete frees the object at once and moves items 1..3 down to 0..2.
    list.Delete(0);
    EXPECT_EQ(Destroyed, std::vector<std::string>{"first"});
    EXPECT_EQ(NameAt(list, 0), "a");   // the former index 1
    EXPECT_EQ(list.Count(), 3);
}

TEST_F(OBListTest, BadIndexesFailWithoutTouchingTheList)
{
    TObjectList list;
    list.Add(Make("a"));
    list.Add(Make("b"));
    TTracked* stray = Make("stray");
    struct Case {
        const char* What;
        std::function<void()> Call;
        const char* Error;
    } cases[] = {
        {"Items(-1)", [&] { list.Items(-1); }, "List index out of bounds (-1)"},
        {"Items(Count)", [&] { list.Items(2); }, "List index out of bounds (2)"},
        {"Delete(Count)", [&] { list.Delete(2); }, "List index out of bounds (2)"},
        {"Delete(-1)", [&] { list.Delete(-1); }, "List index out of bounds (-1)"},
        {"Insert(Count+1)", [&] { list.Insert(3, stray); }, "List index out of bounds (3)"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.Call), c.Error) << c.What;
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(NameAt(list, 1), "b");
    EXPECT_TRUE(Destroyed.empty());
    delete stray;   // a refused object stays the caller's
}

TEST_F(OBListTest, ClearAndDestroyFreeFirstToLast)
{
    {
        TObjectList list;
        // Clear on an empty list must neither throw nor free anything.
        list.Clear();   // empty: nothing happens
        for (const char* name : {"0", "1", "2"}) list.Add(Make(name));
        list.Clear();
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(Destroyed, (std::vector<std::string>{"0", "1", "2"}));

        Destroyed.clear();
        for (const char* name : {"x", "y", "z"}) list.Add(Make(name));
    }
    // Leaving the block destroyed the list, which freed x, y, z in insertion order.
    EXPECT_EQ(Destroyed, (std::vector<std::string>{"x", "y", "z"}));
}

}  // namespace
