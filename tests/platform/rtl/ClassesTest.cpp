/*
 * Checks three run-time library pieces: the index errors of TList, the line ends SplitLines
 * recognises, and the round trip of TStringList through a file together with its error for a
 * missing one.
 */
#include "Classes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

TEST(TList, IndexErrorsCarryTheIndex)
{
    TList list;
    int a = 1, b = 2;
    EXPECT_EQ(list.Add(&a), 0);
    EXPECT_EQ(list.Add(&b), 1);
    // Inserting at Count, here 2, is allowed and appends; index 4 with Count 3 is not.
    list.Insert(2, &a);
    EXPECT_EQ(list.Count(), 3);
    try {
        list.Items(3);
        FAIL();
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), "List index out of bounds (3)");
    }
    EXPECT_THROW(list.Insert(4, &a), EListError);
    EXPECT_THROW(list.Delete(-1), EListError);
}

TEST(SplitLines, EveryLineEndAndTheZeroByte)
{
    struct Case {
        AnsiString text;
        std::vector<AnsiString> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\rb\nc", {"a", "b", "c"}},
        {"a\n\r\nb", {"a", "", "b"}},
        {"a\n\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {AnsiString("ab\0cd\nef", 8), {"ab"}},
        {AnsiString("ab\n\0", 4), {"ab"}},
    };
    // CR LF, CR and LF each end a line, LF CR counts as two ends, a final end adds no empty line,
    // and a zero byte ends the text.
    for (const Case& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

TEST(TStringList, LoadsAndSavesFiles)
{
    AnsiString path = ::testing::TempDir() + "/zorvane_strings.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "one\r\ntwo\rthree";
    }
    TStringList list;
    list.LoadFromFile(path);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Strings(2), "three");
    list.SaveToFile(path);
    list.LoadFromFile(path);
    // The mixed line ends loaded above are saved with LF after every line, the last included.
    EXPECT_EQ(list.Text(), "one\ntwo\nthree\n");
    std::remove(path.c_str());

    try {
        list.LoadFromFile("/nonexistent/dir/file.pas");
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file /nonexistent/dir/file.pas");
    }
}
