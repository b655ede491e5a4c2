// The main window on a registry file whose pages fail to read, one page at a time, as a failing
// disk sector does: nothing stored is lost or changed by the exit, and the start box says what
// could not be read and why.

#include "FailingPageReads.h"
#include "RegistryDump.h"
#include "SettingsFixture.h"

#include <filesystem>

namespace {

class FailingRegistryReadsTest : public SettingsTest {
protected:
    // Enough for the sets to span several pages.
    static constexpr int MarkCount = 40, TrackCount = 60;
    // A small registry as the viewer leaves it: settings off their defaults, a placement, column
    // widths, key marks, tracks of every kind, and a mark and a track that cannot be read.
    void StoreEverything()
    {
        for (int i = 0; i < MarkCount; ++i)
            AddMark({"mark " + IntToStr(i), IntToStr(10 + i), "/src/Unit" + IntToStr(i) + ".pas", i % 2 ? "begin" : ""});
        for (int i = 0; i < TrackCount; ++i) Form->AddTrack("track " + IntToStr(i), TTrackKind(i % 3));
        Form->ShowLineNums = false;
        Form->ExpandFilters = true;
        CloseWindow();
        StoreInteger("Zorvane\\KeyMarks\\" + IntToStr(MarkCount), "Line Number", 7);
        StoreInteger("Zorvane\\MessageTracking\\StartWith\\" + IntToStr(TrackCount / 3), "TrackMessage", 8);
        // One more run, so that what is stored is what a run without faults leaves as it is.
        OpenWindow();
        CloseWindow();
        Errors.clear();
    }
    std::string File() { return Scratch.Path("registry.db"); }
    void Restore(const std::string& copy)
    {
        for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(File() + side);
        std::filesystem::copy_file(copy, File(), std::filesystem::copy_options::overwrite_existing);
    }
};

} // namespace

TEST_F(FailingRegistryReadsTest, NoPageThatFailsToReadLosesOrChangesAStoredValue)
{
    StoreEverything();
    const std::vector<std::string> stored = RegistryDump(File());
    ASSERT_GT(stored.size(), size_t(4 * MarkCount + TrackCount));
    std::string pristine = Scratch.Path("pristine.db");
    std::filesystem::copy_file(File(), pristine);
    // A run without faults leaves every value as it is.
    OpenWindow();
    CloseWindow();
    ASSERT_EQ(RegistryDump(File()), stored);
    ASSERT_EQ(Errors.size(), 1u);   // the mark and the track of another type
    ASSERT_EQ(Errors[0].find("Could not read"), AnsiString::npos) << Errors[0];

    const int64_t pages = FailingPageReads::PageCount(pristine);
    ASSERT_GT(pages, 3);
    const std::pair<FailingPageReads::TMode, const char*> modes[] = {
        {FailingPageReads::FirstReadOnly, "first read of page "}, {FailingPageReads::EveryRead, "every read of page "},
        {FailingPageReads::Damaged, "damaged page "}};
    for (auto [mode, title] : modes) {
        for (int64_t page = 1; page <= pages; ++page) {
            std::string what = title + std::to_string(page);
            Restore(pristine);
            Errors.clear();
            {
                FailingPageReads failing(File(), page, mode);
                OpenWindow();
                // What is not shown is named in the start box, with the file and the cause.
                bool allShown = Marks().size() == MarkCount && Form->TrackList.Count() == TrackCount;
                std::vector<AnsiString> atStart = Errors;
                CloseWindow();
                if (!allShown) {
                    ASSERT_FALSE(atStart.empty()) << what;
                    // A damaged first page, with the file's header, makes no database at all.
                    const char* cause = mode != FailingPageReads::Damaged ? ": disk I/O error"
                                        : page == 1                       ? ": file is not a database"
                                                                          : ": database disk image is malformed";
                    EXPECT_NE(atStart[0].find("Could not read "), AnsiString::npos) << what << ": " << atStart[0];
                    EXPECT_NE(atStart[0].find(File() + cause), AnsiString::npos) << what << ": " << atStart[0];
                }
            }
            EXPECT_EQ(RegistryDump(File()), stored) << what;
        }
    }
}
