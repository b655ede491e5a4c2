// Units instrumented end to end (load, every routine and code mark, save) and compiled with fpc
// before and after.

#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "FpcCompiler.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct UnitCase {
    const char* Name;
    std::string Folder;      // below the scratch folder; may hold a quote
    std::string Bytes;
    int Indentation = 2;
    std::string RemoteComputer;
    std::vector<std::string> Expected;   // runs of lines ("\n" between) the saved unit must hold; "@" is the scratch folder
    std::string Project;     // when set, the examiner opens this project in the folder's parent
    bool Handlers = false;   // exception handlers get calls too
};

std::string Lf(const std::vector<std::string>& lines) { return JoinLines(lines); }

const UnitCase Cases[] = {
    {"quotes_in_header_path_and_remote", "it's", Lf({
        "unit Quotes;", "{$mode objfpc}", "interface", "uses", "  SysUtils,", "  Classes;",
        "type TThing = class", "  function Twice(X: Integer): Integer; { it's doubled }", "end;",
        "implementation", "function TThing.Twice(X: Integer): Integer; { it's doubled }", "begin",
        "  Result := 2 * X;", "end;", "end."}),
     2, "o'host",
     {"  AddDebug(Self, 'function TThing.Twice(X: Integer): Integer; { it''s doubled }', mtGeneral, '',"
      "'UniqueStr_1000',UnitFileName, 'o''host');",
      "  UnitFileName = '@/it''s/Quotes.pas';", "  Classes, ZorvLink;"}, ""},
    {"routines_that_are_not_methods", "plain", Lf({
        "unit Plain;", "{$mode objfpc}", "interface", "uses SysUtils;", "type TThing = class",
        "  class function Make: TThing;", "end;", "procedure Helper;", "implementation",
        "class function TThing.Make: TThing;", "begin", "  Result := TThing.Create;", "end;",
        "procedure Helper;", "begin", "end;", "end."}),
     2, "",
     {"  AddDebug(nil, 'procedure Helper;', mtGeneral, '','UniqueStr_1000',UnitFileName, '');",
      "  AddDebug(nil, 'class function TThing.Make: TThing;', mtGeneral, '','UniqueStr_1001',UnitFileName, '');"}, ""},
    {"interface_ends_in_a_conditional", "cond", Lf({
        "unit Cond;", "interface", "uses SysUtils;", "{$ifdef NEVER_DEFINED}", "procedure Hidden;", "{$endif}",
        "implementation", "procedure Shown;", "begin", "end;", "end."}),
     2, "", {"{$endif}\n\nConst\n  UnitFileName = '@/cond/Cond.pas';\n\nimplementation"}, ""},
    {"uses_line_ending_in_a_comment", "comment", Lf({
        "unit Comment;", "interface", "uses SysUtils; // for IntToStr", "implementation", "procedure P;",
        "begin", "end;", "end."}),
     2, "", {"uses SysUtils, ZorvLink; // for IntToStr"}, ""},
    {"constant_present_at_another_indentation", "present", Lf({
        "unit Present;", "interface", "uses SysUtils;", "const", "UnitFileName = 'kept';", "implementation",
        "procedure P;", "begin", "end;", "end."}),
     4, "", {"UnitFileName = 'kept';", "    AddDebug(nil, 'procedure P;', mtGeneral, '','UniqueStr_1000',UnitFileName, '');"}, ""},
    {"code_mark_followed_by_code", "marks", Lf({
        "unit Marks;", "{$mode objfpc}", "interface", "uses SysUtils;", "function Check(X: Boolean): Integer;",
        "implementation", "function Check(X: Boolean): Integer;", "begin", "  Result := 0;",
        "  if X then begin {T=INFO M='in';G='Main'} Result := 1; end;", "end;", "end."}),
     2, "",
     {"  if X then begin AddDebug(nil, 'in', mtInfo, 'Main','UniqueStr_1001',UnitFileName, ''); Result := 1; end;"}, ""},
    {"crlf_line_ends", "crlf", JoinLines({
        "unit Crlf;", "interface", "uses SysUtils;", "implementation", "procedure P;", "begin", "end;", "end."},
        "\r\n"),
     2, "", {"  AddDebug(nil, 'procedure P;', mtGeneral, '','UniqueStr_1000',UnitFileName, '');"}, ""},
    {"zero_byte_after_the_end", "zero", Lf({
        "unit Zero;", "interface", "uses SysUtils;", "implementation", "procedure P;", "begin", "end;", "end."}) +
        std::string("\0 trailing\n", 11),
     2, "", {"end."}, ""},
    {"project_unit_in_a_parent_folder", "lib", Lf({
        "unit Lib;", "interface", "uses SysUtils;", "implementation", "procedure P;", "begin", "end;", "end."}),
     2, "", {"  UnitFileName = '@/lib/Lib.pas';"},
     Lf({"program P;", "uses", "  Lib in '..\\lib\\Lib.pas';", "begin", "end."})},
    {"handler_and_mark_in_initialization", "init", Lf({
        "unit Init;", "{$mode objfpc}", "interface", "uses SysUtils;", "type TThing = class", "  procedure Go;",
        "end;", "implementation", "procedure TThing.Go;", "begin", "end;", "initialization", "  try",
        "    {T=INFO M='start';G='init'}", "  except", "    Abort;", "  end;", "end."}),
     2, "",
     {"    Abort;\n  AddDebug(nil, '20', mtError, '','UniqueStr_1001',UnitFileName, '');\n  end;",
      "    AddDebug(nil, 'start', mtInfo, 'init','UniqueStr_1002',UnitFileName, '');",
      "  AddDebug(Self, 'procedure TThing.Go;', mtGeneral, '','UniqueStr_1000',UnitFileName, '');"},
     "", true},
};

void PrintTo(const UnitCase& c, std::ostream* out) { *out << c.Name; }

class InstrumentedUnit : public testing::TestWithParam<UnitCase> {};

std::string UnitName(const UnitCase& c) { return c.Bytes.substr(5, c.Bytes.find(';') - 5); }

TEST_P(InstrumentedUnit, CompilesBeforeAndAfter)
{
    const UnitCase& c = GetParam();
    ScratchFolder folder;
    std::string top = folder.Path();
    top.pop_back();
    std::filesystem::create_directories(folder.Path(c.Folder));
    std::string unitFile = folder.Path(c.Folder + "/" + UnitName(c) + ".pas");
    WriteBytes(unitFile, c.Bytes);
    std::filesystem::create_directories(folder.Path("before"));
    std::filesystem::create_directories(folder.Path("after"));
    FpcResult before = CompileWithFpc(unitFile, folder.Path("before"));
    ASSERT_TRUE(before.Compiled) << before.Output;

    std::string chosen = unitFile;
    if (!c.Project.empty()) {
        std::filesystem::create_directories(folder.Path("proj"));
        chosen = folder.Path("proj/P.dpr");
        WriteBytes(chosen, c.Project);
    }
    FakeClock clock;
    TCodeExaminer examiner(chosen);
    examiner.Pause = {};
    examiner.IndentationSpaces = c.Indentation;
    examiner.RemoteComputer = c.RemoteComputer;
    examiner.OpenChosenFile();
    for (TExaminerList list : {TExaminerList::Procedures, TExaminerList::Functions, TExaminerList::Exceptions}) {
        if (list == TExaminerList::Exceptions && !c.Handlers) continue;
        for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
        examiner.AddDebugCode(list);
    }
    examiner.ReplaceCodeMarks([](const AnsiString&) { return true; });
    examiner.SaveUnit();

    std::string saved = ReadBytes(unitFile);
    TWorkingText text;
    text.LoadFromBytes(saved);
    std::string lines = JoinLines(LinesOf(text));
    for (std::string run : c.Expected) {
        if (size_t at = run.find('@'); at != std::string::npos) run.replace(at, 1, top);
        EXPECT_NE(lines.find(run + "\n"), std::string::npos) << run << "\nnot in\n" << saved;
    }

    FpcResult after = CompileWithFpc(unitFile, folder.Path("after"));
    EXPECT_TRUE(after.Compiled) << after.Output << "\n" << saved;
    bool crlf = c.Bytes.find("\r\n") != std::string::npos;
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] == '\n') {
            ASSERT_EQ(i > 0 && saved[i - 1] == '\r', crlf) << "line end at " << i;
        }
    if (size_t zero = c.Bytes.find('\0'); zero != std::string::npos) {
        EXPECT_EQ(saved.substr(saved.find('\0')), c.Bytes.substr(zero));
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, InstrumentedUnit, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
