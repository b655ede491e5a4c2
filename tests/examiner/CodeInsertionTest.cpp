#include "CodeInsertion.h"
#include "ExaminerTesting.h"
#include "TraceCalls.h"
#include "UnitScans.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(UnitFileNameConst, GoesDirectlyAboveImplementationWithTheQuotedPath)
{
    TWorkingText text = TextOf({"unit A;", "interface", "{$ifdef X}", "procedure P;", "{$endif}", "implementation", "end."});
    EXPECT_EQ(AddUnitFileNameConst(text, "/src/it's/A.pas", 2), 4);
    EXPECT_EQ(LinesOf(text), (Lines{"unit A;", "interface", "{$ifdef X}", "procedure P;", "{$endif}", "", "Const",
                                    "  UnitFileName = '/src/it''s/A.pas';", "", "implementation", "end."}));
}

TEST(UnitFileNameConst, ImplementationOnTheFirstLineGetsTheConstantLineAndABlankOnly)
{
    TWorkingText text = TextOf({"implementation", "end."});
    EXPECT_EQ(AddUnitFileNameConst(text, "/A.pas", 0), 2);
    EXPECT_EQ(LinesOf(text), (Lines{"UnitFileName = '/A.pas';", "", "implementation", "end."}));
}

TEST(UnitFileNameConst, NoImplementationLineAddsNothing)
{
    TWorkingText text = TextOf({"program P;", "begin", "end."});
    EXPECT_EQ(AddUnitFileNameConst(text, "/P.dpr", 2), 0);
    EXPECT_EQ(text.Count(), 3);
}

struct PresentCase {
    std::string ConstantLine;
    int Indentation;
};

class UnitFileNameConstPresent : public testing::TestWithParam<PresentCase> {};

TEST_P(UnitFileNameConstPresent, IsFoundWhateverItsIndentation)
{
    TWorkingText text = TextOf({"interface", "const", GetParam().ConstantLine, "implementation"});
    EXPECT_EQ(AddUnitFileNameConst(text, "/A.pas", GetParam().Indentation), 0);
    EXPECT_EQ(text.Count(), 4);
}

INSTANTIATE_TEST_SUITE_P(Indentations, UnitFileNameConstPresent,
                         testing::Values(PresentCase{"  UnitFileName = '/A.pas';", 2},
                                         PresentCase{"  UnitFileName = '/A.pas';", 4},
                                         PresentCase{"UnitFileName = '/A.pas';", 10},
                                         PresentCase{"\tUNITFILENAME = '/A.pas';", 2},
                                         PresentCase{"      unitfilename = 'x';", 0}));

struct UsesCase {
    const char* Name;
    Lines Before;
    Lines After;
};

class ClientUnitInUses : public testing::TestWithParam<UsesCase> {};

TEST_P(ClientUnitInUses, GoesBeforeTheSemicolonThatEndsTheFirstClause)
{
    TWorkingText text = TextOf(GetParam().Before);
    AddClientUnitToUses(text);
    EXPECT_EQ(LinesOf(text), GetParam().After);
}

INSTANTIATE_TEST_SUITE_P(
    Clauses, ClientUnitInUses,
    testing::Values(
        UsesCase{"one_line", {"interface", "uses SysUtils, Classes;", "implementation", "uses Math;"},
                 {"interface", "uses SysUtils, Classes, ZorvLink;", "implementation", "uses Math;"}},
        UsesCase{"several_lines", {"uses", "  SysUtils,", "  Classes;", "type"},
                 {"uses", "  SysUtils,", "  Classes, ZorvLink;", "type"}},
        UsesCase{"comment_after_semicolon", {"uses SysUtils; // for Format  "},
                 {"uses SysUtils, ZorvLink; // for Format  "}},
        UsesCase{"semicolon_before_the_word", {"unit A; interface uses SysUtils,", "  Classes;"},
                 {"unit A; interface uses SysUtils,", "  Classes, ZorvLink;"}},
        UsesCase{"named_in_a_comment", {"{ traces go through zorvlink }", "uses SysUtils;"},
                 {"{ traces go through zorvlink }", "uses SysUtils;"}},
        UsesCase{"comment_line_with_the_word", {"// this unit uses nothing; see below", "uses SysUtils;"},
                 {"// this unit uses nothing, ZorvLink; see below", "uses SysUtils;"}},
        UsesCase{"no_uses", {"interface", "type X = Integer;"}, {"interface", "type X = Integer;"}},
        UsesCase{"clause_never_ends", {"uses", "  SysUtils"}, {"uses", "  SysUtils"}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct SenderCase {
    std::string Header;
    std::string Sender;
};

class TraceCallSender : public testing::TestWithParam<SenderCase> {};

TEST_P(TraceCallSender, IsSelfOnlyInAMethodOfAnObject)
{
    EXPECT_EQ(SenderOfHeader(GetParam().Header), GetParam().Sender);
}

INSTANTIATE_TEST_SUITE_P(Headers, TraceCallSender,
                         testing::Values(SenderCase{"procedure TForm1.Button1Click(Sender: TObject);", "Self"},
                                         SenderCase{"function TList.Get(Index: Integer): Pointer;", "Self"},
                                         SenderCase{"  Procedure TA.B;", "Self"},
                                         SenderCase{"procedure Foo;", "nil"},
                                         SenderCase{"function Max(a: Unit1.TInt): Integer;", "nil"},
                                         SenderCase{"  procedure Inner;", "nil"},
                                         SenderCase{"class procedure TA.Make;", "nil"},
                                         SenderCase{"TNotify = procedure of object;", "nil"},
                                         SenderCase{"", "nil"}));

// The trace-call pass on one list of a small unit, with a clock that counts up from 1000.
class TraceCallPass : public testing::Test {
protected:
    TWorkingText Text = TextOf({
        "implementation",                           // 1
        "procedure TForm1.A(it's: Integer);",       // 2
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
    TTraceSettings Settings{2, "", {}};
    TExaminerProgress Progress;
    FakeClock Clock;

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
    entries[0].Selected = entries[2].Selected = true;
    Settings.RemoteComputer = "o'host";
    int steps = 0, reset = -1;
    Progress = {[&](int n) { reset = n; }, [&] { ++steps; }};

    InsertTraceCalls(Text, TExaminerList::Procedures, entries, 4, Settings, Progress);

    // The block count of 4 stands for lines a constant block put above, which this text lacks,
    // so the numbers run four lines ahead of the text: A's BEGIN search starts at index 6.
    EXPECT_EQ(entries[0].SubItems[1], "6");
    EXPECT_EQ(entries[1].SubItems[1], "6");   // not selected: left as it was
    EXPECT_EQ(entries[2].SubItems[1], "19");
    EXPECT_EQ(reset, 3);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Text.Line(7), "  AddDebug(Self, 'procedure TForm1.A(it''s: Integer);', mtGeneral, '','UniqueStr_1000',"
                            "UnitFileName, 'o''host');");
    EXPECT_EQ(Text.Count(), 17);   // C's number lies past the text: no call for it
}

TEST_F(TraceCallPass, RoutinesInFileOrderEachGetTheirOwnCall)
{
    TListEntries entries = Scan(TExaminerList::Procedures);
    for (TListEntry& entry : entries) entry.Selected = true;
    Settings.IndentationSpaces = 0;
    InsertTraceCalls(Text, TExaminerList::Procedures, entries, 0, Settings, Progress);

    EXPECT_EQ((Lines{entries[0].SubItems[1], entries[1].SubItems[1], entries[2].SubItems[1]}), (Lines{"2", "7", "16"}));
    EXPECT_EQ(Text.Line(3), "AddDebug(Self, 'procedure TForm1.A(it''s: Integer);', mtGeneral, '','UniqueStr_1000',"
                            "UnitFileName, '');");
    EXPECT_EQ(Text.Line(8), "AddDebug(nil, 'procedure B;', mtGeneral, '','UniqueStr_1001',UnitFileName, '');");
    EXPECT_EQ(Text.Line(17), "AddDebug(nil, 'procedure C;', mtGeneral, '','UniqueStr_1002',UnitFileName, '');");
    EXPECT_EQ(Text.Line(16), "begin");
    EXPECT_EQ(Text.Count(), 19);
}

TEST_F(TraceCallPass, AHandlerGetsAnErrorCallBelowTheLineAfterExceptWithItsNumberAsMessage)
{
    TListEntries entries = Scan(TExaminerList::Exceptions);
    ASSERT_EQ(entries.size(), 1u);
    entries[0].Selected = true;
    InsertTraceCalls(Text, TExaminerList::Exceptions, entries, 0, Settings, Progress);
    EXPECT_EQ(entries[0].SubItems[0], "10");
    EXPECT_EQ(Text.Line(10), "    Z;");
    EXPECT_EQ(Text.Line(11), "  AddDebug(nil, '10', mtError, '','UniqueStr_1000',UnitFileName, '');");
    EXPECT_EQ(Text.Line(12), "  end;");
}

TEST_F(TraceCallPass, NothingSelectedStillRunsTheProgressThroughTheList)
{
    TListEntries entries = Scan(TExaminerList::Procedures);
    int steps = 0;
    Progress.Step = [&] { ++steps; };
    InsertTraceCalls(Text, TExaminerList::Procedures, entries, 0, Settings, Progress);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(Text.Count(), 16);
}

TEST(TraceCallPassOrder, ALocalRoutineBeforeTheBodyTakesTheFirstCallAsTheExaminerPlacesIt)
{
    FakeClock clock;
    TWorkingText text = TextOf({"implementation", "procedure TA.Outer;", "  procedure Inner;", "begin", "end;", "begin",
                                "end;"});
    TScanText scan(text);
    TListEntries procedures, functions;
    ScanRoutines(scan, "U", procedures, functions);
    for (TListEntry& entry : procedures) entry.Selected = true;
    InsertTraceCalls(text, TExaminerList::Procedures, procedures, 0, TTraceSettings{2, "", {}}, {});
    // Outer's search finds Inner's BEGIN first; Inner's number then points past that call, so
    // its own call goes below the next BEGIN.
    EXPECT_EQ(LinesOf(text),
              (Lines{"implementation", "procedure TA.Outer;", "  procedure Inner;", "begin",
                     "  AddDebug(Self, 'procedure TA.Outer;', mtGeneral, '','UniqueStr_1000',UnitFileName, '');", "end;",
                     "begin", "  AddDebug(nil, '  procedure Inner;', mtGeneral, '','UniqueStr_1001',UnitFileName, '');",
                     "end;"}));
}

}  // namespace
