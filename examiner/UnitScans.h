#pragma once
// The scans that fill the examiner's lists from the working text. Lines are recognised by the
// word tests on their upper case, not parsed.

#include "ExaminerLists.h"
#include "WorkingText.h"

// The working text upper-cased once, with where the implementation part starts and which lines
// are BEGIN lines, shared by every scan of one text.
class TScanText {
public:
    explicit TScanText(const TWorkingText& text);
    int Count() const { return int(FUpper.size()); }
    const AnsiString& Line(int index) const { return FText.Line(index); }
    const AnsiString& Upper(int index) const;   // past the last line: the empty text
    // From the first line that holds the word IMPLEMENTATION on, that line included.
    bool InImplementation(int index) const { return index >= FImplementation; }
    // The first BEGIN line at or after index, or -1.
    int NextBeginLine(int index) const;

private:
    const TWorkingText& FText;
    std::vector<AnsiString> FUpper;
    int FImplementation;
    mutable std::vector<int> FNextBegin;   // built on first use
};

// IsWord for a word that does not begin with a blank, without building texts for lines that
// cannot hold it.
bool HasWord(const AnsiString& word, const AnsiString& upperLine);
bool IsBeginLine(const AnsiString& upperLine);

void ScanRoutines(const TScanText& text, const AnsiString& unitName, TListEntries& procedures,
                  TListEntries& functions);
void ScanExceptions(const TScanText& text, const AnsiString& unitName, TListEntries& entries);
void ScanFors(const TScanText& text, const AnsiString& unitName, TListEntries& entries);
void ScanWhiles(const TScanText& text, const AnsiString& unitName, TListEntries& entries);
void ScanRepeats(const TScanText& text, const AnsiString& unitName, TListEntries& entries);
void ScanCustom(const TScanText& text, const AnsiString& unitName, const AnsiString& searchText,
                TListEntries& entries);
void ScanCodeMarks(const TScanText& text, const AnsiString& unitName, TListEntries& entries);

// The four tags that open a code mark, in the order the replacement tests them.
extern const char* const CodeMarkTags[4];
