#pragma once
// Names in the runtime folder through which clients find servers (docs/protocol.md).

#include "ComTypes.h"

#include <sys/types.h>
#include <utility>
#include <vector>

AnsiString ProcessSocketPath(pid_t pid);                 // srv-<pid>.sock: a server process's socket
AnsiString ProcessSocketPath(const AnsiString& runtimeDir, pid_t pid);
AnsiString ClassFilePath(const CLSID& clsid);            // class-{CLSID}: the pid of its class object
AnsiString ClassFilePath(const AnsiString& runtimeDir, const CLSID& clsid);
AnsiString ClassLockPath(const CLSID& clsid);            // class-{CLSID}.lock: held while starting it
AnsiString ClassEntryPrefix(const CLSID& clsid);         // class-{CLSID}-
// class-{CLSID}-<pid>: pid has registered the class object (locked while it runs)
AnsiString ClassEntryPath(const AnsiString& runtimeDir, const CLSID& clsid, pid_t pid);
// The pids of the entries in runtimeDir whose names are prefix then a pid, with their paths.
std::vector<std::pair<pid_t, AnsiString>> ListEntries(const AnsiString& runtimeDir, const AnsiString& prefix);
AnsiString ActiveFilePrefix(const CLSID& clsid);         // rot-{CLSID}-
AnsiString ActiveFilePath(const CLSID& clsid, pid_t pid); // rot-{CLSID}-<pid>: pid has active objects

// Writes text to path through a temporary file and a rename, so readers see all or nothing.
bool WriteFileAtomic(const AnsiString& path, const AnsiString& text);
bool ReadSmallFile(const AnsiString& path, AnsiString& text);
