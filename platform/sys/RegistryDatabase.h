#pragma once
// The registry's store: one SQLite file with keys (subkeys at any depth) and typed values.
// Names are matched upper-cased (a to z) and kept as first written. Names and data reach SQLite
// only as bound parameters. Each object is one connection; nothing is shared between
// connections but the file, so two copies of this code in one process do not disturb each other.

#include "SysUtils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;

class ERegistryDatabaseError : public Exception {
public:
    ERegistryDatabaseError(AnsiString message, int code) : Exception(std::move(message)), FCode(code) {}
    AnsiString ClassName() const override { return "ERegistryDatabaseError"; }
    int Code() const { return FCode; }   // SQLite's primary result code

private:
    int FCode;
};

using RegKeyId = int64_t;

// The roots are rows of their own, present in every file.
constexpr RegKeyId ClassesRootKeyId = 1;
constexpr RegKeyId CurrentUserKeyId = 2;
constexpr RegKeyId LocalMachineKeyId = 3;

// Runs before each value is written, on the writing thread; tests use it to fail or stop a
// program between two writes. An empty function removes it.
void SetRegistryWriteHook(std::function<void()> hook);

// $ZORVANE_REGISTRY, else $XDG_CONFIG_HOME/zorvane/registry.db, else ~/.config/zorvane/registry.db.
AnsiString RegistryFileName();
// The registry file belongs to this user and nobody else may write it: only a program named
// in such a file may be started for a class.
bool RegistryFileIsPrivate();

struct RegValueData {
    AnsiString Name;
    uint32_t Type = 0;
    std::string Data;
};

struct RegKeyStatistics {
    int NumSubKeys = 0;
    int MaxSubKeyLen = 0;
    int NumValues = 0;
    int MaxValueLen = 0;
    int MaxDataLen = 0;
};

class RegistryDatabase {
public:
    enum class Access {
        Write,          // read-write, the file and its folder created when missing
        Read,           // read-only
        WriteOrRead,    // read-write when the file allows it, else read-only
    };
    // The connection of the transaction running on this thread, if any; otherwise a new one.
    // Null when the file cannot be opened so: missing (without Write), not writable (with
    // Write), or not a registry file.
    static std::shared_ptr<RegistryDatabase> Connect(Access access);

    ~RegistryDatabase();
    RegistryDatabase(const RegistryDatabase&) = delete;
    RegistryDatabase& operator=(const RegistryDatabase&) = delete;

    bool Writable() const { return FWritable; }

    // A path is a list of key names below base; an empty list is base itself.
    std::optional<RegKeyId> FindKey(RegKeyId base, const std::vector<AnsiString>& path);
    std::optional<RegKeyId> CreateKey(RegKeyId base, const std::vector<AnsiString>& path);
    bool DeleteKey(RegKeyId key);   // with its values and its subkeys at every depth
    std::vector<AnsiString> SubKeyNames(RegKeyId key);   // in creation order
    std::vector<AnsiString> ValueNames(RegKeyId key);    // in creation order
    RegKeyStatistics Statistics(RegKeyId key);

    std::optional<RegValueData> ReadValue(RegKeyId key, const AnsiString& name);
    // Creates the value or replaces its type and data; the key must still exist.
    void WriteValue(RegKeyId key, const AnsiString& name, uint32_t type, const std::string& data);
    bool DeleteValue(RegKeyId key, const AnsiString& name);

    // Transactions belong to the thread that starts them, and every registry access on that
    // thread joins the running one. The outermost takes the file's write lock; inner ones are
    // savepoints. Start gives null when the registry cannot be written.
    static std::shared_ptr<RegistryDatabase> StartTransaction();
    static void FinishTransaction(const std::shared_ptr<RegistryDatabase>& db, bool commit);

private:
    RegistryDatabase(sqlite3* db, bool writable, bool hasSchema);
    static std::shared_ptr<RegistryDatabase> OpenWritable(const AnsiString& fileName, bool create);
    static std::shared_ptr<RegistryDatabase> OpenReadOnly(const AnsiString& fileName);
    bool PrepareForWriting();
    void Execute(const char* sql);
    void Begin();
    void Commit();
    void Rollback();
    std::optional<RegKeyId> FindChild(RegKeyId parent, const AnsiString& name);

    sqlite3* FDb;
    bool FWritable;
    bool FHasSchema;   // a read-only file without tables reads as an empty registry
    int FTransactionDepth = 0;
};
