#include "RoutineBodies.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace {

bool IsRoutineWord(std::string_view w)
{
    return w == "PROCEDURE" || w == "FUNCTION" || w == "CONSTRUCTOR" || w == "DESTRUCTOR" || w == "OPERATOR";
}

bool IsSectionWord(std::string_view w)
{
    return w == "TYPE" || w == "VAR" || w == "CONST" || w == "RESOURCESTRING" || w == "THREADVAR" || w == "LABEL" ||
           w == "USES" || w == "EXPORTS";
}

bool IsDirective(std::string_view w)
{
    static const std::unordered_set<std::string_view> directives = {
        "FORWARD", "EXTERNAL", "ASSEMBLER", "INLINE", "OVERLOAD", "CDECL", "STDCALL", "REGISTER", "PASCAL",
        "SAFECALL", "EXPORT", "PUBLIC", "ALIAS", "NOSTACKFRAME", "COMPILERPROC", "INTERRUPT", "LOCAL", "NEAR",
        "FAR", "NORETURN", "IOCHECK", "HARDFLOAT", "VECTORCALL", "VARARGS", "MWPASCAL", "SOFTFLOAT",
        "SAVEREGISTERS", "OLDFPCCALL", "MS_ABI_DEFAULT", "MS_ABI_CDECL", "SYSV_ABI_DEFAULT", "SYSV_ABI_CDECL",
        "WEAKEXTERNAL", "INTERNPROC", "INTERNCONST", "DEPRECATED", "PLATFORM", "EXPERIMENTAL", "UNIMPLEMENTED",
        "LIBRARY", "STATIC", "VIRTUAL", "DYNAMIC", "OVERRIDE", "ABSTRACT", "REINTRODUCE", "MESSAGE", "FINAL",
        "CPPDECL", "SYSCALL", "RTLPROC", "DISPID", "WINAPI"};
    return directives.count(w) != 0;
}

// Reads the routines of the implementation part from the tokens of one reading of the text.
class TParser {
public:
    TParser(const std::vector<const TCodeToken*>& tokens, const TCodeToken* first, std::vector<TRoutineBody>& routines)
        : FTokens(tokens), FFirst(first), FRoutines(routines)
    {
        FindClassTypes();
    }

    void Unit(size_t from)
    {
        FPos = from;
        Declarations(false);
    }

private:
    bool At(size_t i, const char* text) const { return i < FTokens.size() && FTokens[i]->Text == text; }
    bool Is(const char* text) const { return At(FPos, text); }
    std::string_view Word(size_t i) const
    {
        return i < FTokens.size() && FTokens[i]->Kind == TTokenKind::Word ? FTokens[i]->Text : std::string_view();
    }
    bool Done() const { return FPos >= FTokens.size(); }
    bool IncludeHere() const { return !Done() && FTokens[FPos]->Kind == TTokenKind::Include; }

    // NAME = CLASS, NAME<T> = PACKED CLASS, but not CLASS OF.
    void FindClassTypes()
    {
        for (size_t i = 0; i < FTokens.size(); ++i) {
            if (FTokens[i]->Text != "CLASS" || At(i + 1, "OF")) continue;
            size_t k = i;
            if (k > 0 && Word(k - 1) == "PACKED") --k;
            if (k == 0 || FTokens[k - 1]->Text != "=") continue;
            size_t name = k - 1;
            if (name > 0 && FTokens[name - 1]->Text == ">") {
                int depth = 0;
                do {
                    if (FTokens[name - 1]->Text == ">") ++depth;
                    if (FTokens[name - 1]->Text == "<") --depth;
                    --name;
                } while (name > 0 && depth > 0);
            }
            if (name > 0 && FTokens[name - 1]->Kind == TTokenKind::Word) FClassTypes.insert(AnsiString(FTokens[name - 1]->Text));
        }
    }

    // A declaration part; stops before BEGIN or ASM (the body of the routine being read), at
    // INITIALIZATION, FINALIZATION or END, and in a routine also before an include file.
    void Declarations(bool inRoutine)
    {
        while (!Done()) {
            std::string_view w = Word(FPos);
            if (IsRoutineWord(w)) {
                Routine(false);
            } else if ((w == "CLASS" || w == "GENERIC") && IsRoutineWord(Word(FPos + 1))) {
                ++FPos;
                Routine(w == "CLASS");
            } else if (w == "BEGIN" || w == "ASM") {
                if (inRoutine) return;
                // The unit's own statement part, or a body whose header is in an include file.
                Block();
                if (Is(".")) return;
            } else if (w == "INITIALIZATION" || w == "FINALIZATION" || w == "END") {
                return;
            } else if (IncludeHere() && inRoutine) {
                return;
            } else if (IsSectionWord(w)) {
                ++FPos;
                Section();
            } else {
                ++FPos;
            }
        }
    }

    // Declarations of a TYPE, VAR, CONST, ... section, with the record, object, class and
    // interface types inside, up to the next thing that is no such declaration.
    void Section()
    {
        int depth = 0;
        while (!Done()) {
            const TCodeToken& t = *FTokens[FPos];
            std::string_view w = Word(FPos);
            std::string_view previous = FPos > 0 ? FTokens[FPos - 1]->Text : std::string_view();
            if (t.Text == "(" || t.Text == "[") {
                SkipBrackets();
                continue;
            }
            if (depth == 0) {
                if (IsSectionWord(w) || w == "BEGIN" || w == "ASM" || w == "INITIALIZATION" || w == "FINALIZATION" ||
                    w == "END" || t.Kind == TTokenKind::Include)
                    return;
                bool starts = IsRoutineWord(w) || ((w == "GENERIC" || w == "CLASS") && IsRoutineWord(Word(FPos + 1)));
                if (starts && (previous == ";" || IsSectionWord(previous))) return;
            }
            if (w == "RECORD" || (w == "OBJECT" && previous != "OF")) {
                ++depth;
            } else if ((w == "CLASS" || w == "INTERFACE" || w == "DISPINTERFACE" || w == "OBJCCLASS" ||
                        w == "OBJCPROTOCOL" || w == "OBJCCATEGORY" || w == "CPPCLASS") &&
                       (previous == "=" || previous == "PACKED")) {
                if (OpensTypeBody()) ++depth;
                continue;
            } else if (w == "HELPER" && previous == "TYPE") {
                ++depth;
            } else if (w == "END" && depth > 0) {
                --depth;
            }
            ++FPos;
        }
    }

    // At CLASS (or INTERFACE, ...) after "=": moves past it and tells whether a member list
    // follows, which an END closes ("class;", "class of T" and "class(TBase);" have none).
    bool OpensTypeBody()
    {
        ++FPos;
        if (Is("OF") || Is(";")) return false;
        if (Is("(")) {
            SkipBrackets();
            return !Is(";");
        }
        return true;
    }

    // Stops early at a BEGIN, which no bracket holds: an unclosed one is broken code.
    void SkipBrackets()
    {
        int depth = 0;
        do {
            std::string_view s = FTokens[FPos]->Text;
            if (s == "BEGIN" && depth > 0) return;
            if (s == "(" || s == "[") ++depth;
            else if (s == ")" || s == "]") --depth;
            ++FPos;
        } while (!Done() && depth > 0);
    }

    // A statement block from its BEGIN (or ASM, TRY, CASE) to the END that closes it; the result
    // is that END's line.
    int Block()
    {
        int depth = 0;
        while (!Done()) {
            std::string_view w = Word(FPos);
            int line = FTokens[FPos]->Line;
            ++FPos;
            if (w == "ASM") {
                while (!Done() && Word(FPos) != "END") ++FPos;
                line = Done() ? line : FTokens[FPos]->Line;
                if (!Done()) ++FPos;
                if (depth == 0) return line;
            } else if (w == "BEGIN" || w == "CASE" || w == "TRY") {
                ++depth;
            } else if (w == "END" && --depth <= 0) {
                return line;
            }
        }
        return FTokens.empty() ? 0 : FTokens.back()->Line;
    }

    void Routine(bool classMethod)
    {
        TRoutineBody routine;
        std::string_view keyword = Word(FPos);
        routine.Header = FTokens[FPos]->Line;
        routine.End = routine.Header;
        routine.ProcedureOrFunction = keyword == "PROCEDURE" || keyword == "FUNCTION";
        bool isOperator = keyword == "OPERATOR";
        ++FPos;

        // The name, with the types it is qualified by: TOuter.TInner.Method, TList<T>.Add.
        std::vector<AnsiString> names;
        int angles = 0;
        while (!Done()) {
            const TCodeToken& t = *FTokens[FPos];
            if (!isOperator && t.Text == "<") ++angles;
            else if (!isOperator && t.Text == ">") --angles;
            else if (angles <= 0 && (t.Text == "(" || t.Text == ":" || t.Text == ";")) break;
            else if (angles <= 0 && t.Kind == TTokenKind::Word) names.push_back(AnsiString(t.Text));
            if (IsRoutineWord(t.Text) || t.Text == "BEGIN") break;   // no header after all
            ++FPos;
            if (isOperator && names.empty()) names.push_back(AnsiString(t.Text));
        }
        // Parameters and result, up to the header's own ";".
        while (!Done() && !Is(";")) {
            if (Is("(") || Is("[")) SkipBrackets();
            else if (Word(FPos) == "BEGIN" || IsSectionWord(Word(FPos))) break;
            else ++FPos;
        }
        if (Is(";")) ++FPos;
        routine.OfObject = !classMethod && names.size() >= 2 && FClassTypes.count(names[names.size() - 2]) != 0;

        bool body = true;
        while (!Done()) {
            if (Is("[")) {
                SkipBrackets();
            } else if (IsDirective(Word(FPos))) {
                if (Word(FPos) == "FORWARD" || Word(FPos) == "EXTERNAL") body = false;
                while (!Done() && !Is(";") && Word(FPos) != "BEGIN" && !IsSectionWord(Word(FPos))) ++FPos;
            } else {
                break;
            }
            if (Is(";")) ++FPos;
        }

        size_t index = FRoutines.size();
        FRoutines.push_back(routine);
        if (!body) return;
        Declarations(true);
        if (Word(FPos) == "BEGIN") {
            FRoutines[index].BeginToken = int(FTokens[FPos] - FFirst);
            FRoutines[index].Begin = FTokens[FPos]->Line;
            FRoutines[index].AfterBegin = FTokens[FPos]->Column + FTokens[FPos]->Length;
            FRoutines[index].End = Block();
        } else if (Word(FPos) == "ASM") {
            FRoutines[index].End = Block();
        }
        if (Is(";")) ++FPos;
    }

    const std::vector<const TCodeToken*>& FTokens;
    const TCodeToken* FFirst;   // the code's first token, which BeginToken counts from
    std::vector<TRoutineBody>& FRoutines;
    std::unordered_set<AnsiString> FClassTypes;
    size_t FPos = 0;
};

}  // namespace

namespace {

// The readings of a text with conditionals, each of one branch of every conditional: the first
// branches (how the branches are usually written), then the last ones, then branches that no
// reading held yet, until every branch has been read.
class TBranchReadings {
public:
    explicit TBranchReadings(const TPascalCode& code)
        : FBranches(code.Branches()), FTokenCount(code.Tokens().size()), FRead(FBranches.size(), false),
          FOfConditional(code.Conditionals().size())
    {
        for (size_t b = 0; b < FBranches.size(); ++b) {
            FOfConditional[size_t(FBranches[b].Conditional)].push_back(b);
            if (FBranches[b].FirstToken == FBranches[b].EndToken) FRead[b] = true;   // nothing to read
        }
    }

    // The tokens of the next reading; false when every branch has been read.
    bool Next(std::vector<bool>& keep)
    {
        if (FReadings > 0 && std::find(FRead.begin(), FRead.end(), false) == FRead.end()) return false;
        std::vector<bool> pending = PendingBelow();
        std::vector<bool> chosen(FBranches.size(), false);
        for (const std::vector<size_t>& branches : FOfConditional) {
            size_t pick = FReadings == 0 ? branches.front() : branches.back();
            if (FReadings > 1) {
                // A branch not read yet, else one that holds such a branch further in.
                auto next = std::find_if(branches.begin(), branches.end(), [&](size_t b) { return !FRead[b]; });
                if (next == branches.end())
                    next = std::find_if(branches.begin(), branches.end(), [&](size_t b) { return pending[b]; });
                if (next != branches.end()) pick = *next;
            }
            chosen[pick] = true;
        }
        keep.assign(FTokenCount, true);
        std::vector<bool> readNow(FBranches.size(), false);
        for (size_t b = 0; b < FBranches.size(); ++b) {
            int parent = FBranches[b].Parent;
            bool parentRead = parent < 0 || readNow[size_t(parent)];
            readNow[b] = chosen[b] && parentRead;
            if (readNow[b]) FRead[b] = true;
            // A branch inside one left out is left out with it.
            else if (parentRead)
                std::fill(keep.begin() + long(FBranches[b].FirstToken), keep.begin() + long(FBranches[b].EndToken), false);
        }
        ++FReadings;
        return true;
    }

private:
    // Per branch: it, or a branch inside it, has not been read. A branch comes after its parent.
    std::vector<bool> PendingBelow() const
    {
        std::vector<bool> pending(FBranches.size(), false);
        for (size_t b = FBranches.size(); b-- > 0;) {
            if (!FRead[b]) pending[b] = true;
            if (pending[b] && FBranches[b].Parent >= 0) pending[size_t(FBranches[b].Parent)] = true;
        }
        return pending;
    }

    const std::vector<TBranch>& FBranches;
    size_t FTokenCount;
    std::vector<bool> FRead;
    std::vector<std::vector<size_t>> FOfConditional;
    int FReadings = 0;
};

// The routines of the implementation part in the tokens that a reading keeps; the result is the
// implementation line, or -1 without one.
int ReadRoutines(const TPascalCode& code, const std::vector<bool>& keep, std::vector<TRoutineBody>& routines)
{
    const std::vector<TCodeToken>& all = code.Tokens();
    std::vector<const TCodeToken*> tokens;
    tokens.reserve(all.size());
    for (size_t i = 0; i < all.size(); ++i)
        if (keep[i]) tokens.push_back(&all[i]);
    size_t start = 0;
    while (start < tokens.size() && tokens[start]->Text != "IMPLEMENTATION") ++start;
    if (start == tokens.size()) return -1;
    TParser(tokens, all.data(), routines).Unit(start + 1);
    return tokens[start]->Line;
}

}  // namespace

TRoutineBodies::TRoutineBodies(const TPascalCode& code) : FImplementation(code.Count()), FLineCount(code.Count())
{
    TBranchReadings readings(code);
    std::vector<bool> keep, readBefore(code.Tokens().size(), false);
    std::unordered_set<int> headers;
    for (bool first = true; readings.Next(keep); first = false) {
        std::vector<TRoutineBody> found;
        int implementation = ReadRoutines(code, keep, found);
        if (first) {
            if (implementation < 0) return;
            FImplementation = implementation;
        }
        // A later reading adds the bodies no reading held before, and the headers that no reading
        // found, such as those after a first branch whose BEGIN and END do not pair.
        for (const TRoutineBody& routine : found) {
            bool newBody = routine.BeginToken >= 0 && !readBefore[size_t(routine.BeginToken)];
            if (first || newBody || !headers.count(routine.Header)) {
                headers.insert(routine.Header);
                FRoutines.push_back(routine);
            }
        }
        for (size_t i = 0; i < keep.size(); ++i)
            if (keep[i]) readBefore[i] = true;
    }
    std::stable_sort(FRoutines.begin(), FRoutines.end(), [](const TRoutineBody& a, const TRoutineBody& b) {
        return a.Header != b.Header ? a.Header < b.Header : a.Begin < b.Begin;
    });
    for (size_t i = 0; i < FRoutines.size(); ++i)
        if (FRoutines[i].ProcedureOrFunction) FByHeader.emplace(FRoutines[i].Header, i);
}

const TRoutineBody* TRoutineBodies::AtHeader(int line) const
{
    auto found = FByHeader.find(line);
    return found == FByHeader.end() ? nullptr : &FRoutines[found->second];
}

std::vector<const TRoutineBody*> TRoutineBodies::BodiesAt(int line) const
{
    std::vector<const TRoutineBody*> bodies;
    auto found = FByHeader.find(line);
    if (found == FByHeader.end()) return bodies;
    for (size_t i = found->second; i < FRoutines.size() && FRoutines[i].Header == line; ++i)
        if (FRoutines[i].ProcedureOrFunction && FRoutines[i].Begin >= 0) bodies.push_back(&FRoutines[i]);
    return bodies;
}

const TRoutineBody* TRoutineBodies::Around(int line) const
{
    if (line < 0 || line >= FLineCount) return nullptr;
    if (FAround.empty()) {
        // Bodies nest, and an inner routine's header comes after its outer one's, so the inner
        // one is written last.
        FAround.assign(size_t(FLineCount), -1);
        for (size_t i = 0; i < FRoutines.size(); ++i) {
            int last = std::min(std::max(FRoutines[i].End, FRoutines[i].Header), FLineCount - 1);
            for (int k = FRoutines[i].Header; k <= last; ++k) FAround[size_t(k)] = int(i);
        }
    }
    int index = FAround[size_t(line)];
    return index < 0 ? nullptr : &FRoutines[size_t(index)];
}
