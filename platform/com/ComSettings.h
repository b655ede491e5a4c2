#pragma once
// Where the COM layer reads its settings in the registry (docs/protocol.md).

#include "SysUtils.h"

#include "ComTypes.h"

#include <vector>

// HKEY_CLASSES_ROOT\CLSID\{clsid}\LocalServer32, empty when the class is not registered.
AnsiString LocalServerCommand(const CLSID& clsid);
// A LocalServer32 command as an argument vector: the program (in double quotes when it holds a
// blank), then its arguments split at blanks, double quotes grouping.
std::vector<AnsiString> SplitServerCommand(const AnsiString& command);

// HKEY_LOCAL_MACHINE\SOFTWARE\Varnox\Zorvane\Remote: "Enabled" (integer, non-zero for on),
// "Port" (integer) and "SharedKey" (string). Missing values read as off, RemoteDefaultPort and
// no key; the key text is never logged or shown.
constexpr char RemoteSettingsKey[] = "\\SOFTWARE\\Varnox\\Zorvane\\Remote";
constexpr int RemoteDefaultPort = 47350;
struct TRemoteSettings {
    bool Enabled = false;
    int Port = RemoteDefaultPort;
    AnsiString SharedKey;
};
TRemoteSettings ReadRemoteSettings();
