/*
 * Tests the tokenizer and the routine finder on small units built from lines. TPascalCode blanks
 * comments, strings and directives, upper-cases the rest and marks conditional branches.
 * TRoutineBodies, built on that token stream, pairs each routine header with the BEGIN of its own
 * statement part, and Around maps a line to the innermost routine around it. Lines are 0-based in
 * the calls and 1-based in the expected tuples.
 */
#include "ExaminerTesting.h"
#include "RoutineBodies.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

TEST(PascalCode, CommentsStringsAndDirectivesAreBlankedAndTheirWordsAreNoTokens)
{
    TWorkingText text = TextOf({"uses A; // uses B;", "x := 'begin' + #13#10'it''s'; { begin", "  still } y (* z *) w",
                                "{$ifdef X} begin {$endif}"});
    TPascalCode code(text);
    EXPECT_EQ(code.Code(0), "USES A;           ");
    EXPECT_EQ(code.Code(1), "X :=         +              ;        ");
    EXPECT_EQ(code.Code(2), "          Y         W");
    EXPECT_TRUE(code.EndsInComment(1));
    EXPECT_FALSE(code.EndsInComment(2));
    Lines words;
    for (const TCodeToken& token : code.Tokens())
        if (token.Kind == TTokenKind::Word) words.push_back(std::string(token.Text));
    // The BEGIN inside the conditional stays a token, while the X of the directive and the words
    // of comments and strings do not.
    EXPECT_EQ(words, (Lines{"USES", "A", "X", "Y", "W", "BEGIN"}));
    // Quoted pieces are joined and a doubled quote becomes one, while the #13 between them adds
    // nothing to the value.
    EXPECT_EQ(StringTokenValue("'it''s'#13'x'"), "it'sx");
}

TEST(PascalCode, FreePascalModesNestCommentsAndDelphiModeDoesNot)
{
    TWorkingText nested = TextOf({"{ a { b } begin }", "end"});
    // Without a mode switch braces nest, so the whole first line is one comment and only END
    // remains.
    EXPECT_EQ(TPascalCode(nested).Tokens().size(), 1u);   // END only
    TWorkingText delphi = TextOf({"{$mode delphi}", "{ a { b } begin }", "end"});
    TPascalCode code(delphi);
    const std::vector<TCodeToken>& tokens = code.Tokens();
    // In Delphi mode the first closing brace ends the comment, which leaves BEGIN first and END
    // last of three tokens.
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].Text, "BEGIN");
    EXPECT_EQ(tokens[2].Text, "END");
}

TEST(PascalCode, LaterBranchesOfConditionalsAreMarkedAndIncludeFilesAreTokens)
{
    TWorkingText text = TextOf({"{$ifdef A} a {$else} b {$ifdef C} c {$elseif E} e {$endif} {$endif} d",
                                "{$I body.inc} {$I+} {$I %DATE%}"});
    TPascalCode code(text);
    Lines seen;
    for (const TCodeToken& token : code.Tokens())
        seen.push_back(std::string(token.Text) + (token.LaterBranch ? "*" : "") + (token.EarlierBranch ? "<" : "") +
                       (token.Kind == TTokenKind::Include ? "!" : ""));
    // A star marks a token of a later branch, '<' one of a branch that another branch follows, and
    // '!' an include. C carries both as the first branch of a conditional inside a later branch.
    // {$I+} gives no token, and {$I %DATE%} gives a '' token that is no include.
    EXPECT_EQ(seen, (Lines{"A<", "B*", "C*<", "E*", "D", "{$I body.inc}!", "''"}));
}

struct BodyCase {
    const char* Name;
    Lines Unit;
    // Per procedure or function declared with a header of its own (1-based line): its BEGIN line
    // (0: none) and whether Self is an object there. Method lists of types declare no routines.
    std::vector<std::tuple<int, int, bool>> Bodies;
};

class RoutineBodiesOf : public testing::TestWithParam<BodyCase> {};

TEST_P(RoutineBodiesOf, EachRoutineFindsItsOwnBegin)
{
    TWorkingText text = TextOf(GetParam().Unit);
    TPascalCode code(text);
    TRoutineBodies bodies(code);
    std::vector<std::tuple<int, int, bool>> found;
    // Only procedures and functions are compared; adding one to the 0-based Header and Begin turns
    // a Begin of -1 into the 0 that marks no body.
    for (const TRoutineBody& body : bodies.Routines())
        if (body.ProcedureOrFunction) found.emplace_back(body.Header + 1, body.Begin + 1, body.OfObject);
    EXPECT_EQ(found, GetParam().Bodies);
}

INSTANTIATE_TEST_SUITE_P(
    Units, RoutineBodiesOf,
    testing::Values(
        BodyCase{"local_routines_and_an_indented_begin",
                 {"implementation", "procedure Outer;", "  var I: Integer;", "  procedure Inner;", "  begin", "  end;",
                  "  begin", "    if I > 0 then begin I := 0; end", "  end;"},
                 {{2, 7, false}, {4, 5, false}}},
        BodyCase{"no_bodies_of_their_own",
                 {"implementation", "procedure A; forward;", "function B: Integer; cdecl; external 'c';",
                  "procedure C; assembler;", "asm", "end;", "type TP = procedure(X: Integer) of object;",
                  "var F: function: Integer;", "procedure A;", "begin", "end;"},
                 {{2, 0, false}, {3, 0, false}, {4, 0, false}, {9, 10, false}}},
        BodyCase{"method_lists_and_kinds_of_types",
                 {"interface", "type", "  TCls = class(TObject)", "    procedure M;", "  end;", "  TFwd = class;",
                  "  TMeta = class of TCls;", "  TObj = object", "    procedure M;", "  end;", "  TRec = record",
                  "    case Integer of 0: (A: Integer);", "  end;", "implementation", "type TLocal = class",
                  "  procedure N;", "end;", "procedure TCls.M;", "begin", "end;", "procedure TObj.M;", "begin", "end;",
                  "procedure TLocal.N;", "begin", "end;", "var V: Integer;", "class procedure TCls.K;", "begin", "end;"},
                 {{18, 19, true}, {21, 22, false}, {24, 25, true}, {28, 29, false}}},
        BodyCase{"conditional_headers_and_included_bodies",
                 {"implementation", "{$ifdef A}", "procedure P(X: Integer);", "{$else}", "procedure P(X: Int64);",
                  "{$endif}", "begin", "end;", "procedure Q;", "{$I q.inc}", "procedure R;", "begin", "end;"},
                 {{3, 7, false}, {5, 7, false}, {9, 0, false}, {11, 12, false}}},
        BodyCase{"a_body_that_only_a_later_branch_holds",
                 {"implementation", "{$ifdef A}", "procedure P;", "begin", "end;", "{$else}", "procedure P;", "begin",
                  "end;", "{$endif}", "procedure Q;", "begin", "end;"},
                 {{3, 4, false}, {7, 8, false}, {11, 12, false}}},
        BodyCase{"bodies_in_every_branch_of_elseif_chains_and_of_conditionals_inside_later_branches",
                 {"implementation", "{$if defined(A)}", "procedure P;", "begin", "end;", "{$elseif defined(B)}",
                  "procedure P;", "begin", "end;", "{$else}", "procedure P;", "begin", "end;", "{$endif}", "{$ifdef C}",
                  "procedure Q;", "begin", "end;", "{$else}", "{$ifdef D}", "procedure Q;", "begin", "end;", "{$else}",
                  "procedure Q;", "begin", "end;", "{$endif}", "{$endif}", "procedure R;", "{$ifdef E}", "begin", "end;",
                  "{$elseif defined(F)}", "begin", "end;", "{$else}", "begin", "end;", "{$endif}"},
                 {{3, 4, false}, {7, 8, false}, {11, 12, false}, {16, 17, false}, {21, 22, false}, {25, 26, false},
                  {30, 32, false}, {30, 35, false}, {30, 38, false}}},
        BodyCase{"the_units_own_statement_part_is_no_body",
                 {"implementation", "procedure P; external name 'p'; libcall;", "begin", "end."}, {{2, 0, false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Around takes a 0-based line: Inner's begin (3) and Outer's begin (5) give their headers, while
// the initialization and implementation lines lie in no routine.
TEST(RoutineBodies, AroundFindsTheInnermostRoutine)
{
    TWorkingText text = TextOf({"implementation", "procedure Outer;", "  procedure Inner;", "  begin", "  end;", "begin",
                                "end;", "initialization"});
    TPascalCode code(text);
    TRoutineBodies bodies(code);
    EXPECT_EQ(bodies.Around(3)->Header, 2);
    EXPECT_EQ(bodies.Around(5)->Header, 1);
    EXPECT_EQ(bodies.Around(7), nullptr);
    EXPECT_EQ(bodies.Around(0), nullptr);
}

}  // namespace
