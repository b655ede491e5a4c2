/*
 * Maps "\"-separated key paths to key ids in RegistryDatabase and reads and writes typed values of
 * the one key that is open. Resolve splits a path and picks its base: the current key, or the
 * root. Open finds or creates the key and then records the shared state that every value method
 * uses: the connection, the key id, whether it may be written, and the path text. Database
 * failures while reading raise ERegistryFileError. Refused or failed changes become false or
 * ERegistryException. When no registry file exists, only the roots can be opened, and no
 * connection is held for them.
 */
#include "Registry.h"

#include "RegistryDatabase.h"

#include <cstring>
#include <sqlite3.h>

using Access = RegistryDatabase::Access;

// Relative is true unless the key starts with "\". Base stays 0 when no root or current key
// applies, and Resolve reports that as failure.
struct TRegistry::ResolvedPath {
    bool Relative = true;
    AnsiString Text;                  // the path without its leading "\"
    std::vector<AnsiString> Names;
    RegKeyId Base = 0;
};

namespace {

// Any other handle gives 0, which makes every path under it unresolvable.
RegKeyId RootKeyId(HKEY root) {
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return ClassesRootKeyId;
    case HKEY_CURRENT_USER:
        return CurrentUserKeyId;
    case HKEY_LOCAL_MACHINE:
        return LocalMachineKeyId;
    default:
        return 0;
    }
}

// Key names between "\"; one closing "\" is allowed, an empty name elsewhere is not.
bool SplitKeyPath(const AnsiString& path, std::vector<AnsiString>& names) {
    // "A\B\" gives A and B, because the loop stops once start passes the last separator. "A\\B"
    // fails at the empty name. An empty path gives no names and succeeds.
    names.clear();
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == AnsiString::npos)
            end = path.size();
        if (end == start)
            return false;
        names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

[[noreturn]] void RaiseReadError(const AnsiString& name) {
    throw ERegistryException(Format("Invalid data type for '%s'", {name}));
}

[[noreturn]] void RaiseGetDataFailed(const AnsiString& name) {
    throw ERegistryException(Format("Failed to get data for '%s'", {name}));
}

// Why the file failed, as the registry's store noted it.
[[noreturn]] void RaiseFileError() {
    throw ERegistryFileError(RegistryFailure());
}

// A connection that could not be made for another cause than the lack of write access (or a
// missing file, which reads as an empty registry).
void CheckConnectFailure() {
    // Connect clears the noted failure before it tries. A missing file leaves nothing noted, so it
    // falls through here as an empty registry.
    if (!RegistryFailure().empty() && !RegistryFailureIsAccess())
        RaiseFileError();
}

// Failures in creating a key that are no fault of the file: the lack of write access, a full
// disk, another program holding the write lock; a writing transaction reports them.
bool IsRefusedChange(int code) {
    return code == SQLITE_READONLY || code == SQLITE_FULL || code == SQLITE_BUSY || code == SQLITE_LOCKED ||
           code == SQLITE_PERM || code == SQLITE_CANTOPEN;
}

[[noreturn]] void RaiseSetDataFailed(const AnsiString& name) {
    throw ERegistryException(Format("Failed to set data for '%s'", {name}));
}

TRegDataType DataTypeOf(DWORD type) {
    switch (type) {
    case REG_SZ:
        return rdString;
    case REG_EXPAND_SZ:
        return rdExpandString;
    case REG_DWORD:
        return rdInteger;
    case REG_BINARY:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

}  // namespace

TRegistry::TRegistry() = default;

TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(HKEY rootKey) {
    // A different root closes the key, because the open key id and path belong to the old root.
    if (rootKey == FRootKey)
        return;
    FRootKey = rootKey;
    CloseKey();
}

bool TRegistry::Resolve(const AnsiString& key, ResolvedPath& path) {
    // An empty key counts as relative, so it names the current key itself, or the root when none
    // is open.
    path.Relative = key.empty() || key[0] != '\\';
    path.Text = path.Relative ? key : key.substr(1);
    if (!SplitKeyPath(path.Text, path.Names))
        return false;
    // Absolute paths, and relative ones while no key is open, start at the root's fixed id.
    path.Base = path.Relative && FCurrentKey != 0 ? FCurrentKey : RootKeyId(FRootKey);
    return path.Base != 0;
}

bool TRegistry::Open(const AnsiString& key, Access access, bool create) {
    ResolvedPath path;
    if (!Resolve(key, path))
        return false;
    // A held connection is reused, even a writable one for a read-only open. Creating needs a
    // writable connection, so a read-only one is replaced.
    std::shared_ptr<RegistryDatabase> db = FDatabase;
    if (!db || (create && !db->Writable()))
        db = RegistryDatabase::Connect(access);
    std::optional<RegKeyId> found;
    if (!db) {
        CheckConnectFailure();
        if (create)
            return false;
        // No registry file: an empty registry, in which only the roots exist.
        if (!path.Names.empty() || path.Base != RootKeyId(FRootKey))
            return false;
        found = path.Base;
    } else {
        try {
            found = db->FindKey(path.Base, path.Names);
        } catch (const ERegistryDatabaseError&) {
            RaiseFileError();
        }
        try {
            if (!found && create)
                found = db->CreateKey(path.Base, path.Names);
        } catch (const ERegistryDatabaseError& error) {
            // Refused changes (read-only, busy, full) report a key that cannot be created;
            // anything else means the file failed.
            if (!IsRefusedChange(error.Code()))
                RaiseFileError();
            return false;
        }
    }
    if (!found)
        return false;
    AnsiString currentPath =
        FCurrentKey != 0 && path.Relative ? FCurrentPath + "\\" + path.Text : path.Text;
    // State changes only after success, so a failed Open keeps the previous key. FDatabase can
    // stay empty here when a root is opened without a file.
    FDatabase = db;
    FCurrentKey = *found;
    // A key opened with Access::Read is never writable, even on a writable connection.
    FCurrentKeyWritable = access != Access::Read && db && db->Writable();
    FCurrentPath = currentPath;
    return true;
}

bool TRegistry::OpenKey(const AnsiString& key, bool canCreate) {
    return Open(key, canCreate ? Access::Write : Access::WriteOrRead, canCreate);
}

bool TRegistry::OpenKeyReadOnly(const AnsiString& key) { return Open(key, Access::Read, false); }

void TRegistry::CloseKey() {
    FDatabase.reset();
    FCurrentKey = 0;
    FCurrentKeyWritable = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const AnsiString& key) {
    ResolvedPath path;
    if (!Resolve(key, path))
        return false;
    // Without a held connection, a read-only one serves this call alone and is released on return.
    std::shared_ptr<RegistryDatabase> db = FDatabase ? FDatabase : RegistryDatabase::Connect(Access::Read);
    if (!db) {
        CheckConnectFailure();
        return path.Names.empty() && path.Base == RootKeyId(FRootKey);
    }
    try {
        return db->FindKey(path.Base, path.Names).has_value();
    } catch (const ERegistryDatabaseError&) {
        RaiseFileError();
    }
}

bool TRegistry::DeleteKey(const AnsiString& key) {
    ResolvedPath path;
    // No names would mean the base itself, which is either the current key or a root.
    if (!Resolve(key, path) || path.Names.empty())
        return false;   // never the current key or a root itself
    std::shared_ptr<RegistryDatabase> db = FDatabase;
    // WriteOrRead never creates the file, so a missing or read-only registry returns false here.
    if (!db || !db->Writable())
        db = RegistryDatabase::Connect(Access::WriteOrRead);   // a missing file stays missing
    if (!db || !db->Writable())
        return false;
    try {
        std::optional<RegKeyId> found = db->FindKey(path.Base, path.Names);
        return found && db->DeleteKey(*found);
    } catch (const ERegistryDatabaseError&) {
        return false;
    }
}

bool TRegistry::MoveKey(const AnsiString& oldName, const AnsiString& newName) {
    ResolvedPath from, to;
    if (!Resolve(oldName, from) || !Resolve(newName, to) || from.Names.empty() || to.Names.empty())
        return false;
    std::shared_ptr<RegistryDatabase> db = FDatabase;
    // Access::Write creates the registry file when it is missing.
    if (!db || !db->Writable())
        db = RegistryDatabase::Connect(Access::Write);
    if (!db)
        return false;
    try {
        std::optional<RegKeyId> key = db->FindKey(from.Base, from.Names);
        // The last name becomes the key's new name; the names before it form the parent. Moving
        // "\A\B" to "\C\D" creates C when missing and puts B under it as D. No parent is created
        // when the source is missing.
        AnsiString name = to.Names.back();
        to.Names.pop_back();
        std::optional<RegKeyId> parent = key ? db->CreateKey(to.Base, to.Names) : std::nullopt;
        return parent && db->MoveKey(*key, *parent, name);
    } catch (const ERegistryDatabaseError&) {
        return false;
    }
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
    info = TRegKeyInfo();
    if (FCurrentKey == 0)
        return false;
    // A root opened without a file has no subkeys or values: the info stays zero and the call
    // succeeds.
    if (!FDatabase)
        return true;
    try {
        RegKeyStatistics s = FDatabase->Statistics(FCurrentKey);
        info = TRegKeyInfo{s.NumSubKeys, s.MaxSubKeyLen, s.NumValues, s.MaxValueLen, s.MaxDataLen};
        return true;
    } catch (const ERegistryDatabaseError&) {
        RaiseFileError();
    }
}

bool TRegistry::HasSubKeys() {
    TRegKeyInfo info;
    return GetKeyInfo(info) && info.NumSubKeys > 0;
}

void TRegistry::GetKeyNames(TStrings& strings) {
    strings.Clear();
    if (FCurrentKey == 0 || !FDatabase)
        return;
    try {
        for (const AnsiString& name : FDatabase->SubKeyNames(FCurrentKey))
            strings.Add(name);
    } catch (const ERegistryDatabaseError&) {
        RaiseFileError();
    }
}

void TRegistry::GetValueNames(TStrings& strings) {
    strings.Clear();
    if (FCurrentKey == 0 || !FDatabase)
        return;
    try {
        for (const AnsiString& name : FDatabase->ValueNames(FCurrentKey))
            strings.Add(name);
    } catch (const ERegistryDatabaseError&) {
        RaiseFileError();
    }
}

std::optional<RegValueData> TRegistry::GetData(const AnsiString& name) {
    // Without an open key or connection there is no value, so this gives nullopt; database
    // failures become file errors.
    if (FCurrentKey == 0 || !FDatabase)
        return std::nullopt;
    try {
        return FDatabase->ReadValue(FCurrentKey, name);
    } catch (const ERegistryDatabaseError&) {
        RaiseFileError();
    }
}

bool TRegistry::ValueExists(const AnsiString& name) { return GetData(name).has_value(); }

TRegDataType TRegistry::GetDataType(const AnsiString& name) {
    std::optional<RegValueData> value = GetData(name);
    return value ? DataTypeOf(value->Type) : rdUnknown;
}

int TRegistry::GetDataSize(const AnsiString& name) {
    std::optional<RegValueData> value = GetData(name);
    return value ? CheckedNarrow(int64_t(value->Data.size())) : -1;
}

bool TRegistry::DeleteValue(const AnsiString& name) {
    // Only a key opened for writing can lose values; database failures give false.
    if (FCurrentKey == 0 || !FCurrentKeyWritable)
        return false;
    try {
        return FDatabase->DeleteValue(FCurrentKey, name);
    } catch (const ERegistryDatabaseError&) {
        return false;
    }
}

AnsiString TRegistry::ReadString(const AnsiString& name) {
    std::optional<RegValueData> value = GetData(name);
    // Empty data returns before the type check, so an empty value of any type reads as "".
    if (!value || value->Data.empty())
        return AnsiString();
    if (value->Type != REG_SZ && value->Type != REG_EXPAND_SZ)
        RaiseReadError(name);
    // Data without a zero byte is returned whole, because find gives npos.
    return value->Data.substr(0, value->Data.find('\0'));
}

void TRegistry::WriteString(const AnsiString& name, const AnsiString& value) {
    // The terminating zero is stored, so "ab" takes 3 bytes and GetDataSize reports 3.
    PutData(name, REG_SZ, value + '\0');
}

void TRegistry::WriteExpandString(const AnsiString& name, const AnsiString& value) {
    PutData(name, REG_EXPAND_SZ, value + '\0');
}

int32_t TRegistry::ReadInteger(const AnsiString& name) {
    std::optional<RegValueData> value = GetData(name);
    // The data is asked for into four bytes: a missing value or a longer one fails there.
    if (!value || value->Data.size() > sizeof(int32_t))
        RaiseGetDataFailed(name);
    // The size is checked before the type, so a string longer than four bytes fails as "Failed to
    // get data".
    if (value->Type != REG_DWORD)
        RaiseReadError(name);
    uint32_t bits = 0;
    // Bytes are little-endian: 01 02 00 00 gives 513. Shorter data is zero-extended, and empty
    // data gives 0.
    for (size_t i = 0; i < value->Data.size(); ++i)
        bits |= uint32_t(uint8_t(value->Data[i])) << (8 * i);
    return int32_t(bits);
}

void TRegistry::WriteInteger(const AnsiString& name, int32_t value) {
    // -2 is stored as FE FF FF FF.
    std::string data(sizeof(int32_t), '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(uint32_t(value) >> (8 * i));
    PutData(name, REG_DWORD, data);
}

int TRegistry::ReadBinaryData(const AnsiString& name, void* buffer, int bufSize) {
    std::optional<RegValueData> value = GetData(name);
    if (!value)
        return 0;
    TRegDataType type = DataTypeOf(value->Type);
    // Values of unrecognised types (REG_NONE and others) read as binary. Strings and integers, a
    // negative size, or data larger than the buffer raise the read error.
    if ((type != rdBinary && type != rdUnknown) || bufSize < 0 || value->Data.size() > size_t(bufSize))
        RaiseReadError(name);
    // Empty data copies nothing, so buffer may be null when the value is empty.
    if (!value->Data.empty())
        std::memcpy(buffer, value->Data.data(), value->Data.size());
    return int(value->Data.size());
}

void TRegistry::WriteBinaryData(const AnsiString& name, const void* buffer, int bufSize) {
    // A null buffer is accepted only with size 0, which writes an empty binary value.
    if (bufSize < 0 || (buffer == nullptr && bufSize > 0))
        RaiseSetDataFailed(name);
    PutData(name, REG_BINARY, std::string(static_cast<const char*>(buffer), size_t(bufSize)));
}

void TRegistry::PutData(const AnsiString& name, DWORD type, const std::string& data) {
    // Writing through a key that is not open or not writable raises, as does any database failure.
    if (FCurrentKey == 0 || !FCurrentKeyWritable)
        RaiseSetDataFailed(name);
    try {
        FDatabase->WriteValue(FCurrentKey, name, type, data);
    } catch (const ERegistryDatabaseError&) {
        RaiseSetDataFailed(name);
    }
}

bool EnsureRegistryString(HKEY root, const AnsiString& key, const AnsiString& name, const AnsiString& value) {
    TRegistry reg;
    reg.SetRootKey(root);
    // A read-only open comes first, so a value already in place needs no write access. Only REG_SZ
    // matches, so an expandable string with the same text is rewritten.
    if (reg.OpenKeyReadOnly(key) && reg.GetDataType(name) == rdString && reg.ReadString(name) == value)
        return true;
    // Closing makes the next open resolve from the root again; otherwise a relative key would
    // resolve below the key opened just before.
    reg.CloseKey();
    if (!reg.OpenKey(key, true))
        return false;
    reg.WriteString(name, value);
    return true;
}
