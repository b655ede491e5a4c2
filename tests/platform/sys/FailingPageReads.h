/*
 * Keeps its settings and the wrapping VFS in function-level statics, so one instance at a time is
 * in effect. The constructor copies SQLite's current default VFS, replaces only its name, file
 * size and xOpen, and registers the copy as the default; the destructor makes the real VFS the
 * default again. Open marks the main database file of the chosen name as watched and gives it the
 * forwarding method table, whose read entry asks Fails whether the bytes overlap the chosen page.
 */
#pragma once
// Reads of one page of the registry file fail as a failing disk sector makes them fail: SQLite
// gets an I/O error the first time only or every time, or the page comes back damaged, while
// the object lives. It stands in for SQLite's default file system, which it wraps, for every
// connection opened meanwhile; what is written reaches the file unchanged.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

class FailingPageReads {
public:
    enum TMode { FirstReadOnly, EveryRead, Damaged };

    // The page size is the file's own (from its header); pages count from 1.
    FailingPageReads(const std::string& fileName, int64_t page, TMode mode)
    {
        State().FileName = fileName;
        State().PageSize = PageSizeOf(fileName);
        State().Page = page;
        State().Mode = mode;
        State().Failures = 0;
        // Looked up before registering, so Real is the previous default VFS that every call
        // forwards to.
        State().Real = sqlite3_vfs_find(nullptr);
        Vfs() = *State().Real;
        Vfs().zName = "failing-page-reads";
        // Each open file gets room for the TFile header followed by the real VFS's own file, which
        // TFile::Real finds right after the header.
        Vfs().szOsFile = int(sizeof(TFile)) + State().Real->szOsFile;
        Vfs().xOpen = Open;
        // The 1 makes this VFS the default for connections that do not name one.
        sqlite3_vfs_register(&Vfs(), 1);
    }
    ~FailingPageReads()
    {
        // Making the real VFS the default first and then unregistering the copy leaves a default
        // at every step.
        sqlite3_vfs_register(State().Real, 1);
        sqlite3_vfs_unregister(&Vfs());
    }
    FailingPageReads(const FailingPageReads&) = delete;
    FailingPageReads& operator=(const FailingPageReads&) = delete;

    int Failures() const { return State().Failures; }

    // The number of pages of a registry file, for going through them all.
    static int64_t PageCount(const std::string& fileName)
    {
        FILE* f = std::fopen(fileName.c_str(), "rb");
        if (!f) return 0;
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fclose(f);
        int pageSize = PageSizeOf(fileName);
        // A part page at the end is not counted; a missing file gives 0.
        return pageSize > 0 ? size / pageSize : 0;
    }

private:
    struct TState {
        std::string FileName;
        int PageSize = 4096;
        int64_t Page = 0;
        TMode Mode = EveryRead;
        // Atomic, so reads on several threads count without a data race.
        std::atomic<int> Failures{0};
        sqlite3_vfs* Real = nullptr;
    };
    static TState& State()
    {
        static TState state;
        return state;
    }
    static sqlite3_vfs& Vfs()
    {
        static sqlite3_vfs vfs;
        return vfs;
    }

    // The wrapped file follows this header in the space SQLite gives.
    struct TFile {
        sqlite3_file Base;
        bool Watched;
        sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };
    static TFile* Of(sqlite3_file* f) { return reinterpret_cast<TFile*>(f); }

    static int PageSizeOf(const std::string& fileName)
    {
        unsigned char header[18] = {};
        FILE* f = std::fopen(fileName.c_str(), "rb");
        if (!f) return 4096;
        size_t n = std::fread(header, 1, sizeof header, f);
        std::fclose(f);
        if (n < sizeof header) return 4096;
        // Bytes 16 and 17 of an SQLite file hold the page size, high byte first, with 1 standing
        // for 65536; a missing or short file falls back to 4096.
        int size = header[16] << 8 | header[17];
        return size == 1 ? 65536 : size;
    }

    static bool Fails(int64_t offset, int amount)
    {
        TState& s = State();
        // Worked: page 3 of 4096-byte pages covers bytes 8192 up to 12288, and any read that
        // overlaps that range counts, however it is aligned.
        int64_t first = (s.Page - 1) * s.PageSize, last = s.Page * s.PageSize;
        if (offset >= last || offset + amount <= first) return false;
        // In FirstReadOnly mode the page reads normally once one read has failed; Failures counts
        // only reads that failed or came back damaged.
        if (s.Mode == FirstReadOnly && s.Failures > 0) return false;
        ++s.Failures;
        return true;
    }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags)
    {
        TFile* f = Of(file);
        // Left null until the real open succeeds, so SQLite does not call xClose on a file that
        // never opened.
        f->Base.pMethods = nullptr;
        int rc = State().Real->xOpen(State().Real, name, f->Real(), flags, outFlags);
        if (f->Real()->pMethods == nullptr) return rc;
        // Only the main database file is watched; journals and other files opened meanwhile pass
        // through unchanged.
        f->Watched = (flags & SQLITE_OPEN_MAIN_DB) && name && SameFile(name);
        f->Base.pMethods = &Methods();
        return rc;
    }
    static bool SameFile(const char* name)
    {
        char resolved[4096];
        const std::string& wanted = State().FileName;
        if (wanted == name) return true;
        // The name SQLite hands over may be a resolved path, so the wanted name is also compared
        // after realpath.
        return realpath(wanted.c_str(), resolved) && std::strcmp(resolved, name) == 0;
    }

    static const sqlite3_io_methods& Methods()
    {
        static const sqlite3_io_methods methods = {
            3,
            [](sqlite3_file* f) {
                int rc = Of(f)->Real()->pMethods->xClose(Of(f)->Real());
                // Cleared so the file reads as closed afterwards.
                f->pMethods = nullptr;
                return rc;
            },
            [](sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset) {
                bool fails = Of(f)->Watched && Fails(offset, amount);
                // EveryRead and FirstReadOnly report an I/O error without reading; Damaged reads
                // the real bytes, overwrites them with one fixed byte and keeps the real result
                // code.
                if (fails && State().Mode != Damaged) return SQLITE_IOERR_READ;
                int rc = Of(f)->Real()->pMethods->xRead(Of(f)->Real(), buffer, amount, offset);
                if (fails) std::memset(buffer, 0xA5, size_t(amount));
                return rc;
            },
            [](sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset) {
                return Of(f)->Real()->pMethods->xWrite(Of(f)->Real(), buffer, amount, offset);
            },
            [](sqlite3_file* f, sqlite3_int64 size) { return Of(f)->Real()->pMethods->xTruncate(Of(f)->Real(), size); },
            [](sqlite3_file* f, int flags) { return Of(f)->Real()->pMethods->xSync(Of(f)->Real(), flags); },
            [](sqlite3_file* f, sqlite3_int64* size) { return Of(f)->Real()->pMethods->xFileSize(Of(f)->Real(), size); },
            [](sqlite3_file* f, int lock) { return Of(f)->Real()->pMethods->xLock(Of(f)->Real(), lock); },
            [](sqlite3_file* f, int lock) { return Of(f)->Real()->pMethods->xUnlock(Of(f)->Real(), lock); },
            [](sqlite3_file* f, int* out) { return Of(f)->Real()->pMethods->xCheckReservedLock(Of(f)->Real(), out); },
            [](sqlite3_file* f, int op, void* arg) { return Of(f)->Real()->pMethods->xFileControl(Of(f)->Real(), op, arg); },
            [](sqlite3_file* f) { return Of(f)->Real()->pMethods->xSectorSize(Of(f)->Real()); },
            [](sqlite3_file* f) { return Of(f)->Real()->pMethods->xDeviceCharacteristics(Of(f)->Real()); },
            [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
                return Of(f)->Real()->pMethods->xShmMap(Of(f)->Real(), page, size, extend, out);
            },
            [](sqlite3_file* f, int offset, int n, int flags) {
                return Of(f)->Real()->pMethods->xShmLock(Of(f)->Real(), offset, n, flags);
            },
            [](sqlite3_file* f) { Of(f)->Real()->pMethods->xShmBarrier(Of(f)->Real()); },
            [](sqlite3_file* f, int deleteFlag) { return Of(f)->Real()->pMethods->xShmUnmap(Of(f)->Real(), deleteFlag); },
            // No memory mapping: every page comes through xRead.
            [](sqlite3_file*, sqlite3_int64, int, void** out) {
                *out = nullptr;
                return SQLITE_OK;
            },
            [](sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; },
        };
        return methods;
    }
};
