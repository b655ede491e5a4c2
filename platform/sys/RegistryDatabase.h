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
struct sqlite3_stmt;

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
// The registry file and the files SQLite keeps beside it (its write-ahead log and shared index)
// belong to this user and nobody else may write them, nor may another user create files in
// their folder: only a program named in such a registry may be started for a class.
bool RegistryFileIsPrivate();

// Why this thread last could not open or change the registry file: the file's name and the
// cause, for an error message. Empty when nothing failed since the last success.
AnsiString RegistryFailure();
// Whether that failure was only the lack of write access (a file, folder or file system that
// this user may not write), which the settings take quietly; anything else (a full disk, a
// file that is no registry) is a fault to report.
bool RegistryFailureIsAccess();

// The failures of this thread's registry access other than the lack of write access (a failing
// disk, a damaged file, a full disk), counted since the start, and the last one's file and
// cause. A reader that compares the count before and after a part knows whether it read that
// part whole, also where a caller took the failure quietly.
struct TRegistryFaults {
    uint64_t Count = 0;
    AnsiString Last;
};
TRegistryFaults RegistryFaults();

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
    // Write), not a registry file, or with a file beside it that someone else planted (one
    // SQLite would read, of another user or writable by others); RegistryFailure says which.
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

    // Gives the key another parent and name (with its values and subkeys); false when a key of
    // that name is there already.
    bool MoveKey(RegKeyId key, RegKeyId newParent, const AnsiString& newName);

    // Transactions belong to the thread that starts them, and every registry access on that
    // thread joins the running one. The outermost writing one takes the file's write lock at
    // once; a reading one reads one snapshot on one connection (also from a file it may not
    // write) and takes the write lock only at its first change. Inner ones are savepoints.
    // Start gives null when the registry cannot be written (reading: cannot be opened).
    // A change that failed inside a transaction (a key that could not be created on a full
    // disk) fails its commit, also when the caller took it quietly; so does a read that failed
    // inside a writing one, and any failure after which SQLite ended the transaction itself
    // (an I/O error), after which no change of it lands. A reading one goes on with a new
    // snapshot then.
    enum class TransactionKind { Write, Read };
    static std::shared_ptr<RegistryDatabase> StartTransaction(TransactionKind kind = TransactionKind::Write);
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
    void StartChange();
    template <class Change>
    auto Changing(Change&& change);
    template <class Read>
    auto Reading(Read&& read);
    void Failed(const ERegistryDatabaseError& error, bool change);
    std::optional<RegKeyId> FindChild(RegKeyId parent, const AnsiString& name);
    // Whether key is ancestor or one of its subkeys, at any depth.
    bool IsWithin(RegKeyId key, RegKeyId ancestor);
    sqlite3_stmt* Prepared(const char* sql);

    sqlite3* FDb;
    bool FWritable;
    bool FHasSchema;   // a read-only file without tables reads as an empty registry
    int FTransactionDepth = 0;
    bool FReading = false;   // the outermost transaction holds only a read snapshot
    TransactionKind FKind = TransactionKind::Write;   // of the outermost transaction
    std::optional<ERegistryDatabaseError> FFailedChange;
    std::vector<std::pair<const char*, sqlite3_stmt*>> FStatements;   // by the text's address
};
