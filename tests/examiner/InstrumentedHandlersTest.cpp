// Programs whose unit has its exception handlers instrumented: compiled with fpc before and
// after, run both times, and run after against a stand-in client library that logs each call,
// so each call is seen to run exactly when its handler does.

#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "FpcCompiler.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One case: the statements of the Handled unit's Run function, and how many handler calls the
// instrumented program's two runs must log.
struct HandlerProgram {
    const char* Name;
    std::vector<std::string> Run;   // the statements of "function Run(K: Integer): string", which the program calls with 0 and 1
    int Traces;                     // the handlers' calls that run: one per exception handled
};

// Lets GoogleTest show a case by its Name instead of dumping its bytes.
void PrintTo(const HandlerProgram& c, std::ostream* out) { *out << c.Name; }

// Run(0) raises where the code says so, Run(1) does not.
const HandlerProgram Programs[] = {
    {"empty_handler_statement",
     {"Result := 'ok';", "try", "  if K = 0 then Abort;", "except", "  on E: EAbort do;", "end;"}, 1},
    {"handler_on_the_except_line",
     {"try", "  if K = 0 then Abort;", "  Result := 'ok';", "except on E: EAbort do", "  Result := 'same line';", "end;"}, 1},
    {"whole_try_on_one_line",
     {"try if K = 0 then Abort; Result := 'ok'; except on E: EAbort do Result := 'inline'; end;"}, 1},
    {"first_statement_over_several_lines",
     {"try", "  if K = 0 then Abort;", "  Result := 'ok';", "except", "  if K = 0 then", "    Result := 'zero'", "  else",
      "    Result := 'other';", "end;"}, 1},
    {"empty_statement_list", {"Result := 'ok';", "try if K = 0 then Abort; except end;", "Result := Result + '!';"}, 1},
    {"raise_again", {"try", "  if K = 0 then Abort;", "  Result := 'ok';", "except", "  raise;", "end;"}, 1},
    {"handler_only_in_a_branch_not_compiled",
     {"Result := 'ok';", "try", "  if K = 0 then Abort;", "except", "{$ifdef NEVER_DEFINED}", "  on E: Exception do",
      "    Result := 'debug'", "{$endif}", "end;"}, 0},
    {"directive_after_except",
     {"Result := 'ok';", "try", "  if K = 0 then Abort;", "except {$ifdef NEVER_DEFINED}", "  Result := 'debug';", "{$endif}",
      "end;"}, 1},
    {"except_in_a_string_and_a_comment",
     {"Result := 'nothing to catch ' + 'except ';", "if K = 0 then Result := Result + 'zero'; // all except zero"}, 0},
};

// Calls Run(0) and then Run(1), printing each result. An exception that leaves Run prints its
// class name and sets exit code 3 without ending the loop. So raise_again still runs Run(1) and
// ends with code 3, both before and after instrumenting.
const char* const MainProgram =
    "program Main;\n{$mode objfpc}\nuses SysUtils, Handled;\nvar K: Integer;\nbegin\n  for K := 0 to 1 do\n    try\n"
    "      WriteLn(Run(K));\n    except\n      on E: Exception do begin WriteLn('raised ', E.ClassName); ExitCode := 3; end;\n"
    "    end;\nend.\n";

class InstrumentedHandlers : public testing::TestWithParam<HandlerProgram> {};

TEST_P(InstrumentedHandlers, RunAsBeforeAndTraceEachHandledException)
{
    // The unit is built around the case's statements, each indented two spaces and followed by the
    // function's end and the unit's end.
    std::vector<std::string> unit = {"unit Handled;", "{$mode objfpc}", "interface", "function Run(K: Integer): string;",
                                     "implementation", "uses SysUtils;", "function Run(K: Integer): string;", "begin"};
    for (const std::string& statement : GetParam().Run) unit.push_back("  " + statement);
    unit.insert(unit.end(), {"end;", "end."});
    ScratchFolder folder;
    std::string source = folder.Path("src");
    std::filesystem::create_directories(source);
    std::string unitFile = source + "/Handled.pas";
    // Both builds compile this same file, so the before build has to be made before the examiner
    // rewrites it.
    WriteBytes(unitFile, JoinLines(unit));
    WriteBytes(source + "/Main.pas", MainProgram);
    // Compiles Main.pas into the named folder, with the source folder as both include and unit
    // path, and returns the executable's path. EXPECT lets the test go on to the runs and report
    // their differences too.
    auto build = [&](const std::string& name) {
        std::string out = folder.Path(name);
        std::filesystem::create_directories(out);
        FpcResult compiled = CompileWithFpc(source + "/Main.pas", out, {source});
        EXPECT_TRUE(compiled.Compiled) << compiled.Output << "\n" << ReadBytes(unitFile);
        return out + "/Main";
    };
    std::string log = folder.Path("traces.log");
    // Both runs get this environment. LD_LIBRARY_PATH makes the loader search the trace library's
    // folder first, and ZORVANE_TRACE_LOG names the file the calls are logged to.
    std::vector<std::string> environment = {"LD_LIBRARY_PATH=" ZORVANE_TRACE_LOG_DIR, "ZORVANE_TRACE_LOG=" + log};

    ProgramRun before = RunProgram(build("before"), environment);
    TCodeExaminer examiner(unitFile);
    examiner.Pause = {};
    examiner.OpenChosenFile();
    // Every handler the examiner lists is selected, so each one gets a call.
    for (TListEntry& entry : examiner.List(TExaminerList::Exceptions)) entry.Selected = true;
    examiner.AddDebugCode(TExaminerList::Exceptions);
    examiner.SaveUnit();
    ProgramRun after = RunProgram(build("after"), environment);

    // Instrumenting must leave the program's standard output, standard error and exit code as they
    // were.
    EXPECT_EQ(after.Output, before.Output);
    EXPECT_EQ(after.Errors, before.Errors);
    EXPECT_EQ(after.ExitCode, before.ExitCode);
    std::vector<std::string> traces = LinesOf(TextOf({ReadBytes(log)}));
    traces.pop_back();   // after the last line end
    EXPECT_EQ(int(traces.size()), GetParam().Traces) << ReadBytes(log) << "\n" << ReadBytes(unitFile);
    // Each logged line must begin with "3 ". For example, in empty_handler_statement only Run(0)
    // reaches the handler, so the log must hold exactly one line.
    for (const std::string& trace : traces) EXPECT_EQ(trace.substr(0, 2), "3 ") << trace;
}

// The case Name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Handlers, InstrumentedHandlers, testing::ValuesIn(Programs),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
