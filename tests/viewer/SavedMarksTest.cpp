// Key marks and message tracks kept in the registry between runs of the main window.

#include "RegistryDatabase.h"
#include "SettingsFixture.h"

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SavedMarksTest : public SettingsTest {
protected:
    void TearDown() override
    {
        SetRegistryWriteHook(nullptr);
        SettingsTest::TearDown();
    }
    void AddTrack(const AnsiString& text, TTrackKind kind) { Form->AddTrack(text, kind); }
    // Each track as "kind:text", in the order of the track list.
    std::vector<AnsiString> Tracks() const
    {
        std::vector<AnsiString> tracks;
        for (int i = 0; i < Form->TrackList.Count(); ++i) {
            auto* t = static_cast<TTrackInfo*>(Form->TrackList.Items(i));
            tracks.push_back(IntToStr(t->TrackKind) + ":" + t->TrackMessage);
        }
        return tracks;
    }
    // Each node of the tracking tree in display order, as "parent/text".
    std::vector<AnsiString> TrackingTree() const
    {
        std::vector<AnsiString> nodes;
        TTreeNodes* items = Form->TreeView_Tracking->Items();
        for (int i = 0; i < items->Count(); ++i) {
            TTreeNode* n = items->Item(i);
            nodes.push_back((n->Parent() ? n->Parent()->Text() : AnsiString()) + "/" + n->Text());
        }
        return nodes;
    }
    static AnsiString StoredTrack(const char* kind, int n)
    {
        return StoredString(AnsiString("Zorvane\\MessageTracking\\") + kind + "\\" + IntToStr(n), "TrackMessage");
    }
    static void StoreTrack(const char* kind, int n, const AnsiString& text)
    {
        StoreString(AnsiString("Zorvane\\MessageTracking\\") + kind + "\\" + IntToStr(n), "TrackMessage", text);
    }
    // Rewrites the stored "marks" or "tracks" as the exit does.
    void Write(const std::string& what) { what == "marks" ? Form->WriteKeyMarks() : Form->WriteMessageTracks(); }
    // Fails the registry's nth write from now on with a full disk, as the file system would.
    static void FailWrite(int n)
    {
        auto left = std::make_shared<int>(n);
        SetRegistryWriteHook([left] {
            if (--*left == 0) throw ERegistryDatabaseError("database or disk is full", 13);
        });
    }
};

const TMark Plain{"Caption := 'x';", "12", "/src/Unit1.pas", ""};
const TMark Described{"where it starts", "3", "/src/Unit 2.pas", "begin"};
const TMark Third{"end;", "40", "/src/Unit1.pas", ""};

} // namespace

TEST_F(SavedMarksTest, KeyMarksComeBackAfterARestartInTheirRowOrder)
{
    for (const TMark& m : {Plain, Described, Third}) AddMark(m);
    CloseWindow();
    EXPECT_EQ(SubKeys("Zorvane\\KeyMarks"), (std::vector<AnsiString>{"0", "1", "2"}));
    EXPECT_EQ(StoredMark(1), Described);
    OpenWindow();
    EXPECT_EQ(Marks(), (std::vector<TMark>{Plain, Described, Third}));
    EXPECT_EQ(Form->ListViewEx_KeyMarks->Items()->Item(0)->StateIndex(), -1);
}

TEST_F(SavedMarksTest, ARewriteRenumbersAndAnEmptyListRemovesTheKey)
{
    CloseWindow();
    for (int i = 0; i < 3; ++i) StoreMark(i, std::vector<TMark>{Plain, Described, Third}[size_t(i)]);
    OpenWindow();
    Form->ListViewEx_KeyMarks->Items()->Delete(2);
    Form->ListViewEx_KeyMarks->Items()->Delete(0);
    CloseWindow();
    EXPECT_EQ(SubKeys("Zorvane\\KeyMarks"), std::vector<AnsiString>{"0"});
    EXPECT_EQ(StoredMark(0), Described);

    OpenWindow();
    Form->ListViewEx_KeyMarks->Items()->Clear();
    CloseWindow();
    EXPECT_FALSE(KeyExists("Zorvane\\KeyMarks"));
    OpenWindow();
    EXPECT_TRUE(Marks().empty());
    EXPECT_TRUE(KeyExists("Zorvane\\KeyMarks"));
}

TEST_F(SavedMarksTest, NumbersBelowTheCountAreReadEvenWhenMissing)
{
    CloseWindow();
    StoreMark(0, Plain);
    StoreMark(2, Third);
    OpenWindow();
    EXPECT_EQ(Marks(), (std::vector<TMark>{Plain, TMark{"", "", "", ""}}));
    EXPECT_EQ(StoredMark(1), (TMark{"", "", "", ""}));
}

TEST_F(SavedMarksTest, TracksAreStoredByKindInListOrder)
{
    AddTrack("A", tkExact);
    AddTrack("B", tkContaining);
    AddTrack("C", tkExact);
    CloseWindow();
    EXPECT_EQ(StoredTrack("Exact", 0), "A");
    EXPECT_EQ(StoredTrack("Exact", 1), "C");
    EXPECT_EQ(StoredTrack("Containing", 0), "B");
    EXPECT_FALSE(KeyExists("Zorvane\\MessageTracking\\StartWith"));
    OpenWindow();
    EXPECT_TRUE(KeyExists("Zorvane\\MessageTracking\\StartWith"));
    EXPECT_EQ(Tracks(), (std::vector<AnsiString>{"0:A", "0:C", "2:B"}));
    EXPECT_EQ(TrackingTree(), (std::vector<AnsiString>{"/Exact Track", "Exact Track/A", "Exact Track/C",
                                                       "/Starting With Track", "/Containing Track", "Containing Track/B"}));
    TTreeNode* a = Form->TreeView_Tracking->Items()->Item(1);
    EXPECT_EQ(a->StateIndex(), 1);
    EXPECT_EQ(a->Data(), Form->TrackList.Items(0));
}

// Only the three top-level nodes are roots: a stored track whose text is a root's caption is a
// track like any other and does not take in the tracks of a later kind.
TEST_F(SavedMarksTest, ATrackNamedLikeARootStaysATrack)
{
    CloseWindow();
    StoreTrack("Exact", 0, "Starting With Track");
    StoreTrack("StartWith", 0, "later");
    StoreTrack("Containing", 0, "");
    OpenWindow();
    EXPECT_EQ(TrackingTree(), (std::vector<AnsiString>{"/Exact Track", "Exact Track/Starting With Track",
                                                       "/Starting With Track", "Starting With Track/later",
                                                       "/Containing Track", "Containing Track/"}));
    EXPECT_EQ(Tracks(), (std::vector<AnsiString>{"0:Starting With Track", "1:later", "2:"}));
}

TEST_F(SavedMarksTest, WithSavingOffTheStoredSetComesBackUnchanged)
{
    CloseWindow();
    StoreMark(0, Plain);
    StoreTrack("Exact", 0, "kept");
    OpenWindow();
    Form->SaveUserKeyMarks = false;
    Form->SaveMessageTracking = false;
    Form->ListViewEx_KeyMarks->Items()->Clear();
    AddMark(Third);
    AddTrack("added", tkStartWith);
    CloseWindow();
    OpenWindow();
    EXPECT_EQ(Marks(), std::vector<TMark>{Plain});
    EXPECT_EQ(Tracks(), std::vector<AnsiString>{"0:kept"});
}

// A rewrite is one transaction: when a write fails on the way, what was stored stays whole and
// the error is reported.
TEST_F(SavedMarksTest, ARewriteThatFailsMidwayLeavesTheStoredSetWhole)
{
    CloseWindow();
    StoreMark(0, Plain);
    StoreMark(1, Described);
    StoreTrack("Exact", 0, "one");
    StoreTrack("Containing", 0, "two");
    OpenWindow();
    Form->ListViewEx_KeyMarks->Items()->Delete(0);
    AddMark(Third);
    AddTrack("three", tkExact);
    for (const char* what : {"marks", "tracks"}) {
        FailWrite(3);
        EXPECT_THROW(Write(what), ERegistryException) << what;
    }
    SetRegistryWriteHook(nullptr);
    EXPECT_EQ(SubKeys("Zorvane\\KeyMarks"), (std::vector<AnsiString>{"0", "1"}));
    EXPECT_EQ(StoredMark(0), Plain);
    EXPECT_EQ(StoredMark(1), Described);
    EXPECT_EQ(StoredTrack("Exact", 0), "one");
    EXPECT_EQ(StoredTrack("Exact", 1), "<no key>");
    EXPECT_EQ(StoredTrack("Containing", 0), "two");

    // At exit the failure is shown and the window still goes.
    FailWrite(1 + 5 + 9 + 9 + 6);   // past the placement, the widths, the options and the first mark's values
    CloseWindow();
    SetRegistryWriteHook(nullptr);
    EXPECT_EQ(Errors, std::vector<AnsiString>{"The key marks were not saved: Failed to set data for 'Unit Name'"});
    EXPECT_EQ(StoredMark(0), Plain);
    EXPECT_EQ(StoredMark(1), Described);
}

// A viewer killed between two writes of a rewrite leaves the stored set as it was.
TEST_F(SavedMarksTest, AKillDuringARewriteLosesNothing)
{
    CloseWindow();
    StoreMark(0, Plain);
    StoreMark(1, Described);
    OpenWindow();
    Form->ListViewEx_KeyMarks->Items()->Clear();
    AddMark(Third);
    AddTrack("three", tkExact);
    AddTrack("four", tkExact);
    StoreTrack("Exact", 0, "one");
    for (const char* what : {"marks", "tracks"}) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child only writes the registry: no window work after the fork.
            SetRegistryWriteHook([] {
                static int writes = 0;
                if (++writes == 2) ::raise(SIGKILL);
            });
            Write(what);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << what;
    }
    EXPECT_EQ(Marks(), std::vector<TMark>{Third});
    EXPECT_EQ(SubKeys("Zorvane\\KeyMarks"), (std::vector<AnsiString>{"0", "1"}));
    EXPECT_EQ(StoredMark(0), Plain);
    EXPECT_EQ(StoredMark(1), Described);
    EXPECT_EQ(StoredTrack("Exact", 0), "one");
    EXPECT_EQ(StoredTrack("Exact", 1), "<no key>");
    // Unhindered, the same rewrites land whole.
    Form->WriteKeyMarks();
    Form->WriteMessageTracks();
    EXPECT_EQ(SubKeys("Zorvane\\KeyMarks"), std::vector<AnsiString>{"0"});
    EXPECT_EQ(StoredMark(0), Third);
    EXPECT_EQ(StoredTrack("Exact", 1), "four");
}

// No file of the registry may grow (as on a full disk): the exit says what was not saved and why.
TEST_F(SavedMarksTest, ARegistryThatFillsUpSaysWhatWasNotSaved)
{
    AddMark(Plain);
    AddTrack("lost", tkExact);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit full{0, old.rlim_max};
    auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &full), 0);
    CloseWindow();
    setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    ASSERT_EQ(Errors.size(), 1u);
    for (const char* part : {"The key marks were not saved: ", "The message tracks were not saved: "})
        EXPECT_NE(Errors[0].find(part + RegistryFileName() + ": "), AnsiString::npos) << Errors[0];
    EXPECT_EQ(StoredMark(0), (TMark{"<no key>", "<no key>", "<no key>", "<no key>"}));
}

// An unreadable track is reported and stays stored behind the tracks of its kind that are saved.
TEST_F(SavedMarksTest, AnUnreadableTrackIsKeptBehindTheSavedOnes)
{
    CloseWindow();
    StoreTrack("Exact", 0, "first");
    StoreInteger("Zorvane\\MessageTracking\\Exact\\1", "TrackMessage", 5);
    StoreTrack("Exact", 2, "third");
    StoreTrack("Containing", 0, "kept");
    OpenWindow();
    EXPECT_EQ(Errors, std::vector<AnsiString>{"Invalid data type for 'TrackMessage' in exact track 1: it stays stored "
                                              "as it is, but is not shown"});
    EXPECT_EQ(Tracks(), (std::vector<AnsiString>{"0:first", "0:third", "2:kept"}));
    AddTrack("added", tkExact);
    for (int run = 0; run < 2; ++run) {   // and again after the entry has moved
        CloseWindow();
        EXPECT_EQ(StoredTrack("Exact", 0), "first");
        EXPECT_EQ(StoredTrack("Exact", 1), "third");
        EXPECT_EQ(StoredTrack("Exact", 2), "added");
        EXPECT_EQ(StoredInteger("Zorvane\\MessageTracking\\Exact\\3", "TrackMessage"), 5);
        EXPECT_EQ(StoredTrack("Containing", 0), "kept");
        EXPECT_FALSE(KeyExists("Zorvane\\~SetAside"));
        Errors.clear();
        OpenWindow();
        EXPECT_EQ(Tracks(), (std::vector<AnsiString>{"0:first", "0:third", "0:added", "2:kept"}));
        EXPECT_EQ(Errors.size(), 1u);
    }
}

// The error box names the first ten entries that cannot be read and counts the others.
TEST_F(SavedMarksTest, ManyUnreadableEntriesAreCountedBeyondTheFirstTen)
{
    CloseWindow();
    for (int i = 0; i < 12; ++i) StoreInteger("Zorvane\\KeyMarks\\" + IntToStr(i), "Unit Name", i);
    OpenWindow();
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(std::count(Errors[0].begin(), Errors[0].end(), '\n'), 10);
    EXPECT_EQ(Errors[0].substr(Errors[0].rfind('\n') + 1), "2 more entries cannot be read either");
    EXPECT_TRUE(Marks().empty());
    CloseWindow();
    EXPECT_EQ(SubKeys("Zorvane\\KeyMarks").size(), 12u);
}
