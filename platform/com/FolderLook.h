#pragma once
// What the runtime folder tells clients of one class: the processes with running-object entries
// (their files kept open, so that a look at their locks costs one system call) and the process
// that the class file names. Taken once and kept while the folder stays as it was: the kernel
// tells of every change to it (inotify), so a call that finds it unchanged lists nothing.

#include "ActiveFile.h"
#include "ComSocket.h"

#include <memory>
#include <sys/types.h>
#include <vector>

class TFolderWatch;

class TFolderLook {
public:
    struct TActiveEntry {
        pid_t Pid;
        AnsiString Path;
        int Fd;   // open on the entry, -1 when it could not be opened
        TFdIdentity Identity;   // checked by Current
    };
    TFolderLook(const AnsiString& dir, const CLSID& clsid, std::shared_ptr<TFolderWatch> watch);
    ~TFolderLook();
    TFolderLook(const TFolderLook&) = delete;
    TFolderLook& operator=(const TFolderLook&) = delete;

    const AnsiString& Dir() const { return FDir; }
    const CLSID& Clsid() const { return FClsid; }
    const std::vector<TActiveEntry>& Active() const { return FActive; }
    pid_t ClassPid() const { return FClassPid; }   // 0: no class file, or none readable
    // Whether the folder is still as it was when this look was taken, and the descriptors kept
    // for it are still its own.
    bool Current() const;
    const std::shared_ptr<TFolderWatch>& Watch() const { return FWatch; }

private:
    AnsiString FDir;
    CLSID FClsid;
    std::shared_ptr<TFolderWatch> FWatch;   // null: the folder cannot be watched, so never current
    std::vector<TActiveEntry> FActive;
    pid_t FClassPid = 0;
};

// The look at clsid's entries in the runtime folder: the one taken before while the folder is
// unchanged, else a new one (the folder checked as ComRuntimeDir checks it). Raises what
// ComRuntimeDir raises.
std::shared_ptr<const TFolderLook> LookAtRuntimeFolder(const CLSID& clsid);
