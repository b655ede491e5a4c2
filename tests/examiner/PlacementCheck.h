#pragma once
// Where the trace calls of an instrumented unit stand, read from the unit alone, apart from how
// the examiner finds its places.

#include "WorkingText.h"

#include <string>

struct TPlacement {
    int Misplaced = 0;   // calls that are not the first statement of the routine they name
    int Missing = 0;     // routines with a BEGIN body of their own and no call there
    std::string Detail;  // the last misplaced call, else the first routine without one
};

TPlacement CheckPlacement(const TWorkingText& text);

// The error calls of exception handlers (their message a line number): each must be the first
// statement of a handler, right after its EXCEPT or after the BEGIN of its first "on ... do";
// Misplaced counts those that are not.
TPlacement CheckHandlerPlacement(const TWorkingText& text);
