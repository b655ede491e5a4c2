// Units instrumented end to end (load, every routine and code mark, save) and compiled with fpc
// before and after.

#include "CodeExaminer.h"
#include "ExaminerTesting.h"
#include "FpcCompiler.h"
#include "PlacementCheck.h"
#include "ScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// One unit instrumented end to end: where it is written, its exact bytes, the examiner settings to
// use, and the text the saved unit must contain.
struct UnitCase {
    const char* Name;
    std::string Folder;      // below the scratch folder; may hold a quote
    // The file's exact bytes, including its line ends and any zero byte.
    std::string Bytes;
    // The number of spaces put before each inserted call. The expected runs show it: 4 gives "
    // ZorvLink.AddDebug", and 0 puts the call at column 0.
    int Indentation = 2;
    // Becomes the last argument of every call, with any quote doubled as in a Pascal string, so
    // "o'host" appears as 'o''host'.
    std::string RemoteComputer;
    std::vector<std::string> Expected;   // runs of text ("\n" between lines) the saved unit must hold; "@" is the scratch folder
    std::string Project;     // when set, the examiner opens this project in the folder's parent
    bool Handlers = false;   // exception handlers get calls too
    // Written under its own unit name in the same folder before the first compile.
    std::string Sibling = {};   // a unit written beside it, which it uses
};

// Joins lines with JoinLines' default separator. The crlf case passes "\r\n" itself instead.
std::string Lf(const std::vector<std::string>& lines) { return JoinLines(lines); }

// The number after UniqueStr follows the order of instrumenting, not the order of the file. In
// routines_that_are_not_methods, Helper gets 1000 and Make gets 1001 although Make comes first,
// because procedures are instrumented before functions. In handler_and_mark_in_initialization, the
// procedure gets 1000, the handler 1001 and the code mark, replaced last, 1002.
const UnitCase Cases[] = {
    {"quotes_in_header_path_and_remote", "it's", Lf({
        "unit Quotes;", "{$mode objfpc}", "interface", "uses", "  SysUtils,", "  Classes;",
        "type TThing = class", "  function Twice(X: Integer): Integer; { it's doubled }", "end;",
        "implementation", "function TThing.Twice(X: Integer): Integer; { it's doubled }", "begin",
        "  Result := 2 * X;", "end;", "end."}),
     2, "o'host",
     {"  ZorvLink.AddDebug(Self, 'function TThing.Twice(X: Integer): Integer; { it''s doubled }', ZorvLink.mtGeneral, '',"
      "'UniqueStr_1000',UnitFileName, 'o''host');",
      "  UnitFileName = '@/it''s/Quotes.pas';", "uses ZorvLink,\n  SysUtils,"}, ""},
    {"routines_that_are_not_methods", "plain", Lf({
        "unit Plain;", "{$mode objfpc}", "interface", "uses SysUtils;", "type TThing = class",
        "  class function Make: TThing;", "end;", "procedure Helper;", "implementation",
        "class function TThing.Make: TThing;", "begin", "  Result := TThing.Create;", "end;",
        "procedure Helper;", "begin", "end;", "end."}),
     2, "",
     {"  ZorvLink.AddDebug(nil, 'procedure Helper;', ZorvLink.mtGeneral, '','UniqueStr_1000',UnitFileName, '');",
      "  ZorvLink.AddDebug(nil, 'class function TThing.Make: TThing;', ZorvLink.mtGeneral, '','UniqueStr_1001',UnitFileName, '');"}, ""},
    {"interface_ends_in_a_conditional", "cond", Lf({
        "unit Cond;", "interface", "uses SysUtils;", "{$ifdef NEVER_DEFINED}", "procedure Hidden;", "{$endif}",
        "implementation", "procedure Shown;", "begin", "end;", "end."}),
     2, "", {"{$endif}\n\nConst\n  UnitFileName = '@/cond/Cond.pas';\n\nimplementation"}, ""},
    {"uses_line_ending_in_a_comment", "comment", Lf({
        "unit Comment;", "interface", "uses SysUtils; // for IntToStr", "implementation", "procedure P;",
        "begin", "end;", "end."}),
     2, "", {"uses ZorvLink, SysUtils; // for IntToStr"}, ""},
    {"constant_present_at_another_indentation", "present", Lf({
        "unit Present;", "interface", "uses SysUtils;", "const", "UnitFileName = 'kept';", "implementation",
        "procedure P;", "begin", "end;", "end."}),
     4, "", {"UnitFileName = 'kept';", "    ZorvLink.AddDebug(nil, 'procedure P;', ZorvLink.mtGeneral, '','UniqueStr_1000',UnitFileName, '');"}, ""},
    {"code_mark_followed_by_code", "marks", Lf({
        "unit Marks;", "{$mode objfpc}", "interface", "uses SysUtils;", "function Check(X: Boolean): Integer;",
        "implementation", "function Check(X: Boolean): Integer;", "begin", "  Result := 0;",
        "  if X then begin {T=INFO M='in';G='Main'} Result := 1; end;", "end;", "end."}),
     2, "",
     {"  if X then begin ZorvLink.AddDebug(nil, 'in', ZorvLink.mtInfo, 'Main','UniqueStr_1001',UnitFileName, ''); Result := 1; end;"}, ""},
    {"crlf_line_ends", "crlf", JoinLines({
        "unit Crlf;", "interface", "uses SysUtils;", "implementation", "procedure P;", "begin", "end;", "end."},
        "\r\n"),
     2, "", {"  ZorvLink.AddDebug(nil, 'procedure P;', ZorvLink.mtGeneral, '','UniqueStr_1000',UnitFileName, '');"}, ""},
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
     {"  except\n  ZorvLink.AddDebug(nil, '20', ZorvLink.mtError, '','UniqueStr_1001',UnitFileName, '');\n    Abort;",
      "    ZorvLink.AddDebug(nil, 'start', ZorvLink.mtInfo, 'init','UniqueStr_1002',UnitFileName, '');",
      "  ZorvLink.AddDebug(Self, 'procedure TThing.Go;', ZorvLink.mtGeneral, '','UniqueStr_1000',UnitFileName, '');"},
     "", true},
    // Each case below broke the unit, or put a call into another routine, when keywords were
    // looked for in comments, strings and directives and calls were placed line by line.
    {"implementation_in_a_comment_and_a_string", "words", Lf({
        "unit Words;", "{ This unit's implementation part is short. }", "{$mode objfpc}", "interface",
        "const Hint = 'see the implementation';", "procedure P;", "implementation", "procedure P;", "begin", "end;",
        "end."}),
     2, "", {"interface\nuses ZorvLink;\n", "procedure P;\n\nConst\n  UnitFileName = '@/words/Words.pas';\n\nimplementation\n"}, ""},
    {"no_uses_clause_anywhere", "bare", Lf({
        "unit Bare;", "interface", "procedure P;", "implementation", "procedure P;", "begin", "end;", "end."}),
     2, "", {"interface\nuses ZorvLink;\n", "  ZorvLink.AddDebug(nil, 'procedure P;', ZorvLink.mtGeneral, '','UniqueStr_1000',UnitFileName, '');"}, ""},
    {"self_only_in_methods_of_classes", "selves", Lf({
        "unit Selves;", "{$mode objfpc}{$modeswitch advancedrecords}{$modeswitch typehelpers}", "interface", "type",
        "  TObj = object", "    procedure Go;", "  end;", "  TRec = record", "    procedure Go;", "  end;",
        "  TRecHelper = record helper for TRec", "    procedure Run;", "  end;",
        "  TIntHelper = type helper for Integer", "    function Twice: Integer;", "  end;", "  generic TBox<T> = class",
        "    procedure Put;", "  end;", "  TCls = class", "    procedure Go;", "    class procedure Make;", "  end;",
        "implementation", "procedure TObj.Go;", "begin", "end;", "procedure TRec.Go;", "begin", "end;",
        "procedure TRecHelper.Run;", "begin", "end;", "function TIntHelper.Twice: Integer;", "begin",
        "  Result := Self * 2;", "end;", "procedure TBox.Put;", "begin", "end;", "procedure TCls.Go;", "begin", "end;",
        "class procedure TCls.Make;", "begin", "end;", "end."}),
     0, "",
     {"procedure TObj.Go;\nbegin\nZorvLink.AddDebug(nil,", "procedure TRec.Go;\nbegin\nZorvLink.AddDebug(nil,",
      "procedure TRecHelper.Run;\nbegin\nZorvLink.AddDebug(nil,", "function TIntHelper.Twice: Integer;\nbegin\nZorvLink.AddDebug(nil,",
      "procedure TBox.Put;\nbegin\nZorvLink.AddDebug(Self,", "procedure TCls.Go;\nbegin\nZorvLink.AddDebug(Self,",
      "class procedure TCls.Make;\nbegin\nZorvLink.AddDebug(nil,"}, ""},
    {"uses_in_a_comment_and_the_clause_in_conditional_branches", "branches", Lf({
        "unit Branches;", "{ This unit uses nothing special; }", "interface", "uses", "{$ifdef WINDOWS}", "  Windows;",
        "{$else}", "  BaseUnix;", "{$endif}", "procedure P;", "implementation", "procedure P;", "begin", "end;", "end."}),
     2, "", {"{ This unit uses nothing special; }", "uses ZorvLink,\n{$ifdef WINDOWS}"}, ""},
    {"handlers_of_exception_classes", "handlers", Lf({
        "unit Handlers;", "{$mode objfpc}", "interface", "uses SysUtils;", "function Parse(const S: string): Integer;",
        "implementation", "function Parse(const S: string): Integer;", "begin", "  Result := 0;",
        "  try", "    Result := StrToInt(S);", "  except", "    on E: EConvertError do", "      Result := -1;", "  end;",
        "  try", "    Result := Result + 1;", "  except", "    on E: EOverflow do Result := -2;",
        "    on E: Exception do", "    begin", "      Result := -3;", "    end;", "  end;",
        "  try", "    Result := Result * 2;", "  except", "    on E: EConvertError do begin Result := 4; end;", "  end;",
        "  try", "    Result := Result - 1;", "  except", "    on E: EConvertError do",
        "      if Result > 0 then Result := 1 else Result := 2", "    else", "      Result := 3;", "  end;",
        "end;", "end."}),
     2, "",
     {"    on E: EConvertError do begin\n  ZorvLink.AddDebug(nil, '17', ZorvLink.mtError, '',",
      "\n      Result := -1 end ;\n  end;",
      "    on E: EOverflow do begin\n  ZorvLink.AddDebug(nil, '24', ZorvLink.mtError, '',",
      "\n                       Result := -2 end ;\n    on E: Exception do\n    begin\n      Result := -3;",
      "    on E: EConvertError do begin\n  ZorvLink.AddDebug(nil, '35', ZorvLink.mtError, '',",
      "\n                                 Result := 4; end;",
      "    on E: EConvertError do begin\n  ZorvLink.AddDebug(nil, '42', ZorvLink.mtError, '',",
      "\n      if Result > 0 then Result := 1 else Result := 2\n     end else\n      Result := 3;"},
     "", true},
    {"message_type_names_of_a_used_unit", "levels", Lf({
        "unit UsesLevels;", "{$mode objfpc}", "interface", "uses SysUtils, Levels;",
        "function Worst(A, B: TLevel): TLevel;", "implementation", "function Worst(A, B: TLevel): TLevel;", "begin",
        "  try", "    if A > B then Result := A else Result := B;", "  except", "    Result := mtError;", "  end;",
        "  {T=WARN M='compared';G='levels'}", "end;", "end."}),
     2, "", {"uses ZorvLink, SysUtils, Levels;", "  except\n  ZorvLink.AddDebug(nil, '16', ZorvLink.mtError, '','UniqueStr_1001',UnitFileName, '');\n    Result := mtError;",
             "  ZorvLink.AddDebug(nil, 'compared', ZorvLink.mtWarning, 'levels',"},
     "", true, Lf({"unit Levels;", "interface", "type TLevel = (mtInfo, mtWarning, mtError);", "implementation", "end."})},
    {"keywords_in_comments_before_and_inside_routines", "remarks", Lf({
        "unit Remarks;", "interface", "procedure P;", "implementation", "{ procedure Old;", "  begin", "  end; }",
        "// function Gone: Integer;", "procedure P;", "var", "  I: Integer; { counted from begin to end }", "begin",
        "  I := 0;", "end;", "end."}),
     2, "", {"begin\n  ZorvLink.AddDebug(nil, 'procedure P;'"}, ""},
    {"begin_and_end_on_one_line_inside_an_indented_body", "oneline", Lf({
        "unit OneLine;", "{$mode objfpc}", "interface", "function Pick(X: Boolean): Integer;", "implementation",
        "function Pick(X: Boolean): Integer;", "  begin", "    if X then begin Result := 1; end", "    else Result := 2;",
        "  end;", "end."}),
     2, "", {"  begin\n    ZorvLink.AddDebug(nil, 'function Pick(X: Boolean): Integer;'"}, ""},
    {"routines_without_a_body_of_their_own_and_local_routines", "drift", Lf({
        "unit Drift;", "{$mode objfpc}", "interface", "procedure First;", "function Sum(N: Integer): Integer;",
        "implementation", "procedure Later; forward;", "function CAbs(X: LongInt): LongInt; cdecl; external 'c' name 'abs';",
        "procedure Raw; assembler; nostackframe;", "asm", "end;", "procedure First;", "begin", "  Later;", "end;",
        "function Sum(N: Integer): Integer;", "  function Half(X: Integer): Integer;", "  begin", "    Result := X div 2;",
        "  end;", "begin", "  Result := Half(N) + N;", "end;", "procedure Later;", "begin", "end;", "end."}),
     2, "",
     {"procedure First;\nbegin\n  ZorvLink.AddDebug(nil, 'procedure First;'",
      "  begin\n    ZorvLink.AddDebug(nil, 'function Half(X: Integer): Integer;'",
      "  end;\nbegin\n  ZorvLink.AddDebug(nil, 'function Sum(N: Integer): Integer;'",
      "procedure Later;\nbegin\n  ZorvLink.AddDebug(nil, 'procedure Later;'"}, ""},
    {"bodies_on_their_header_line", "compact", Lf({
        "unit Compact;", "{$mode objfpc}", "interface", "procedure A;", "function B: Integer;", "implementation",
        "procedure A; begin end;", "function B: Integer; begin Result := 1;", "end;", "end."}),
     2, "",
     {"procedure A; begin\n  ZorvLink.AddDebug(nil, 'procedure A; begin end;'", "                   end;",
      "function B: Integer; begin\n  ZorvLink.AddDebug(nil, 'function B: Integer; begin Result := 1;'",
      "                           Result := 1;\nend;"}, ""},
    {"sections_indented_alone_on_their_lines", "indented", Lf({
        "unit Indented;", "{$mode objfpc}", "      interface", "uses Classes;", "type TThing = class", "  procedure Go;",
        "end;", "      implementation", "procedure TThing.Go;", "begin", "end;", "end."}),
     2, "",
     {"end;\n\nConst\n  UnitFileName = '@/indented/Indented.pas';\n\n      implementation",
      "procedure TThing.Go;\nbegin\n  ZorvLink.AddDebug(Self, 'procedure TThing.Go;'"}, ""},
    {"code_never_compiled_before_routines", "dead", Lf({
        "unit Dead;", "interface", "procedure P;", "implementation", "{$ifdef NEVER_DEFINED}", "macro M(i, last)",
        "  if (i) = (last) then", "    ( ^M');'^M", "{$endif}", "procedure P;", "begin", "end;", "{$ifdef NEVER_DEFINED}",
        "  Sorry, this only copes with 8x8 blocks.", "{$endif}", "procedure Q;", "begin", "end;", "end."}),
     2, "",
     {"procedure P;\nbegin\n  ZorvLink.AddDebug(nil, 'procedure P;'", "procedure Q;\nbegin\n  ZorvLink.AddDebug(nil, 'procedure Q;'"}, ""},
    {"uses_clause_only_in_a_conditional", "onlyif", Lf({
        "unit OnlyIf;", "interface", "{$ifdef NEVER_DEFINED}", "uses SysUtils;", "{$endif}", "procedure P;",
        "implementation", "procedure P;", "begin", "end;", "end."}),
     2, "", {"{$ifdef NEVER_DEFINED}\nuses ZorvLink, SysUtils;\n{$else} uses ZorvLink; {$endif}"}, ""},
    {"uses_clauses_in_conditionals_side_by_side", "platforms", Lf({
        "unit Platforms;", "interface", "{$ifdef NEVER_DEFINED}", "uses Windows;", "{$endif}", "{$ifndef NEVER_DEFINED}",
        "uses SysUtils;", "{$endif}", "procedure P;", "implementation", "procedure P;", "begin", "end;", "end."}),
     2, "", {"uses ZorvLink, Windows;\n{$endif}\n{$ifndef NEVER_DEFINED}\nuses ZorvLink, SysUtils;\n{$endif}"}, ""},
    {"uses_clause_in_one_branch_of_a_conditional", "onebranch", Lf({
        "unit OneBranch;", "interface", "procedure P;", "implementation", "{$ifdef NEVER_DEFINED}", "uses SysUtils;",
        "{$else}", "{$endif}", "procedure P;", "begin", "end;", "end."}),
     2, "", {"{$ifdef NEVER_DEFINED}\nuses ZorvLink, SysUtils;\n{$else} uses ZorvLink;\n{$endif}"}, ""},
    {"a_property_of_the_constant_s_name", "names", Lf({
        "unit Names.Files platform;", "{$mode objfpc}", "interface", "uses Classes;", "type TFile = class", "  private FName: string;",
        "  public", "  property UnitFileName: string read FName;", "  class function Make: TFile;",
        "  function Describe: string;", "end;", "implementation", "class function TFile.Make: TFile;", "begin",
        "  Result := TFile.Create;", "  {T=INFO M='made';G='files'}", "end;", "function TFile.Describe: string;", "begin",
        "  Result := UnitFileName;", "end;", "end."}),
     2, "",
     {"'UniqueStr_1000',Names.Files.UnitFileName, '');", "'UniqueStr_1001',Names.Files.UnitFileName, '');",
      "ZorvLink.AddDebug(nil, 'made', ZorvLink.mtInfo, 'files','UniqueStr_1002',Names.Files.UnitFileName, '');"}, ""},
    {"routines_in_each_branch_of_a_conditional", "alternatives", Lf({
        "unit Alternatives;", "{$mode objfpc}", "interface", "function Pick: Integer;", "procedure Shared(X: Integer);",
        "implementation", "{$ifdef NEVER_DEFINED}", "function Pick: Integer;", "begin", "  Result := 1;", "end;",
        "{$else}", "function Pick: Integer;", "begin", "  Result := 2;", "end;", "{$endif}", "{$ifdef NEVER_DEFINED}",
        "procedure Shared(X: Integer);", "{$else}", "procedure Shared(X: Integer);", "{$endif}", "begin", "end;", "end."}),
     2, "",
     {"{$ifdef NEVER_DEFINED}\nfunction Pick: Integer;\nbegin\n  ZorvLink.AddDebug(nil, 'function Pick: Integer;'",
      "{$else}\nfunction Pick: Integer;\nbegin\n  ZorvLink.AddDebug(nil, 'function Pick: Integer;'",
      "{$endif}\nbegin\n  ZorvLink.AddDebug(nil, 'procedure Shared(X: Integer);'"}, ""},
    {"routines_indented_by_tabs", "tabs", Lf({
        "unit Tabs;", "interface", "procedure P;", "implementation", "procedure P;", "\tprocedure Inner;", "\tbegin\t",
        "\tend;", "begin", "  Inner;", "end;", "end."}),
     2, "", {"\tprocedure Inner;\n\tbegin\t\n\t  ZorvLink.AddDebug(nil, 'procedure Inner;'"}, ""},
    {"a_first_branch_whose_begin_and_end_do_not_pair", "unpaired", Lf({
        "unit Unpaired;", "interface", "procedure P(X: Boolean);", "procedure Q;", "implementation",
        "procedure P(X: Boolean);", "begin", "{$ifdef NEVER_DEFINED}", "  if X then begin", "  end else", "{$else}",
        "  if X then begin", "  end else begin", "{$endif}", "    X := not X;", "  end;", "end;", "procedure Q;", "begin",
        "end;", "end."}),
     2, "", {"procedure Q;\nbegin\n  ZorvLink.AddDebug(nil, 'procedure Q;'"}, ""},
};

// Lets GoogleTest show a case by its Name.
void PrintTo(const UnitCase& c, std::ostream* out) { *out << c.Name; }

class InstrumentedUnit : public testing::TestWithParam<UnitCase> {};

// Reads the name from the first line, from column 5 up to the first ';' or space. For example,
// "unit Names.Files platform;" gives "Names.Files", so the file is Names.Files.pas.
std::string UnitName(const std::string& bytes) { return bytes.substr(5, bytes.find_first_of("; ", 5) - 5); }

TEST_P(InstrumentedUnit, CompilesBeforeAndAfter)
{
    const UnitCase& c = GetParam();
    ScratchFolder folder;
    std::string top = folder.Path();
    // Path() with its last character dropped. It replaces "@" in the expected runs, which write
    // the separator after "@" themselves, as in '@/lib/Lib.pas'.
    top.pop_back();
    std::filesystem::create_directories(folder.Path(c.Folder));
    std::string unitFile = folder.Path(c.Folder + "/" + UnitName(c.Bytes) + ".pas");
    // Written byte for byte, so CRLF line ends and the bytes after a zero byte reach the examiner
    // unchanged.
    WriteBytes(unitFile, c.Bytes);
    std::filesystem::create_directories(folder.Path("before"));
    std::filesystem::create_directories(folder.Path("after"));
    std::vector<std::string> units = {folder.Path(c.Folder)};
    // The sibling goes into the unit's folder, the only unit path given, so both compiles find it.
    if (!c.Sibling.empty()) WriteBytes(folder.Path(c.Folder + "/" + UnitName(c.Sibling) + ".pas"), c.Sibling);
    // The unit must compile as given; otherwise a failure after instrumenting would show nothing
    // about the examiner.
    FpcResult before = CompileWithFpc(unitFile, folder.Path("before"), units);
    ASSERT_TRUE(before.Compiled) << before.Output;

    std::string chosen = unitFile;
    // With a project, the examiner opens proj/P.dpr, a folder beside the unit's, and reaches the
    // unit through the project's relative "in" path. The file checked afterwards is still
    // unitFile.
    if (!c.Project.empty()) {
        std::filesystem::create_directories(folder.Path("proj"));
        chosen = folder.Path("proj/P.dpr");
        WriteBytes(chosen, c.Project);
    }
    FakeClock clock;
    TCodeExaminer examiner(chosen);
    examiner.Pause = {};
    examiner.IndentationSpaces = c.Indentation;
    // The remote name and the folder path both have their quotes doubled. In
    // quotes_in_header_path_and_remote, the folder "it's" shows as '@/it''s/Quotes.pas'.
    examiner.RemoteComputer = c.RemoteComputer;
    examiner.OpenChosenFile();
    // The lists are instrumented in this order, and the UniqueStr numbers follow it. Exception
    // handlers are instrumented only when the case asks for it.
    for (TExaminerList list : {TExaminerList::Procedures, TExaminerList::Functions, TExaminerList::Exceptions}) {
        if (list == TExaminerList::Exceptions && !c.Handlers) continue;
        // In self_only_in_methods_of_classes, the expected runs pass Self only for methods of
        // classes, including the generic TBox. They pass nil for methods of objects, records and
        // helpers, and for class methods.
        for (TListEntry& entry : examiner.List(list)) entry.Selected = true;
        examiner.AddDebugCode(list);
    }
    // Every code mark is accepted, so each mark comment becomes a call. A mark inside a string
    // literal stays as it is.
    examiner.ReplaceCodeMarks([](const AnsiString&) { return true; });
    examiner.SaveUnit();

    // SaveUnit writes over the unit's own file, even when a project was opened, so the saved text
    // is read back from there.
    std::string saved = ReadBytes(unitFile);
    TWorkingText text;
    text.LoadFromBytes(saved);
    // The saved text is reloaded and rejoined line by line, so one expected run can span several
    // lines with "\n" between them.
    std::string lines = JoinLines(LinesOf(text));
    // Each run must appear somewhere in the saved text. In bodies_on_their_header_line, the "end;"
    // that follows A's call keeps column 19, the width of "procedure A; begin ". In
    // handlers_of_exception_classes, "Result := -2" keeps column 23, the width of "    on E:
    // EOverflow do ", and the on clause's statement is wrapped in begin and end.
    for (std::string run : c.Expected) {
        // Only the first "@" in a run is replaced.
        if (size_t at = run.find('@'); at != std::string::npos) run.replace(at, 1, top);
        EXPECT_NE(lines.find(run), std::string::npos) << run << "\nnot in\n" << saved;
    }

    // CheckPlacement's Misplaced and Missing counts must both be zero, and Detail is printed when
    // they are not.
    TPlacement placement = CheckPlacement(text);
    EXPECT_EQ(placement.Misplaced, 0) << placement.Detail;
    EXPECT_EQ(placement.Missing, 0) << placement.Detail;
    // After instrumenting, the unit must still compile with the same unit path.
    FpcResult after = CompileWithFpc(unitFile, folder.Path("after"), units);
    EXPECT_TRUE(after.Compiled) << after.Output << "\n" << saved;
    // The saved file must keep the input's line ends. Every line feed must be preceded by a
    // carriage return exactly when the input held any CRLF, and the first line feed that breaks
    // this stops the test with its offset.
    bool crlf = c.Bytes.find("\r\n") != std::string::npos;
    for (size_t i = 0; i < saved.size(); ++i)
        if (saved[i] == '\n') {
            // The i > 0 test keeps a line feed at offset 0 from reading before the start of the
            // string.
            ASSERT_EQ(i > 0 && saved[i - 1] == '\r', crlf) << "line end at " << i;
        }
    // When the input holds a zero byte, the saved file from its first zero byte onward must equal
    // the input from its own zero byte. In zero_byte_after_the_end, that tail is "\0 trailing\n".
    if (size_t zero = c.Bytes.find('\0'); zero != std::string::npos) {
        EXPECT_EQ(saved.substr(saved.find('\0')), c.Bytes.substr(zero));
    }
}

// The case Name becomes part of the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Faults, InstrumentedUnit, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
