/*
 * Exercises where the registry file lives and how the registry behaves when the file cannot be
 * written, holds garbage, or has unsafe side files. It also covers transactions and two processes
 * writing at once. Most tests point the registry at a scratch file through the environment
 * variable that RegistryTest sets. They drive TRegistry, TRegistryTransaction and the free
 * functions RegistryFileName, RegistryFileIsPrivate and RegistryFailureIsAccess. Results are
 * checked through fresh TRegistry objects or other threads. Tests that change file ownership skip
 * unless run as root, and write-protection tests skip where WriteProtection cannot apply.
 */
#include "FileUtils.h"
#include "RegistryFixture.h"
#include "RegistryTransaction.h"
#include "ScopedEnv.h"
#include "WriteProtection.h"

#include <filesystem>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so the writer processes inherit the registry variable the fixture set.
extern char** environ;

namespace {

// Order of precedence: the explicit registry variable wins over everything. Next comes an absolute
// XDG_CONFIG_HOME. Last comes HOME with ".config" appended.
TEST(RegistryFileName, FollowsTheEnvironment) {
    ScopedEnv home("HOME", "/home/dev");
    {
        ScopedEnv file("ZORVANE_REGISTRY", "/tmp/r.db");
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryFileName(), "/tmp/r.db");
    }
    ScopedEnv file("ZORVANE_REGISTRY", nullptr);
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(RegistryFileName(), "/cfg/zorvane/registry.db");
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", "relative/cfg");   // not valid, so ignored
        EXPECT_EQ(RegistryFileName(), "/home/dev/.config/zorvane/registry.db");
    }
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(RegistryFileName(), "/home/dev/.config/zorvane/registry.db");
}

// Opening with create at the default location creates the missing "zorvane" folder with mode 0700
// and then the registry file inside it.
TEST(RegistryFileName, DefaultFolderIsCreatedForTheUserAlone) {
    ScratchFolder scratch;
    ScopedEnv file("ZORVANE_REGISTRY", nullptr);
    ScopedEnv xdg("XDG_CONFIG_HOME", scratch.Path("config").c_str());
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software", true));
    struct stat st;
    ASSERT_EQ(stat(scratch.Path("config/zorvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(FileExists(scratch.Path("config/zorvane/registry.db")));
}

// Every read works, every way of writing is refused quietly or with the registry error.
void ExpectReadableButNotWritable() {
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opening with create fails even though this key already exists, because the file cannot take
    // a write.
    EXPECT_FALSE(reg.OpenKey("\\Software\\Varnox\\Zorvane", true));
    EXPECT_FALSE(reg.OpenKey("\\Software\\Varnox\\New", true));
    EXPECT_FALSE(reg.DeleteKey("\\Software\\Varnox"));
    ASSERT_TRUE(reg.OpenKey("\\Software\\Varnox\\Zorvane", false));   // falls back to reading
    EXPECT_EQ(reg.ReadString("Setting"), "stored");
    // Writing a value raises the registry error, while deleting a value only returns false.
    EXPECT_EQ(ErrorOf([&] { reg.WriteString("Setting", "x"); }), "Failed to set data for 'Setting'");
    EXPECT_FALSE(reg.DeleteValue("Setting"));
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Varnox\\Zorvane"));
    EXPECT_EQ(reg.ReadString("Setting"), "stored");
    // A writing transaction cannot begin here; it reports itself inactive instead of throwing.
    TRegistryTransaction transaction;
    EXPECT_FALSE(transaction.Active());
}

// Stores one known value first, so every access test has something to read back.
class RegistryAccessTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        WriteMachineString("\\Software\\Varnox\\Zorvane", "Setting", "stored");
    }
};

TEST_F(RegistryAccessTest, FileThatCannotBeWritten) {
    WriteProtection protection(RegistryFile());
    if (!protection.Applied())
        GTEST_SKIP() << "cannot make a file unwritable here";
    ExpectReadableButNotWritable();
}

TEST_F(RegistryAccessTest, FolderThatCannotBeWritten) {
    WriteProtection protection(Scratch.Path());
    if (!protection.Applied())
        GTEST_SKIP() << "cannot make a folder unwritable here";
    ExpectReadableButNotWritable();
}

// Each place fails quietly, with false answers and an inactive transaction. These are a path under
// a regular file, a path inside /proc, and a name ending in a slash. A file with garbage contents
// raises an error instead.
TEST_F(RegistryTest, PlacesWhereNoFileCanBeCreated) {
    WriteMachineString("\\x", "y", "z");   // a regular file to stand in the way
    const std::string places[] = {RegistryFile() + "/registry.db", "/proc/zorvane/registry.db",
                                  Scratch.Path("no-folder-here/") /* a folder name, no file */};
    for (const std::string& place : places) {
        SCOPED_TRACE(place);
        // Overwrites the fixture's setting; TearDown removes the variable afterwards.
        setenv("ZORVANE_REGISTRY", place.c_str(), 1);
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(reg.OpenKey("Software", true));
        EXPECT_FALSE(reg.OpenKey("Software", false));
        EXPECT_FALSE(reg.KeyExists("Software"));
        TRegistryTransaction transaction;
        EXPECT_FALSE(transaction.Active());
    }
}

TEST_F(RegistryTest, FileThatIsNoRegistryIsLeftAlone) {
    const std::string garbage(4096, 'g');
    FILE* f = fopen(RegistryFile().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(garbage.data(), 1, garbage.size(), f);
    fclose(f);
    // Opening names the file and the cause: such a file is never taken for an empty registry.
    TRegistry reg;
    // The expected message is the file name followed by SQLite's own error text.
    AnsiString cause = RegistryFile() + ": file is not a database";
    EXPECT_EQ(ErrorOf([&] { reg.OpenKey("Software", true); }), cause);
    EXPECT_EQ(ErrorOf([&] { reg.OpenKey("Software", false); }), cause);
    EXPECT_EQ(ErrorOf([&] { reg.OpenKeyReadOnly("Software"); }), cause);
    EXPECT_THROW(reg.KeyExists("Software"), ERegistryFileError);
    TStringList lines;
    // The garbage reads back unchanged, so the registry neither overwrote nor truncated the file;
    // Text() adds one newline after the single line.
    lines.LoadFromFile(RegistryFile());
    EXPECT_EQ(lines.Text(), garbage + "\n");
}

// Writes made inside the transaction are visible to this thread at once, but another thread sees
// them only after Commit.
TEST_F(RegistryTest, TransactionCommitsAllAtOnce) {
    TRegistryTransaction transaction;
    ASSERT_TRUE(transaction.Active());
    WriteMachineString("\\Tx", "A", "1");
    WriteMachineString("\\Tx", "B", "2");
    EXPECT_EQ(ReadMachineString("\\Tx", "A"), "1");   // this thread sees its own changes

    AnsiString seenElsewhere;
    std::thread([&] { seenElsewhere = ReadMachineString("\\Tx", "A"); }).join();
    EXPECT_EQ(seenElsewhere, "<no key>");

    transaction.Commit();
    EXPECT_FALSE(transaction.Active());
    std::thread([&] { seenElsewhere = ReadMachineString("\\Tx", "B"); }).join();
    EXPECT_EQ(seenElsewhere, "2");
}

// ReadString on the integer just written raises and skips Commit. The transaction's destructor
// then undoes the DeleteKey and both writes, so the old keys stay.
TEST_F(RegistryTest, FailedRewriteLeavesTheOldKeys) {
    WriteMachineString("\\Marks\\0", "Unit Name", "old0");
    WriteMachineString("\\Marks\\1", "Unit Name", "old1");
    try {
        TRegistryTransaction transaction;
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.DeleteKey("\\Marks"));
        ASSERT_TRUE(reg.OpenKey("\\Marks\\0", true));
        reg.WriteString("Unit Name", "new0");
        reg.WriteInteger("Line Number", 5);
        reg.ReadString("Line Number");   // raises: the rewrite fails half-way
        transaction.Commit();
    } catch (const ERegistryException&) {
    }
    EXPECT_EQ(ReadMachineString("\\Marks\\0", "Unit Name"), "old0");
    EXPECT_EQ(ReadMachineString("\\Marks\\1", "Unit Name"), "old1");

    {
        TRegistryTransaction transaction;   // not committed: nothing stays
        WriteMachineString("\\Marks\\2", "Unit Name", "new2");
    }
    EXPECT_EQ(ReadMachineString("\\Marks\\2", "Unit Name"), "<no key>");
}

// A reading transaction holds no write lock until its first change, and a change that another
// connection committed meanwhile does not make that first change fail.
TEST_F(RegistryTest, AReadingTransactionTakesTheWriteLockAtItsFirstChange) {
    // Reads first, so the reading transaction begins without taking a write lock.
    WriteMachineString("\\Read", "Stored", "before");
    TRegistryTransaction reading(TRegistryTransaction::TKind::Read);
    ASSERT_TRUE(reading.Active());
    EXPECT_EQ(ReadMachineString("\\Read", "Stored"), "before");
    bool written = false;
    // The other thread commits a write while the reader is still open; join would hang if the
    // reader held the write lock.
    std::thread([&] {
        TRegistryTransaction other;   // would wait for a write lock held by the reader
        WriteMachineString("\\Read", "Other", "meanwhile");
        other.Commit();
        written = true;
    }).join();
    EXPECT_TRUE(written);
    // The reader's first write succeeds even though another connection changed the file since the
    // reader began, and the reader then sees that change.
    WriteMachineString("\\Read", "Mine", "after");
    EXPECT_EQ(ReadMachineString("\\Read", "Other"), "meanwhile");
    reading.Commit();
    EXPECT_EQ(ReadMachineString("\\Read", "Mine"), "after");
}

// On a file this user may not write a reading transaction still reads, and opening with create
// fails within it as without it.
TEST_F(RegistryAccessTest, AReadingTransactionOnAFileThatCannotBeWritten) {
    WriteProtection protection(RegistryFile());
    if (!protection.Applied())
        GTEST_SKIP() << "cannot make a file unwritable here";
    TRegistryTransaction reading(TRegistryTransaction::TKind::Read);
    EXPECT_TRUE(reading.Active());
    ExpectReadableButNotWritable();
    // Committing a reading transaction that changed nothing does not throw, and the failure it
    // recorded counts as a lack of access.
    EXPECT_NO_THROW(reading.Commit());
    EXPECT_TRUE(RegistryFailureIsAccess());
}

// A writing transaction on a file that is no registry is no quiet lack of access: it names the
// file and the cause.
TEST_F(RegistryTest, AWritingTransactionOnAFileThatIsNoRegistrySaysWhy) {
    FILE* f = fopen(RegistryFile().c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs(std::string(4096, 'g').c_str(), f);
    fclose(f);
    // A writing transaction on garbage throws with file and cause, while a reading transaction
    // only reports inactive.
    EXPECT_EQ(ErrorOf([] { TRegistryTransaction transaction; }), RegistryFile() + ": file is not a database");
    TRegistryTransaction reading(TRegistryTransaction::TKind::Read);
    EXPECT_FALSE(reading.Active());
}

// An inner transaction that ends without Commit undoes only its own writes. A committed inner one
// hands its writes to the outer Commit.
TEST_F(RegistryTest, InnerTransactionUndoesOnlyItsOwnPart) {
    {
        TRegistryTransaction outer;
        WriteMachineString("\\Nest", "Outer", "kept");
        {
            TRegistryTransaction inner;
            ASSERT_TRUE(inner.Active());
            WriteMachineString("\\Nest", "Inner", "undone");
        }
        {
            TRegistryTransaction inner;
            WriteMachineString("\\Nest", "Second", "kept");
            inner.Commit();
        }
        outer.Commit();
    }
    EXPECT_EQ(ReadMachineString("\\Nest", "Outer"), "kept");
    EXPECT_EQ(ReadMachineString("\\Nest", "Inner"), "<no value>");
    EXPECT_EQ(ReadMachineString("\\Nest", "Second"), "kept");
}

// SQLite answers from the files beside the registry too: each must be as private as the file.
TEST_F(RegistryTest, OnlyARegistryWhoseEveryFileIsPrivateCountsAsPrivate) {
    // Creates the registry file so the privacy check has something to inspect.
    WriteMachineString("\\Software\\Varnox", "x", "y");
    ASSERT_TRUE(RegistryFileIsPrivate());
    // A folder that only the owner's group may write still counts as private.
    chmod(Scratch.Path().c_str(), 0775);   // this user's own group may write it
    EXPECT_TRUE(RegistryFileIsPrivate());
    struct Case {
        const char* what;
        std::string path;
        mode_t mode;
        uid_t owner;
        // A group of -1 leaves the group unchanged in chown.
        gid_t group = gid_t(-1);
    } cases[] = {
        {"another user's write-ahead log", RegistryFile() + "-wal", 0666, 65534},
        {"a write-ahead log others may write", RegistryFile() + "-wal", 0666, ::geteuid()},
        {"another user's shared index", RegistryFile() + "-shm", 0600, 65534},
        {"a folder others may write", Scratch.Path(), 0777, ::geteuid()},
        {"another user's folder", Scratch.Path(), 0700, 65534},
        {"a folder another group may write", Scratch.Path(), 0770, ::geteuid(), 65534},
    };
    for (const Case& c : cases) {
        if ((c.owner != ::geteuid() || c.group != gid_t(-1)) && ::geteuid() != 0)
            continue;   // only root can give a file away
        // A missing side file is created for its case and removed afterwards, so each case starts
        // from the same private state.
        bool made = !FileExists(c.path) && !DirectoryExists(c.path);
        if (made)
            fclose(fopen(c.path.c_str(), "w"));
        struct stat before;
        ASSERT_EQ(stat(c.path.c_str(), &before), 0) << c.what;
        ASSERT_EQ(chmod(c.path.c_str(), c.mode), 0) << c.what;
        ASSERT_EQ(chown(c.path.c_str(), c.owner, c.group), 0) << c.what;
        EXPECT_FALSE(RegistryFileIsPrivate()) << c.what;
        // Owner and mode go back to the earlier stat values; the check below then confirms the
        // registry counts as private again.
        ASSERT_EQ(chown(c.path.c_str(), before.st_uid, before.st_gid), 0) << c.what;
        ASSERT_EQ(chmod(c.path.c_str(), before.st_mode & 07777), 0) << c.what;
        if (made)
            unlink(c.path.c_str());
        EXPECT_TRUE(RegistryFileIsPrivate()) << c.what;
    }
}

// Another user who may put a file beside a private registry plants a write-ahead log that changes
// the registered program. The registry is not read at all then, and its file is left as it was.
TEST_F(RegistryTest, APlantedWriteAheadLogIsNeverRead) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a file away";
    WriteMachineString("\\Software\\Varnox", "Server", "/bin/good");
    // The attacker's log: the same file changed through a connection that keeps its log.
    std::string copy = Scratch.Path("copy.db");
    // A copy is changed in WAL mode with automatic checkpoints off, so the change lives only in
    // the copy's log.
    std::filesystem::copy_file(RegistryFile(), copy);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
    const char* change = "PRAGMA journal_mode = WAL; PRAGMA wal_autocheckpoint = 0;"
                         "UPDATE reg_values SET data = CAST('/bin/evil' || char(0) AS BLOB) WHERE name = 'Server';";
    ASSERT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK);
    // The log is copied before sqlite3_close, because closing the last connection checkpoints the
    // log into the copy and deletes it.
    std::filesystem::copy_file(copy + "-wal", RegistryFile() + "-wal");
    sqlite3_close(db);
    std::string planted = RegistryFile() + "-wal";
    // Hands the log to uid 65534 and makes it writable by everyone.
    ASSERT_EQ(chown(planted.c_str(), 65534, gid_t(-1)), 0);
    ASSERT_EQ(chmod(planted.c_str(), 0666), 0);

    // Reading raises an error that names the log and its owner, instead of returning either value.
    EXPECT_EQ(ErrorOf([] { ReadMachineString("\\Software\\Varnox", "Server"); }), planted + ": belongs to another user");
    EXPECT_FALSE(RegistryFileIsPrivate());
    // Once the log is gone the old value reads back, so the registry file itself never took the
    // change.
    ASSERT_EQ(unlink(planted.c_str()), 0);
    EXPECT_EQ(ReadMachineString("\\Software\\Varnox", "Server"), "/bin/good");
}

// Starts the REGISTRY_WRITER program with the tag and count as arguments and the current
// environment, and returns -1 if it cannot be spawned.
pid_t StartWriter(std::string tag, int count) {
    std::string countText = std::to_string(count);
    char* argv[] = {const_cast<char*>(REGISTRY_WRITER), tag.data(), countText.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, REGISTRY_WRITER, nullptr, nullptr, argv, environ) != 0)
        return -1;
    return pid;
}

// Both writers run at the same time against one file, and neither may lose a write to the other.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int Count = 150;
    pid_t first = StartWriter("P", Count);
    pid_t second = StartWriter("Q", Count);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Race"));
    TRegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(info));
    // NumValues under the shared key counts both writers' values, 300 for a Count of 150.
    EXPECT_EQ(info.NumValues, 2 * Count);
    for (const char* tag : {"P", "Q"}) {
        ASSERT_TRUE(reg.OpenKeyReadOnly(AnsiString("\\Software\\Race\\") + tag));
        ASSERT_TRUE(reg.GetKeyInfo(info));
        EXPECT_EQ(info.NumSubKeys, Count) << tag;
        // A relative name such as "149" opens under the tag key just opened; its Index must equal
        // Count - 1.
        ASSERT_TRUE(reg.OpenKeyReadOnly(IntToStr(Count - 1)));
        EXPECT_EQ(reg.ReadInteger("Index"), Count - 1);
    }
}

}  // namespace
