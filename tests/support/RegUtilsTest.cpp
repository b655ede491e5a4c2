/*
 * Checks the registry helpers that read and write Booleans, integers and strings, and that count,
 * open and delete subkeys, all in HKEY_LOCAL_MACHINE under paths below the Maker prefix or under
 * absolute paths. The fixture reads and writes raw values straight through TRegistry, so each test
 * can plant a value and see what a helper left behind. The cases cover defaults written for
 * missing values, type mismatches, an uncommitted transaction, a registry file whose pages fail to
 * read, and one that cannot be written.
 */
#include "RegUtils.h"

#include "FailingPageReads.h"
#include "RegistryDump.h"
#include "RegistryFixture.h"
#include "RegistryTransaction.h"
#include "WriteProtection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

const AnsiString Maker = "\\SOFTWARE\\Varnox\\";

class RegUtilsTest : public RegistryTest {
protected:
    // The raw value as the registry holds it, read past the helpers.
    struct Stored {
        bool Exists = false;
        TRegDataType Type = rdUnknown;
        int32_t Integer = 0;
        AnsiString Text;
    };
    // Exists stays false when the key does not open or the value is absent; only the field
    // matching an integer or string type is filled.
    static Stored StoredValue(const AnsiString& key, const AnsiString& name)
    {
        Stored s;
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(Maker + key) || !reg.ValueExists(name)) return s;
        s.Exists = true;
        s.Type = reg.GetDataType(name);
        if (s.Type == rdInteger) s.Integer = reg.ReadInteger(name);
        if (s.Type == rdString) s.Text = reg.ReadString(name);
        return s;
    }
    static void StoreInteger(const AnsiString& key, const AnsiString& name, int32_t value)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(Maker + key, true));
        reg.WriteInteger(name, value);
    }
};

// A missing Boolean is returned as its default and stored as integer -1 for true or 0 for false.
TEST_F(RegUtilsTest, MissingBooleanIsWrittenWithItsDefault)
{
    EXPECT_TRUE(ReadRegBool("Zorvane", "ShowLineNums", true));
    Stored s = StoredValue("Zorvane", "ShowLineNums");
    EXPECT_EQ(s.Type, rdInteger);
    EXPECT_EQ(s.Integer, -1);
    EXPECT_TRUE(ReadRegBool("Zorvane", "ShowLineNums", false));   // now stored: default unused

    EXPECT_FALSE(ReadRegBool("Zorvane", "ExpertMode", false));
    EXPECT_EQ(StoredValue("Zorvane", "ExpertMode").Integer, 0);
}

TEST_F(RegUtilsTest, BooleansLookAtTheLowSixteenBits)
{
    // 65536 has zero low bits and reads false, while 65537 reads true; each read passes the
    // opposite default, so a wrongly used default would show.
    const std::pair<int32_t, bool> cases[] = {{-1, true}, {1, true}, {0, false}, {65536, false}, {65537, true}};
    for (const auto& [stored, result] : cases) {
        StoreInteger("Zorvane", "B", stored);
        EXPECT_EQ(ReadRegBool("Zorvane", "B", !result), result) << stored;
    }
    WriteRegBool("Zorvane", "B", true);
    EXPECT_EQ(StoredValue("Zorvane", "B").Integer, -1);
    WriteRegBool("Zorvane", "B", false);
    EXPECT_EQ(StoredValue("Zorvane", "B").Integer, 0);
}

TEST_F(RegUtilsTest, IntegersAndStringsRoundTrip)
{
    EXPECT_EQ(ReadRegInteger("Zorvane", "Count", 42), 42);
    EXPECT_EQ(StoredValue("Zorvane", "Count").Integer, 42);
    WriteRegInteger("Zorvane", "Count", -7);
    EXPECT_EQ(ReadRegInteger("Zorvane", "Count", 0), -7);

    AnsiString result = "before";
    // A missing string comes back as the empty default, and the key, its parents and an empty
    // string value are created.
    ReadRegString("Zorvane\\KeyMarks\\0", "Unit Name", "", result);
    EXPECT_EQ(result, "");
    Stored s = StoredValue("Zorvane\\KeyMarks\\0", "Unit Name");   // parents created, empty value
    EXPECT_TRUE(s.Exists);
    EXPECT_EQ(s.Type, rdString);

    WriteRegString("Zorvane\\KeyMarks\\0", "Unit Name", "/src/unit1.pas");
    // A trailing backslash and a differently cased value name still find the value.
    ReadRegString("Zorvane\\KeyMarks\\0\\", "unit name", "default", result);
    EXPECT_EQ(result, "/src/unit1.pas");

    // The Abs helpers take paths without the Maker prefix. A leading backslash and different case
    // name the same key, and a missing value's default is both returned and written.
    WriteRegStringAbs("SOFTWARE\\Other\\Place", "V", "abs");
    ReadRegStringAbs("\\software\\other\\place", "V", "", result);
    EXPECT_EQ(result, "abs");
    ReadRegStringAbs("SOFTWARE\\Other\\Place", "W", "dflt", result);
    EXPECT_EQ(result, "dflt");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\SOFTWARE\\Other\\Place"));
    EXPECT_EQ(reg.ReadString("W"), "dflt");
}

TEST_F(RegUtilsTest, ValuesOfAnotherTypeRaiseAndWriteNothing)
{
    WriteRegString("Zorvane", "One", "A");
    WriteRegString("Zorvane", "Long", "ABCD");
    WriteRegInteger("Zorvane", "Int", 3);
    // One character read as an integer gives the type error, while longer text gives the get-data
    // error, also when read as a Boolean; afterwards the stored values are unchanged.
    struct Case {
        const char* What;
        std::function<void()> Read;
        const char* Error;
    } cases[] = {
        {"one character as integer", [] { ReadRegInteger("Zorvane", "One", 0); }, "Invalid data type for 'One'"},
        {"long text as integer", [] { ReadRegInteger("Zorvane", "Long", 0); }, "Failed to get data for 'Long'"},
        {"long text as Boolean", [] { ReadRegBool("Zorvane", "Long", true); }, "Failed to get data for 'Long'"},
        {"integer as string", [] { AnsiString r; ReadRegString("Zorvane", "Int", "", r); },
         "Invalid data type for 'Int'"},
    };
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.Read), c.Error) << c.What;
    EXPECT_EQ(StoredValue("Zorvane", "One").Text, "A");
    EXPECT_EQ(StoredValue("Zorvane", "Int").Integer, 3);
}

TEST_F(RegUtilsTest, CountAndDeleteSubKeys)
{
    // Counting a missing key creates it empty and returns 0.
    EXPECT_EQ(CountRegSubKeys("Zorvane\\MessageTracking\\Exact"), 0);
    EXPECT_TRUE(RegKeyOpens("Zorvane\\MessageTracking\\Exact"));
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.KeyExists(Maker + "Zorvane\\MessageTracking\\Exact"));   // created by counting
    }
    for (const char* name : {"0", "1", "named"})
        WriteRegString(AnsiString("Zorvane\\KeyMarks\\") + name, "Description", name);
    // Deeper is below KeyMarks\1, so it is not among the three direct subkeys.
    WriteRegString("Zorvane\\KeyMarks\\1\\Deeper", "X", "y");
    EXPECT_EQ(CountRegSubKeys("Zorvane\\KeyMarks"), 3);   // direct subkeys of any name

    DeleteRegKey("Zorvane\\Missing");   // nothing happens
    // The whole KeyMarks branch goes, while MessageTracking beside it stays.
    DeleteRegKey("Zorvane\\KeyMarks");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists(Maker + "Zorvane\\KeyMarks"));
    EXPECT_TRUE(reg.KeyExists(Maker + "Zorvane\\MessageTracking\\Exact"));
}

TEST_F(RegUtilsTest, RewriteInATransactionIsAllOrNothing)
{
    WriteRegString("Zorvane\\KeyMarks\\0", "Unit Name", "kept");
    try {
        // The read of an integer as a string raises before Commit, so the transaction ends
        // uncommitted and the deleted and rewritten Unit Name must come back as kept.
        TRegistryTransaction transaction;
        DeleteRegKey("Zorvane\\KeyMarks");
        WriteRegString("Zorvane\\KeyMarks\\0", "Unit Name", "new");
        WriteRegInteger("Zorvane\\KeyMarks\\0", "Line Number", 1);
        AnsiString line;
        ReadRegString("Zorvane\\KeyMarks\\0", "Line Number", "", line);   // raises
        transaction.Commit();
    } catch (const ERegistryException&) {
    }
    EXPECT_EQ(StoredValue("Zorvane\\KeyMarks\\0", "Unit Name").Text, "kept");
}

// A registry file that fails to read is no key that is missing: each helper gives the stored
// answer or raises the error naming the file and the cause, and writes no default over a
// stored value.
TEST_F(RegUtilsTest, AFailingReadIsNeverTakenForNothingStored)
{
    for (int i = 0; i < 40; ++i) WriteRegString("Zorvane\\KeyMarks\\" + IntToStr(i), "Unit Name", "unit " + IntToStr(i));
    WriteRegBool("Zorvane", "ExpertMode", false);
    // The registry file holding these values is copied, and its dump is the state every failing
    // run must leave behind.
    const std::string pristine = Scratch.Path("pristine.db");
    std::filesystem::copy_file(RegistryFile(), pristine);
    const std::vector<std::string> stored = RegistryDump(pristine);
    struct Case {
        const char* What;
        std::function<AnsiString()> Answer;
        AnsiString Right;
    };
    const Case cases[] = {
        {"count", [] { return IntToStr(CountRegSubKeys("Zorvane\\KeyMarks")); }, "40"},
        {"Boolean", [] { return AnsiString(ReadRegBool("Zorvane", "ExpertMode", true) ? "true" : "false"); }, "false"},
        {"integer", [] { return IntToStr(ReadRegInteger("Zorvane", "ExpertMode", 5)); }, "0"},
        {"string", [] {
             AnsiString text = "<unchanged>";
             ReadRegString("Zorvane\\KeyMarks\\17", "Unit Name", "default", text);
             return text;
         }, "unit 17"},
        {"opens", [] { return AnsiString(RegKeyOpens("Zorvane\\KeyMarks") ? "yes" : "no"); }, "yes"},
    };
    for (const Case& c : cases) {
        int raised = 0;
        // Each page of the copy gets its turn: the -wal and -shm side files are removed and the
        // copy restored so every run starts alike, then every read of that page fails while the
        // helper runs.
        for (int64_t page = 1; page <= FailingPageReads::PageCount(pristine); ++page) {
            for (const char* side : {"-wal", "-shm"}) std::filesystem::remove(RegistryFile() + side);
            std::filesystem::copy_file(pristine, RegistryFile(), std::filesystem::copy_options::overwrite_existing);
            try {
                FailingPageReads failing(RegistryFile(), page, FailingPageReads::EveryRead);
                EXPECT_EQ(c.Answer(), c.Right) << c.What << ", page " << page;
            } catch (const ERegistryFileError& e) {
                EXPECT_EQ(e.Message(), RegistryFile() + ": disk I/O error") << c.What << ", page " << page;
                ++raised;
            }
            // Whether the helper answered or raised, the file must still match the copy, so no
            // default was written.
            EXPECT_EQ(RegistryDump(RegistryFile()), stored) << c.What << ", page " << page;
        }
        // At least one page must make each helper raise, so a failure did reach it.
        EXPECT_GT(raised, 0) << c.What;
    }
}

// Without write access nothing is written or reported: Booleans read true, integers -1, string
// reads leave the variable alone, counts are 0.
TEST_F(RegUtilsTest, RegistryThatCannotBeWritten)
{
    WriteRegString("Zorvane\\KeyMarks\\0", "Unit Name", "stored");
    WriteRegBool("Zorvane", "ExpertMode", false);
    WriteProtection protection(RegistryFile());
    if (!protection.Applied()) GTEST_SKIP() << "cannot make a file unwritable here";

    // These answers ignore both the stored false and the default passed in.
    EXPECT_TRUE(ReadRegBool("Zorvane", "ExpertMode", false));
    EXPECT_EQ(ReadRegInteger("Zorvane", "ExpertMode", 5), -1);
    AnsiString result = "unchanged";
    ReadRegString("Zorvane\\KeyMarks\\0", "Unit Name", "", result);
    EXPECT_EQ(result, "unchanged");
    EXPECT_EQ(CountRegSubKeys("Zorvane\\KeyMarks"), 0);
    EXPECT_FALSE(RegKeyOpens("Zorvane\\KeyMarks"));
    // Neither call raises; the checks below show that neither reached the file.
    WriteRegString("Zorvane", "New", "x");
    DeleteRegKey("Zorvane\\KeyMarks");
    EXPECT_EQ(StoredValue("Zorvane\\KeyMarks\\0", "Unit Name").Text, "stored");
    EXPECT_FALSE(StoredValue("Zorvane", "New").Exists);
}

}  // namespace
