#include "TraceCalls.h"

#include "GeneralUtils.h"
#include "SysServices.h"
#include "UnitScans.h"

AnsiString PascalQuoted(const AnsiString& text)
{
    AnsiString quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        quoted += c;
        if (c == '\'') quoted += c;
    }
    return quoted;
}

AnsiString MessageID() { return "UniqueStr_" + IntToStr(int32_t(GetTickCount())); }

bool IsRoutineHeader(const AnsiString& upperLine)
{
    return HasWord("PROCEDURE", upperLine) || HasWord("FUNCTION", upperLine);
}

bool IsUnitPartLine(const AnsiString& upperLine)
{
    return HasWord("INITIALIZATION", upperLine) || HasWord("FINALIZATION", upperLine);
}

AnsiString SenderOfHeader(const AnsiString& headerLine)
{
    AnsiString padded = " " + UpperCase(headerLine) + " ";
    size_t keyword = padded.find(" PROCEDURE ");
    size_t length = 11;
    if (keyword == AnsiString::npos) {
        keyword = padded.find(" FUNCTION ");
        length = 10;
    }
    if (keyword == AnsiString::npos) return "nil";

    AnsiString before = TrimRight(padded.substr(0, keyword));
    if (before.size() >= 5 && before.compare(before.size() - 5, 5, "CLASS") == 0 &&
        (before.size() == 5 || before[before.size() - 6] == ' '))
        return "nil";

    size_t start = padded.find_first_not_of(' ', keyword + length - 1);
    if (start == AnsiString::npos) return "nil";
    size_t end = padded.find_first_of("(;: =", start);
    AnsiString name = padded.substr(start, end - start);
    return name.find('.') != AnsiString::npos ? "Self" : "nil";
}

AnsiString TraceCallLine(const AnsiString& prefix, const TTraceCall& call)
{
    return prefix + "AddDebug(" + call.Sender + ", '" + PascalQuoted(call.Message) + "', " + call.MessageType +
           ", '" + PascalQuoted(call.Group) + "','" + MessageID() + "',UnitFileName, '" +
           PascalQuoted(call.RemoteComputer) + "');";
}

AnsiString Indentation(int spaces) { return AnsiString(size_t(spaces > 0 ? spaces : 0), ' '); }
