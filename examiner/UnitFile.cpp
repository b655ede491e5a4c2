#include "UnitFile.h"

#include "FileUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

AnsiString Reason() { return std::strerror(errno); }

[[noreturn]] void RaiseCreateError(const AnsiString& fileName, const AnsiString& why)
{
    throw EFCreateError(Format("Cannot create file %s: %s", {fileName, why}));
}

bool WriteAll(int fd, const AnsiString& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

void MakeBackup(const AnsiString& unitFileName)
{
    AnsiString backup = BackupFileName(unitFileName);
    struct stat st;
    if (::lstat(backup.c_str(), &st) == 0) return;   // the first backup is kept
    if (CopyFileA(unitFileName, backup, true)) return;
    AnsiString why = Reason();
    if (::lstat(backup.c_str(), &st) == 0) return;
    RaiseCreateError(unitFileName, Format("no backup could be made as %s (%s), so the unit was not written",
                                          {backup, why}));
}

// Makes the rename that put the new file in place survive a crash.
void SyncFolder(const AnsiString& fileName)
{
    AnsiString folder = ExtractFilePath(fileName);
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Rewrites the file itself, so every hard link and the file's owner see the new text.
void WriteInPlace(const AnsiString& fileName, const AnsiString& bytes)
{
    int fd = ::open(fileName.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) RaiseCreateError(fileName, Reason());
    bool ok = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (!ok) RaiseCreateError(fileName, std::strerror(error));
}

// The new content goes to a temporary file beside the unit that is renamed over it, so a failure
// midway leaves the old file whole. False when the temporary file cannot take the unit's owner
// and group; nothing is changed then.
bool ReplaceFile(const AnsiString& fileName, const AnsiString& bytes, const struct stat* old)
{
    AnsiString temp = ExtractFilePath(fileName) + "." + ExtractFileName(fileName) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) RaiseCreateError(fileName, Reason());
    if (old && ::fchown(fd, old->st_uid, old->st_gid) != 0) {
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    mode_t mode = old ? old->st_mode & 07777 : 0666 & ~0022;
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), fileName.c_str()) != 0) ok = false, error = errno;
    if (!ok) {
        ::unlink(temp.c_str());
        RaiseCreateError(fileName, std::strerror(error));
    }
    SyncFolder(fileName);
    return true;
}

}  // namespace

void LoadUnitFile(const AnsiString& fileName, TWorkingText& text)
{
    if (!FileExists(fileName)) {
        AnsiString why = DirectoryExists(fileName) ? "it is a folder" : "the file does not exist";
        throw EFOpenError(Format("Cannot open file %s: %s", {fileName, why}));
    }
    std::ifstream in(fileName, std::ios::binary);
    AnsiString bytes;
    if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!in || in.bad()) throw EFOpenError(Format("Cannot open file %s: %s", {fileName, Reason()}));
    text.LoadFromBytes(bytes);
}

AnsiString BackupFileName(const AnsiString& unitFileName)
{
    // Only a three-letter suffix is replaced; any other name keeps all of itself, so the backup
    // stays beside the unit.
    AnsiString name = ExtractFileName(unitFileName);
    size_t dot = name.rfind('.');
    if (dot != AnsiString::npos && name.size() - dot == 4) return Copy(unitFileName, 1, Length(unitFileName) - 3) + "BAK";
    return unitFileName + ".BAK";
}

void SaveUnitFile(const AnsiString& unitFileName, const TWorkingText& text)
{
    // Write where a link points, so the link stays a link.
    AnsiString target = unitFileName;
    struct stat st;
    if (::stat(unitFileName.c_str(), &st) != 0) {
        ReplaceFile(target, text.ToBytes(), nullptr);
        return;
    }
    if (!S_ISREG(st.st_mode)) RaiseCreateError(unitFileName, "not a regular file");
    // Renaming over a read-only unit would replace it all the same; refuse as a write would.
    if (::access(unitFileName.c_str(), W_OK) != 0) RaiseCreateError(unitFileName, Reason());
    if (char* real = ::realpath(unitFileName.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    MakeBackup(unitFileName);
    // A rename would leave the unit's other names with the old text, or hand it to us.
    if (st.st_nlink > 1 || !ReplaceFile(target, text.ToBytes(), &st)) WriteInPlace(target, text.ToBytes());
}
