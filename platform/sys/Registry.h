#pragma once
// TRegistry: the class library's registry access, on the registry file of RegistryDatabase.
// Paths separate key names with "\"; a leading "\" counts from the root, any other path from
// the current key when one is open. Key and value names match in any case (a to z).

#include "Classes.h"
#include "RegistryDatabase.h"
#include "SysServices.h"

#include <memory>

using HKEY = uint32_t;
constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

// Value types as the registry stores them.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegKeyInfo {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
};

ZORVANE_EXCEPTION_CLASS(ERegistryException, Exception);
// The registry file failed while it was read (a failing disk, a damaged file, a file beside it
// that someone else planted): the message names the file and the cause. Never taken for a key
// or value that is not there.
ZORVANE_EXCEPTION_CLASS(ERegistryFileError, ERegistryException);

class TRegistry : public TObject {
public:
    TRegistry();   // RootKey is HKEY_CURRENT_USER until set
    ~TRegistry() override;
    AnsiString ClassName() const override { return "TRegistry"; }

    HKEY RootKey() const { return FRootKey; }
    void SetRootKey(HKEY rootKey);   // closes the current key
    AnsiString CurrentPath() const { return FCurrentPath; }

    // With canCreate the key and its missing parents are created, which needs write access;
    // without it the key is opened for writing when the file allows, else for reading only.
    // False for a missing key and for one that cannot be created; the reading methods raise
    // ERegistryFileError when the file fails.
    bool OpenKey(const AnsiString& key, bool canCreate);
    bool OpenKeyReadOnly(const AnsiString& key);
    void CloseKey();
    bool KeyExists(const AnsiString& key);
    bool DeleteKey(const AnsiString& key);   // with all its subkeys and values
    // Moves a key with its values and subkeys to a new path (its parent created when
    // missing); false when the key is missing, the new one exists already or nothing can be
    // written.
    bool MoveKey(const AnsiString& oldName, const AnsiString& newName);

    bool GetKeyInfo(TRegKeyInfo& info);
    bool HasSubKeys();
    void GetKeyNames(TStrings& strings);     // subkeys of the current key, in creation order
    void GetValueNames(TStrings& strings);

    bool ValueExists(const AnsiString& name);
    TRegDataType GetDataType(const AnsiString& name);   // rdUnknown for a missing value
    int GetDataSize(const AnsiString& name);            // bytes, -1 for a missing value
    bool DeleteValue(const AnsiString& name);

    // A string or expandable string up to its first zero byte, not expanded; a missing value
    // or one without data reads as the empty text.
    AnsiString ReadString(const AnsiString& name);
    void WriteString(const AnsiString& name, const AnsiString& value);
    void WriteExpandString(const AnsiString& name, const AnsiString& value);
    int32_t ReadInteger(const AnsiString& name);
    void WriteInteger(const AnsiString& name, int32_t value);
    // Copies a binary value into buffer and returns its size; 0 for a missing value.
    int ReadBinaryData(const AnsiString& name, void* buffer, int bufSize);
    void WriteBinaryData(const AnsiString& name, const void* buffer, int bufSize);

private:
    struct ResolvedPath;
    bool Resolve(const AnsiString& key, ResolvedPath& path);
    bool Open(const AnsiString& key, RegistryDatabase::Access access, bool create);
    std::optional<RegValueData> GetData(const AnsiString& name);   // ERegistryFileError
    void PutData(const AnsiString& name, DWORD type, const std::string& data);

    HKEY FRootKey = HKEY_CURRENT_USER;
    std::shared_ptr<RegistryDatabase> FDatabase;   // held only while a key is open
    int64_t FCurrentKey = 0;                       // 0: no key open
    bool FCurrentKeyWritable = false;
    AnsiString FCurrentPath;
};

// Gives the value name of key (a path from root) the text unless it holds that text already,
// creating the key when missing, so that what is in place needs no write access. False when
// the key can be neither found with the text nor created; ERegistryException when the value
// cannot be written.
bool EnsureRegistryString(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value);
