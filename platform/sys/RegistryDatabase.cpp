#include "RegistryDatabase.h"

#include "FileUtils.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int BusyTimeoutMs = 10000;

std::function<void()> WriteHook;

const char* const Schema = R"sql(
CREATE TABLE IF NOT EXISTS reg_keys(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  parent INTEGER REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  UNIQUE(parent, fold));
CREATE TABLE IF NOT EXISTS reg_values(
  key INTEGER NOT NULL REFERENCES reg_keys(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  PRIMARY KEY(key, fold));
INSERT OR IGNORE INTO reg_keys(id, parent, name, fold) VALUES
  (1, NULL, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),
  (2, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),
  (3, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
PRAGMA user_version = 1;
)sql";

[[noreturn]] void Fail(sqlite3* db) {
    throw ERegistryDatabaseError(sqlite3_errmsg(db), sqlite3_errcode(db) & 0xff);
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : FDb(db), FOwned(true) {
        if (sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr) != SQLITE_OK)
            Fail(db);
    }
    // A statement kept prepared by its connection, made ready for the next use when done.
    Statement(sqlite3* db, sqlite3_stmt* kept) : FDb(db), FStmt(kept), FOwned(false) {}
    ~Statement() {
        if (FOwned) {
            sqlite3_finalize(FStmt);
        } else {
            sqlite3_reset(FStmt);
            sqlite3_clear_bindings(FStmt);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, int64_t value) {
        Check(sqlite3_bind_int64(FStmt, index, value));
        return *this;
    }
    Statement& Bind(int index, const AnsiString& text) {
        Check(sqlite3_bind_text(FStmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindBlob(int index, const std::string& data) {
        // A null pointer would store NULL, not an empty blob.
        Check(data.empty() ? sqlite3_bind_zeroblob(FStmt, index, 0)
                           : sqlite3_bind_blob(FStmt, index, data.data(), int(data.size()),
                                               SQLITE_TRANSIENT));
        return *this;
    }
    // True while rows come.
    bool Step() {
        int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Fail(FDb);
        return false;
    }
    int64_t Int(int column) { return sqlite3_column_int64(FStmt, column); }
    std::string Bytes(int column) {
        const void* data = sqlite3_column_blob(FStmt, column);
        int size = sqlite3_column_bytes(FStmt, column);
        return data ? std::string(static_cast<const char*>(data), size_t(size)) : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK)
            Fail(FDb);
    }
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
    bool FOwned;
};

AnsiString HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    passwd entry;
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_dir;
    return AnsiString();
}

// A URI for the file, each byte outside the plain set escaped.
AnsiString FileUri(const AnsiString& fileName) {
    static const char* const Hex = "0123456789ABCDEF";
    AnsiString uri = "file:";
    for (unsigned char c : ExpandFileName(fileName)) {
        if (isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            uri += char(c);
        } else {
            uri += '%';
            uri += Hex[c >> 4];
            uri += Hex[c & 15];
        }
    }
    return uri;
}

AnsiString Pragma(sqlite3* db, const char* sql) {
    Statement pragma(db, sql);
    return pragma.Step() ? pragma.Bytes(0) : AnsiString();
}

bool HasSchema(sqlite3* db) {
    Statement tables(db, "SELECT count(*) FROM sqlite_master "
                         "WHERE type = 'table' AND name IN ('reg_keys', 'reg_values')");
    return tables.Step() && tables.Int(0) == 2;
}

// A few steps of opening a WAL file (changing the journal mode, another process rebuilding the
// index) answer "busy" at once instead of waiting; those are tried again for the same time.
template <typename Step>
auto RetryWhileBusy(Step&& step) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(BusyTimeoutMs);
    for (;;) {
        try {
            return step();
        } catch (const ERegistryDatabaseError& error) {
            bool busy = error.Code() == SQLITE_BUSY || error.Code() == SQLITE_LOCKED;
            if (!busy || std::chrono::steady_clock::now() >= deadline)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

thread_local std::shared_ptr<RegistryDatabase> ThreadTransaction;

struct TFailure {
    AnsiString Text;
    bool Access = false;
};
thread_local TFailure LastFailure;
thread_local TRegistryFaults Faults;

void NoteFailure(const AnsiString& fileName, const AnsiString& cause, bool access) {
    LastFailure = {fileName + ": " + cause, access};
    if (!access)
        Faults = {Faults.Count + 1, LastFailure.Text};
}

// The errors of a file, folder or file system that this user may not write (or where no file
// can be made), as against a full disk or a file that is no registry.
bool IsAccessError(sqlite3* db, int code) {
    int error = sqlite3_system_errno(db);
    return code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM || error == EACCES ||
           error == EPERM || error == EROFS;
}

const char* const SideFileSuffixes[] = {"-wal", "-shm", "-journal"};

// SQLite takes what its files beside the registry hold (a write-ahead log is copied into the
// file itself): one that belongs to neither this user nor the registry's owner, or that others
// may write where the registry's own mode does not let them, was planted. Empty when they are
// sound, else the file and why.
AnsiString PlantedSideFile(const AnsiString& fileName) {
    struct stat main;
    if (::stat(fileName.c_str(), &main) != 0)
        return AnsiString();
    for (const char* suffix : SideFileSuffixes) {
        AnsiString side = fileName + suffix;
        struct stat st;
        if (::lstat(side.c_str(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode))
            return side + ": not a regular file";
        if (st.st_uid != main.st_uid && st.st_uid != ::geteuid())
            return side + ": belongs to another user";
        if (st.st_mode & ~main.st_mode & (S_IWGRP | S_IWOTH))
            return side + ": others may write it";
    }
    return AnsiString();
}

// Why a file that SQLite opened read-only cannot be written.
AnsiString WriteRefusal(const AnsiString& fileName) {
    if (::access(fileName.c_str(), W_OK) != 0)
        return std::strerror(errno);
    return "the file cannot be written";
}

// A file owned by this user and writable by nobody else. A folder may also be root's, and
// writable by this user's own group (a umask of 002 makes every folder so).
bool IsPrivate(const struct stat& st, bool folder) {
    if (!folder)
        return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    bool groupWrites = (st.st_mode & S_IWGRP) && st.st_gid != ::getegid();
    return (st.st_uid == ::geteuid() || st.st_uid == 0) && !(st.st_mode & S_IWOTH) && !groupWrites;
}

}  // namespace

AnsiString RegistryFileName() {
    if (const char* file = std::getenv("ZORVANE_REGISTRY"); file && *file)
        return file;
    AnsiString config;
    // A relative XDG_CONFIG_HOME is not valid and is ignored.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = xdg;
    else if (AnsiString home = HomeFolder(); !home.empty())
        config = IncludeTrailingPathDelimiter(home) + ".config";
    else
        return AnsiString();
    return IncludeTrailingPathDelimiter(config) + "zorvane/registry.db";
}

bool RegistryFileIsPrivate() {
    AnsiString fileName = RegistryFileName();
    struct stat st;
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !IsPrivate(st, false))
        return false;
    // SQLite reads the write-ahead log into what it answers: it counts as the file itself.
    for (const char* suffix : SideFileSuffixes) {
        if (::lstat((fileName + suffix).c_str(), &st) == 0) {
            if (!S_ISREG(st.st_mode) || !IsPrivate(st, false))
                return false;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    // Nobody else may put such a file beside it later.
    AnsiString folder = ExtractFilePath(ExpandFileName(fileName));
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && IsPrivate(st, true);
}

AnsiString RegistryFailure() { return LastFailure.Text; }

bool RegistryFailureIsAccess() { return LastFailure.Access; }

TRegistryFaults RegistryFaults() { return Faults; }

RegistryDatabase::RegistryDatabase(sqlite3* db, bool writable, bool hasSchema)
    : FDb(db), FWritable(writable), FHasSchema(hasSchema) {}

RegistryDatabase::~RegistryDatabase() {
    for (auto& [sql, statement] : FStatements)
        sqlite3_finalize(statement);
    sqlite3_close_v2(FDb);
}

sqlite3_stmt* RegistryDatabase::Prepared(const char* sql) {
    for (auto& [text, statement] : FStatements)
        if (text == sql)
            return statement;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(FDb, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        Fail(FDb);
    FStatements.emplace_back(sql, statement);
    return statement;
}

void SetRegistryWriteHook(std::function<void()> hook) {
    WriteHook = std::move(hook);
}

std::shared_ptr<RegistryDatabase> RegistryDatabase::Connect(Access access) {
    LastFailure = TFailure();
    AnsiString fileName = RegistryFileName();
    if (ThreadTransaction) {
        // A reading transaction on a file this user may not write gives no writing access.
        if (access == Access::Write && !ThreadTransaction->Writable()) {
            NoteFailure(fileName, WriteRefusal(fileName), true);
            return nullptr;
        }
        return ThreadTransaction;
    }
    if (fileName.empty()) {
        NoteFailure("the registry", "no home folder to keep it in", true);
        return nullptr;
    }
    if (AnsiString planted = PlantedSideFile(fileName); !planted.empty()) {
        LastFailure = {planted, false};
        return nullptr;
    }
    switch (access) {
    case Access::Write:
        return OpenWritable(fileName, true);
    case Access::Read:
        return OpenReadOnly(fileName);
    case Access::WriteOrRead:
        if (auto db = OpenWritable(fileName, false))
            return db;
        // A file that failed (a failing disk) is not the read-only registry of a user without
        // write access.
        if (!LastFailure.Text.empty() && !LastFailure.Access)
            return nullptr;
        return OpenReadOnly(fileName);
    }
    return nullptr;
}

std::shared_ptr<RegistryDatabase> RegistryDatabase::OpenWritable(const AnsiString& fileName,
                                                                 bool create) {
    if (create) {
        AnsiString folder = ExtractFilePath(fileName);
        if (!folder.empty() && !ForceDirectories(folder, 0700)) {
            NoteFailure(fileName, "its folder cannot be created", true);
            return nullptr;
        }
        // The file holds the shared key: made for this user alone before SQLite opens it (its
        // journal files take the same mode).
        int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            ::close(fd);
    } else if (!FileExists(fileName)) {
        return nullptr;
    }
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    int rc = sqlite3_open_v2(fileName.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        NoteFailure(fileName, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), IsAccessError(db, rc & 0xff));
        sqlite3_close_v2(db);
        return nullptr;
    }
    // SQLite quietly opens a write-protected file read-only; that is no writable registry.
    if (sqlite3_db_readonly(db, "main") == 1) {
        NoteFailure(fileName, WriteRefusal(fileName), true);
        sqlite3_close_v2(db);
        return nullptr;
    }
    std::shared_ptr<RegistryDatabase> result(new RegistryDatabase(db, true, false));
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    try {
        if (!RetryWhileBusy([&] { return result->PrepareForWriting(); })) {
            NoteFailure(fileName, "its folder cannot be written", true);
            return nullptr;
        }
    } catch (const ERegistryDatabaseError& error) {
        // Not a registry file, a full disk, or one we may not change.
        NoteFailure(fileName, error.Message(), IsAccessError(db, error.Code()));
        return nullptr;
    }
    return result;
}

bool RegistryDatabase::PrepareForWriting() {
    Execute("PRAGMA foreign_keys = ON");
    // Readers and a writer in other processes work at once in WAL mode. A folder that cannot
    // be written keeps the old mode, so the pragma's answer tells.
    if (Pragma(FDb, "PRAGMA journal_mode = WAL") != "wal")
        return false;
    if (!HasSchema(FDb)) {
        Begin();
        try {
            Execute(Schema);
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
    }
    FHasSchema = true;
    return true;
}

std::shared_ptr<RegistryDatabase> RegistryDatabase::OpenReadOnly(const AnsiString& fileName) {
    if (!FileExists(fileName))
        return nullptr;
    // A WAL file in a folder we may not write has no shared-memory index to read with; nobody
    // can change such a file, so it is read as it stands.
    for (bool immutable : {false, true}) {
        sqlite3* db = nullptr;
        int flags = SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0);
        AnsiString name = immutable ? FileUri(fileName) + "?immutable=1" : fileName;
        if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            NoteFailure(fileName, sqlite3_errmsg(db), IsAccessError(db, sqlite3_errcode(db) & 0xff));
            sqlite3_close_v2(db);
            return nullptr;
        }
        sqlite3_busy_timeout(db, BusyTimeoutMs);
        try {
            bool hasSchema = RetryWhileBusy([&] { return HasSchema(db); });
            return std::shared_ptr<RegistryDatabase>(new RegistryDatabase(db, false, hasSchema));
        } catch (const ERegistryDatabaseError& error) {
            // A WAL file that cannot be read without writing is tried again as it stands.
            bool retried = !immutable && (error.Code() == SQLITE_CANTOPEN || error.Code() == SQLITE_READONLY);
            NoteFailure(fileName, error.Message(), retried);
            sqlite3_close_v2(db);
            if (!retried)
                return nullptr;
        }
    }
    return nullptr;
}

void RegistryDatabase::Execute(const char* sql) {
    if (sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        Fail(FDb);
}

void RegistryDatabase::Begin() {
    if (FTransactionDepth == 0)
        Execute("BEGIN IMMEDIATE");
    else
        Execute("SAVEPOINT nested");
    ++FTransactionDepth;
}

void RegistryDatabase::Commit() {
    --FTransactionDepth;
    if (FTransactionDepth > 0) {
        Execute("RELEASE nested");
        return;
    }
    FReading = false;
    if (sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        ERegistryDatabaseError error(sqlite3_errmsg(FDb), sqlite3_errcode(FDb) & 0xff);
        if (!sqlite3_get_autocommit(FDb))
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        NoteFailure(RegistryFileName(), error.Message(), false);
        throw error;
    }
}

void RegistryDatabase::Rollback() {
    --FTransactionDepth;
    if (FTransactionDepth > 0) {
        sqlite3_exec(FDb, "ROLLBACK TO nested; RELEASE nested", nullptr, nullptr, nullptr);
        return;
    }
    FReading = false;
    if (!sqlite3_get_autocommit(FDb))
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Before each change: a reading transaction lets its snapshot go and takes the write lock, so
// that what another process wrote meanwhile does not make the change fail.
void RegistryDatabase::StartChange() {
    if (!FWritable)
        throw ERegistryDatabaseError("The registry is open for reading only", SQLITE_READONLY);
    // Outside the transaction SQLite ended, a change would land on its own.
    if (FTransactionDepth > 0 && !FReading && sqlite3_get_autocommit(FDb) && FFailedChange)
        throw *FFailedChange;
    if (!FReading || FTransactionDepth != 1)
        return;
    Execute("COMMIT");
    FReading = false;
    try {
        Execute("BEGIN IMMEDIATE");
    } catch (...) {
        FTransactionDepth = 0;   // no transaction is open any more
        throw;
    }
}

// One change, after StartChange: its failure is noted, and fails the transaction it is part of.
template <class Change>
auto RegistryDatabase::Changing(Change&& change) {
    try {
        StartChange();
        return change();
    } catch (const ERegistryDatabaseError& error) {
        Failed(error, true);
        throw;
    }
}

// One read: its failure is noted, and fails a writing transaction, whose changes were made on
// what was read.
template <class Read>
auto RegistryDatabase::Reading(Read&& read) {
    try {
        return read();
    } catch (const ERegistryDatabaseError& error) {
        Failed(error, false);
        throw;
    }
}

void RegistryDatabase::Failed(const ERegistryDatabaseError& error, bool change) {
    bool access = error.Code() == SQLITE_READONLY;
    NoteFailure(RegistryFileName(), error.Message(), access);
    if (FTransactionDepth == 0)
        return;
    // SQLite ends the transaction itself after some failures (an I/O error): a reading one goes
    // on with a new snapshot, a writing one has lost its changes.
    bool ended = sqlite3_get_autocommit(FDb) != 0;
    if (ended && FReading) {
        sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
        return;
    }
    bool fails = ended || (change && !access) || (!change && FKind == TransactionKind::Write);
    if (fails && !FFailedChange)
        FFailedChange = error;
}

std::shared_ptr<RegistryDatabase> RegistryDatabase::StartTransaction(TransactionKind kind) {
    bool reading = kind == TransactionKind::Read;
    std::shared_ptr<RegistryDatabase> db = Connect(reading ? Access::WriteOrRead : Access::Write);
    if (!db)
        return nullptr;
    try {
        if (db->FTransactionDepth == 0)
            db->FKind = kind;
        if (db->FTransactionDepth == 0 && reading) {
            db->Execute("BEGIN");
            db->FTransactionDepth = 1;
            db->FReading = true;
        } else {
            if (!reading)
                db->StartChange();
            db->Begin();
        }
    } catch (const ERegistryDatabaseError& error) {
        NoteFailure(RegistryFileName(), error.Message(), false);
        throw;
    }
    ThreadTransaction = db;
    return db;
}

void RegistryDatabase::FinishTransaction(const std::shared_ptr<RegistryDatabase>& db, bool commit) {
    // The thread's transaction ends with its outermost level, also when the commit fails.
    struct EndAtOutermost {
        const std::shared_ptr<RegistryDatabase>& Db;
        ~EndAtOutermost() {
            if (Db->FTransactionDepth == 0) {
                Db->FFailedChange.reset();
                ThreadTransaction.reset();
            }
        }
    } end{db};
    if (db->FTransactionDepth == 0)
        return;   // a failed change of a reading transaction ended it already
    if (commit && db->FTransactionDepth == 1 && db->FFailedChange) {
        ERegistryDatabaseError error = *db->FFailedChange;
        db->Rollback();
        NoteFailure(RegistryFileName(), error.Message(), false);
        throw error;
    }
    if (commit)
        db->Commit();
    else
        db->Rollback();
}

std::optional<RegKeyId> RegistryDatabase::FindChild(RegKeyId parent, const AnsiString& name) {
    Statement find(FDb, Prepared("SELECT id FROM reg_keys WHERE parent = ? AND fold = ?"));
    find.Bind(1, parent).Bind(2, UpperCase(name));
    if (find.Step())
        return find.Int(0);
    return std::nullopt;
}

std::optional<RegKeyId> RegistryDatabase::FindKey(RegKeyId base, const std::vector<AnsiString>& path) {
    if (!FHasSchema)
        return path.empty() && base <= LocalMachineKeyId ? std::optional<RegKeyId>(base) : std::nullopt;
    return Reading([&]() -> std::optional<RegKeyId> {
        if (path.empty()) {
            Statement exists(FDb, Prepared("SELECT 1 FROM reg_keys WHERE id = ?"));
            exists.Bind(1, base);
            return exists.Step() ? std::optional<RegKeyId>(base) : std::nullopt;
        }
        std::optional<RegKeyId> key = base;
        for (const AnsiString& name : path) {
            key = FindChild(*key, name);
            if (!key)
                break;
        }
        return key;
    });
}

std::optional<RegKeyId> RegistryDatabase::CreateKey(RegKeyId base, const std::vector<AnsiString>& path) {
    // Most keys exist already; only a missing one needs the write lock.
    if (std::optional<RegKeyId> existing = FindKey(base, path); existing || path.empty())
        return existing;
    return Changing([&] {
        Begin();
        try {
            std::optional<RegKeyId> key = FindKey(base, {});
            for (size_t i = 0; key && i < path.size(); ++i) {
                std::optional<RegKeyId> child = FindChild(*key, path[i]);
                if (!child) {
                    Statement insert(FDb, Prepared("INSERT INTO reg_keys(parent, name, fold) VALUES (?, ?, ?)"));
                    insert.Bind(1, *key).Bind(2, path[i]).Bind(3, UpperCase(path[i])).Step();
                    child = sqlite3_last_insert_rowid(FDb);
                }
                key = child;
            }
            Commit();
            return key;
        } catch (...) {
            Rollback();
            throw;
        }
    });
}

bool RegistryDatabase::DeleteKey(RegKeyId key) {
    if (key <= LocalMachineKeyId || !FWritable || !FHasSchema)
        return false;   // the roots stay
    return Changing([&] {
        Statement erase(FDb, Prepared("DELETE FROM reg_keys WHERE id = ?"));
        erase.Bind(1, key).Step();
        return sqlite3_changes(FDb) > 0;
    });
}

bool RegistryDatabase::IsWithin(RegKeyId key, RegKeyId ancestor) {
    Statement up(FDb, Prepared("WITH RECURSIVE up(id) AS (SELECT ? UNION SELECT parent FROM reg_keys, up "
                               "WHERE reg_keys.id = up.id AND parent IS NOT NULL) SELECT 1 FROM up WHERE id = ?"));
    up.Bind(1, key).Bind(2, ancestor);
    return up.Step();
}

bool RegistryDatabase::MoveKey(RegKeyId key, RegKeyId newParent, const AnsiString& newName) {
    if (key <= LocalMachineKeyId || !FWritable || !FHasSchema)
        return false;
    if (Reading([&] { return FindChild(newParent, newName) || IsWithin(newParent, key); }))
        return false;   // below itself, it and its subkeys would hang from nothing
    return Changing([&] {
        Statement move(FDb, Prepared("UPDATE reg_keys SET parent = ?, name = ?, fold = ? WHERE id = ?"));
        move.Bind(1, newParent).Bind(2, newName).Bind(3, UpperCase(newName)).Bind(4, key).Step();
        return sqlite3_changes(FDb) > 0;
    });
}

std::vector<AnsiString> RegistryDatabase::SubKeyNames(RegKeyId key) {
    std::vector<AnsiString> names;
    if (!FHasSchema)
        return names;
    return Reading([&] {
        Statement list(FDb, Prepared("SELECT name FROM reg_keys WHERE parent = ? ORDER BY id"));
        list.Bind(1, key);
        while (list.Step())
            names.push_back(list.Bytes(0));
        return names;
    });
}

std::vector<AnsiString> RegistryDatabase::ValueNames(RegKeyId key) {
    std::vector<AnsiString> names;
    if (!FHasSchema)
        return names;
    return Reading([&] {
        Statement list(FDb, Prepared("SELECT name FROM reg_values WHERE key = ? ORDER BY rowid"));
        list.Bind(1, key);
        while (list.Step())
            names.push_back(list.Bytes(0));
        return names;
    });
}

RegKeyStatistics RegistryDatabase::Statistics(RegKeyId key) {
    RegKeyStatistics result;
    if (!FHasSchema)
        return result;
    return Reading([&] {
        Statement keys(FDb, Prepared("SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0) "
                                     "FROM reg_keys WHERE parent = ?"));
        keys.Bind(1, key).Step();
        result.NumSubKeys = int(keys.Int(0));
        result.MaxSubKeyLen = int(keys.Int(1));
        Statement values(FDb, Prepared("SELECT count(*), ifnull(max(length(CAST(name AS BLOB))), 0), "
                                       "ifnull(max(length(data)), 0) FROM reg_values WHERE key = ?"));
        values.Bind(1, key).Step();
        result.NumValues = int(values.Int(0));
        result.MaxValueLen = int(values.Int(1));
        result.MaxDataLen = int(values.Int(2));
        return result;
    });
}

std::optional<RegValueData> RegistryDatabase::ReadValue(RegKeyId key, const AnsiString& name) {
    if (!FHasSchema)
        return std::nullopt;
    return Reading([&]() -> std::optional<RegValueData> {
        Statement read(FDb, Prepared("SELECT name, type, data FROM reg_values WHERE key = ? AND fold = ?"));
        read.Bind(1, key).Bind(2, UpperCase(name));
        if (!read.Step())
            return std::nullopt;
        return RegValueData{read.Bytes(0), uint32_t(read.Int(1)), read.Bytes(2)};
    });
}

void RegistryDatabase::WriteValue(RegKeyId key, const AnsiString& name, uint32_t type,
                                  const std::string& data) {
    Changing([&] {
        if (WriteHook)
            WriteHook();
        Statement write(FDb, Prepared("INSERT INTO reg_values(key, name, fold, type, data) VALUES (?, ?, ?, ?, ?) "
                                      "ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data"));
        write.Bind(1, key).Bind(2, name).Bind(3, UpperCase(name)).Bind(4, int64_t(type)).BindBlob(5, data);
        write.Step();
    });
}

bool RegistryDatabase::DeleteValue(RegKeyId key, const AnsiString& name) {
    if (!FWritable || !FHasSchema)
        return false;
    return Changing([&] {
        Statement erase(FDb, Prepared("DELETE FROM reg_values WHERE key = ? AND fold = ?"));
        erase.Bind(1, key).Bind(2, UpperCase(name)).Step();
        return sqlite3_changes(FDb) > 0;
    });
}
