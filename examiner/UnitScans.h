#pragma once
// The scans that fill the examiner's lists from the working text. Lines are recognised by the
// word tests on their upper case; the words of routines, handlers and loops (IMPLEMENTATION,
// PROCEDURE, FUNCTION, BEGIN, EXCEPT, FOR, WHILE, REPEAT) count only in code, not in comments,
// strings or directives.

#include "ExaminerLists.h"
#include "RoutineBodies.h"
#include "WorkingText.h"

// The working text upper-cased once, its code and its routines, shared by every scan of one text.
class TScanText {
public:
    explicit TScanText(const TWorkingText& text);
    // Reads the text again after it changed.
    void Renew();
    int Count() const { return int(FUpper.size()); }
    const AnsiString& Line(int index) const { return FText.Line(index); }
    const AnsiString& Upper(int index) const;   // past the last line: the empty text
    const TPascalCode& Code() const { return FCode; }
    const TRoutineBodies& Routines() const { return FRoutines; }
    // From the first line whose code holds the word IMPLEMENTATION on, that line included.
    bool InImplementation(int index) const { return index >= FImplementation; }

private:
    void ReadUpper();

    const TWorkingText& FText;
    std::vector<AnsiString> FUpper;
    TPascalCode FCode;
    TRoutineBodies FRoutines;
    int FImplementation;
};

// IsWord for a word that does not begin with a blank, without building texts for lines that
// cannot hold it.
bool HasWord(const AnsiString& word, const AnsiString& upperLine);
bool IsBeginLine(const AnsiString& upperLine);
// The line of the first IMPLEMENTATION word in code (outside later branches of conditionals);
// the line count when there is none.
int ImplementationLine(const TPascalCode& code);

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
