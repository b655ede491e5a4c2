#include "TraceCalls.h"

#include "SysServices.h"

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

AnsiString SenderIn(const TRoutineBody* routine) { return routine && routine->OfObject ? "Self" : "nil"; }

AnsiString TraceCallLine(const AnsiString& prefix, const TTraceCall& call)
{
    return prefix + "AddDebug(" + call.Sender + ", '" + PascalQuoted(call.Message) + "', ZorvLink." + call.MessageType +
           ", '" + PascalQuoted(call.Group) + "','" + MessageID() + "',UnitFileName, '" +
           PascalQuoted(call.RemoteComputer) + "');";
}

AnsiString Indentation(int spaces) { return AnsiString(size_t(spaces > 0 ? spaces : 0), ' '); }
