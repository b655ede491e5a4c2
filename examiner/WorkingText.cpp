/*
 * Splits a unit's bytes into lines that each keep their own line end, and joins them back in
 * ToBytes. Loading stops at the first zero byte, keeps everything from it on as a tail written
 * after the lines, and picks the commonest line end as the unit's own, which lines added by Insert
 * or left without an end below others receive.
 */
#include "WorkingText.h"

#include <array>

namespace {

const char* EndBytes(TLineEnd end)
{
    switch (end) {
    case TLineEnd::LF: return "\n";
    case TLineEnd::CR: return "\r";
    case TLineEnd::CRLF: return "\r\n";
    case TLineEnd::None: break;
    }
    return "";
}

const AnsiString EmptyLine;

}  // namespace

void TWorkingText::LoadFromBytes(const AnsiString& bytes)
{
    FLines.clear();
    // Without a zero byte every byte belongs to the lines and the tail stays empty.
    size_t end = bytes.find('\0');
    if (end == AnsiString::npos) end = bytes.size();
    FTail = bytes.substr(end);

    std::array<int, 4> counts{};
    size_t start = 0;
    while (start < end) {
        size_t i = start;
        while (i < end && bytes[i] != '\r' && bytes[i] != '\n') ++i;
        TTextLine line{bytes.substr(start, i - start), TLineEnd::None};
        if (i < end) {
            // A CR counts as CRLF only when an LF follows before the end; a CR as the last byte
            // before the end is a lone CR.
            if (bytes[i] == '\n') line.End = TLineEnd::LF;
            else if (i + 1 < end && bytes[i + 1] == '\n') line.End = TLineEnd::CRLF;
            else line.End = TLineEnd::CR;
            i += line.End == TLineEnd::CRLF ? 2 : 1;
        }
        ++counts[size_t(line.End)];
        FLines.push_back(std::move(line));
        start = i;
    }

    FLineEnd = TLineEnd::CRLF;
    int best = 0;
    // Only a strictly greater count wins, so ties go to the earlier kind: two LF and two CR ends
    // give LF. With no ends at all, CRLF stays.
    for (TLineEnd kind : {TLineEnd::CRLF, TLineEnd::LF, TLineEnd::CR}) {
        if (counts[size_t(kind)] > best) {
            best = counts[size_t(kind)];
            FLineEnd = kind;
        }
    }
}

AnsiString TWorkingText::ToBytes() const
{
    size_t size = FTail.size();
    // Two bytes reserve room for the longest end, CRLF.
    for (const TTextLine& line : FLines) size += line.Text.size() + 2;
    AnsiString bytes;
    bytes.reserve(size);
    for (size_t i = 0; i < FLines.size(); ++i) {
        bytes += FLines[i].Text;
        // Only the last line may go without a line end; a line put below it gets one.
        TLineEnd end = FLines[i].End;
        if (end == TLineEnd::None && i + 1 < FLines.size()) end = FLineEnd;
        bytes += EndBytes(end);
    }
    bytes += FTail;
    return bytes;
}

const AnsiString& TWorkingText::Line(int index) const
{
    if (index < 0 || index >= Count()) return EmptyLine;
    return FLines[size_t(index)].Text;
}

void TWorkingText::SetLine(int index, const AnsiString& text)
{
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    FLines[size_t(index)].Text = text;
}

void TWorkingText::Insert(int index, const AnsiString& text)
{
    if (index < 0 || index > Count()) RaiseListIndexError(index);
    FLines.insert(FLines.begin() + index, TTextLine{text, FLineEnd});
}

void TWorkingText::Clear()
{
    FLines.clear();
    FTail.clear();
    FLineEnd = TLineEnd::CRLF;
}
