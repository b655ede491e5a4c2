#pragma once
// The running-object table's entry of a process in the runtime folder, rot-{CLSID}-<pid>: made
// once and kept while the process runs, so that registering and revoking objects costs a lock
// change, not a file. The process locks byte 0 while it runs and byte 1 while it has active
// objects of the class; the kernel drops both when it ends. A class registration's entry,
// class-{CLSID}-<pid>, is made the same way and uses byte 0 only.

#include "ComTypes.h"

class TActiveFile {
public:
    explicit TActiveFile(const CLSID& clsid);   // left without a file when it cannot be made
    // An entry of this process under another name (its class registration).
    TActiveFile(const CLSID& clsid, const AnsiString& path);
    ~TActiveFile();
    TActiveFile(TActiveFile&& o) noexcept;
    TActiveFile& operator=(TActiveFile&&) = delete;
    TActiveFile(const TActiveFile&) = delete;
    TActiveFile& operator=(const TActiveFile&) = delete;

    const CLSID& Clsid() const { return FClsid; }
    void SetHolding(bool holding);

private:
    CLSID FClsid;
    AnsiString FPath;
    int FFd = -1;
    bool FHolding = false;
};

// What an entry's locks tell of its process; Unknown when the system cannot tell.
enum class TActiveState { Ended, Idle, Holding, Unknown };
TActiveState ProbeActiveFile(const AnsiString& path);
// The same for an entry kept open as fd.
TActiveState ProbeActiveEntry(int fd);
// Removes the entry kept open as fd when its process has ended and the name is still that
// entry's; true when it went.
bool RemoveIfEnded(const AnsiString& path, int fd);
// Whether the process of the entry kept open as fd has active objects now: one look, at byte 1.
bool EntryHolds(int fd);
