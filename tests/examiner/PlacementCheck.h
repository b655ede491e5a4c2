#pragma once
// Where the trace calls of a unit instrumented in every procedure and function stand, read from
// the unit alone, apart from how the examiner finds its places.

#include "WorkingText.h"

#include <string>

struct TPlacement {
    int Misplaced = 0;   // calls that are not the first statement of the routine they name
    int Missing = 0;     // routines with a BEGIN body of their own and no call there
    std::string Detail;  // the last misplaced call, else the first routine without one
};

TPlacement CheckPlacement(const TWorkingText& text);
