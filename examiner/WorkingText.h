#pragma once
// The lines of one unit as the examiner reads, changes and writes them. Each line keeps the line
// end it was read with, so an unchanged text is written back byte for byte.

#include "SysUtils.h"

#include <cstdint>
#include <utility>
#include <vector>

enum class TLineEnd : uint8_t { None, LF, CR, CRLF };

struct TTextLine {
    AnsiString Text;
    TLineEnd End = TLineEnd::None;
};

class TWorkingText {
public:
    // Split by the string-list rule (CR LF, lone CR, lone LF); a zero byte ends the lines, and the
    // bytes from it on are kept apart and written back after them.
    void LoadFromBytes(const AnsiString& bytes);
    AnsiString ToBytes() const;

    int Count() const { return int(FLines.size()); }
    // Past the last line: the empty text.
    const AnsiString& Line(int index) const;
    void SetLine(int index, const AnsiString& text);
    // A new line ends with the unit's own line end; index Count() appends.
    void Insert(int index, const AnsiString& text);
    void Clear();

    // The line end most lines of the unit have (CR LF for a unit without any).
    TLineEnd LineEnd() const { return FLineEnd; }
    // What followed a zero byte in the file, from the zero byte on; empty for most units.
    const AnsiString& Tail() const { return FTail; }

    // Whole-text access for passes that rebuild the lines in one sweep.
    const std::vector<TTextLine>& Lines() const { return FLines; }
    void SetLines(std::vector<TTextLine> lines) { FLines = std::move(lines); }
    // The lines moved out, leaving none, for a pass that puts them back with SetLines.
    std::vector<TTextLine> TakeLines() { return std::exchange(FLines, {}); }

private:
    std::vector<TTextLine> FLines;
    TLineEnd FLineEnd = TLineEnd::CRLF;
    AnsiString FTail;
};
