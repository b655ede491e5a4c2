/*
 * Assembles the ZorvLink.AddDebug trace lines: texts are quote-doubled, each call gets a
 * tick-count identifier, and the constant's name is qualified by the unit's name when the unit
 * uses that name elsewhere.
 */
#include "TraceCalls.h"

#include "SysServices.h"

AnsiString PascalQuoted(const AnsiString& text)
{
    AnsiString quoted;
    quoted.reserve(text.size());
    for (char c : text) {
        quoted += c;
        // Each quote is doubled, so it's becomes it''s.
        if (c == '\'') quoted += c;
    }
    return quoted;
}

// Tick counts past 2^31 come out negative, and two calls within one tick share an identifier.
AnsiString MessageID() { return "UniqueStr_" + IntToStr(int32_t(GetTickCount())); }

AnsiString SenderIn(const TRoutineBody* routine) { return routine && routine->OfObject ? "Self" : "nil"; }

AnsiString TraceCallLine(const AnsiString& prefix, const TTraceCall& call)
{
    // Sender, message type and constant name go in unquoted.
    return prefix + "ZorvLink.AddDebug(" + call.Sender + ", '" + PascalQuoted(call.Message) + "', ZorvLink." + call.MessageType +
           ", '" + PascalQuoted(call.Group) + "','" + MessageID() + "'," + call.UnitFileNameConstant + ", '" +
           PascalQuoted(call.RemoteComputer) + "');";
}

AnsiString UnitFileNameConstantIn(const TPascalCode& code, const TWorkingText& text)
{
    const AnsiString plain = "UnitFileName";
    const std::vector<TCodeToken>& t = code.Tokens();
    bool taken = false;
    for (size_t i = 0; i < t.size() && !taken; ++i) {
        // Tokens hold words in capitals, so the comparison is against UNITFILENAME.
        if (t[i].Kind != TTokenKind::Word || t[i].Text != "UNITFILENAME") continue;
        bool declaration = i + 1 < t.size() && t[i + 1].Text == "=";
        bool qualified = i > 0 && t[i - 1].Text == ".";
        bool generated = i > 1 && t[i - 1].Text == "," && t[i - 2].Kind == TTokenKind::Text &&
                         t[i - 2].Text.substr(0, 11) == "'UniqueStr_";
        // Only a use that is no declaration, no qualified name and not the argument after an
        // earlier call's 'UniqueStr_ identifier counts; the loop stops at the first one.
        taken = !declaration && !qualified && !generated;
    }
    if (!taken || t.empty() || t[0].Text != "UNIT") return plain;
    // The unit's name as its header writes it, dots included; a hint such as "deprecated" may follow.
    AnsiString unitName;
    // Words and dots alternate, so "unit My.Parser;" gives My.Parser.UnitFileName, spelled as the
    // line has it.
    for (size_t i = 1; i < t.size() && t[i].Kind == TTokenKind::Word; i += 2) {
        unitName += text.Line(t[i].Line).substr(size_t(t[i].Column), size_t(t[i].Length));
        if (i + 1 >= t.size() || t[i + 1].Text != ".") break;
        unitName += ".";
    }
    return unitName.empty() ? plain : unitName + "." + plain;
}

AnsiString Indentation(int spaces) { return AnsiString(size_t(spaces > 0 ? spaces : 0), ' '); }
