#include "PascalCode.h"

#include "GeneralUtils.h"

#include <cctype>

namespace {

const AnsiString NoCode;

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

class TLexer {
public:
    TLexer(std::vector<AnsiString>& code, std::vector<bool>& openAtEnd, std::vector<TCodeToken>& tokens)
        : FCode(code), FOpenAtEnd(openAtEnd), FTokens(tokens)
    {
    }

    void Line(int index, const AnsiString& line)
    {
        AnsiString code = UpperCase(line);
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
                Open(Brace, next == '$', index);
                code[i++] = ' ';
            } else if (c == '(' && next == '*') {
                Open(ParenStar, i + 2 < n && line[i + 2] == '$', index);
                code[i++] = ' ';
                code[i++] = ' ';
            } else if (c == '/' && next == '/') {
                for (; i < n; ++i) code[i] = ' ';
            } else if (c == '\'' || c == '#') {
                size_t start = i;
                i = StringEnd(line, i);
                Add(TTokenKind::Text, index, start, i, line.substr(start, i - start));
                for (size_t k = start; k < i; ++k) code[k] = ' ';
            } else if (IsWordStart(c) || (c == '&' && IsWordStart(next))) {
                size_t start = i++;
                while (i < n && IsWordChar(line[i])) ++i;
                Add(TTokenKind::Word, index, start, i, code.substr(start, i - start));
            } else if (IsDigit(c) || ((c == '$' || c == '%' || c == '&') && std::isxdigit(static_cast<unsigned char>(next)))) {
                size_t start = i++;
                while (i < n && (std::isalnum(static_cast<unsigned char>(line[i])) || (line[i] == '.' && i + 1 < n && IsDigit(line[i + 1]))))
                    ++i;
                Add(TTokenKind::Number, index, start, i, code.substr(start, i - start));
            } else if (c == ' ' || c == '\t' || c == '\f' || c == '\v') {
                ++i;
            } else {
                size_t length = (c == ':' && next == '=') || (c == '.' && next == '.') || (c == '<' && (next == '=' || next == '>')) ||
                                        (c == '>' && next == '=')
                                    ? 2
                                    : 1;
                Add(TTokenKind::Symbol, index, i, i + length, code.substr(i, length));
                i += length;
            }
        }
        if (FDirective) FDirectiveText += ' ';
        FCode.push_back(std::move(code));
        FOpenAtEnd.push_back(FComment != None);
    }

private:
    enum Kind { None, Brace, ParenStar };

    void Open(Kind kind, bool directive, int line)
    {
        FComment = kind;
        FDepth = 1;
        FDirective = directive;
        FDirectiveText.clear();
        FDirectiveLine = line;
    }

    size_t InComment(const AnsiString& line, AnsiString& code, size_t i)
    {
        const size_t n = line.size();
        char c = line[i];
        char next = i + 1 < n ? line[i + 1] : '\0';
        bool closes = FComment == Brace ? c == '}' : c == '*' && next == ')';
        bool opens = FNested && !FDirective && (FComment == Brace ? c == '{' : c == '(' && next == '*');
        size_t width = FComment == ParenStar && (closes || opens) ? 2 : 1;
        for (size_t k = i; k < i + width; ++k) code[k] = ' ';
        if (opens) {
            ++FDepth;
        } else if (closes && --FDepth == 0) {
            FComment = None;
            if (FDirective) Directive();
        } else if (FDirective) {
            FDirectiveText += line.substr(i, width);
        }
        return i + width;
    }

    static size_t StringEnd(const AnsiString& line, size_t i)
    {
        const size_t n = line.size();
        while (i < n) {
            if (line[i] == '\'') {
                for (++i; i < n; ++i) {
                    if (line[i] != '\'') continue;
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

    // Conditionals, include files and the comment rule of the mode.
    void Directive()
    {
        AnsiString text = UpperCase(FDirectiveText);   // "$IFDEF X" and so on
        size_t end = 1;
        while (end < text.size() && IsWordChar(text[end])) ++end;
        AnsiString name = text.substr(1, end - 1);
        AnsiString argument = Trim(text.substr(end));
        if (name == "IF" || name == "IFDEF" || name == "IFNDEF" || name == "IFOPT") {
            FBranches.push_back(false);
        } else if (name == "ELSE" || name == "ELSEIF") {
            if (!FBranches.empty()) FBranches.back() = true;
        } else if (name == "ENDIF" || name == "IFEND") {
            if (!FBranches.empty()) FBranches.pop_back();
        } else if ((name == "I" || name == "INCLUDE") && !argument.empty() && argument[0] != '+' && argument[0] != '-') {
            // {$I %DATE%} stands for a string literal, any other name for a file's text.
            TTokenKind kind = argument[0] == '%' ? TTokenKind::Text : TTokenKind::Include;
            Add(kind, FDirectiveLine, 0, 0, kind == TTokenKind::Text ? AnsiString("''") : argument);
        } else if (name == "MODE") {
            FNested = argument == "FPC" || argument == "OBJFPC";
        }
    }

    void Add(TTokenKind kind, int line, size_t start, size_t end, AnsiString text)
    {
        bool later = false;
        for (bool branch : FBranches) later = later || branch;
        FTokens.push_back(TCodeToken{kind, line, int(start), int(end - start), std::move(text), later});
    }

    std::vector<AnsiString>& FCode;
    std::vector<bool>& FOpenAtEnd;
    std::vector<TCodeToken>& FTokens;
    Kind FComment = None;
    int FDepth = 0;
    bool FDirective = false;
    bool FNested = true;   // Free Pascal's own modes nest comments; Delphi's and TP's do not
    AnsiString FDirectiveText;
    int FDirectiveLine = 0;
    std::vector<bool> FBranches;   // per open conditional: in a later branch
};

}  // namespace

TPascalCode::TPascalCode(const TWorkingText& text)
{
    FCode.reserve(size_t(text.Count()));
    FOpenAtEnd.reserve(size_t(text.Count()));
    TLexer lexer(FCode, FOpenAtEnd, FTokens);
    for (int i = 0; i < text.Count(); ++i) lexer.Line(i, text.Line(i));
}

const AnsiString& TPascalCode::Code(int index) const
{
    return index >= 0 && index < Count() ? FCode[size_t(index)] : NoCode;
}

AnsiString StringTokenValue(const AnsiString& tokenText)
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
