/*
 * Lexes a unit line by line into upper-cased code lines with comments, string literals and tabs
 * blanked, a token list, and the conditional directives with their branches. TLexer keeps the open
 * comment and the open conditionals between calls to Line, so lines must be fed in order from the
 * first, and Finish then closes what is still open. Tokens hold views into the stored code lines
 * or, for literals, into the text's own lines, and Read reserves the code lines beforehand so
 * those views stay put. StringTokenValue turns a literal token's text back into its value.
 */
#include "PascalCode.h"

#include "GeneralUtils.h"

#include <cctype>

namespace {

// Returned by reference for indexes out of range, so it has to outlive every caller.
const AnsiString NoCode;

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class TLexer {
public:
    TLexer(std::vector<AnsiString>& code, std::vector<bool>& openAtEnd, std::vector<TCodeToken>& tokens,
           std::vector<TConditional>& conditionals, std::vector<TBranch>& branches)
        : FCode(code), FOpenAtEnd(openAtEnd), FTokens(tokens), FConditionals(conditionals), FBranches(branches)
    {
    }

    // The branches of conditionals that the text leaves open end with it.
    void Finish()
    {
        // A conditional still open at the end keeps EndLine -1.
        for (const TOpen& open : FOpen) FBranches[open.Branch].EndToken = FTokens.size();
        FOpen.clear();
    }

    void Line(int index, const AnsiString& line)
    {
        FLine = index;
        // Tokens point into the code line where it stays, so it is put there first.
        FCode.push_back(UpperCase(line));
        AnsiString& code = FCode.back();
        size_t i = 0;
        const size_t n = line.size();
        while (i < n) {
            if (FComment != None) {
                i = InComment(line, code, i);
                continue;
            }
            char c = line[i];
            char next = i + 1 < n ? line[i + 1] : '\0';
            if (c == '{') {
                // A brace followed by $ is a directive; its text is gathered into FDirectiveText
                // until the closer.
                Open(Brace, next == '$', index, line, i);
                code[i++] = ' ';
            } else if (c == '(' && next == '*') {
                Open(ParenStar, i + 2 < n && line[i + 2] == '$', index, line, i);
                code[i++] = ' ';
                code[i++] = ' ';
            } else if (c == '/' && next == '/') {
                // A line comment ends with the line, so no comment state carries over.
                for (; i < n; ++i) code[i] = ' ';
            } else if (c == '\'' || c == '#') {
                size_t start = i;
                i = StringEnd(line, i);
                // The literal token views the text's line as written; the code line only gets
                // blanks there.
                Add(TTokenKind::Text, index, start, i, std::string_view(line).substr(start, i - start));
                for (size_t k = start; k < i; ++k) code[k] = ' ';
            } else if (IsWordStart(c) || (c == '&' && IsWordStart(next))) {
                size_t start = i++;
                while (i < n && IsWordChar(line[i])) ++i;
                Add(TTokenKind::Word, index, start, i, std::string_view(code).substr(start, i - start));
            } else if (IsDigit(c) || ((c == '$' || c == '%' || c == '&') && std::isxdigit(static_cast<unsigned char>(next)))) {
                // Numbers carry no structure and get no token, which keeps big tables cheap.
                ++i;
                // A dot joins the number only when a digit follows it, so 1.5 is one number while
                // in 1..5 the number stops and .. becomes a two-character symbol.
                while (i < n && (std::isalnum(static_cast<unsigned char>(line[i])) || (line[i] == '.' && i + 1 < n && IsDigit(line[i + 1]))))
                    ++i;
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                code[i++] = ' ';   // a tab before PROCEDURE or after BEGIN is a blank there
            } else {
                // Two-character symbols are :=, .., <=, <> and >=; any other character is a
                // one-character symbol.
                size_t length = (c == ':' && next == '=') || (c == '.' && next == '.') || (c == '<' && (next == '=' || next == '>')) ||
                                        (c == '>' && next == '=')
                                    ? 2
                                    : 1;
                Add(TTokenKind::Symbol, index, i, i + length, std::string_view(code).substr(i, length));
                i += length;
            }
        }
        // A directive running over several lines gets a blank for each line break.
        if (FDirective) FDirectiveText += ' ';
        FOpenAtEnd.push_back(FComment != None);
    }

private:
    enum Kind { None, Brace, ParenStar };

    void Open(Kind kind, bool directive, int line, const AnsiString& text, size_t column)
    {
        FComment = kind;
        // A new comment starts at depth 1 and resets the directive state, whether or not this
        // comment is a directive.
        FDepth = 1;
        FDirective = directive;
        FDirectiveText.clear();
        FDirectiveLine = line;
        FDirectiveColumn = int(column);
        FDirectiveStart = std::string_view(text).substr(column);
    }

    size_t InComment(const AnsiString& line, AnsiString& code, size_t i)
    {
        const size_t n = line.size();
        char c = line[i];
        char next = i + 1 < n ? line[i + 1] : '\0';
        bool closes = FComment == Brace ? c == '}' : c == '*' && next == ')';
        // Openers nest only while FNested is set and never inside a directive, so without nesting
        // { a { b } closes at the first }.
        bool opens = FNested && !FDirective && (FComment == Brace ? c == '{' : c == '(' && next == '*');
        // Inside (* *) a two-character closer or opener is consumed and blanked whole.
        size_t width = FComment == ParenStar && (closes || opens) ? 2 : 1;
        for (size_t k = i; k < i + width; ++k) code[k] = ' ';
        if (opens) {
            ++FDepth;
        } else if (closes && --FDepth == 0) {
            FComment = None;
            // The directive as written, when it ends on the line it began on.
            if (FDirectiveStart.data() >= line.data() && FDirectiveStart.data() < line.data() + n)
                FDirectiveStart = FDirectiveStart.substr(0, size_t(line.data() + i + width - FDirectiveStart.data()));
            // Directive gets the column just past the closer, which $ELSE records as ElseEnd; for
            // a directive spanning lines the view keeps the rest of its first line.
            if (FDirective) Directive(int(i + width));
        } else if (FDirective) {
            // The opener was consumed in Line, so the gathered text starts at its $, which
            // Directive skips.
            FDirectiveText += line.substr(i, width);
        }
        return i + width;
    }

    // Finds where a run of quoted parts, # character codes and ^letter codes written without gaps
    // ends, so 'a'#13'b' is one token; an unclosed quote runs to the line's end.
    static size_t StringEnd(const AnsiString& line, size_t i)
    {
        const size_t n = line.size();
        while (i < n) {
            if (line[i] == '\'') {
                for (++i; i < n; ++i) {
                    if (line[i] != '\'') continue;
                    // A doubled quote is an escaped quote and stays inside the literal.
                    if (i + 1 < n && line[i + 1] == '\'') ++i;
                    else break;
                }
                if (i < n) ++i;
            } else if (line[i] == '#') {
                ++i;
                if (i < n && line[i] == '$') ++i;
                while (i < n && std::isxdigit(static_cast<unsigned char>(line[i]))) ++i;
            } else if (line[i] == '^' && i + 1 < n && std::isalpha(static_cast<unsigned char>(line[i + 1])) && i > 0 &&
                       (line[i - 1] == '\'' || std::isxdigit(static_cast<unsigned char>(line[i - 1])))) {
                i += 2;   // ^M between two parts of a literal
            } else {
                break;
            }
        }
        return i;
    }

    // Conditionals, include files and the comment rule of the mode; end is the column just past
    // the directive on the current line.
    void Directive(int end)
    {
        AnsiString text = UpperCase(FDirectiveText);   // "$IFDEF X" and so on
        size_t nameEnd = 1;
        while (nameEnd < text.size() && IsWordChar(text[nameEnd])) ++nameEnd;
        AnsiString name = text.substr(1, nameEnd - 1);
        AnsiString argument = Trim(text.substr(nameEnd));
        if (name == "IF" || name == "IFDEF" || name == "IFNDEF" || name == "IFOPT") {
            // The new conditional's parent is the current branch of the innermost open one; -1 at
            // top level.
            int parent = FOpen.empty() ? -1 : int(FOpen.back().Branch);
            FOpen.push_back(TOpen{FConditionals.size(), FTokens.size(), false, FBranches.size()});
            FBranches.push_back(TBranch{FTokens.size(), FTokens.size(), int(FConditionals.size()), parent});
            FConditionals.push_back(TConditional{FDirectiveLine, FDirectiveColumn});
        } else if ((name == "ELSE" || name == "ELSEIF") && !FOpen.empty()) {
            TOpen& open = FOpen.back();
            open.Later = true;
            // The branch that ends here has a successor, so its tokens get EarlierBranch; tokens
            // added after this see Later and get LaterBranch.
            for (size_t k = open.BranchStart; k < FTokens.size(); ++k) FTokens[k].EarlierBranch = true;
            open.BranchStart = FTokens.size();
            FBranches[open.Branch].EndToken = FTokens.size();
            TBranch next{FTokens.size(), FTokens.size(), FBranches[open.Branch].Conditional, FBranches[open.Branch].Parent};
            open.Branch = FBranches.size();
            FBranches.push_back(next);
            // Only $ELSE sets ElseLine and ElseEnd, to the line and column where it closes;
            // $ELSEIF opens a branch without them.
            if (name == "ELSE") {
                FConditionals[open.Conditional].ElseLine = FLine;
                FConditionals[open.Conditional].ElseEnd = end;
            }
        } else if ((name == "ENDIF" || name == "IFEND") && !FOpen.empty()) {
            FBranches[FOpen.back().Branch].EndToken = FTokens.size();
            FConditionals[FOpen.back().Conditional].EndLine = FDirectiveLine;
            FConditionals[FOpen.back().Conditional].EndColumn = FDirectiveColumn;
            FOpen.pop_back();
        } else if ((name == "I" || name == "INCLUDE") && !argument.empty() && argument[0] != '+' && argument[0] != '-') {
            // {$I %DATE%} stands for a string literal, any other name for a file's text.
            if (argument[0] == '%') Add(TTokenKind::Text, FDirectiveLine, 0, 0, "''");
            else Add(TTokenKind::Include, FDirectiveLine, 0, 0, FDirectiveStart);
        } else if (name == "MODE") {
            // Only the FPC and OBJFPC modes nest comments; any other mode turns nesting off until
            // the next MODE directive.
            FNested = argument == "FPC" || argument == "OBJFPC";
        }
    }

    void Add(TTokenKind kind, int line, size_t start, size_t end, std::string_view text)
    {
        // A token is in a later branch when any enclosing conditional is, so a token in the first
        // branch of a conditional nested inside an outer $ELSE still counts as later.
        bool later = false;
        for (const TOpen& open : FOpen) later = later || open.Later;
        FTokens.push_back(TCodeToken{text, line, int(start), int(end - start), kind, later});
    }

    std::vector<AnsiString>& FCode;
    std::vector<bool>& FOpenAtEnd;
    std::vector<TCodeToken>& FTokens;
    std::vector<TConditional>& FConditionals;
    std::vector<TBranch>& FBranches;
    int FLine = 0;
    Kind FComment = None;
    int FDepth = 0;
    bool FDirective = false;
    bool FNested = true;   // Free Pascal's own modes nest comments; Delphi's and TP's do not
    AnsiString FDirectiveText;
    int FDirectiveLine = 0;
    int FDirectiveColumn = 0;
    std::string_view FDirectiveStart;   // the comment's text in its first line, from its "{" on
    struct TOpen {
        size_t Conditional;   // index in FConditionals
        size_t BranchStart;   // the first token of its current branch
        bool Later;           // that branch is a later one
        size_t Branch;        // its current branch, index in FBranches
    };
    std::vector<TOpen> FOpen;   // the open conditionals, innermost last
};

}  // namespace

TPascalCode::TPascalCode(const TWorkingText& text) { Read(text); }

void TPascalCode::Read(const TWorkingText& text)
{
    FCode.clear();
    FOpenAtEnd.clear();
    FTokens.clear();
    FConditionals.clear();
    FBranches.clear();
    // With room for every line reserved, push_back never reallocates FCode, so views into earlier
    // code lines stay valid while later ones are read.
    FCode.reserve(size_t(text.Count()));
    FOpenAtEnd.reserve(size_t(text.Count()));
    size_t bytes = 0;
    for (const TTextLine& line : text.Lines()) bytes += line.Text.size();
    // What most units need at most, so the tokens are not moved; with room for the lines that
    // edits add, so reading the edited text again fills the same storage.
    size_t wanted = bytes / 4;
    // For 40,000 bytes of text wanted is 10,000 and, when the capacity is below that, room for
    // 12,500 tokens is reserved.
    if (FTokens.capacity() < wanted) FTokens.reserve(wanted + wanted / 4);
    TLexer lexer(FCode, FOpenAtEnd, FTokens, FConditionals, FBranches);
    for (int i = 0; i < text.Count(); ++i) lexer.Line(i, text.Line(i));
    lexer.Finish();
}

const AnsiString& TPascalCode::Code(int index) const
{
    return index >= 0 && index < Count() ? FCode[size_t(index)] : NoCode;
}

// Toggles on each lone quote and keeps only characters between quotes, so # and ^ codes outside
// them are dropped: 'a'#13'b' gives ab.
AnsiString StringTokenValue(std::string_view tokenText)
{
    AnsiString value;
    bool quoted = false;
    for (size_t i = 0; i < tokenText.size(); ++i) {
        char c = tokenText[i];
        if (c != '\'') {
            if (quoted) value += c;
            continue;
        }
        if (quoted && i + 1 < tokenText.size() && tokenText[i + 1] == '\'') {
            value += '\'';
            ++i;
        } else {
            quoted = !quoted;
        }
    }
    return value;
}
