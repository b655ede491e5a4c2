#include "GeneralUtils.h"

#include <gtest/gtest.h>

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
    for (const Case& c : ends) EXPECT_EQ(EndsWord("EXCEPT", c.line), c.result) << c.line;
}

TEST(GeneralUtils, TrimLeadingSpacesKeepsBlankOnlyTexts)
{
    EXPECT_EQ(TrimLeadingSpaces("   for i := 1 to 3 do"), "for i := 1 to 3 do");
    EXPECT_EQ(TrimLeadingSpaces("    "), "    ");
    EXPECT_EQ(TrimLeadingSpaces(""), "");
    EXPECT_EQ(TrimLeadingSpaces("\tx"), "\tx");
}
