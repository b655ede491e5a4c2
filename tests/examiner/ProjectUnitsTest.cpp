/*
 * Feeds ProjectUnitPaths the lines of a project file and the project's own path. It then compares
 * the unit paths returned, in uses-list order, with absolute paths beside that project,
 * backslashes turned into slashes.
 */
#include "ExaminerTesting.h"
#include "ProjectUnits.h"

#include <gtest/gtest.h>

namespace {

// One named case: the project's lines and the unit paths expected from them.
struct ProjectCase {
    const char* Name;
    std::vector<std::string> Project;
    std::vector<std::string> Units;
};

class ProjectUnits : public testing::TestWithParam<ProjectCase> {};

TEST_P(ProjectUnits, ListsTheQuotedPathsOfTheUsesList)
{
    EXPECT_EQ(ProjectUnitPaths(TextOf(GetParam().Project), "/home/dev/proj/P.dpr"), GetParam().Units);
}

// In parent_folders each ".." climbs one folder from /home/dev/proj, so two of them reach /home.
// In nothing_before_in_or_after_begin a quoted name inside a directive counts once uses has begun,
// but not before uses or after begin.
INSTANTIATE_TEST_SUITE_P(
    Projects, ProjectUnits,
    testing::Values(
        ProjectCase{"usual",
                    {"program P;", "uses", "  Forms,", "  Unit1 in 'Unit1.pas' {Form1},", "  Unit2 in 'Sub\\Unit2.pas';",
                     "begin", "end."},
                    {"/home/dev/proj/Unit1.pas", "/home/dev/proj/Sub/Unit2.pas"}},
        // ".." goes up from the project's folder, not to the root of its drive.
        ProjectCase{"parent_folders",
                    {"uses", "  Lib in '..\\..\\Lib\\Lib.pas',", "  Two in '..\\Lib\\Two.pas',", "  X in '..\\2000\\X.pas',",
                     "  S in 'sub/./S.pas';", "begin"},
                    {"/home/Lib/Lib.pas", "/home/dev/Lib/Two.pas", "/home/dev/2000/X.pas", "/home/dev/proj/sub/S.pas"}},
        ProjectCase{"absolute_path_stands", {"uses A in '/opt/lib/A.pas';", "begin"}, {"/opt/lib/A.pas"}},
        ProjectCase{"first_quote_of_a_line_only",
                    {"uses Forms, Unit1 in 'Unit1.pas', Unit2 in 'Unit2.pas';", "begin"},
                    {"/home/dev/proj/Unit1.pas"}},
        ProjectCase{"nothing_before_in_or_after_begin",
                    {"{$R 'res.rc'}", "uses", "  A in 'A.pas';", "{$R 'after.res'}", "begin", "  B in 'B.pas';"},
                    {"/home/dev/proj/A.pas", "/home/dev/proj/after.res"}},
        ProjectCase{"no_in_line", {"uses Forms;", "begin", "end."}, {}},
        ProjectCase{"unclosed_quote_adds_nothing", {"uses A in 'A.pas", "begin"}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
