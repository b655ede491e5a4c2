/*
 * Settings reads and writes below HKEY_LOCAL_MACHINE. Each call builds a MachineKey, which opens
 * or creates one key and closes it when the call returns. Relative calls put MakerKey in front of
 * KeyName, and the Abs variants take the path as given. Reading a missing value first writes the
 * default through a second key object. Integers and Booleans share one stored integer form.
 */
#include "RegUtils.h"

#include "Registry.h"

namespace {

const AnsiString MakerKey = "SOFTWARE\\Varnox\\";

// One key of HKEY_LOCAL_MACHINE opened with create, closed when it goes.
class MachineKey {
public:
    // Opening with create true makes any missing key on the path, so FOpen is false only when the
    // key neither opens nor can be made.
    explicit MachineKey(const AnsiString& path)
    {
        FRegistry.SetRootKey(HKEY_LOCAL_MACHINE);
        FOpen = FRegistry.OpenKey(path, true);
    }
    ~MachineKey() { FRegistry.CloseKey(); }
    bool Open() const { return FOpen; }
    // Lets callers use the TRegistry methods directly on the opened key.
    TRegistry* operator->() { return &FRegistry; }

private:
    TRegistry FRegistry;
    bool FOpen;
};

void WriteStringAt(const AnsiString& path, const AnsiString& valueName, const AnsiString& value)
{
    MachineKey key(path);
    if (key.Open()) key->WriteString(valueName, value);
}

void ReadStringAt(const AnsiString& path, const AnsiString& valueName, const AnsiString& def,
                  AnsiString& result)
{
    MachineKey key(path);
    if (!key.Open()) return;
    // The value is stored only when it is missing. A value that exists is returned as it stands,
    // even when it equals the default.
    if (key->ValueExists(valueName)) {
        result = key->ReadString(valueName);
    } else {
        // The default goes in through a second MachineKey on the same path while this one is still
        // open.
        WriteStringAt(path, valueName, def);
        result = def;
    }
}

}  // namespace

void ReadRegString(const AnsiString& KeyName, const AnsiString& ValueName, const AnsiString& Default,
                   AnsiString& Result)
{
    // MakerKey ends in a backslash, so KeyName "App" opens "SOFTWARE\Varnox\App".
    ReadStringAt(MakerKey + KeyName, ValueName, Default, Result);
}

void WriteRegString(const AnsiString& KeyName, const AnsiString& ValueName, const AnsiString& Value)
{
    WriteStringAt(MakerKey + KeyName, ValueName, Value);
}

int32_t ReadRegInteger(const AnsiString& KeyName, const AnsiString& ValueName, int32_t Default)
{
    MachineKey key(MakerKey + KeyName);
    // -1 whatever Default was.
    if (!key.Open()) return -1;
    if (key->ValueExists(ValueName)) return key->ReadInteger(ValueName);
    // KeyName is passed without the prefix, because WriteRegInteger adds MakerKey itself.
    WriteRegInteger(KeyName, ValueName, Default);
    return Default;
}

void WriteRegInteger(const AnsiString& KeyName, const AnsiString& ValueName, int32_t Value)
{
    MachineKey key(MakerKey + KeyName);
    if (key.Open()) key->WriteInteger(ValueName, Value);
}

bool ReadRegBool(const AnsiString& KeyName, const AnsiString& ValueName, bool Default)
{
    // A true default is stored as -1, the same as WriteRegBool stores true.
    int32_t value = ReadRegInteger(KeyName, ValueName, Default ? -1 : 0);
    // -1 masks to 0xFFFF and reads true. 0x10000 masks to 0 and reads false.
    return (uint32_t(value) & 0xFFFFu) != 0;
}

void WriteRegBool(const AnsiString& KeyName, const AnsiString& ValueName, bool Value)
{
    WriteRegInteger(KeyName, ValueName, Value ? -1 : 0);
}

void DeleteRegKey(const AnsiString& KeyName)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.DeleteKey(MakerKey + KeyName);
}

void MoveRegKey(const AnsiString& KeyName, const AnsiString& NewKeyName)
{
    TRegistry registry;
    registry.SetRootKey(HKEY_LOCAL_MACHINE);
    registry.MoveKey(MakerKey + KeyName, MakerKey + NewKeyName);
}

int32_t CountRegSubKeys(const AnsiString& KeyName)
{
    MachineKey key(MakerKey + KeyName);
    TRegKeyInfo info;
    // A key that opens but whose information cannot be read also gives 0.
    return key.Open() && key->GetKeyInfo(info) ? info.NumSubKeys : 0;
}

// The temporary MachineKey closes the key again before the result is returned.
bool RegKeyOpens(const AnsiString& KeyName) { return MachineKey(MakerKey + KeyName).Open(); }

void ReadRegStringAbs(const AnsiString& FullKey, const AnsiString& ValueName, const AnsiString& Default,
                      AnsiString& Result)
{
    ReadStringAt(FullKey, ValueName, Default, Result);
}

void WriteRegStringAbs(const AnsiString& FullKey, const AnsiString& ValueName, const AnsiString& Value)
{
    WriteStringAt(FullKey, ValueName, Value);
}
