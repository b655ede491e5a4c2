/*
 * Builds the names of the runtime-folder files that link classes and processes to sockets, lists
 * entries whose names end in a pid, and writes and reads the small files behind those names. Each
 * path builder either takes a runtime folder or uses ComRuntimeDir(). The lock and entry names
 * extend the class file name and the class prefix, so the names stay in step. WriteFileAtomic
 * replaces a file whole through a rename; ReadSmallFile reads it back with a single read of at
 * most 256 bytes.
 */
#include "ComEndpoints.h"

#include "ComSocket.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

AnsiString ProcessSocketPath(pid_t pid) { return ProcessSocketPath(ComRuntimeDir(), pid); }
AnsiString ProcessSocketPath(const AnsiString& runtimeDir, pid_t pid)
{
    // For example, pid 1234 gives "<runtimeDir>/srv-1234.sock".
    return runtimeDir + "/srv-" + IntToStr(pid) + ".sock";
}
AnsiString ClassFilePath(const CLSID& clsid) { return ClassFilePath(ComRuntimeDir(), clsid); }
AnsiString ClassFilePath(const AnsiString& runtimeDir, const CLSID& clsid)
{
    return runtimeDir + "/class-" + GUIDToString(clsid);
}
AnsiString ClassLockPath(const CLSID& clsid) { return ClassFilePath(clsid) + ".lock"; }
AnsiString ClassEntryPrefix(const CLSID& clsid) { return "class-" + GUIDToString(clsid) + "-"; }
AnsiString ClassEntryPath(const AnsiString& runtimeDir, const CLSID& clsid, pid_t pid)
{
    return runtimeDir + "/" + ClassEntryPrefix(clsid) + IntToStr(pid);
}

std::vector<std::pair<pid_t, AnsiString>> ListEntries(const AnsiString& runtimeDir, const AnsiString& prefix)
{
    std::vector<std::pair<pid_t, AnsiString>> entries;
    if (DIR* d = ::opendir(runtimeDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            AnsiString name = e->d_name;
            int32_t pid;
            // Keeps a name only if it starts with prefix and the rest parses as a positive
            // integer. Names such as "." and "..", and entries whose number is zero or negative,
            // are dropped.
            if (name.compare(0, prefix.size(), prefix) == 0 && TryStrToInt(name.substr(prefix.size()), pid) && pid > 0)
                entries.emplace_back(pid, runtimeDir + "/" + name);
        }
        ::closedir(d);
    }
    // An unreadable folder gives an empty list, and the order is whatever readdir returns.
    return entries;
}

AnsiString ActiveFilePrefix(const CLSID& clsid) { return "rot-" + GUIDToString(clsid) + "-"; }
AnsiString ActiveFilePath(const CLSID& clsid, pid_t pid)
{
    return ComRuntimeDir() + "/" + ActiveFilePrefix(clsid) + IntToStr(pid);
}

bool WriteFileAtomic(const AnsiString& path, const AnsiString& text)
{
    // The temporary name carries this process's pid, so two processes writing the same path do not
    // share one temporary file.
    AnsiString temp = path + ".tmp" + IntToStr(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    // close runs even after a failed write, and its result also counts, because a write error can
    // show only at close.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0) return true;
    ::unlink(temp.c_str());
    return false;
}

bool ReadSmallFile(const AnsiString& path, AnsiString& text)
{
    // O_NOFOLLOW makes the open fail when path is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    char buf[256];
    // This is a single read into 256 bytes, so content beyond what that read returns is not read.
    ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n < 0) return false;
    text.assign(buf, size_t(n));
    return true;
}
