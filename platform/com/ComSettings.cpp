/*
 * Reads the COM layer's registry settings and splits server command lines; each registry error is
 * caught and turned into an empty or default answer, so callers get no exception from these reads.
 */
#include "ComSettings.h"

#include "Registry.h"

AnsiString LocalServerCommand(const CLSID& clsid)
{
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_CLASSES_ROOT);
        if (!reg.OpenKeyReadOnly("\\CLSID\\" + GUIDToString(clsid) + "\\LocalServer32")) return "";
        return reg.ReadString("");
    } catch (const Exception&) {
        return "";
    }
}

std::vector<AnsiString> SplitServerCommand(const AnsiString& command)
{
    std::vector<AnsiString> args;
    size_t i = 0, n = command.size();
    while (i < n) {
        while (i < n && command[i] == ' ') ++i;
        if (i >= n) break;
        AnsiString arg;
        bool quoted = false;
        // Quotes toggle without being kept, so blanks inside them stay: "\"C:\My App\s.exe\" /x"
        // gives C:\My App\s.exe and /x.
        for (; i < n && (quoted || command[i] != ' '); ++i) {
            if (command[i] == '"') quoted = !quoted;
            else arg += command[i];
        }
        args.push_back(arg);
    }
    return args;
}

TRemoteSettings ReadRemoteSettings()
{
    TRemoteSettings s;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(RemoteSettingsKey)) return s;
        // A value of another type is ignored and keeps its default.
        if (reg.GetDataType("Enabled") == rdInteger) s.Enabled = reg.ReadInteger("Enabled") != 0;
        if (reg.GetDataType("Port") == rdInteger) s.Port = reg.ReadInteger("Port");
        if (reg.ValueExists("SharedKey")) s.SharedKey = reg.ReadString("SharedKey");
    } catch (const Exception&) {
        // A failure part-way discards any values already read.
        return TRemoteSettings();
    }
    return s;
}
