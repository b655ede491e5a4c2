#include "PlacementCheck.h"

#include "PascalCode.h"

#include <algorithm>
#include <iterator>

namespace {

bool IsRoutineWord(const std::string& w)
{
    return w == "PROCEDURE" || w == "FUNCTION" || w == "CONSTRUCTOR" || w == "DESTRUCTOR" || w == "OPERATOR";
}

}  // namespace

// Checks the instrumented unit on its own: headers are matched with the bodies that close them
// like brackets (a nested routine's body comes before its outer one's), type declarations with
// their END, and the first statement of each procedure or function body must be its call.
TPlacement CheckPlacement(const TWorkingText& text)
{
    TPlacement outcome;
    TPascalCode code(text);
    std::vector<const TCodeToken*> t;
    for (const TCodeToken& token : code.Tokens())
        if (!token.LaterBranch) t.push_back(&token);
    auto text_at = [&](size_t i) { return i < t.size() ? std::string(t[i]->Text) : std::string(); };
    // A call's AddDebug token: at i, or after "ZorvLink." there; t.size() when no call starts at i.
    auto call_word = [&](size_t i) {
        return text_at(i) == "ZORVLINK" && text_at(i + 1) == "." ? i + 2 : text_at(i) == "ADDDEBUG" ? i : t.size();
    };
    // A routine's call: generated, and of the general type (handlers and code marks name others).
    auto is_call = [&](size_t i) {
        size_t word = call_word(i);
        if (text_at(word) != "ADDDEBUG" || text_at(word + 1) != "(" ||
            text.Line(t[word]->Line).find("'UniqueStr_") == AnsiString::npos)
            return false;
        size_t type = word + 6;
        if (text_at(type) == "ZORVLINK" && text_at(type + 1) == ".") type += 2;
        return text_at(type) == "MTGENERAL";
    };
    static const char* const directives[] = {"FORWARD", "EXTERNAL", "ASSEMBLER", "INLINE", "OVERLOAD", "CDECL",
        "STDCALL", "REGISTER", "PASCAL", "SAFECALL", "EXPORT", "PUBLIC", "ALIAS", "NOSTACKFRAME", "COMPILERPROC",
        "INTERRUPT", "NORETURN", "VARARGS", "DEPRECATED", "PLATFORM", "EXPERIMENTAL", "STATIC", "MWPASCAL",
        "LOCAL", "IOCHECK", "HARDFLOAT", "VECTORCALL", "SOFTFLOAT", "INTERNPROC", "INTERNCONST", "UNIMPLEMENTED",
        "WEAKEXTERNAL", "SYSV_ABI_DEFAULT", "MS_ABI_DEFAULT", "CPPDECL", "SYSCALL", "RTLPROC", "OLDFPCCALL"};
    auto is_directive = [&](const std::string& w) {
        return std::find(std::begin(directives), std::end(directives), w) != std::end(directives);
    };

    // From an opening bracket to the one that closes it. Code that is never compiled may leave one
    // open; a BEGIN or a routine's header, which no bracket holds, ends it then (on the token
    // before it).
    auto bracket_end = [&](size_t i) {
        for (int depth = 0; i < t.size(); ++i) {
            std::string b = text_at(i);
            if ((b == "BEGIN" || IsRoutineWord(b)) && depth > 0) return i - 1;
            if (b == "(" || b == "[") ++depth;
            if ((b == ")" || b == "]") && --depth == 0) break;
        }
        return i;
    };

    struct Pending { int Header; bool Checked; };
    std::vector<Pending> pending;
    std::vector<bool> consumed(t.size(), false);
    size_t i = 0;
    while (i < t.size() && t[i]->Text != "IMPLEMENTATION") ++i;
    int typeDepth = 0;
    for (; i < t.size(); ++i) {
        std::string w = text_at(i), previous = i > 0 ? text_at(i - 1) : "";
        if (t[i]->Kind == TTokenKind::Include && typeDepth == 0) {
            if (!pending.empty()) pending.pop_back();   // its body may be in the included file
            continue;
        }
        if (w == "(" || w == "[") {
            i = bracket_end(i);
            continue;
        }
        if (w == "RECORD" || (w == "OBJECT" && previous != "OF") || (w == "HELPER" && previous == "TYPE")) {
            ++typeDepth;
            continue;
        }
        if ((w == "CLASS" || w == "INTERFACE" || w == "OBJCCLASS" || w == "DISPINTERFACE") && (previous == "=" || previous == "PACKED")) {
            std::string after = text_at(i + 1);
            if (after == "(") after = text_at(bracket_end(i + 1) + 1) == ";" ? ";" : "";
            if (after != ";" && after != "OF") ++typeDepth;
            continue;
        }
        if (typeDepth > 0) {
            if (w == "END") --typeDepth;
            continue;
        }
        if (w == "INITIALIZATION" || w == "FINALIZATION") break;
        // A routine word starts a header unless it names a procedural type; code that is never
        // compiled may leave anything before a header.
        if (IsRoutineWord(w) && previous != "=" && previous != ":" && previous != "OF" && previous != "TO" &&
            previous != "(" && previous != ",") {
            int header = t[i]->Line;
            bool checked = w == "PROCEDURE" || w == "FUNCTION";
            while (i < t.size() && text_at(i) != ";") {
                if (text_at(i) == "(") i = bracket_end(i);
                ++i;
            }
            bool body = true;
            while (is_directive(text_at(i + 1)) || text_at(i + 1) == "[") {
                if (text_at(i + 1) == "FORWARD" || text_at(i + 1) == "EXTERNAL") body = false;
                for (++i; i < t.size() && text_at(i) != ";" && text_at(i) != "BEGIN"; ++i) {
                }
            }
            if (body) pending.push_back({header, checked});
            continue;
        }
        if (w != "BEGIN" && w != "ASM") continue;
        // A statement part: the innermost header waiting for one owns it.
        size_t begin = i;
        int depth = 0;
        for (; i < t.size(); ++i) {
            std::string b = text_at(i);
            if (b == "ASM") {
                while (i + 1 < t.size() && text_at(i + 1) != "END") ++i;
                ++i;
                if (depth == 0) break;
            } else if (b == "BEGIN" || b == "CASE" || b == "TRY") {
                ++depth;
            } else if (b == "END" && --depth == 0) {
                break;
            }
        }
        if (pending.empty() || text_at(i + 1) == ".") continue;
        Pending owner = pending.back();
        pending.pop_back();
        if (!owner.Checked || w != "BEGIN") continue;
        // The message is the header line as it was, without its indentation: cut after its BEGIN
        // when the body began there.
        std::string header = std::string(TrimLeft(text.Line(owner.Header)));
        size_t word = call_word(begin + 1);
        std::string message = word + 4 < t.size() ? std::string(StringTokenValue(t[word + 4]->Text)) : "";
        bool cut = t[begin]->Line == owner.Header;
        if (is_call(begin + 1) && t[word + 4]->Kind == TTokenKind::Text &&
            (cut ? message.compare(0, header.size(), header) == 0 : message == header)) {
            consumed[word] = true;
        } else {
            ++outcome.Missing;
            if (outcome.Detail.empty()) outcome.Detail = "no call right after the BEGIN of line " + std::to_string(owner.Header + 1);
        }
    }
    for (size_t k = 0; k < t.size(); ++k) {
        if (text_at(k) != "ADDDEBUG" || !is_call(k) || consumed[k]) continue;
        ++outcome.Misplaced;
        outcome.Detail = "misplaced call on line " + std::to_string(t[k]->Line + 1) + ": " + std::string(text.Line(t[k]->Line));
    }
    return outcome;
}

TPlacement CheckHandlerPlacement(const TWorkingText& text)
{
    TPlacement outcome;
    TPascalCode code(text);
    std::vector<const TCodeToken*> t;
    for (const TCodeToken& token : code.Tokens())
        if (!token.LaterBranch) t.push_back(&token);
    auto text_at = [&](size_t i) { return i < t.size() ? std::string(t[i]->Text) : std::string(); };
    auto is_handler_call = [&](size_t i) {
        if (text_at(i) != "ADDDEBUG" || text_at(i + 1) != "(" || text_at(i + 3) != "," || i + 4 >= t.size() ||
            t[i + 4]->Kind != TTokenKind::Text)
            return false;
        std::string message = StringTokenValue(t[i + 4]->Text);
        if (message.empty() || message.find_first_not_of("0123456789") != std::string::npos) return false;
        size_t type = i + 6;
        if (text_at(type) == "ZORVLINK" && text_at(type + 1) == ".") type += 2;
        return text_at(type) == "MTERROR";
    };
    for (size_t k = 0; k < t.size(); ++k) {
        if (!is_handler_call(k)) continue;
        size_t call = k > 1 && text_at(k - 1) == "." && text_at(k - 2) == "ZORVLINK" ? k - 2 : k;
        bool first = call > 0 && text_at(call - 1) == "EXCEPT";
        if (!first && call > 1 && text_at(call - 1) == "BEGIN" && text_at(call - 2) == "DO") {
            // Back over "on E: EClass" to the ON, which must open the handler list.
            size_t on = call - 2;
            while (on > 0 && text_at(on) != "ON" && text_at(on) != ";" && text_at(on) != "EXCEPT") --on;
            first = text_at(on) == "ON" && on > 0 && text_at(on - 1) == "EXCEPT";
        }
        if (first) continue;
        ++outcome.Misplaced;
        outcome.Detail = "handler call not first in its handler on line " + std::to_string(t[k]->Line + 1) + ": " +
                         std::string(text.Line(t[k]->Line));
    }
    return outcome;
}
