// The registry on a file whose pages fail to read, one page at a time: every answer is either
// the right one or the registry error naming the file and the cause, never a missing key, an
// empty list or a zero; and a writing transaction that read wrong lands nothing.

#include "FailingPageReads.h"
#include "RegistryDump.h"
#include "RegistryFixture.h"
#include "RegistryTransaction.h"

#include <filesystem>
#include <functional>

namespace {

const AnsiString SetKey = "\\Software\\Varnox\\Zorvane\\KeyMarks";
constexpr int EntryCount = 60;

class RegistryReadFailureTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        TRegistryTransaction transaction;
        for (int i = 0; i < EntryCount; ++i)
            for (const char* name : {"MeaningFullDesc", "Line Number", "Unit Name", "Description"})
                WriteMachineString(SetKey + "\\" + IntToStr(i), name, "text of " + IntToStr(i));
        transaction.Commit();
        Pristine = Scratch.Path("pristine.db");
        std::filesystem::copy_file(RegistryFile(), Pristine);
        Pages = FailingPageReads::PageCount(Pristine);
    }
    void Restore()
    {
        for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(RegistryFile() + side);
        std::filesystem::copy_file(Pristine, RegistryFile(), std::filesystem::copy_options::overwrite_existing);
    }
    static TRegistry* Machine(TRegistry& reg)
    {
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return &reg;
    }
    std::string Pristine;
    int64_t Pages = 0;
};

} // namespace

TEST_F(RegistryReadFailureTest, EveryAnswerIsRightOrNamesTheFileAndTheCause)
{
    struct Case {
        const char* what;
        std::function<AnsiString()> answer;
    };
    const AnsiString entry = SetKey + "\\7";
    const Case cases[] = {
        {"KeyExists", [&] { TRegistry reg; return AnsiString(Machine(reg)->KeyExists(entry) ? "yes" : "no"); }},
        {"OpenKeyReadOnly", [&] { TRegistry reg; return AnsiString(Machine(reg)->OpenKeyReadOnly(entry) ? "yes" : "no"); }},
        {"OpenKey", [&] { TRegistry reg; return AnsiString(Machine(reg)->OpenKey(entry, true) ? "yes" : "no"); }},
        {"GetKeyInfo", [&] {
             TRegistry reg;
             TRegKeyInfo info;
             if (!Machine(reg)->OpenKeyReadOnly(SetKey) || !reg.GetKeyInfo(info)) return AnsiString("no");
             return IntToStr(info.NumSubKeys);
         }},
        {"GetKeyNames", [&] {
             TRegistry reg;
             TStringList names;
             if (Machine(reg)->OpenKeyReadOnly(SetKey)) reg.GetKeyNames(names);
             return IntToStr(names.Count());
         }},
        {"GetValueNames", [&] {
             TRegistry reg;
             TStringList names;
             if (Machine(reg)->OpenKeyReadOnly(entry)) reg.GetValueNames(names);
             return IntToStr(names.Count());
         }},
        {"ValueExists", [&] {
             TRegistry reg;
             return AnsiString(Machine(reg)->OpenKeyReadOnly(entry) && reg.ValueExists("Unit Name") ? "yes" : "no");
         }},
        {"GetDataType", [&] {
             TRegistry reg;
             return IntToStr(Machine(reg)->OpenKeyReadOnly(entry) ? int(reg.GetDataType("Unit Name")) : -1);
         }},
        {"GetDataSize", [&] {
             TRegistry reg;
             return IntToStr(Machine(reg)->OpenKeyReadOnly(entry) ? reg.GetDataSize("Unit Name") : -2);
         }},
        {"ReadString", [&] {
             TRegistry reg;
             return Machine(reg)->OpenKeyReadOnly(entry) ? reg.ReadString("Unit Name") : AnsiString("<no key>");
         }},
    };
    const AnsiString cause = RegistryFile() + ": disk I/O error";
    for (const Case& c : cases) {
        const AnsiString right = c.answer();
        int raised = 0;
        for (auto mode : {FailingPageReads::FirstReadOnly, FailingPageReads::EveryRead}) {
            for (int64_t page = 2; page <= Pages; ++page) {   // page 1 fails the opening, below
                Restore();
                try {
                    FailingPageReads failing(RegistryFile(), page, mode);
                    EXPECT_EQ(c.answer(), right) << c.what << ", page " << page;
                } catch (const ERegistryFileError& e) {
                    EXPECT_EQ(e.Message(), cause) << c.what << ", page " << page;
                    ++raised;
                }
                // Whatever was asked, nothing was written.
                EXPECT_EQ(RegistryDump(RegistryFile()), RegistryDump(Pristine)) << c.what << ", page " << page;
            }
        }
        EXPECT_GT(raised, 0) << c.what;
    }
}

// A file whose first page, with the header, cannot be read opens as no registry at all: that is
// said, not taken for a registry without keys or one without write access.
TEST_F(RegistryReadFailureTest, AFileThatCannotBeOpenedIsNamed)
{
    FailingPageReads failing(RegistryFile(), 1, FailingPageReads::EveryRead);
    const AnsiString cause = RegistryFile() + ": disk I/O error";
    TRegistry reg;
    Machine(reg);
    EXPECT_EQ(ErrorOf([&] { reg.OpenKeyReadOnly(SetKey); }), cause);
    EXPECT_EQ(ErrorOf([&] { reg.OpenKey(SetKey, false); }), cause);
    EXPECT_EQ(ErrorOf([&] { reg.KeyExists(SetKey); }), cause);
    EXPECT_EQ(ErrorOf([] { TRegistryTransaction writing; }), cause);
    TRegistryTransaction reading(TRegistryTransaction::TKind::Read);
    EXPECT_FALSE(reading.Active());
    EXPECT_EQ(RegistryFailure(), cause);
    EXPECT_FALSE(RegistryFailureIsAccess());
}

// A rewrite of the set in one transaction, as the viewer's exit does it: a read that fails on the
// way (SQLite may end the transaction itself then) fails the commit, and the file holds the old
// set whole; nothing lands on its own after the failure.
TEST_F(RegistryReadFailureTest, ARewriteThatReadsWrongLandsNothing)
{
    const std::vector<std::string> before = RegistryDump(Pristine);
    for (auto mode : {FailingPageReads::FirstReadOnly, FailingPageReads::EveryRead}) {
        for (int64_t page = 1; page <= Pages; ++page) {
            Restore();
            bool committed = false;
            {
                FailingPageReads failing(RegistryFile(), page, mode);
                try {
                    TRegistryTransaction transaction;
                    TRegistry reg;
                    Machine(reg)->DeleteKey(SetKey);
                    for (int i = 0; i < EntryCount / 2; ++i) {
                        TRegistry entry;
                        if (Machine(entry)->OpenKey(SetKey + "\\" + IntToStr(i), true)) entry.WriteString("MeaningFullDesc", "new");
                    }
                    transaction.Commit();
                    committed = true;
                } catch (const ERegistryException&) {
                    // The write that met the ended transaction, or the commit, says so.
                }
            }
            std::vector<std::string> after = RegistryDump(RegistryFile());
            if (!committed) {
                EXPECT_EQ(after, before) << "page " << page;
                continue;
            }
            // Landed whole: the new set alone.
            EXPECT_EQ(after.size(), before.size() - 4 * EntryCount + EntryCount / 2) << "page " << page;
            TRegistry reg;
            TRegKeyInfo info;
            ASSERT_TRUE(Machine(reg)->OpenKeyReadOnly(SetKey) && reg.GetKeyInfo(info)) << "page " << page;
            EXPECT_EQ(info.NumSubKeys, EntryCount / 2) << "page " << page;
        }
    }
}
