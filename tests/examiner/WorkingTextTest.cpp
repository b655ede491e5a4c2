/*
 * Checks that TWorkingText splits bytes into lines at CR, LF or CRLF, gives back exactly the bytes
 * it loaded, and ends inserted lines with the text's most common line end, or CRLF when it has
 * none.
 */
#include "ExaminerTesting.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* Name;
    std::string Bytes;
    std::vector<std::string> Lines;
};

class WorkingTextSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(WorkingTextSplit, SplitsByTheStringListRuleAndWritesTheSameBytesBack)
{
    TWorkingText text;
    text.LoadFromBytes(GetParam().Bytes);
    EXPECT_EQ(LinesOf(text), GetParam().Lines);
    EXPECT_EQ(text.ToBytes(), GetParam().Bytes);
}

// A lone CR ends a line even right before a CRLF, so a\r\r\nb gives a, an empty line and b; lines
// stop at the first zero byte, yet ToBytes still returns every loaded byte.
INSTANTIATE_TEST_SUITE_P(
    LineEnds, WorkingTextSplit,
    testing::Values(SplitCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                    SplitCase{"lf", "a\nb\n", {"a", "b"}},
                    SplitCase{"cr", "a\rb\r", {"a", "b"}},
                    SplitCase{"mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                    SplitCase{"no_last_end", "a\r\nb", {"a", "b"}},
                    SplitCase{"empty_lines", "\n\r\n\r", {"", "", ""}},
                    SplitCase{"cr_before_crlf", "a\r\r\nb", {"a", "", "b"}},
                    SplitCase{"empty", "", {}},
                    SplitCase{"zero_byte", std::string("a\r\nb\0c\r\nd\r\n", 11), {"a", "b"}},
                    SplitCase{"zero_byte_first", std::string("\0a\n", 3), {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WorkingText, InsertedLinesTakeTheUnitsMostCommonLineEnd)
{
    TWorkingText text;
    // One LF against two CRLFs makes CRLF the most common end, so x and z get CRLF while a keeps
    // its LF.
    text.LoadFromBytes("a\nb\r\nc\r\nd");
    text.Insert(1, "x");
    text.Insert(text.Count(), "z");   // the old last line gains a line end
    EXPECT_EQ(text.ToBytes(), "a\nx\r\nb\r\nc\r\nd\r\nz\r\n");
}

TEST(WorkingText, ALineOnlyUnitEndsInsertedLinesWithCrLf)
{
    TWorkingText text;
    text.LoadFromBytes("only");
    text.Insert(0, "first");
    EXPECT_EQ(text.ToBytes(), "first\r\nonly");
}

TEST(WorkingText, ALinePastTheEndReadsEmptyAndAnInsertPastItFails)
{
    TWorkingText text = TextOf({"a"});
    EXPECT_EQ(text.Line(1), "");
    EXPECT_EQ(text.Line(-1), "");
    // Insert takes positions up to Count(), here 1, so 2 throws; SetLine needs an existing line.
    EXPECT_THROW(text.Insert(2, "x"), EListError);
    EXPECT_THROW(text.SetLine(1, "x"), EListError);
}

}  // namespace
