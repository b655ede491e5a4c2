/*
 * Tests for finding one code mark on a line and for replacing scanned marks with debug calls.
 * ReadCodeMark reports a mark's message type, message, group and its Start/End offsets. The
 * replacement fixture loads a nine-line unit and scans its marks in SetUp. ReplaceCodeMarks then
 * rewrites the selected marks, or asks through a recording callback when none is selected. A
 * FakeClock makes each call's identifier predictable: UniqueStr_1000 for the first, then one
 * higher for each one after it.
 */
#include "CodeMarks.h"
#include "ExaminerTesting.h"
#include "UnitScans.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

struct MarkCase {
    std::string Line;
    std::string Type, Message, Group;
    // Before and After are the exact text the mark leaves on each side; an empty After means the
    // mark runs to the end of the line.
    std::string Before, After;   // the line's text around the mark
};

class CodeMarkReading : public testing::TestWithParam<MarkCase> {};

TEST_P(CodeMarkReading, TakesTypeMessageGroupAndExtentByPosition)
{
    const MarkCase& c = GetParam();
    TCodeMark mark;
    ASSERT_TRUE(ReadCodeMark(c.Line, mark));
    EXPECT_EQ(mark.MessageType, c.Type);
    EXPECT_EQ(mark.Message, c.Message);
    EXPECT_EQ(mark.Group, c.Group);
    // Start is the offset of the mark's first character: in "X; {T=INFO M='m';G='g'} Y; Z;" it is
    // 3, so Before is "X; ".
    EXPECT_EQ(c.Line.substr(0, size_t(mark.Start)), c.Before);
    // End is the offset just past the mark, so an unclosed tag gives End at the line's length and
    // an empty After.
    EXPECT_EQ(c.Line.substr(size_t(mark.End)), c.After);
}

// The cases record that fields are taken by position (x= and y= act as message and group) and that
// an empty or unquoted message becomes "No Message". The last tag on a line wins, tags inside
// quoted strings are passed over, and a tag after // still counts.
INSTANTIATE_TEST_SUITE_P(
    Marks, CodeMarkReading,
    testing::Values(MarkCase{"  {T=INFO M='Conversion OK';G='Main'}", "mtInfo", "Conversion OK", "Main", "  ", ""},
                    MarkCase{"{t=warn x='disk low';y='io'}", "mtWarning", "disk low", "io", "", ""},
                    MarkCase{"{T=GENERAL M='a';G='b'}", "mtGeneral", "a", "b", "", ""},
                    MarkCase{"{T=ERROR M='a';G='b'}", "mtError", "a", "b", "", ""},
                    MarkCase{"{T=WARN M='Low disk'}", "mtWarning", "Low disk", " disk", "", ""},
                    MarkCase{"{T=INFO M='';G='g'}", "mtInfo", "No Message", "g", "", ""},
                    MarkCase{"{T=INFO M=no quote}", "mtInfo", "No Message", "", "", ""},
                    MarkCase{"{T=INFO}", "mtInfo", "No Message", "", "", ""},
                    MarkCase{"X; {T=INFO M='m';G='g'} Y; Z;", "mtInfo", "m", "g", "X; ", " Y; Z;"},
                    MarkCase{"  {T=INFO M='m';G='g' no close; X;", "mtInfo", "m", "g", "  ", ""},
                    MarkCase{"{T=INFO M='i'} {T=ERROR M='e'}", "mtError", "e", "", "{T=INFO M='i'} ", ""},
                    MarkCase{"S := '{T=ERROR x' + #9'{T=INFO'; {T=WARN M='w';G='g'}", "mtWarning", "w", "g",
                             "S := '{T=ERROR x' + #9'{T=INFO'; ", ""},
                    MarkCase{"S := 'a'; // {T=INFO M='m';G='g'}", "mtInfo", "m", "g", "S := 'a'; // ", ""}));

TEST(CodeMarkReading, ALineWithoutATagOutsideStringLiteralsIsNoMark)
{
    // A space after the brace means no tag; the last line shows that a doubled quote ('') keeps
    // the text inside the same string.
    for (const char* line : {"{ T=INFO M='x'}", "S := 'template {T=INFO M=x;G=y}';", "S := '{t=error' + 'it''s {T=WARN}';"}) {
        TCodeMark mark;
        EXPECT_FALSE(ReadCodeMark(line, mark)) << line;
    }
}

class CodeMarkReplacement : public testing::Test {
protected:
    // The per-line comments count from 1, but Text.Line takes 0-based indexes, so the first mark
    // is Line(3) and the second is Line(7).
    TWorkingText Text = TextOf({
        "implementation type TForm1 = class end;", // 1
        "procedure TForm1.Go;",                    // 2
        "begin",                                   // 3
        "  {T=INFO M='Go';G='Main'} Done := 1;",   // 4
        "end;",                                    // 5
        "procedure Plain;",                        // 6
        "begin",                                   // 7
        "  {t=error m='bad'}",                     // 8
        "end;",                                    // 9
    });
    TListEntries Marks;
    TTraceSettings Settings{2, "", {}};
    // It starts at 1000, and each read of the tick count takes the next number.
    FakeClock Clock;
    std::vector<std::string> Asked;

    void SetUp() override { ScanCodeMarks(TScanText(Text), "U", Marks); }

    // The callback records each question in Asked and gives the same answer every time.
    std::function<bool(const AnsiString&)> Answer(bool yes)
    {
        return [this, yes](const AnsiString& question) {
            Asked.push_back(question);
            return yes;
        };
    }
};

TEST_F(CodeMarkReplacement, ReplacesTheSelectedMarkAndKeepsWhatFollowsIt)
{
    ASSERT_EQ(Marks.size(), 2u);
    Marks[0].Selected = true;
    ReplaceCodeMarks(Text, Marks, 0, Settings, {}, Answer(false));
    EXPECT_TRUE(Asked.empty());
    // The mark inside TForm1.Go passes Self, and the text after the tag (" Done := 1;") is kept on
    // the line.
    EXPECT_EQ(Text.Line(3), "  ZorvLink.AddDebug(Self, 'Go', ZorvLink.mtInfo, 'Main','UniqueStr_1000',UnitFileName, ''); Done := 1;");
    EXPECT_EQ(Text.Line(7), "  {t=error m='bad'}");
}

TEST_F(CodeMarkReplacement, NoSelectionAsksAndYesTakesEveryMarkEachWithItsOwnTick)
{
    ReplaceCodeMarks(Text, Marks, 0, Settings, {}, Answer(true));
    EXPECT_EQ(Asked, (Lines{"No codes selected.\rDo you want to add code to all code marks?"}));
    EXPECT_EQ(Text.Line(3), "  ZorvLink.AddDebug(Self, 'Go', ZorvLink.mtInfo, 'Main','UniqueStr_1000',UnitFileName, ''); Done := 1;");
    // Plain is no method, so nil is passed; the second mark read the clock second and gets 1001.
    EXPECT_EQ(Text.Line(7), "  ZorvLink.AddDebug(nil, 'bad', ZorvLink.mtError, '','UniqueStr_1001',UnitFileName, '');");
    // A replaced mark has no tag left: a second run changes nothing.
    TWorkingText before = Text;
    // Marks still holds the first scan's entries; no tag is left on their lines, so nothing is
    // rewritten.
    ReplaceCodeMarks(Text, Marks, 0, Settings, {}, Answer(true));
    EXPECT_EQ(LinesOf(Text), LinesOf(before));
}

TEST_F(CodeMarkReplacement, NoSelectionAndNoReplacesNothing)
{
    TWorkingText before = Text;
    ReplaceCodeMarks(Text, Marks, 0, Settings, {}, Answer(false));
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_EQ(LinesOf(Text), LinesOf(before));
}

TEST_F(CodeMarkReplacement, ATagInAStringIsProgramTextAndStaysWhenEveryEntryIsTaken)
{
    TWorkingText text = TextOf({"implementation", "function T: string;", "begin",
                                "  Result := 'template {T=INFO M=x;G=y}';", "end;"});
    TListEntries marks;
    ScanCodeMarks(TScanText(text), "U", marks);
    ReplaceCodeMarks(text, marks, 0, Settings, {}, Answer(true));
    EXPECT_EQ(text.Line(3), "  Result := 'template {T=INFO M=x;G=y}';");
}

TEST_F(CodeMarkReplacement, TheBlockCountMovesTheTargetLine)
{
    Text.Insert(0, "a");
    Text.Insert(0, "b");
    Marks[1].Selected = true;
    // The two lines inserted above push the mark from index 7 to 9. The block count of 2 tells
    // ReplaceCodeMarks about that shift.
    ReplaceCodeMarks(Text, Marks, 2, Settings, {}, Answer(false));
    EXPECT_EQ(Text.Line(9), "  ZorvLink.AddDebug(nil, 'bad', ZorvLink.mtError, '','UniqueStr_1000',UnitFileName, '');");
}

}  // namespace
