/*
 * Tests the text-editing passes directly on in-memory TWorkingText: adding the UnitFileName
 * constant, adding the client unit to uses clauses, and inserting trace calls after ScanRoutines
 * or ScanExceptions have listed the routines or handlers. Texts are built with TextOf and read
 * back whole with LinesOf, so each expected vector is the entire text after the edit. The cases
 * pin down where the constant block goes and when it is skipped, how ZorvLink enters uses clauses
 * past comments, strings, conditional branches and generics, and where trace calls go. They also
 * check how the entries' line numbers move as calls are inserted above them.
 */
#include "CodeInsertion.h"
#include "ExaminerTesting.h"
#include "TraceCalls.h"
#include "UnitScans.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// The block of blank, Const, constant line indented by the given 2 spaces, and blank goes directly
// above implementation, with the quote in the path doubled. The return value of 4 is the number of
// lines added.
TEST(UnitFileNameConst, GoesDirectlyAboveImplementationWithTheQuotedPath)
{
    TWorkingText text = TextOf({"unit A;", "interface", "{$ifdef X}", "procedure P;", "{$endif}", "implementation", "end."});
    EXPECT_EQ(AddUnitFileNameConst(text, "/src/it's/A.pas", 2), 4);
    EXPECT_EQ(LinesOf(text), (Lines{"unit A;", "interface", "{$ifdef X}", "procedure P;", "{$endif}", "", "Const",
                                    "  UnitFileName = '/src/it''s/A.pas';", "", "implementation", "end."}));
}

// With implementation on the first line, only the unindented constant line and a blank are added,
// so 2 is returned.
TEST(UnitFileNameConst, ImplementationOnTheFirstLineGetsTheConstantLineAndABlankOnly)
{
    TWorkingText text = TextOf({"implementation", "end."});
    EXPECT_EQ(AddUnitFileNameConst(text, "/A.pas", 0), 2);
    EXPECT_EQ(LinesOf(text), (Lines{"UnitFileName = '/A.pas';", "", "implementation", "end."}));
}

// When code precedes implementation on its line, the line is cut before the word and the cut-off
// part keeps its trailing space. In the third case only a comment precedes the word, so the line
// is not cut and the block goes above it.
TEST(UnitFileNameConst, CodeBeforeImplementationOnItsLineIsCutOffSoTheBlockGoesBetween)
{
    struct Case {
        Lines Before, After;
    } cases[] = {
        {{"unit Tiny; interface implementation", "end."},
         {"unit Tiny; interface ", "", "Const", "  UnitFileName = '/A.pas';", "", "implementation", "end."}},
        {{"unit Tiny;", "interface procedure P; { here } implementation uses SysUtils;"},
         {"unit Tiny;", "interface procedure P; { here } ", "", "Const", "  UnitFileName = '/A.pas';", "",
          "implementation uses SysUtils;"}},
        {{"unit Tiny; interface", "{ implementation } implementation"},
         {"unit Tiny; interface", "", "Const", "  UnitFileName = '/A.pas';", "", "{ implementation } implementation"}},
    };
    for (const Case& c : cases) {
        TWorkingText text = TextOf(c.Before);
        // The return value is the number of added lines: for the first case 7 minus 2 gives 5, one
        // for the cut line and four for the block.
        EXPECT_EQ(AddUnitFileNameConst(text, "/A.pas", 2), int(c.After.size() - c.Before.size()));
        EXPECT_EQ(LinesOf(text), c.After);
    }
}

// Without an implementation line nothing is added and 0 is returned.
TEST(UnitFileNameConst, NoImplementationLineAddsNothing)
{
    TWorkingText text = TextOf({"program P;", "begin", "end."});
    EXPECT_EQ(AddUnitFileNameConst(text, "/P.dpr", 2), 0);
    EXPECT_EQ(text.Count(), 3);
}

// An existing constant line and the indentation handed to the call.
struct PresentCase {
    std::string ConstantLine;
    int Indentation;
};

class UnitFileNameConstPresent : public testing::TestWithParam<PresentCase> {};

// An existing UnitFileName constant is recognized whatever its case, indentation or value, and
// whatever indentation is asked for, so nothing is added and 0 is returned.
TEST_P(UnitFileNameConstPresent, IsFoundWhateverItsIndentation)
{
    TWorkingText text = TextOf({"interface", "const", GetParam().ConstantLine, "implementation"});
    EXPECT_EQ(AddUnitFileNameConst(text, "/A.pas", GetParam().Indentation), 0);
    EXPECT_EQ(text.Count(), 4);
}

// Covers spaces, a tab, upper and lower case, and a value that differs from the path passed in.
INSTANTIATE_TEST_SUITE_P(Indentations, UnitFileNameConstPresent,
                         testing::Values(PresentCase{"  UnitFileName = '/A.pas';", 2},
                                         PresentCase{"  UnitFileName = '/A.pas';", 4},
                                         PresentCase{"UnitFileName = '/A.pas';", 10},
                                         PresentCase{"\tUNITFILENAME = '/A.pas';", 2},
                                         PresentCase{"      unitfilename = 'x';", 0}));

// Name becomes the test's name suffix, and Before and After are the whole text before and after
// the call.
struct UsesCase {
    const char* Name;
    Lines Before;
    Lines After;
};

class ClientUnitInUses : public testing::TestWithParam<UsesCase> {};

// ZorvLink is put first in the first uses clause, or in the first clause of each conditional
// branch, and clauses after it are left alone.
TEST_P(ClientUnitInUses, GoesFirstInTheFirstClauseInEachOfItsBranches)
{
    TWorkingText text = TextOf(GetParam().Before);
    AddClientUnitToUses(text);
    EXPECT_EQ(LinesOf(text), GetParam().After);
}

// Cases: words inside comments and strings are ignored, both as "uses" and as the client unit's
// name, while a real listing of it blocks the change. A bare "uses" line takes the new name on
// that line. Without an interface clause a new "uses ZorvLink;" follows interface: on its own line
// with interface's indentation, or on the same line when code or a comment follows. Without
// interface it follows implementation. Generic brackets are not taken for the clause's end,
// comparisons with < are not taken for generics, and without an implementation nothing changes.
INSTANTIATE_TEST_SUITE_P(
    Clauses, ClientUnitInUses,
    testing::Values(
        UsesCase{"one_line", {"interface", "uses SysUtils, Classes;", "implementation", "uses Math;"},
                 {"interface", "uses ZorvLink, SysUtils, Classes;", "implementation", "uses Math;"}},
        UsesCase{"several_lines", {"uses", "  SysUtils,", "  Classes;", "type"},
                 {"uses ZorvLink,", "  SysUtils,", "  Classes;", "type"}},
        UsesCase{"comment_after_semicolon", {"uses SysUtils; // for Format  "},
                 {"uses ZorvLink, SysUtils; // for Format  "}},
        UsesCase{"semicolon_before_the_word", {"unit A; interface uses SysUtils,", "  Classes;"},
                 {"unit A; interface uses ZorvLink, SysUtils,", "  Classes;"}},
        UsesCase{"named_in_code", {"uses SysUtils, zorvlink;"}, {"uses SysUtils, zorvlink;"}},
        UsesCase{"named_only_in_a_comment_or_string", {"{ traces go through zorvlink }", "uses SysUtils;", "const S = 'ZorvLink';"},
                 {"{ traces go through zorvlink }", "uses ZorvLink, SysUtils;", "const S = 'ZorvLink';"}},
        UsesCase{"the_word_in_comments_and_strings",
                 {"// this unit uses nothing; see below", "{ uses X; }", "const S = ' uses ';", "uses SysUtils;"},
                 {"// this unit uses nothing; see below", "{ uses X; }", "const S = ' uses ';", "uses ZorvLink, SysUtils;"}},
        UsesCase{"clause_in_conditional_branches",
                 {"uses", "{$ifdef WINDOWS}", "  Windows;", "{$else}", "  BaseUnix;", "{$endif}"},
                 {"uses ZorvLink,", "{$ifdef WINDOWS}", "  Windows;", "{$else}", "  BaseUnix;", "{$endif}"}},
        UsesCase{"one_clause_per_branch",
                 {"interface", "{$ifdef WINDOWS}", "uses Windows;", "{$else}", "uses BaseUnix;", "{$endif}",
                  "implementation", "uses Math;"},
                 {"interface", "{$ifdef WINDOWS}", "uses ZorvLink, Windows;", "{$else}", "uses ZorvLink, BaseUnix;",
                  "{$endif}", "implementation", "uses Math;"}},
        UsesCase{"only_the_implementation_has_one", {"interface", "implementation", "uses Math;"},
                 {"interface", "implementation", "uses ZorvLink, Math;"}},
        UsesCase{"no_uses", {"unit A; { interface }", "  interface // here", "type X = Integer;", "implementation", "end."},
                 {"unit A; { interface }", "  interface // here", "  uses ZorvLink;", "type X = Integer;",
                  "implementation", "end."}},
        UsesCase{"no_uses_and_code_after_interface", {"unit A; interface type X = Integer;", "implementation", "end."},
                 {"unit A; interface uses ZorvLink; type X = Integer;", "implementation", "end."}},
        UsesCase{"no_uses_and_a_comment_opening_after_interface", {"interface { public", "part }", "implementation"},
                 {"interface uses ZorvLink; { public", "part }", "implementation"}},
        UsesCase{"no_uses_and_no_interface", {"unit A;", "implementation", "end."},
                 {"unit A;", "implementation", "uses ZorvLink;", "end."}},
        UsesCase{"generic_with_uses_only_in_implementation",
                 {"interface", "type generic TCell<T> = class end;", "implementation", "uses SysUtils;"},
                 {"interface", "uses ZorvLink;", "type generic TCell<T> = class end;", "implementation", "uses SysUtils;"}},
        UsesCase{"delphi_generic_with_uses_only_in_implementation",
                 {"interface", "type TCell<T: class> = class end;", "implementation", "uses SysUtils;"},
                 {"interface", "uses ZorvLink;", "type TCell<T: class> = class end;", "implementation", "uses SysUtils;"}},
        UsesCase{"delphi_generic_routine_with_uses_only_in_implementation",
                 {"interface", "function First<T>(const A: array of T): T;", "implementation", "uses SysUtils;"},
                 {"interface", "uses ZorvLink;", "function First<T>(const A: array of T): T;", "implementation",
                  "uses SysUtils;"}},
        UsesCase{"generic_with_uses_in_the_interface",
                 {"interface", "uses Classes;", "type generic TCell<T> = class end;", "implementation", "uses SysUtils;"},
                 {"interface", "uses ZorvLink, Classes;", "type generic TCell<T> = class end;", "implementation",
                  "uses SysUtils;"}},
        UsesCase{"comparisons_are_no_generics",
                 {"interface", "const Small = 1 < 2;", "implementation", "uses SysUtils;", "var B: Boolean = 1 < 2 >= True;"},
                 {"interface", "const Small = 1 < 2;", "implementation", "uses ZorvLink, SysUtils;",
                  "var B: Boolean = 1 < 2 >= True;"}},
        UsesCase{"no_uses_and_no_implementation", {"interface", "type X = Integer;"}, {"interface", "type X = Integer;"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The trace-call pass on one list of a small unit, with a clock that counts up from 1000.
class TraceCallPass : public testing::Test {
protected:
    // A has a quote inside its header comment, B holds a try/except, and C is empty; the trailing
    // numbers are the 1-based line numbers.
    TWorkingText Text = TextOf({
        "implementation",                           // 1
        "procedure TForm1.A; { it's }",             // 2
        "begin",                                    // 3
        "  X;",                                     // 4
        "end;",                                     // 5
        "procedure B;",                             // 6
        "begin",                                    // 7
        "  try",                                    // 8
        "    Y;",                                   // 9
        "  except",                                 // 10
        "    Z;",                                   // 11
        "  end;",                                   // 12
        "end;",                                     // 13
        "procedure C;",                             // 14
        "begin",                                    // 15
        "end;",                                     // 16
    });
    // Two spaces of indentation and an empty remote computer name, the two fields the tests below
    // change.
    TTraceSettings Settings{2, "", {}};
    // Holds a reset callback that receives the entry count and a Step callback, as set in the
    // tests below.
    TExaminerProgress Progress;
    FakeClock Clock;

    // Scans routines and handlers of Text under unit name "U" and returns the handler list for
    // Exceptions, else the procedures; the functions are dropped.
    TListEntries Scan(TExaminerList list)
    {
        TScanText scan(Text);
        TListEntries procedures, functions, handlers;
        ScanRoutines(scan, "U", procedures, functions);
        ScanExceptions(scan, "U", handlers);
        return list == TExaminerList::Exceptions ? handlers : procedures;
    }
};

TEST_F(TraceCallPass, SelectedRoutinesGetACallBelowTheirBeginAndMovedLineNumbers)
{
    TListEntries entries = Scan(TExaminerList::Procedures);
    ASSERT_EQ(entries.size(), 3u);
    // A and C are selected and B is not, so B's entry shows what an unselected entry keeps.
    entries[0].Selected = entries[2].Selected = true;
    Settings.RemoteComputer = "o'host";
    int steps = 0, reset = -1;
    Progress = {[&](int n) { reset = n; }, [&] { ++steps; }};

    InsertTraceCalls(Text, TExaminerList::Procedures, entries, 4, Settings, Progress);

    // The block count of 4 stands for lines a constant block put above, which this text lacks,
    // so the numbers run four lines ahead of the text: A's number names B's header.
    EXPECT_EQ(entries[0].SubItems[1], "6");
    EXPECT_EQ(entries[1].SubItems[1], "6");   // not selected: left as it was
    // C's 14 plus the block count of 4, plus 1 for the call inserted above it, gives 19.
    EXPECT_EQ(entries[2].SubItems[1], "19");
    // Reset receives 3, the size of the list, and Step runs once per entry, selected or not.
    EXPECT_EQ(reset, 3);
    EXPECT_EQ(steps, 3);
    // The call goes into the routine the number now names, B, with the entry's text.
    EXPECT_EQ(Text.Line(7), "  ZorvLink.AddDebug(nil, 'procedure TForm1.A; { it''s }', ZorvLink.mtGeneral, '','UniqueStr_1000',"
                            "UnitFileName, 'o''host');");
    EXPECT_EQ(Text.Count(), 17);   // C's number lies past the text: no call for it
}

// With all three selected and no block count, each routine gets its own call with the next tick,
// and indentation 0 puts the calls at column 0.
TEST_F(TraceCallPass, RoutinesInFileOrderEachGetTheirOwnCall)
{
    TListEntries entries = Scan(TExaminerList::Procedures);
    for (TListEntry& entry : entries) entry.Selected = true;
    Settings.IndentationSpaces = 0;
    InsertTraceCalls(Text, TExaminerList::Procedures, entries, 0, Settings, Progress);

    // Each number moves by the calls inserted above it: A stays 2, B goes from 6 to 7, and C from
    // 14 to 16.
    EXPECT_EQ((Lines{entries[0].SubItems[1], entries[1].SubItems[1], entries[2].SubItems[1]}), (Lines{"2", "7", "16"}));
    EXPECT_EQ(Text.Line(3), "ZorvLink.AddDebug(nil, 'procedure TForm1.A; { it''s }', ZorvLink.mtGeneral, '','UniqueStr_1000',"
                            "UnitFileName, '');");
    EXPECT_EQ(Text.Line(8), "ZorvLink.AddDebug(nil, 'procedure B;', ZorvLink.mtGeneral, '','UniqueStr_1001',UnitFileName, '');");
    EXPECT_EQ(Text.Line(17), "ZorvLink.AddDebug(nil, 'procedure C;', ZorvLink.mtGeneral, '','UniqueStr_1002',UnitFileName, '');");
    EXPECT_EQ(Text.Line(16), "begin");
    // The 16 lines plus three calls give 19.
    EXPECT_EQ(Text.Count(), 19);
}

// A handler's entry keeps its except line in SubItems[0]. The call goes directly below except,
// carries that number as its message, and uses mtError.
TEST_F(TraceCallPass, AHandlerGetsAnErrorCallAsItsFirstStatementWithItsNumberAsMessage)
{
    TListEntries entries = Scan(TExaminerList::Exceptions);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].Selected = true;
    InsertTraceCalls(Text, TExaminerList::Exceptions, entries, 0, Settings, Progress);
    // No call lies above the except line, so its number 10 stays.
    EXPECT_EQ(entries[0].SubItems[0], "10");
    EXPECT_EQ(Text.Line(9), "  except");
    EXPECT_EQ(Text.Line(10), "  ZorvLink.AddDebug(nil, '10', ZorvLink.mtError, '','UniqueStr_1000',UnitFileName, '');");
    EXPECT_EQ(Text.Line(11), "    Z;");
}

// Only Step is set here and the reset callback keeps its default. Step still runs once for each of
// the three entries, and the text keeps its 16 lines.
TEST_F(TraceCallPass, NothingSelectedStillRunsTheProgressThroughTheList)
{
    TListEntries entries = Scan(TExaminerList::Procedures);
    int steps = 0;
    Progress.Step = [&] { ++steps; };
    InsertTraceCalls(Text, TExaminerList::Procedures, entries, 0, Settings, Progress);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Text.Count(), 16);
}

// Outer's call goes below the begin after Inner's end, not below Inner's begin. Outer is handled
// first and takes tick 1000, Inner takes 1001, and Inner's call is indented two spaces past its
// begin.
TEST(TraceCallPassOrder, AnOuterRoutineGetsItsCallInItsOwnBodyNotInALocalRoutine)
{
    FakeClock clock;
    TWorkingText text = TextOf({"implementation", "procedure TA.Outer;", "  procedure Inner;", "  begin", "  end;",
                                "begin", "end;"});
    TScanText scan(text);
    TListEntries procedures, functions;
    ScanRoutines(scan, "U", procedures, functions);
    for (TListEntry& entry : procedures) entry.Selected = true;
    InsertTraceCalls(text, TExaminerList::Procedures, procedures, 0, TTraceSettings{2, "", {}}, {});
    EXPECT_EQ(LinesOf(text),
              (Lines{"implementation", "procedure TA.Outer;", "  procedure Inner;", "  begin",
                     "    ZorvLink.AddDebug(nil, 'procedure Inner;', ZorvLink.mtGeneral, '','UniqueStr_1001',UnitFileName, '');",
                     "  end;", "begin",
                     "  ZorvLink.AddDebug(nil, 'procedure TA.Outer;', ZorvLink.mtGeneral, '','UniqueStr_1000',UnitFileName, '');",
                     "end;"}));
    // Both headers lie above both inserted calls, so neither number moves.
    EXPECT_EQ(procedures[0].SubItems[1], "2");
    EXPECT_EQ(procedures[1].SubItems[1], "3");
}

// One routine whose handlers all get their call; "@n" in the expected lines stands for the call
// with the message n and the next tick count.
struct HandlerCase {
    const char* Name;
    Lines Handler;    // the routine's statements
    Lines Expected;
};

// Lets googletest print a failing case by its name instead of its raw bytes.
void PrintTo(const HandlerCase& c, std::ostream* out) { *out << c.Name; }

class HandlerCall : public testing::TestWithParam<HandlerCase> {};

TEST_P(HandlerCall, GoesInAsTheHandlersFirstStatementWhereverItsTextStands)
{
    FakeClock clock;
    Lines lines = {"implementation", "procedure P;", "begin"};
    lines.insert(lines.end(), GetParam().Handler.begin(), GetParam().Handler.end());
    lines.push_back("end;");
    TWorkingText text = TextOf(lines);
    TListEntries handlers;
    ScanExceptions(TScanText(text), "U", handlers);
    for (TListEntry& entry : handlers) entry.Selected = true;
    InsertTraceCalls(text, TExaminerList::Exceptions, handlers, 0, TTraceSettings{2, "", {}}, {});

    Lines expected = {"implementation", "procedure P;", "begin"};
    int tick = 1000;
    for (const std::string& line : GetParam().Expected)
        expected.push_back(line[0] != '@' ? line
                                          : "  ZorvLink.AddDebug(nil, '" + line.substr(1) + "', ZorvLink.mtError, '','UniqueStr_" +
                                                std::to_string(tick++) + "',UnitFileName, '');");
    expected.push_back("end;");
    EXPECT_EQ(LinesOf(text), expected);
}

const HandlerCase HandlerCases[] = {
    {"empty_handler_statement", {"  try", "    X;", "  except", "    on E: Exception do;", "  end;"},
     {"  try", "    X;", "  except", "    on E: Exception do begin", "@6", "                       end ;", "  end;"}},
    {"handler_on_the_except_line", {"  try", "    Abort;", "  except on E: EAbort do", "    S := 'next line';", "  end;"},
     {"  try", "    Abort;", "  except on E: EAbort do begin", "@6", "    S := 'next line' end ;", "  end;"}},
    {"whole_try_on_one_line", {"  try if K = 0 then Abort; S := 'ok'; except on E: EAbort do S := 'inline'; end;"},
     {"  try if K = 0 then Abort; S := 'ok'; except on E: EAbort do begin", "@4",
      "                                                             S := 'inline' end ; end;"}},
    {"first_statement_over_several_lines", {"  try", "    X;", "  except", "    if B then", "      Y", "    else", "      Z;", "  end;"},
     {"  try", "    X;", "  except", "@6", "    if B then", "      Y", "    else", "      Z;", "  end;"}},
    {"empty_statement_list", {"  try X; except end;"}, {"  try X; except", "@4", "                end;"}},
    {"raise_again", {"  try", "    X;", "  except", "    raise;", "  end;"},
     {"  try", "    X;", "  except", "@6", "    raise;", "  end;"}},
    {"comment_after_do", {"  try", "    X;", "  except", "    on E: EAbort do // go on", "      Y;", "  end;"},
     {"  try", "    X;", "  except", "    on E: EAbort do begin", "@6", "                    // go on", "      Y end ;",
      "  end;"}},
    {"handler_in_a_conditional_before_the_list_s_end",
     {"  try", "    X;", "  except", "  {$ifdef DEBUG}", "    on E: Exception do", "      Log(E.Message)", "  {$endif}", "  end;"},
     {"  try", "    X;", "  except", "  {$ifdef DEBUG}", "    on E: Exception do begin", "@6", "      Log(E.Message) end",
      "  {$endif}", "  end;"}},
    {"comment_after_except", {"  try", "    X;", "  except // go on", "    Y;", "  end;"},
     {"  try", "    X;", "  except", "@6", "         // go on", "    Y;", "  end;"}},
    {"directive_after_except", {"  try", "    X;", "  except {$ifdef DEBUG}", "    Log;", "  {$endif}", "    Y;", "  end;"},
     {"  try", "    X;", "  except", "@6", "         {$ifdef DEBUG}", "    Log;", "  {$endif}", "    Y;", "  end;"}},
    {"second_handler_on_the_line_where_the_first_ends",
     {"  try", "    X;", "  except on E: EAbort do", "    Y; end; try Z; except on E: Exception do W; end;"},
     {"  try", "    X;", "  except on E: EAbort do begin", "@6", "    Y end ; end; try Z; except on E: Exception do begin",
      "@8", "                                                  W end ; end;"}},
};

// Each test is named after its case's Name field.
INSTANTIATE_TEST_SUITE_P(Layouts, HandlerCall, testing::ValuesIn(HandlerCases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
