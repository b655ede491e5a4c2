/*
 * Tests the scans that list places in a unit: each Scan function reads a TScanText over the lines
 * and fills a TListEntries with one entry per place. An entry's caption is the unit name and its
 * sub-items are the line's text, where listed, and its 1-based number. Its state image tells
 * whether a routine's BEGIN is followed by AddDebug. All but ScanCustom look only after the
 * implementation line.
 */
#include "ExaminerTesting.h"
#include "UnitScans.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

const Lines SampleUnit = {
    "unit Sample;",                                                           // 1
    "interface",                                                              // 2
    "procedure Visible; {T=INFO M='iface'}",                                  // 3
    "implementation",                                                         // 4
    "{T=INFO M='top';G='g'}",                                                 // 5
    "procedure TForm1.Button1Click(Sender: TObject);",                        // 6
    "begin",                                                                  // 7
    "  AddDebug(Self, 'x', ZorvLink.mtGeneral, '','UniqueStr_1',UnitFileName, '');",  // 8
    "end;",                                                                   // 9
    "function Foo: Integer; forward;",                                        // 10
    "  procedure Inner;",                                                     // 11
    "  begin",                                                                // 12
    "    for i := 0 to 9 do",                                                 // 13
    "begin",                                                                  // 14
    "  while not Eof(F) do",                                                  // 15
    "  repeat",                                                               // 16
    "  until Done;",                                                          // 17
    "  try X; except end;",                                                   // 18
    "  except;",                                                              // 19
    "  on E: Exception do",                                                   // 20
    "  x := 1; {t=warn m='w'}",                                               // 21
    "  { T=INFO no }",                                                        // 22
    "  Total := Form1.DoIt;",                                                 // 23
    "end;",                                                                   // 24
    "procedure Ext; external 'lib';",                                         // 25
};

// Each entry as "sub-items|state image".
std::vector<std::string> Describe(const TListEntries& entries, const std::string& unitName = "Sample")
{
    // Fails the test for any entry whose caption is not the unit name, then folds its sub-items
    // and state image into one string, e.g. "for i := 0 to 9 do|13|-1".
    std::vector<std::string> described;
    for (const TListEntry& entry : entries) {
        EXPECT_EQ(entry.Caption, unitName);
        std::string text;
        for (const AnsiString& sub : entry.SubItems) text += sub + "|";
        described.push_back(text + std::to_string(entry.StateIndex));
    }
    return described;
}

// Each test gets a fresh scan of SampleUnit and an empty list for results.
class UnitScansSample : public testing::Test {
protected:
    TWorkingText Text = TextOf(SampleUnit);
    TScanText Scan{Text};
    TListEntries Entries;
};

TEST_F(UnitScansSample, RoutinesCarryTheHeaderAsReadAndWhetherAddDebugFollowsTheirBegin)
{
    TListEntries functions;
    // Procedures and functions go to separate lists; the interface's Visible is left out, and
    // forward and external headers are listed though they have no body.
    ScanRoutines(Scan, "Sample", Entries, functions);
    EXPECT_EQ(Describe(Entries), (Lines{"procedure TForm1.Button1Click(Sender: TObject);|6|0",
                                        "  procedure Inner;|11|-1", "procedure Ext; external 'lib';|25|-1"}));
    EXPECT_EQ(Describe(functions), (Lines{"function Foo: Integer; forward;|10|-1"}));
}

TEST_F(UnitScansSample, HandlersAndRepeatsListOnlyTheLineNumber)
{
    ScanExceptions(Scan, "Sample", Entries);
    EXPECT_EQ(Describe(Entries), (Lines{"18|-1"}));
    ScanRepeats(Scan, "Sample", Entries);
    // Entries is reused, so each scan replaces the list rather than adding to it.
    EXPECT_EQ(Describe(Entries), (Lines{"16|-1"}));
}

TEST_F(UnitScansSample, LoopsAndCodeMarksListTheTrimmedLine)
{
    ScanFors(Scan, "Sample", Entries);
    EXPECT_EQ(Describe(Entries), (Lines{"for i := 0 to 9 do|13|-1", "Total := Form1.DoIt;|23|-1"}));
    ScanWhiles(Scan, "Sample", Entries);
    EXPECT_EQ(Describe(Entries), (Lines{"while not Eof(F) do|15|-1"}));
    ScanCodeMarks(Scan, "Sample", Entries);
    EXPECT_EQ(Describe(Entries), (Lines{"{T=INFO M='top';G='g'}|5|-1", "x := 1; {t=warn m='w'}|21|-1"}));
}

TEST_F(UnitScansSample, TheSearchCoversTheInterfaceAndAnEmptyTextFindsNothing)
{
    ScanCustom(Scan, "Sample", "adddebug", Entries);
    EXPECT_EQ(Describe(Entries), (Lines{"AddDebug(Self, 'x', ZorvLink.mtGeneral, '','UniqueStr_1',UnitFileName, '');|8|-1"}));
    ScanCustom(Scan, "Sample", "{t=info", Entries);
    EXPECT_EQ(Entries.size(), 2u);   // the interface line too
    ScanCustom(Scan, "Sample", "", Entries);
    // An empty search text lists nothing rather than every line.
    EXPECT_TRUE(Entries.empty());
}

TEST(UnitScans, AUnitWithoutImplementationListsNothing)
{
    // The interface holds a body, a loop and a handler, yet with no implementation line none of
    // them is listed.
    TWorkingText text = TextOf({"unit A;", "interface", "procedure X;", "begin", "for i := 1 to 2 do", "except", "end."});
    TScanText scan(text);
    TListEntries procedures, functions, entries;
    ScanRoutines(scan, "A", procedures, functions);
    EXPECT_TRUE(procedures.empty());
    ScanFors(scan, "A", entries);
    EXPECT_TRUE(entries.empty());
    ScanExceptions(scan, "A", entries);
    EXPECT_TRUE(entries.empty());
}

struct BeginCase {
    std::string Candidate;   // the line after the header
    int StateIndex;          // 0 when the candidate holds the routine's own BEGIN
};

class RoutineBeginLine : public testing::TestWithParam<BeginCase> {};

TEST_P(RoutineBeginLine, TheRoutinesOwnBeginCountsWhereverItStandsButNotInACommentOrString)
{
    TWorkingText text = TextOf({"implementation", "procedure X;", GetParam().Candidate, "  AddDebug(nil);", "begin", "  Y;",
                                "end;"});
    TScanText scan(text);
    TListEntries procedures, functions;
    ScanRoutines(scan, "U", procedures, functions);
    ASSERT_EQ(procedures.size(), 1u);
    EXPECT_EQ(procedures[0].StateIndex, GetParam().StateIndex);
}

// BEGIN counts in any case, after spaces or a tab and before a comment; inside a comment or a
// string it does not.
INSTANTIATE_TEST_SUITE_P(Lines, RoutineBeginLine,
                         testing::Values(BeginCase{"begin", 0}, BeginCase{"begin ", 0}, BeginCase{"begin // start", 0},
                                         BeginCase{"BEGIN", 0}, BeginCase{"  begin", 0}, BeginCase{"\tbegin { c }", 0},
                                         BeginCase{"{ begin }", -1}, BeginCase{"// begin", -1},
                                         BeginCase{"const S = ' begin ';", -1}));

TEST(UnitScans, ABodyOnTheHeaderLineIsTestedAfterItsBegin)
{
    // X and W open their bodies on the header line, X with AddDebug on that line and W on the
    // next, so both get 0; Y's body holds Z, so -1.
    TWorkingText text = TextOf({"implementation", "procedure X; begin AddDebug(nil); end;", "procedure Y; begin Z; end;",
                                "procedure W; begin", "  AddDebug(nil);", "end;"});
    TScanText scan(text);
    TListEntries procedures, functions;
    ScanRoutines(scan, "U", procedures, functions);
    ASSERT_EQ(procedures.size(), 3u);
    EXPECT_EQ(procedures[0].StateIndex, 0);
    EXPECT_EQ(procedures[1].StateIndex, -1);
    EXPECT_EQ(procedures[2].StateIndex, 0);
}

TEST(UnitScans, WordsInCommentsStringsAndDirectivesAreNoCode)
{
    TWorkingText text = TextOf({"unit A; { implementation }", "interface", "const S = 'implementation';",
                                "{$define implementation}", "procedure Real;", "implementation", "{ procedure Fake; }",
                                "// function Fake2;", "(* procedure", "   Fake3; *)", "const T = 'procedure Fake4;';",
                                "procedure Real;", "begin", "end;", "end."});
    TScanText scan(text);
    TListEntries procedures, functions;
    ScanRoutines(scan, "A", procedures, functions);
    EXPECT_EQ(Describe(procedures, "A"), (Lines{"procedure Real;|12|-1"}));
    EXPECT_TRUE(functions.empty());
    // InImplementation takes a 0-based line and turns true on the implementation line itself.
    EXPECT_FALSE(scan.InImplementation(4));
    EXPECT_TRUE(scan.InImplementation(5));
}

TEST(UnitScans, HandlersAndLoopsAreListedByTheirWordsInCodeOnly)
{
    TWorkingText text = TextOf({"implementation",                                  // 1
                                "function F: string;",                             // 2
                                "begin",                                           // 3
                                "  Result := 'uses Foo;' + 'except';",             // 4
                                "  Result := 'for i := 0 to 9 do' + #9'except';",  // 5
                                "  { while Busy do", "    repeat }",               // 6, 7
                                "  // try X; except end;",                         // 8
                                "  (* for j := 1 to 2 do *)",                      // 9
                                "  {$define REPEAT_WHILE_DO}",                     // 10
                                "  try for i := 0 to 9 do while B do repeat until C; { except }",  // 11
                                "  except end; // repeat",                         // 12
                                "end;"});
    TScanText scan(text);
    TListEntries handlers, fors, whiles, repeats;
    ScanExceptions(scan, "U", handlers);
    ScanFors(scan, "U", fors);
    ScanWhiles(scan, "U", whiles);
    ScanRepeats(scan, "U", repeats);
    EXPECT_EQ(Describe(handlers, "U"), (Lines{"12|-1"}));
    const std::string loops = "try for i := 0 to 9 do while B do repeat until C; { except }|11|-1";
    EXPECT_EQ(Describe(fors, "U"), (Lines{loops}));
    EXPECT_EQ(Describe(whiles, "U"), (Lines{loops}));
    EXPECT_EQ(Describe(repeats, "U"), (Lines{"11|-1"}));
}

}  // namespace
