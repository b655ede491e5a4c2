#pragma once
// What of a unit's text is code: the lines with comments, string literals and compiler
// directives blanked out, and the code's words and symbols. The examiner looks for its keywords
// here, so a keyword in a comment or a string is no keyword.

#include "WorkingText.h"

#include <cstdint>
#include <string_view>
#include <vector>

enum class TTokenKind : uint8_t { Word, Text, Symbol, Include };   // numbers are left out

struct TCodeToken {
    // Upper-cased, but a string literal as written; an escaped word keeps its "&". It points into
    // the code's lines (and a literal into the text's), so it lives as long as both.
    std::string_view Text;
    int Line;
    int Column;            // 0-based
    int Length;
    TTokenKind Kind;
    // In a later branch of a conditional ({$else}, {$elseif}): the structure is read from each
    // conditional's first branch, which is how the branches are usually written.
    bool LaterBranch = false;
    // In a branch that another follows: what the last branches alone hold is read from the
    // tokens without this mark.
    bool EarlierBranch = false;
};

// One {$if...} ... {$endif} of the text, by the positions of its directives (0-based).
struct TConditional {
    int Line = 0, Column = 0;            // where its opening directive begins
    int ElseLine = -1, ElseEnd = -1;     // just past its {$else}; -1 without one
    int EndLine = -1, EndColumn = -1;    // where its {$endif} begins; -1 when it is never closed
};

// One branch of a conditional: the tokens from its opening directive ({$if...}, {$elseif},
// {$else}) to the next directive of the same conditional.
struct TBranch {
    size_t FirstToken = 0, EndToken = 0;   // [first, end) in Tokens()
    int Conditional = 0;                   // index in Conditionals()
    int Parent = -1;                       // the branch that holds its conditional; -1 outside any
};

class TPascalCode {
public:
    explicit TPascalCode(const TWorkingText& text);
    TPascalCode(const TPascalCode&) = delete;
    TPascalCode& operator=(const TPascalCode&) = delete;
    // Reads the text anew into the storage already there, which a big unit fills again and again.
    void Read(const TWorkingText& text);

    int Count() const { return int(FCode.size()); }
    // The line upper-cased, with every character of a comment, string literal or directive, and
    // every tab, a blank; past the last line the empty text.
    const AnsiString& Code(int index) const;
    // The line ends inside a comment that goes on below it.
    bool EndsInComment(int index) const { return FOpenAtEnd[size_t(index)]; }
    const std::vector<TCodeToken>& Tokens() const { return FTokens; }
    // In the order they open.
    const std::vector<TConditional>& Conditionals() const { return FConditionals; }
    // In the order they open; a branch's parent comes before it.
    const std::vector<TBranch>& Branches() const { return FBranches; }

private:
    std::vector<AnsiString> FCode;
    std::vector<bool> FOpenAtEnd;
    std::vector<TCodeToken> FTokens;
    std::vector<TConditional> FConditionals;
    std::vector<TBranch> FBranches;
};

// The value of a string-literal token's text ('it''s' gives it's); quoted parts only.
AnsiString StringTokenValue(std::string_view tokenText);
