#include "GeneralUtils.h"

bool IsWord(const AnsiString& word, const AnsiString& line)
{
    // A line that is the word alone matches too; otherwise a blank must follow the word.
    if (line.size() != word.size()) return Contains(" " + word + " ", " " + line);
    return Contains(word, " " + line);
}

bool Contains(const AnsiString& sub, const AnsiString& text) { return PosOf(sub, text) > 0; }

int PosOf(const AnsiString& sub, const AnsiString& text) { return Pos(sub, text); }

bool EndsWord(const AnsiString& word, const AnsiString& line) { return Contains(word + " ", line + " "); }

AnsiString TrimLeadingSpaces(const AnsiString& text)
{
    size_t first = text.find_first_not_of(' ');
    return first == AnsiString::npos ? text : text.substr(first);
}
