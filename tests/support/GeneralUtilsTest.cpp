/*
 * Checks the line-matching helpers (whole-word and word-ending matches, substring search,
 * leading-space trimming) and GetUNCPath. GetUNCPath turns a file name into a UNC name by looking
 * it up in the share list kept under HKEY_LOCAL_MACHINE. The GetUNCPath fixture builds on
 * RegistryTest and replaces the computer name with DEVPC for each test, clearing the replacement
 * again in TearDown. Each case writes its own share keys before calling.
 */
#include "GeneralUtils.h"

#include "FileUtils.h"
#include "RegistryFixture.h"

#include <gtest/gtest.h>

// The cases fix the rule. At the start of a line, the word matches when a space or the line's end
// follows it. Elsewhere it matches only with a space on each side. A word ending the line after a
// space does not match, and neither does one touching a tab or a semicolon.
TEST(GeneralUtils, IsWordNeedsBlanksAroundTheWord)
{
    struct Case {
        const char* word;
        const char* line;
        bool result;
    } cases[] = {
        {"BEGIN", "BEGIN", true},
        {"BEGIN", "BEGIN ", true},
        {"BEGIN", "BEGIN X", true},
        {"BEGIN", "  BEGIN", false},
        {"BEGIN", "X; BEGIN", false},
        {"BEGIN", "BEGIN;", false},
        {"BEGIN", "END;BEGIN ", false},
        {"BEGIN", "", false},
        {"BEGIN", "\tBEGIN X", false},
        {"BEGIN", "BEGIN\tX", false},
        {"PROCEDURE", "  PROCEDURE TFORM1.BUTTON1CLICK(SENDER: TOBJECT);", true},
        {"IMPLEMENTATION", "{ IMPLEMENTATION }", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWord(c.word, c.line), c.result) << c.word << " in «" << c.line << "»";
}

TEST(GeneralUtils, SubstringAndEndingTests)
{
    // Contains never matches with an empty needle or an empty text. PosOf counts from 1 and gives
    // 0 both for a missing needle and for an empty one: the quote in "X := 'A';" is character 6.
    EXPECT_TRUE(Contains("TO", "TOTAL"));
    EXPECT_FALSE(Contains("", "TOTAL"));
    EXPECT_FALSE(Contains("A", ""));
    EXPECT_EQ(PosOf("'", "X := 'A';"), 6);
    EXPECT_EQ(PosOf("Q", "X := 'A';"), 0);
    EXPECT_EQ(PosOf("", "X"), 0);

    struct Case {
        const char* line;
        bool result;
    } ends[] = {{"  EXCEPT", true}, {"MYEXCEPT X", true}, {"EXCEPT;", false}, {"EXCEPTION", false}};
    // EndsWord matches where EXCEPT is followed by a space or the line's end, whatever stands
    // before it. A semicolon or further letters after it do not match.
    for (const Case& c : ends) EXPECT_EQ(EndsWord("EXCEPT", c.line), c.result) << c.line;
}

TEST(GeneralUtils, TrimLeadingSpacesKeepsBlankOnlyTexts)
{
    // Only spaces are trimmed. A text made only of spaces comes back whole, and a leading tab
    // stays.
    EXPECT_EQ(TrimLeadingSpaces("   for i := 1 to 3 do"), "for i := 1 to 3 do");
    EXPECT_EQ(TrimLeadingSpaces("    "), "    ");
    EXPECT_EQ(TrimLeadingSpaces(""), "");
    EXPECT_EQ(TrimLeadingSpaces("\tx"), "\tx");
}

namespace {

// Each share is a subkey of this key, named after the share, with an optional string value Path.
const AnsiString SharesKey = "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Network\\LanMan";

class GetUNCPathTest : public RegistryTest {
protected:
    void SetUp() override
    {
        RegistryTest::SetUp();
        // A fixed computer name fixes the first part of every expected UNC name.
        SetComputerNameFunction([] { return AnsiString("DEVPC"); });
    }
    void TearDown() override
    {
        SetComputerNameFunction(nullptr);
        RegistryTest::TearDown();
    }
    // Shares in the order given; a share without a path gets no "Path" value.
    static void AddShares(const std::vector<std::pair<AnsiString, const char*>>& shares)
    {
        for (const auto& [name, path] : shares) {
            TRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            // OpenKey with true creates the share key. A failing ASSERT here ends only this
            // helper, not the calling test.
            ASSERT_TRUE(reg.OpenKey(SharesKey + "\\" + name, true));
            if (path) reg.WriteString("Path", path);
        }
    }
};

// A folder share, another drive, a share without a path, a Linux path and an empty share list give
// no match. Of two matching shares, FIRST wins. In every match the file name loses its first two
// characters and the rest follows the share name: "c:\Work\Unit1.pas" under CDRIVE gives
// \\DEVPC\CDRIVE plus \Work\Unit1.pas.
TEST_F(GetUNCPathTest, OnlyASharedDriveRootMatches)
{
    struct Case {
        const char* What;
        std::vector<std::pair<AnsiString, const char*>> Shares;
        const char* FileName;
        const char* Result;
    } cases[] = {
        {"drive share", {{"CDRIVE", "C:\\"}}, "c:\\Work\\Unit1.pas", "\\\\DEVPC\\CDRIVE\\Work\\Unit1.pas"},
        {"folder share", {{"WORK", "C:\\WORK"}}, "C:\\WORK\\Unit1.pas", ""},
        {"first of two", {{"FIRST", "c:\\"}, {"SECOND", "C:\\"}}, "C:\\a.pas", "\\\\DEVPC\\FIRST\\a.pas"},
        {"other drive", {{"DDRIVE", "D:\\"}}, "C:\\a.pas", ""},
        {"share without path", {{"EMPTY", nullptr}, {"CDRIVE", "C:\\"}}, "C:\\a.pas", "\\\\DEVPC\\CDRIVE\\a.pas"},
        {"Linux path", {{"ROOT", "\\"}, {"CDRIVE", "C:\\"}}, "/home/dev/unit1.pas", ""},
        {"network path", {{"NET", "\\\\SERVER\\SHARE\\"}}, "\\\\server\\share\\u.pas",
         "\\\\DEVPC\\NETserver\\share\\u.pas"},
        {"no shares", {}, "C:\\a.pas", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Deleting the shares key first keeps one case's shares out of the next case.
        reg.DeleteKey(SharesKey);
        AddShares(c.Shares);
        EXPECT_EQ(GetUNCPath(c.FileName), c.Result);
    }
}

TEST_F(GetUNCPathTest, UnreadableShareIsPassedOver)
{
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(SharesKey + "\\BROKEN", true));
        // A Path stored as an integer cannot be read as a string. GetUNCPath passes over BROKEN
        // and takes CDRIVE.
        reg.WriteInteger("Path", 1);
    }
    AddShares({{"CDRIVE", "C:\\"}});
    EXPECT_EQ(GetUNCPath("C:\\x.pas"), "\\\\DEVPC\\CDRIVE\\x.pas");
}

TEST_F(GetUNCPathTest, ComputerNameThatCannotBeReadLeavesItsPartEmpty)
{
    SetComputerNameFunction([] { return AnsiString(300, 'N'); });   // does not fit the buffer
    AddShares({{"CDRIVE", "C:\\"}});
    // The unread name leaves nothing between the two leading backslashes and the backslash before
    // the share name.
    EXPECT_EQ(GetUNCPath("C:\\x.pas"), "\\\\\\CDRIVE\\x.pas");
}

TEST_F(GetUNCPathTest, CreatesAndWritesNothing)
{
    // GetUNCPath only reads. With no registry file it makes none, with no shares key it adds none,
    // and under a share without Path it writes no value.
    EXPECT_EQ(GetUNCPath("C:\\a.pas"), "");
    EXPECT_FALSE(FileExists(RegistryFile()));   // no registry file: none is made

    AddShares({{"OTHER", nullptr}});
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // Removes the shares key but keeps a parent key, so the registry exists without the
        // shares.
        ASSERT_TRUE(reg.DeleteKey(SharesKey));
        ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Microsoft", true));
    }
    EXPECT_EQ(GetUNCPath("C:\\a.pas"), "");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.KeyExists(SharesKey));

    AddShares({{"OTHER", nullptr}});
    EXPECT_EQ(GetUNCPath("C:\\a.pas"), "");
    ASSERT_TRUE(reg.OpenKeyReadOnly(SharesKey + "\\OTHER"));
    TStringList values;
    reg.GetValueNames(values);
    EXPECT_EQ(values.Count(), 0);
}

}  // namespace
