/*
 * Implements file-name handling and file operations on POSIX calls. The name functions work on the
 * text alone, splitting at the last "/" through NameStart and ExtensionDot; ExpandFileName reads
 * only the current folder, and ForceDirectories creates folders along its expanded path.
 * RenameFile and CopyFileA place files through MoveNoReplace, which refuses an existing target in
 * the same step as the move. CopyFileA writes into a temporary file beside the target and moves it
 * in afterwards, with FileDescriptor closing each descriptor on every return path.
 */
#include "FileUtils.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// stat follows links, so a link to a file counts as a file; an empty name is refused before any
// call.
bool StatIs(const AnsiString& name, mode_t kind) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == kind;
}

size_t NameStart(const AnsiString& fileName) {
    // Index just past the last "/", or 0: for "/a/b.txt" it is 3.
    size_t slash = fileName.rfind(PathDelim);
    return slash == AnsiString::npos ? 0 : slash + 1;
}

// Position of the extension's dot in the name part, or npos.
size_t ExtensionDot(const AnsiString& fileName) {
    size_t dot = fileName.rfind('.');
    // A dot in a folder part does not count: "dir.v1/file" has no extension, while ".profile" has
    // the extension ".profile".
    return dot != AnsiString::npos && dot >= NameStart(fileName) ? dot : AnsiString::npos;
}

// Moves a file to a name that must not exist yet; the check and the move are one step.
bool MoveNoReplace(const AnsiString& from, const AnsiString& to) {
    // RENAME_NOREPLACE makes the kernel fail with EEXIST when the target exists, with no gap
    // between check and move.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean the flag or the call is unsupported; any other error is final.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the flag: a hard link fails on an existing name just the same.
    if (::link(from.c_str(), to.c_str()) != 0)
        return false;
    ::unlink(from.c_str());
    return true;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // write may take fewer bytes than asked; the loop resumes where it stopped and retries an
        // interrupted call.
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool CopyContents(int from, int to) {
    // A 64 KiB buffer; a read of 0 bytes marks the end of the source.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!WriteAll(to, buffer.data(), size_t(n)))
            return false;
    }
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : FFd(fd) {}
    ~FileDescriptor() {
        if (FFd >= 0)
            ::close(FFd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return FFd; }
    // FFd is set to -1 first so the destructor never closes this descriptor again; close's result
    // is returned so a failing close can be reported.
    bool Close() {
        int fd = FFd;
        FFd = -1;
        return ::close(fd) == 0;
    }

private:
    int FFd;
};

}  // namespace

bool FileExists(const AnsiString& fileName) { return StatIs(fileName, S_IFREG); }

bool DirectoryExists(const AnsiString& directory) { return StatIs(directory, S_IFDIR); }

bool ForceDirectories(const AnsiString& directory, mode_t mode) {
    if (directory.empty())
        throw EInOutError("Unable to create directory");
    // Works on the absolute form, so every prefix below is a folder path from the root.
    AnsiString path = ExpandFileName(directory);
    // The search starts at 1 to pass the root's "/": for "/a/b" the prefixes are "/a", then "/a/b"
    // once find returns npos.
    for (size_t end = path.find(PathDelim, 1);; end = path.find(PathDelim, end + 1)) {
        AnsiString part = path.substr(0, end);
        // mkdir fails on a folder that already exists, which is accepted as long as the name is a
        // folder.
        if (::mkdir(part.c_str(), mode) != 0 && !DirectoryExists(part))
            return false;
        // A trailing "/" ends the loop at the last folder, so "/a/b/" stops after "/a/b".
        if (end == AnsiString::npos || end + 1 >= path.size())
            break;
    }
    return DirectoryExists(path);
}

AnsiString ExtractFilePath(const AnsiString& fileName) {
    return fileName.substr(0, NameStart(fileName));
}

AnsiString ExtractFileName(const AnsiString& fileName) {
    return fileName.substr(NameStart(fileName));
}

AnsiString ExtractFileExt(const AnsiString& fileName) {
    size_t dot = ExtensionDot(fileName);
    return dot == AnsiString::npos ? AnsiString() : fileName.substr(dot);
}

AnsiString ChangeFileExt(const AnsiString& fileName, const AnsiString& extension) {
    size_t dot = ExtensionDot(fileName);
    return (dot == AnsiString::npos ? fileName : fileName.substr(0, dot)) + extension;
}

AnsiString IncludeTrailingPathDelimiter(const AnsiString& path) {
    return !path.empty() && path.back() == PathDelim ? path : path + PathDelim;
}

AnsiString ExpandFileName(const AnsiString& fileName) {
    if (fileName.empty())
        return fileName;
    AnsiString full = fileName;
    if (full[0] != PathDelim) {
        // getcwd fails with ERANGE when the buffer is too small, so the buffer doubles until the
        // path fits.
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE)
                throw EInOutError("Cannot read the current directory");
            cwd.resize(cwd.size() * 2);
        }
        full = IncludeTrailingPathDelimiter(cwd.data()) + full;
    }
    std::vector<AnsiString> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find(PathDelim, start);
        if (end == AnsiString::npos)
            end = full.size();
        AnsiString part = full.substr(start, end - start);
        // ".." drops the previous part and stays put at the root: "/../x" gives "/x".
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    AnsiString result;
    for (const AnsiString& part : parts)
        result += PathDelim + part;
    // A trailing "/" is kept when the input names a folder: "/x/./y/../z/" gives "/x/z/", and
    // "a/.." in /home gives "/home/".
    bool endsAsFolder = full.back() == PathDelim || ExtractFileName(full) == "." ||
                        ExtractFileName(full) == "..";
    // An empty result is the root, "/".
    if (result.empty() || endsAsFolder)
        result += PathDelim;
    return result;
}

bool DeleteFile(const AnsiString& fileName) {
    struct stat st;
    // lstat looks at the name itself, so a link is removed rather than its target, a link to a
    // folder included.
    if (fileName.empty() || ::lstat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    return ::unlink(fileName.c_str()) == 0;
}

bool RenameFile(const AnsiString& oldName, const AnsiString& newName) {
    if (oldName.empty() || newName.empty())
        return false;
    return MoveNoReplace(oldName, newName);
}

bool CopyFileA(const AnsiString& existingFileName, const AnsiString& newFileName, bool failIfExists) {
    if (existingFileName.empty() || newFileName.empty())
        return false;
    // O_CLOEXEC keeps the descriptor from passing to any program this process starts.
    FileDescriptor source(::open(existingFileName.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only regular files are copied; fstat on the open descriptor checks the very file that will
    // be read.
    if (source.Get() < 0 || ::fstat(source.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (failIfExists) {
        struct stat existing;
        // An early refusal; the final MoveNoReplace still refuses a target that appears in the
        // meantime.
        if (::lstat(newFileName.c_str(), &existing) == 0)
            return false;
    }

    // For "/d/f.txt" the temporary name is "/d/.f.txt.XXXXXX", in the target's own folder so the
    // final move stays on one file system; mkstemp fills in the XXXXXX inside temp's buffer and
    // creates the file exclusively.
    AnsiString temp = ExtractFilePath(newFileName) + "." + ExtractFileName(newFileName) + ".XXXXXX";
    FileDescriptor target(::mkstemp(temp.data()));
    if (target.Get() < 0)
        return false;
    // Only the source's permission bits (mode & 0777) are carried over.
    bool copied = CopyContents(source.Get(), target.Get()) &&
                  ::fchmod(target.Get(), st.st_mode & 0777) == 0;
    // A failing close counts as a failed copy; the target is closed before the move whatever the
    // outcome so far.
    copied = target.Close() && copied;
    if (copied) {
        // Without failIfExists, rename replaces any existing target in one step, so the name shows
        // either the old file or the whole copy.
        copied = failIfExists ? MoveNoReplace(temp, newFileName)
                              : ::rename(temp.c_str(), newFileName.c_str()) == 0;
    }
    // Any failure after mkstemp removes the temporary file and leaves the target as it was.
    if (!copied)
        ::unlink(temp.c_str());
    return copied;
}
