#include "IncrementalHash.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

// Through several growths, with entries still waiting in the old table: every key is found
// with its value, a second insertion of a key keeps the first value, erasing reaches either
// table, and clearing empties the index.
TEST(IncrementalHash, EveryKeyIsFoundWhileTheIndexGrows)
{
    TIncrementalHash<AnsiString, int> index;
    auto key = [](int i) { return "key" + IntToStr(i); };
    const int count = 5000;
    for (int i = 0; i < count; ++i) {
        ASSERT_TRUE(index.Insert(key(i), i));
        ASSERT_FALSE(index.Insert(key(i / 2), -1));
    }
    // Erasing every third key while more keys come.
    for (int i = 0; i < count; ++i) {
        if (i % 3 == 0) {
            ASSERT_TRUE(index.Erase(key(i)));
        }
        ASSERT_TRUE(index.Insert(key(count + i), count + i));
    }
    EXPECT_FALSE(index.Erase(key(0)));
    for (int i = 0; i < 2 * count; ++i) {
        const int* value = index.Find(key(i));
        if (i < count && i % 3 == 0) {
            EXPECT_EQ(value, nullptr) << i;
        } else {
            ASSERT_NE(value, nullptr) << i;
            EXPECT_EQ(*value, i);
        }
    }
    EXPECT_EQ(index.Size(), size_t(2 * count - (count + 2) / 3));
    index.Clear();
    EXPECT_EQ(index.Size(), 0u);
    EXPECT_EQ(index.Find(key(1)), nullptr);
    EXPECT_TRUE(index.Insert(key(1), 7));
    EXPECT_EQ(*index.Find(key(1)), 7);
}
