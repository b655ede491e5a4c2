#pragma once
// The eight scan lists: plain entries that the examiner window copies into its list views.

#include "SysUtils.h"

#include <array>
#include <vector>

enum class TExaminerList { Procedures, Functions, Exceptions, Fors, Whiles, Repeats, Custom, CodeMarks };
constexpr int ExaminerListCount = 8;

struct TListEntry {
    AnsiString Caption;                  // the unit's bare name
    std::vector<AnsiString> SubItems;
    int StateIndex = -1;                 // 0: the routine already calls AddDebug below its BEGIN
    bool Selected = false;
};
using TListEntries = std::vector<TListEntry>;

// The Exceptions and Repeat lists have no "Name" column, so their line number is sub-item 0.
inline int LineColumn(TExaminerList list)
{
    return list == TExaminerList::Exceptions || list == TExaminerList::Repeats ? 0 : 1;
}

class TExaminerLists {
public:
    TListEntries& operator[](TExaminerList list) { return FLists[size_t(list)]; }
    const TListEntries& operator[](TExaminerList list) const { return FLists[size_t(list)]; }

private:
    std::array<TListEntries, ExaminerListCount> FLists;
};
