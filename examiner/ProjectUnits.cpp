/*
 * Lists the unit files a project names: from the first line holding " IN " up to, not including,
 * the line IsBeginLine accepts, each line's first quoted text is taken as a path, relative to the
 * project's folder unless it starts with the path delimiter.
 */
#include "ProjectUnits.h"

#include "FileUtils.h"
#include "GeneralUtils.h"
#include "UnitScans.h"

#include <algorithm>

namespace {

AnsiString ResolveUnitPath(AnsiString quoted, const AnsiString& projectFolder)
{
    // Backslashes become PathDelim, so paths written with backslashes resolve where PathDelim
    // differs.
    std::replace(quoted.begin(), quoted.end(), '\\', PathDelim);
    if (!quoted.empty() && quoted[0] == PathDelim) return ExpandFileName(quoted);
    return ExpandFileName(projectFolder + quoted);
}

}  // namespace

std::vector<AnsiString> ProjectUnitPaths(const TWorkingText& project, const AnsiString& projectFileName)
{
    std::vector<AnsiString> paths;
    AnsiString folder = ExtractFilePath(projectFileName);
    bool inUses = false;
    for (int i = 0; i < project.Count(); ++i) {
        const AnsiString& line = project.Line(i);
        AnsiString upper = UpperCase(line);
        // Once a line holds " IN " every later line is read too; the BEGIN line itself never is.
        if (upper.find(" IN ") != AnsiString::npos) inUses = true;
        if (IsBeginLine(upper)) break;
        if (!inUses) continue;
        size_t open = line.find('\'');
        size_t close = open == AnsiString::npos ? open : line.find('\'', open + 1);
        if (close == AnsiString::npos) continue;
        paths.push_back(ResolveUnitPath(line.substr(open + 1, close - open - 1), folder));
    }
    return paths;
}
