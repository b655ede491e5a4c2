/*
 * Tests TRegistry, whose keys and values live in an SQLite file given by the fixture's
 * RegistryFile. Each test drives one or more TRegistry objects through opening, writing, reading,
 * enumerating, deleting and moving keys. It then checks the outcome through the same object, a
 * fresh one, the fixture's machine-string helpers or SQLite itself. Error cases run a call through
 * the fixture's ErrorOf and compare the result with the registry's message text. CountRows reads a
 * table below the TRegistry interface so leftover rows show, and Lines turns a TStrings into a
 * vector so a whole name list compares in one check.
 */
#include "FileUtils.h"
#include "RegistryFixture.h"

#include <sqlite3.h>

#include <sys/stat.h>

namespace {

// Rows of a table of the registry file, counted past TRegistry.
int CountRows(const std::string& fileName, const char* table) {
    sqlite3* db = nullptr;
    // Stays -1 if the file won't open, the query fails or it yields no row, so a failed count
    // never equals an expected one.
    int count = -1;
    // Opening read-only never creates the file, so counting cannot bring a missing registry into
    // being.
    if (sqlite3_open_v2(fileName.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The table name goes into the SQL text as given; the tests pass only fixed names.
        std::string sql = std::string("SELECT count(*) FROM ") + table;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        // Runs on every path that opened the file; finalizing a null statement is a no-op in
        // SQLite.
        sqlite3_finalize(stmt);
    }
    // Called even when opening failed, because sqlite3_open_v2 can still return a handle that must
    // be closed; closing null is a no-op.
    sqlite3_close(db);
    return count;
}

std::vector<AnsiString> Lines(const TStrings& strings) {
    // Copies in index order, so a comparison also checks the order of the names.
    std::vector<AnsiString> result;
    for (int i = 0; i < strings.Count(); ++i)
        result.push_back(strings.Strings(i));
    return result;
}

TEST_F(RegistryTest, WritesAndReadsBackEveryTypeWithItsSize) {
    {
        // Written in an inner scope so this object is gone before the reader below opens the key.
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // A leading backslash counts from the root; CurrentPath gives the path without it.
        ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox\\Zorvane", true));
        EXPECT_EQ(reg.CurrentPath(), "Software\\Varnox\\Zorvane");
        reg.WriteString("Text", "hello");
        reg.WriteExpandString("Expand", "%HOME%/x");
        reg.WriteInteger("Number", -1);
        reg.WriteInteger("Big", 0x12345678);
        const unsigned char bytes[] = {0, 1, 2, 0xFF, 0};
        reg.WriteBinaryData("Bytes", bytes, sizeof bytes);
        reg.WriteString("Empty", "");
    }
    TRegistry reg;   // a fresh object reads what the file holds
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Spelled SOFTWARE here but created as Software: key names match in any case.
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Varnox\\Zorvane", false));

    // Size is what GetDataSize answers: strings count their closing zero, so "hello" is 5 + 1 = 6
    // and "" is 1, integers are 4, and -1 marks a missing value, which also reports rdUnknown.
    struct Case {
        const char* Name;
        TRegDataType Type;
        int Size;
    } cases[] = {
        {"Text", rdString, 6},       {"Expand", rdExpandString, 9}, {"Number", rdInteger, 4},
        {"Big", rdInteger, 4},       {"Bytes", rdBinary, 5},        {"Empty", rdString, 1},
        {"Missing", rdUnknown, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A value exists exactly when its expected size is not negative.
        EXPECT_EQ(reg.ValueExists(c.Name), c.Size >= 0);
        EXPECT_EQ(reg.GetDataType(c.Name), c.Type);
        EXPECT_EQ(reg.GetDataSize(c.Name), c.Size);
    }
    EXPECT_EQ(reg.ReadString("Text"), "hello");
    EXPECT_EQ(reg.ReadString("Expand"), "%HOME%/x");   // not expanded
    EXPECT_EQ(reg.ReadString("Empty"), "");
    EXPECT_EQ(reg.ReadString("Missing"), "");
    EXPECT_EQ(reg.ReadInteger("Number"), -1);
    EXPECT_EQ(reg.ReadInteger("Big"), 0x12345678);
    unsigned char buffer[8] = {};
    // Returns the 5 bytes the value holds, not the 8 the buffer could take.
    EXPECT_EQ(reg.ReadBinaryData("Bytes", buffer, sizeof buffer), 5);
    EXPECT_EQ(buffer[3], 0xFF);
    // A missing value reads as 0 bytes with no error, unlike ReadInteger on a missing name.
    EXPECT_EQ(reg.ReadBinaryData("Missing", buffer, sizeof buffer), 0);
}

TEST_F(RegistryTest, ReadsOfTheWrongKindRaiseTheRegistryErrors) {
    TRegistry reg;
    // No root is set, so the key opens under the default root.
    ASSERT_TRUE(reg.OpenKey("Types", true));
    reg.WriteString("One", "A");          // two bytes with the zero: fits an integer
    reg.WriteString("Long", "ABCD");      // five bytes: does not
    reg.WriteInteger("Int", 7);
    const char bytes[] = {'x', 'y'};
    reg.WriteBinaryData("Bin", bytes, 2);
    reg.WriteString("Zero", AnsiString("ab\0cd", 5));

    struct Case {
        const char* What;
        std::function<void()> Read;
        const char* Error;
    } cases[] = {
        {"short string as integer", [&] { reg.ReadInteger("One"); }, "Invalid data type for 'One'"},
        {"long string as integer", [&] { reg.ReadInteger("Long"); }, "Failed to get data for 'Long'"},
        {"missing as integer", [&] { reg.ReadInteger("None"); }, "Failed to get data for 'None'"},
        {"binary as integer", [&] { reg.ReadInteger("Bin"); }, "Invalid data type for 'Bin'"},
        {"integer as string", [&] { reg.ReadString("Int"); }, "Invalid data type for 'Int'"},
        {"binary as string", [&] { reg.ReadString("Bin"); }, "Invalid data type for 'Bin'"},
        {"string as binary", [&] { char b[16]; reg.ReadBinaryData("Long", b, 16); },
         "Invalid data type for 'Long'"},
        {"binary into a small buffer", [&] { char b[1]; reg.ReadBinaryData("Bin", b, 1); },
         "Invalid data type for 'Bin'"},
        {"binary with a negative size", [&] { char b[4]; reg.ReadBinaryData("Bin", b, -1); },
         "Invalid data type for 'Bin'"},
        {"write from no buffer", [&] { reg.WriteBinaryData("Bin", nullptr, 4); },
         "Failed to set data for 'Bin'"},
        {"write a negative size", [&] { reg.WriteBinaryData("Bin", bytes, -1); },
         "Failed to set data for 'Bin'"},
    };
    // Each call runs through ErrorOf and the case text is printed on a mismatch. Integer reads
    // report a wrong type for data of up to 4 bytes ("A" is 2) but a failed get for longer data
    // ("ABCD" is 5). Binary reads report a wrong type also for a too-small buffer or a negative
    // size.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.Read), c.Error) << c.What;

    EXPECT_EQ(reg.ReadString("Zero"), "ab");   // up to the first zero byte
    // The size covers all five bytes plus the closing zero, 5 + 1 = 6, though the read stopped
    // after two.
    EXPECT_EQ(reg.GetDataSize("Zero"), 6);

    reg.WriteInteger("One", 5);   // a write replaces type and data
    EXPECT_EQ(reg.GetDataType("One"), rdInteger);
    EXPECT_EQ(reg.ReadInteger("One"), 5);
}

TEST_F(RegistryTest, NamesMatchInAnyCaseAndKeepTheirFirstSpelling) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox\\WindowPlacement", true));
    reg.WriteInteger("Form_Main : Left", 10);
    reg.WriteInteger("FORM_MAIN : LEFT", 20);   // the same value
    // Opened with other casing than it was created with.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\varnox", false));
    TStringList names;
    reg.GetKeyNames(names);
    // Enumeration gives the spelling the key was created with, not the one used to open it.
    EXPECT_EQ(Lines(names), std::vector<AnsiString>{"WindowPlacement"});

    ASSERT_TRUE(reg.OpenKey("windowplacement", false));
    reg.GetValueNames(names);
    // One value under the first write's spelling, holding the second write's data.
    EXPECT_EQ(Lines(names), std::vector<AnsiString>{"Form_Main : Left"});
    EXPECT_EQ(reg.ReadInteger("form_main : left"), 20);

    // Only a to z fold: these are three different keys.
    ASSERT_TRUE(reg.OpenKey("\\Software\\\xC3\xA4", true));
    // Differs from the key above in one byte outside a to z, so it is created as a separate key.
    ASSERT_TRUE(reg.OpenKey("\\Software\\\xC3\x84", true));
    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    reg.GetKeyNames(names);
    // Creation order: Varnox first, then the two keys just made.
    EXPECT_EQ(Lines(names), (std::vector<AnsiString>{"Varnox", "\xC3\xA4", "\xC3\x84"}));
}

TEST_F(RegistryTest, PathsCountFromTheRootOrFromTheCurrentKey) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\Varnox\\", true));   // no key open: from the root
    // The trailing backslash is kept as given.
    EXPECT_EQ(reg.CurrentPath(), "Software\\Varnox\\");
    // No leading backslash, so it counts from the current key Software\Varnox\.
    ASSERT_TRUE(reg.OpenKey("Zorvane\\KeyMarks\\0", true));
    reg.WriteString("Unit Name", "u.pas");
    // Read with a full path and other casing, which shows the relative create landed below
    // Software\Varnox.
    EXPECT_EQ(ReadMachineString("SOFTWARE\\Varnox\\Zorvane\\KeyMarks\\0", "Unit Name"), "u.pas");

    ASSERT_TRUE(reg.OpenKey("\\Software", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");
    EXPECT_TRUE(reg.KeyExists("Varnox\\Zorvane"));
    // Relative to Software, which has Varnox but no Zorvane directly below it.
    EXPECT_FALSE(reg.KeyExists("Zorvane"));
    EXPECT_TRUE(reg.KeyExists("\\Software\\Varnox"));
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "Software");   // a failed open keeps the current key

    // A doubled backslash makes an empty name part, and both paths are refused for creating and
    // for testing.
    for (const char* bad : {"A\\\\B", "\\\\Software"}) {
        EXPECT_FALSE(reg.OpenKey(bad, true)) << bad;
        EXPECT_FALSE(reg.KeyExists(bad)) << bad;
    }
    reg.CloseKey();
    // With no key open after CloseKey, the value calls below fail with the registry's error
    // messages.
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("X", 1); }), "Failed to set data for 'X'");
    EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("X"); }), "Failed to get data for 'X'");
}

TEST_F(RegistryTest, RootsAreSeparate) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) {
        TRegistry reg;
        reg.SetRootKey(root);
        ASSERT_TRUE(reg.OpenKey("Shared", true));
        // Each root stores a value made from its own handle, and the second loop expects every
        // root to give back its own.
        reg.WriteInteger("Root", int32_t(root & 0xFF));
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_CURRENT_USER}) {
        TRegistry reg;
        reg.SetRootKey(root);
        ASSERT_TRUE(reg.OpenKey("Shared", false));
        EXPECT_EQ(reg.ReadInteger("Root"), int32_t(root & 0xFF));
    }
    TRegistry reg;
    // A root value outside the three above: opening fails even with create set.
    reg.SetRootKey(0x80000005u);
    EXPECT_FALSE(reg.OpenKey("Shared", true));
}

TEST_F(RegistryTest, EnumeratesInCreationOrder) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\List", true));
    // Created unsorted, with 10 before 9, so the check below shows creation order rather than
    // sorting.
    for (const char* name : {"b", "a", "C", "10", "9"})
        ASSERT_TRUE(reg.OpenKey(AnsiString("\\List\\") + name, true));
    ASSERT_TRUE(reg.OpenKey("\\List", false));
    // A relative name, deleted while \List is the current key.
    ASSERT_TRUE(reg.DeleteKey("a"));
    ASSERT_TRUE(reg.OpenKey("\\List\\A", true));   // re-created: now last
    ASSERT_TRUE(reg.OpenKey("\\List", false));
    TStringList names;
    // A leftover entry; GetKeyNames replaces the list's contents, so it must not appear below.
    names.Add("stale");
    reg.GetKeyNames(names);
    EXPECT_EQ(Lines(names), (std::vector<AnsiString>{"b", "C", "10", "9", "A"}));

    reg.WriteString("z", "1");
    reg.WriteString("y", "2");
    reg.WriteInteger("Z", 3);   // replacing keeps the place
    reg.GetValueNames(names);
    // The replacing write changed the type but kept the first spelling z and its place.
    EXPECT_EQ(Lines(names), (std::vector<AnsiString>{"z", "y"}));

    TRegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    EXPECT_EQ(info.NumSubKeys, 5);
    // The longest subkey name is "10", 2 characters.
    EXPECT_EQ(info.MaxSubKeyLen, 2);
    EXPECT_EQ(info.NumValues, 2);
    EXPECT_EQ(info.MaxValueLen, 1);
    // The integer Z takes 4 bytes and the string "2" takes 2 with its zero, so the maximum is 4.
    EXPECT_EQ(info.MaxDataLen, 4);
    EXPECT_TRUE(reg.HasSubKeys());
    ASSERT_TRUE(reg.OpenKey("b", false));
    // b was created as a leaf and never got subkeys.
    EXPECT_FALSE(reg.HasSubKeys());
}

TEST_F(RegistryTest, DeleteKeyRemovesTheWholeTree) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Builds Marks\0 to Marks\2, each with a value and a two-level chain below holding one more
    // value.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(reg.OpenKey("\\Tree\\Marks\\" + IntToStr(i) + "\\Deep\\Deeper", true));
        reg.WriteString("Leaf", "x");
        ASSERT_TRUE(reg.OpenKey("\\Tree\\Marks\\" + IntToStr(i), false));
        reg.WriteString("Line Number", IntToStr(i));
    }
    // A sibling of Marks that the delete must leave alone.
    WriteMachineString("\\Tree\\Sibling", "Keep", "yes");
    reg.CloseKey();

    // Deleted under other casing; the whole tree goes, Deep\Deeper and all values included.
    EXPECT_TRUE(reg.DeleteKey("\\Tree\\MARKS"));
    EXPECT_FALSE(reg.KeyExists("\\Tree\\Marks"));
    EXPECT_FALSE(reg.DeleteKey("\\Tree\\Marks"));   // already gone
    // Nothing of the tree stays behind in the file: the roots, Tree and Sibling, one value.
    EXPECT_EQ(CountRows(RegistryFile(), "reg_keys"), 5);
    EXPECT_EQ(CountRows(RegistryFile(), "reg_values"), 1);
    // The sibling's data survives the deletion.
    EXPECT_EQ(ReadMachineString("\\Tree\\Sibling", "Keep"), "yes");

    // A re-created key starts empty: no value or subkey came back.
    ASSERT_TRUE(reg.OpenKey("\\Tree\\Marks\\0", true));
    // Line Number was written for Marks\0 before the delete and does not come back.
    EXPECT_FALSE(reg.ValueExists("Line Number"));
    EXPECT_FALSE(reg.HasSubKeys());

    EXPECT_FALSE(reg.DeleteKey(""));     // not the current key itself
    EXPECT_FALSE(reg.DeleteKey("\\"));   // nor the root
    // The refused deletes leave the tree in place.
    EXPECT_TRUE(reg.KeyExists("\\Tree"));
}

TEST_F(RegistryTest, MoveKeyTakesValuesAndSubkeysAlong) {
    // Set\1 has a value and a subkey to move; Set\2 serves as a target that already exists.
    WriteMachineString("\\Set\\1", "Text", "one");
    WriteMachineString("\\Set\\1\\Deep", "Leaf", "x");
    WriteMachineString("\\Set\\2", "Text", "two");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.MoveKey("\\Set\\1", "\\Aside\\Held\\0"));   // its new parents are made
    EXPECT_FALSE(reg.KeyExists("\\Set\\1"));
    EXPECT_EQ(ReadMachineString("\\Aside\\Held\\0", "Text"), "one");
    // The subkey and its value travelled with the key.
    EXPECT_EQ(ReadMachineString("\\Aside\\Held\\0\\Deep", "Leaf"), "x");
    EXPECT_FALSE(reg.MoveKey("\\Aside\\Held\\0", "\\set\\2"));   // taken
    EXPECT_FALSE(reg.MoveKey("\\Set\\9", "\\Set\\10"));             // missing
    EXPECT_FALSE(reg.MoveKey("\\Set", ""));                          // no name
    EXPECT_FALSE(reg.MoveKey("\\Set", "\\Set\\2\\Below"));            // into itself
    // A target below the source, in other casing, is still refused as a move into itself.
    EXPECT_FALSE(reg.MoveKey("\\Set\\2", "\\SET\\2\\Same"));
    // Each refused move left source and target as they were.
    EXPECT_EQ(ReadMachineString("\\Set\\2", "Text"), "two");
    EXPECT_EQ(ReadMachineString("\\Aside\\Held\\0", "Text"), "one");
}

TEST_F(RegistryTest, DeletedKeyCannotBeWrittenThroughAnOpenObject) {
    TRegistry holder;
    ASSERT_TRUE(holder.OpenKey("\\Doomed", true));
    TRegistry other;
    // A second object deletes the key the first one still has open.
    ASSERT_TRUE(other.DeleteKey("\\Doomed"));
    // The holder's write does not revive the deleted key; it fails.
    EXPECT_EQ(ErrorOf([&] { holder.WriteString("V", "x"); }), "Failed to set data for 'V'");
    EXPECT_FALSE(other.KeyExists("\\Doomed"));
}

TEST_F(RegistryTest, ValuesAreDeletedOneByOne) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("A", "1");
    reg.WriteString("B", "2");
    // Value names match in any case; deleting the same name again reports false.
    EXPECT_TRUE(reg.DeleteValue("a"));
    EXPECT_FALSE(reg.DeleteValue("a"));
    EXPECT_FALSE(reg.ValueExists("A"));
    EXPECT_TRUE(reg.ValueExists("B"));
}

TEST_F(RegistryTest, ReadOnlyKeyRefusesChanges) {
    WriteMachineString("\\RO", "V", "old");
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opened read-only: reads work and every change is refused.
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\RO"));
    EXPECT_EQ(reg.ReadString("V"), "old");
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("V", "new"); }), "Failed to set data for 'V'");
    // DeleteValue refuses by returning false, where the write raised an error.
    EXPECT_FALSE(reg.DeleteValue("V"));
    // The file still holds the old data.
    EXPECT_EQ(ReadMachineString("\\RO", "V"), "old");
}

TEST_F(RegistryTest, MissingFileIsAnEmptyRegistryUntilSomethingIsCreated) {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // With no file, each lookup and delete reports false.
    EXPECT_FALSE(reg.OpenKey("Software", false));
    EXPECT_FALSE(reg.OpenKeyReadOnly("Software"));
    EXPECT_FALSE(reg.KeyExists("Software"));
    EXPECT_FALSE(reg.DeleteKey("Software"));
    ASSERT_TRUE(reg.OpenKey("", false));   // the root itself
    TStringList names;
    reg.GetKeyNames(names);
    EXPECT_EQ(names.Count(), 0);
    // The root of an absent file takes no values.
    EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("X", 1); }), "Failed to set data for 'X'");
    reg.CloseKey();
    // None of the calls above created the file.
    EXPECT_FALSE(FileExists(RegistryFile()));

    ASSERT_TRUE(reg.OpenKey("Software", true));
    // Only a create brings the file into being.
    EXPECT_TRUE(FileExists(RegistryFile()));
}

TEST_F(RegistryTest, NamesAndDataReachTheFileAsTheyAre) {
    const AnsiString hostile = "x'); DROP TABLE reg_keys; --";
    // Key name, value name and data all hold SQL text, and the data also carries a zero byte with
    // a tail after it.
    WriteMachineString("\\" + hostile, hostile, hostile + AnsiString("\0tail", 5));
    // The read stops at the zero byte, so the text comes back unchanged and the tail is left off.
    EXPECT_EQ(ReadMachineString("\\" + hostile, hostile), hostile);
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("", false));
    TStringList names;
    reg.GetKeyNames(names);
    // The root lists that one key by its full text, so reg_keys still holds it.
    EXPECT_EQ(Lines(names), std::vector<AnsiString>{hostile});
}

}  // namespace
