// Programs built on a unit before and after the unit is instrumented in every procedure and
// function, with its code marks replaced: the program prints and exits as before, and the calls
// that run are the ones the unit's compiled code holds. A stand-in ZorvLink writes each message to
// standard error; the unit itself is also compiled against the real one.

#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "FpcCompiler.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using Lines = std::vector<std::string>;

// One program built on one unit and compiled with the same symbols before and after instrumenting,
// plus the lines the tracing ZorvLink must write.
struct ProgramCase {
    const char* Name;
    Lines Unit;
    Lines Program;           // uses the unit
    Lines Defines;           // symbols defined for both compiles
    Lines Traces;            // the messages the instrumented program sends, in order
};

// A function in each branch of an elseif chain, and a procedure in each branch of a conditional
// inside another's else branch.
const Lines Branches = {
    "unit Branches;", "{$mode objfpc}", "interface", "function Pick: Integer;", "procedure Say;", "implementation",
    "{$if defined(FIRST)}", "function Pick: Integer;", "begin", "  Result := 1;", "end;",
    "{$elseif defined(SECOND)}", "function Pick: Integer;", "begin", "  Result := 2;", "end;",
    "{$else}", "function Pick: Integer;", "begin", "  Result := 3;", "end;", "{$endif}",
    "{$ifdef FIRST}", "procedure Say;", "begin", "  WriteLn('first');", "end;",
    "{$else}", "{$ifdef SECOND}", "procedure Say;", "begin", "  WriteLn('second');", "end;",
    "{$else}", "procedure Say;", "begin", "  WriteLn('neither');", "end;", "{$endif}", "{$endif}",
    "end."};
// Prints Say's line and exits with Pick's result. The exit code, 1, 2 or 3, shows which branch of
// Pick was compiled.
const Lines BranchesProgram = {"program Prog;", "uses Branches;", "begin", "  Say;", "  Halt(Pick);", "end."};

// Traces are header texts and mark messages in the order they are called. In
// a_unit_with_its_own_AddDebug, the program's AddDebug('x') sends that procedure's header and
// Twice sends its own. Twice's AddDebug('twice') then sends the first header again, and the mark
// sends 'doubled'. In code_mark_text_in_a_string only the comment mark becomes a call, while the
// one inside the string literal stays text.
const ProgramCase Cases[] = {
    {"first_branches", Branches, BranchesProgram, {"FIRST"}, {"procedure Say;", "function Pick: Integer;"}},
    {"elseif_branch_and_first_branch_inside_else", Branches, BranchesProgram, {"SECOND"},
     {"procedure Say;", "function Pick: Integer;"}},
    {"last_branches", Branches, BranchesProgram, {}, {"procedure Say;", "function Pick: Integer;"}},
    {"one_header_with_a_body_in_each_branch",
     {"unit Bodies;", "interface", "procedure Run;", "implementation", "procedure Run;", "{$ifdef FAST}", "begin",
      "  WriteLn('fast');", "end;", "{$else}", "begin", "  WriteLn('slow');", "end;", "{$endif}", "end."},
     {"program Prog;", "uses Bodies;", "begin", "  Run;", "end."}, {}, {"procedure Run;"}},
    {"generic_class_with_uses_only_in_the_implementation",
     {"unit Cells;", "{$mode objfpc}", "interface", "type", "  generic TCell<T> = class", "    Value: T;",
      "    procedure Put(const AValue: T);", "  end;", "implementation", "uses SysUtils;",
      "procedure TCell.Put(const AValue: T);", "begin", "  Value := AValue;", "end;", "end."},
     {"program Prog;", "{$mode objfpc}", "uses Cells;", "type TIntCell = specialize TCell<Integer>;",
      "var C: TIntCell;", "begin", "  C := TIntCell.Create;", "  C.Put(7);", "  WriteLn(C.Value);", "  C.Free;",
      "  Halt(7);", "end."},
     {}, {"procedure TCell.Put(const AValue: T);"}},
    {"delphi_generic_class_with_uses_only_in_the_implementation",
     {"unit DCells;", "{$mode delphi}", "interface", "type", "  TCell<T> = class", "    Value: T;",
      "    procedure Put(const AValue: T);", "  end;", "implementation", "uses SysUtils;",
      "procedure TCell<T>.Put(const AValue: T);", "begin", "  Value := AValue;", "end;", "end."},
     {"program Prog;", "{$mode delphi}", "uses DCells;", "var C: TCell<Integer>;", "begin",
      "  C := TCell<Integer>.Create;", "  C.Put(5);", "  WriteLn(C.Value);", "  C.Free;", "end."},
     {}, {"procedure TCell<T>.Put(const AValue: T);"}},
    {"implementation_on_the_units_first_line",
     {"unit Tiny; {$mode objfpc} interface function Answer: Integer; implementation", "function Answer: Integer;", "begin",
      "  Result := 42;", "end;", "end."},
     {"program Prog;", "uses Tiny;", "begin", "  Halt(Answer);", "end."}, {}, {"function Answer: Integer;"}},
    {"implementation_on_the_interface_line",
     {"unit Tiny2; {$mode objfpc}", "interface function Answer: Integer; implementation", "function Answer: Integer;", "begin",
      "  Result := 43;", "end;", "end."},
     {"program Prog;", "uses Tiny2;", "begin", "  Halt(Answer);", "end."}, {}, {"function Answer: Integer;"}},
    {"code_mark_text_in_a_string",
     {"unit Templates;", "{$mode objfpc}", "interface", "function Template: string;", "implementation", "function Template: string;",
      "begin", "  Result := 'template {T=INFO M=x;G=y}';", "  {T=WARN M='made';G='templates'}", "end;", "end."},
     {"program Prog;", "uses Templates;", "begin", "  WriteLn(Template);", "end."}, {},
     {"function Template: string;", "made"}},
    {"a_unit_with_its_own_AddDebug",
     {"unit Own;", "{$mode objfpc}", "interface", "procedure AddDebug(const S: string);",
      "function Twice(X: Integer): Integer;", "implementation", "procedure AddDebug(const S: string);", "begin",
      "  WriteLn('own: ', S);", "end;", "function Twice(X: Integer): Integer;", "begin", "  AddDebug('twice');",
      "  Result := 2 * X;", "  {T=INFO M='doubled';G='own'}", "end;", "end."},
     {"program Prog;", "uses Own;", "begin", "  AddDebug('x');", "  Halt(Twice(4));", "end."}, {},
     {"procedure AddDebug(const S: string);", "function Twice(X: Integer): Integer;",
      "procedure AddDebug(const S: string);", "doubled"}},
    {"a_local_routine",
     {"unit Outer;", "{$mode objfpc}", "interface", "function Sum(N: Integer): Integer;", "implementation",
      "function Sum(N: Integer): Integer;", "  function Half(X: Integer): Integer;", "  begin",
      "    Result := X div 2;", "  end;", "begin", "  Result := Half(N) + N;", "end;", "end."},
     {"program Prog;", "uses Outer;", "begin", "  WriteLn(Sum(10));", "end."}, {},
     {"function Sum(N: Integer): Integer;", "function Half(X: Integer): Integer;"}},
    {"a_unit_without_a_uses_clause",
     {"unit Bare;", "{$mode objfpc}", "interface", "function One: Integer;", "implementation", "function One: Integer;", "begin",
      "  Result := 1;", "end;", "end."},
     {"program Prog;", "uses Bare;", "begin", "  Halt(One);", "end."}, {}, {"function One: Integer;"}},
};

// Lets GoogleTest show a case by its Name.
void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.Name; }

class InstrumentedProgram : public testing::TestWithParam<ProgramCase> {};

// Splits on line feeds and drops any text after the last one. For example, "a\nb" gives {"a"}, and
// empty output gives no lines.
Lines LinesOfOutput(const std::string& output)
{
    Lines lines;
    std::string line;
    for (char c : output) {
        if (c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    return lines;
}

TEST_P(InstrumentedProgram, RunsAsBeforeAndSendsTheCallsOfTheCompiledBranches)
{
    const ProgramCase& c = GetParam();
    ScratchFolder folder;
    for (const char* sub : {"src", "before", "after", "unit", "stub"}) std::filesystem::create_directories(folder.Path(sub));
    // Takes the unit name from the first line, from column 5 up to the first ';' or space. For
    // example, "unit Tiny; {$mode objfpc} ..." gives "Tiny", so the file name matches the unit.
    std::string unitName = c.Unit[0].substr(5, c.Unit[0].find_first_of("; ", 5) - 5);
    std::string unitFile = folder.Path("src/" + unitName + ".pas");
    std::string programFile = folder.Path("src/Prog.pas");
    WriteBytes(unitFile, JoinLines(c.Unit));
    WriteBytes(programFile, JoinLines(c.Program));
    std::vector<std::string> defines;
    // Each symbol becomes an fpc -d option and is passed first in every compile, so all the builds
    // see the same branches.
    for (const std::string& symbol : c.Defines) defines.push_back("-d" + symbol);
    std::vector<std::string> src = {folder.Path("src")};

    // The program is built from the unchanged unit and run first, giving the output, errors and
    // exit code the traced run must match.
    FpcResult before = CompileWithFpc(programFile, folder.Path("before"), src, defines);
    ASSERT_TRUE(before.Compiled) << before.Output;
    ProgramRun plain = RunProgram(folder.Path("before/Prog"));

    FakeClock clock;
    TCodeExaminer examiner(unitFile);
    examiner.Pause = {};
    examiner.OpenChosenFile();
    // Procedures and functions are each listed, fully selected and instrumented in turn. Then
    // every code mark is replaced, and the unit is saved over its source file.
    for (TExaminerList list : {TExaminerList::Procedures, TExaminerList::Functions}) {
        for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
        examiner.AddDebugCode(list);
    }
    examiner.ReplaceCodeMarks([](const AnsiString&) { return true; });
    examiner.SaveUnit();
    std::string saved = ReadBytes(unitFile);

    // The saved unit is also compiled on its own, with only the client folder that CompileWithFpc
    // adds on its unit path, so it is checked against the real ZorvLink. EXPECT lets the test go
    // on to the traced run.
    FpcResult unit = CompileWithFpc(unitFile, folder.Path("unit"), {}, defines);
    EXPECT_TRUE(unit.Compiled) << unit.Output << "\n" << saved;
    // The tracing unit is written to stub. Its -Fu is appended after the defines, so it goes
    // before the client folder that CompileWithFpc adds after the first arguments.
    WriteTracingZorvLink(folder.Path("stub"));
    std::vector<std::string> first = defines;
    first.push_back("-Fu" + folder.Path("stub"));
    FpcResult after = CompileWithFpc(programFile, folder.Path("after"), src, first);
    ASSERT_TRUE(after.Compiled) << after.Output << "\n" << saved;
    // Runs with no extra environment, because the tracing unit itself writes the messages.
    ProgramRun traced = RunProgram(folder.Path("after/Prog"));

    EXPECT_EQ(traced.ExitCode, plain.ExitCode) << saved;
    EXPECT_EQ(traced.Output, plain.Output) << saved;
    // The plain program writes nothing to standard error, so every line of traced.Errors comes
    // from the tracing unit's WriteLn.
    EXPECT_EQ(plain.Errors, "");
    EXPECT_EQ(LinesOfOutput(traced.Errors), c.Traces) << saved;
}

// The case Name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Faults, InstrumentedProgram, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
