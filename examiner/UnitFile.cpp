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

void ReplaceFile(const AnsiString& fileName, const AnsiString& bytes, mode_t mode)
{
    AnsiString temp = ExtractFilePath(fileName) + "." + ExtractFileName(fileName) + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) RaiseCreateError(fileName, Reason());
    bool ok = WriteAll(fd, bytes) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) ok = false, error = errno;
    if (ok && ::rename(temp.c_str(), fileName.c_str()) != 0) ok = false, error = errno;
    if (ok) return;
    ::unlink(temp.c_str());
    RaiseCreateError(fileName, std::strerror(error));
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
    return Copy(unitFileName, 1, Length(unitFileName) - 3) + "BAK";
}

void SaveUnitFile(const AnsiString& unitFileName, const TWorkingText& text)
{
    // Write where a link points, so the link stays a link.
    AnsiString target = unitFileName;
    mode_t mode = 0666 & ~0022;
    struct stat st;
    if (::stat(unitFileName.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) RaiseCreateError(unitFileName, "not a regular file");
        // Renaming over a read-only unit would replace it all the same; refuse as a write would.
        if (::access(unitFileName.c_str(), W_OK) != 0) RaiseCreateError(unitFileName, Reason());
        if (char* real = ::realpath(unitFileName.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
        mode = st.st_mode & 07777;
        MakeBackup(unitFileName);
    }
    ReplaceFile(target, text.ToBytes(), mode);
}
