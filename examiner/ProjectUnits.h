#pragma once
// The units a project file names in its uses list.

#include "WorkingText.h"

#include <vector>

// From the first line that holds " IN " up to the BEGIN line, the first quoted text of each line,
// in order. "\" and "/" both separate folders; a relative path is taken from the project's folder
// (".." parts included), an absolute one as it stands. Whether the files exist is not checked.
std::vector<AnsiString> ProjectUnitPaths(const TWorkingText& project, const AnsiString& projectFileName);
