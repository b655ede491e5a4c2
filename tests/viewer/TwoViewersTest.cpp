// Two viewers on one registry, each started before the other ended: whichever ends first, every
// stored entry stays once, the ones neither could read among them.

#include "SettingsFixture.h"

#include <algorithm>

namespace {

// Holds a second main window that shares the registry with the fixture's own window.
class TwoViewersTest : public SettingsTest {
protected:
    void TearDown() override
    {
        // Frees a second window that a test left open before the base teardown runs.
        if (Second) TComponent::Free(Second);
        SettingsTest::TearDown();
    }
    // Each subkey as "number=value" ("#" before an integer), by number.
    static std::vector<AnsiString> StoredSet(const AnsiString& key, const char* valueName)
    {
        std::vector<AnsiString> entries;
        for (const AnsiString& n : SubKeys(key)) {
            // The integer read is tried first. The "#" prefix keeps an integer 1 apart from the
            // string "1" when sets are compared.
            std::optional<int32_t> number = StoredInteger(key + "\\" + n, valueName);
            entries.push_back(n + "=" + (number ? "#" + IntToStr(*number) : StoredString(key + "\\" + n, valueName)));
        }
        // Sorting makes the result independent of the order in which the subkeys are enumerated.
        std::sort(entries.begin(), entries.end());
        return entries;
    }
    TForm_Main* Second = nullptr;
};

} // namespace

TEST_F(TwoViewersTest, AnEntryNeitherCanReadStaysOnceWhicheverEndsFirst)
{
    for (bool firstEndsFirst : {true, false}) {
        CloseWindow();
        ClearStored();
        Errors.clear();
        StoreMark(0, {"cap0", "1", "/src/a.pas", ""});
        // Mark 1's line number is stored as an integer in a separate step, which makes the mark
        // unreadable to both viewers.
        StoreMark(1, {"cap1", "", "/src/b.pas", ""});
        StoreInteger("Zorvane\\KeyMarks\\1", "Line Number", 2);
        StoreMark(2, {"cap2", "3", "/src/c.pas", ""});
        for (int i = 0; i < 3; ++i) StoreString("Zorvane\\MessageTracking\\Exact\\" + IntToStr(i), "TrackMessage", "t" + IntToStr(i));
        // Track 1's text stored as an integer is likewise unreadable.
        StoreInteger("Zorvane\\MessageTracking\\Exact\\1", "TrackMessage", 1);
        OpenWindow();
        Second = NewForm<TForm_Main>(nullptr);
        for (TForm_Main* viewer : {Form, Second}) {
            // Each viewer loads only the two readable marks and the two readable tracks.
            EXPECT_EQ(viewer->ListViewEx_KeyMarks->Items()->Count(), 2);
            EXPECT_EQ(viewer->TrackList.Count(), 2);
        }
        if (firstEndsFirst) {
            CloseWindow();
            TComponent::Free(Second);
        } else {
            TComponent::Free(Second);
            CloseWindow();
        }
        // Second is reset so that TearDown does not free it again.
        Second = nullptr;
        // The readable entries are renumbered 0 and 1, and the unreadable one follows once, at 2.
        EXPECT_EQ(StoredSet("Zorvane\\KeyMarks", "MeaningFullDesc"), (std::vector<AnsiString>{"0=cap0", "1=cap2", "2=cap1"}))
            << firstEndsFirst;
        // The unreadable mark keeps its integer line number under its new number 2.
        EXPECT_EQ(StoredInteger("Zorvane\\KeyMarks\\2", "Line Number"), 2) << firstEndsFirst;
        EXPECT_EQ(StoredSet("Zorvane\\MessageTracking\\Exact", "TrackMessage"), (std::vector<AnsiString>{"0=t0", "1=t2", "2=#1"}))
            << firstEndsFirst;
        // No "~SetAside" key is left after both viewers end.
        EXPECT_FALSE(KeyExists("Zorvane\\~SetAside")) << firstEndsFirst;
    }
}
