#pragma once
// Where each routine of a unit's implementation part has its own BEGIN, read from the code's
// words: nested routines, forward and external declarations, assembler bodies, method lists of
// class types and procedural types are told apart, so a call meant for a routine goes into it.
// The structure is read from the first branch of each conditional, then again with other branches
// until every branch has been read: a routine whose header or body only another branch holds
// ({$elseif} procedure P; begin ... end;), and the routines after a first branch whose BEGIN and
// END do not pair, are taken from the reading that holds them.

#include "PascalCode.h"

#include <unordered_map>

struct TRoutineBody {
    int Header = -1;          // line of its PROCEDURE or FUNCTION word (or constructor, ...)
    int Begin = -1;           // line of its own BEGIN; -1 without one (forward, external, asm, unknown)
    int AfterBegin = 0;       // the column just past that BEGIN
    int End = -1;             // line of the END that closes its body; its header line without one
    bool OfObject = false;    // a method of a class, not a class method: Self is an object
    bool ProcedureOrFunction = false;
    int BeginToken = -1;      // that BEGIN's index in the code's tokens
};

class TRoutineBodies {
public:
    explicit TRoutineBodies(const TPascalCode& code);

    // The procedure or function whose header word stands first on the line, or nullptr.
    const TRoutineBody* AtHeader(int line) const;
    // Every body of that routine: one per branch of a conditional that holds a body of its own.
    std::vector<const TRoutineBody*> BodiesAt(int line) const;
    // The innermost routine whose header or body holds the line, or nullptr.
    const TRoutineBody* Around(int line) const;
    // The first line of the implementation part's code; the line count when there is none.
    int Implementation() const { return FImplementation; }
    const std::vector<TRoutineBody>& Routines() const { return FRoutines; }

private:
    std::vector<TRoutineBody> FRoutines;     // in header order
    std::unordered_map<int, size_t> FByHeader;
    int FImplementation;
    int FLineCount;
    mutable std::vector<int> FAround;        // per line, index into FRoutines or -1; built on first use
};
