#include "ActiveFile.h"

#include "ComEndpoints.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr off_t RunningByte = 0;
constexpr off_t HoldingByte = 1;

bool SetLock(int fd, off_t byte, short type)
{
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// 1: another open file holds a lock on the bytes, 0: none does, -1: cannot tell. covers tells
// whether the lock found spans them all.
int IsLocked(int fd, off_t start, off_t length, bool* covers = nullptr)
{
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = start;
    l.l_len = length;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return -1;
    if (covers) *covers = l.l_start <= start && (l.l_len == 0 || l.l_start + l.l_len >= start + length);
    return l.l_type != F_UNLCK ? 1 : 0;
}

} // namespace

TActiveFile::TActiveFile(const CLSID& clsid) : TActiveFile(clsid, ActiveFilePath(clsid, ::getpid())) {}

TActiveFile::TActiveFile(const CLSID& clsid, const AnsiString& path) : FClsid(clsid), FPath(path)
{
    // Locked before it gets its name, so that no client sees it unlocked and takes it as left over.
    AnsiString temp = FPath + ".tmp" + IntToStr(::getpid());
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    if (SetLock(fd, RunningByte, F_RDLCK) && ::rename(temp.c_str(), FPath.c_str()) == 0) {
        FFd = fd;
        return;
    }
    ::unlink(temp.c_str());
    ::close(fd);
}

TActiveFile::~TActiveFile()
{
    if (FFd < 0) return;
    ::unlink(FPath.c_str());
    ::close(FFd);
}

TActiveFile::TActiveFile(TActiveFile&& o) noexcept
    : FClsid(o.FClsid), FPath(std::move(o.FPath)), FFd(o.FFd), FHolding(o.FHolding)
{
    o.FFd = -1;
}

void TActiveFile::SetHolding(bool holding)
{
    if (FFd < 0 || holding == FHolding) return;
    if (SetLock(FFd, HoldingByte, holding ? F_RDLCK : F_UNLCK)) FHolding = holding;
}

bool EntryHolds(int fd) { return fd >= 0 && IsLocked(fd, HoldingByte, 1) == 1; }

TActiveState ProbeActiveEntry(int fd)
{
    if (fd < 0) return TActiveState::Unknown;
    // One look mostly does: the kernel joins the process's two locks into one.
    bool both = false;
    int any = IsLocked(fd, RunningByte, 2, &both);
    int holding = any == 1 && !both ? IsLocked(fd, HoldingByte, 1) : any;
    // Without the holding lock, the lock found is the running one.
    int running = any == 1 && !both && holding == 1 ? IsLocked(fd, RunningByte, 1) : any;
    if (running < 0 || holding < 0) return TActiveState::Unknown;
    if (!running) return TActiveState::Ended;
    return holding ? TActiveState::Holding : TActiveState::Idle;
}

TActiveState ProbeActiveFile(const AnsiString& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    TActiveState state = ProbeActiveEntry(fd);
    if (fd >= 0) ::close(fd);
    return state;
}

bool RemoveIfEnded(const AnsiString& path, int fd)
{
    if (ProbeActiveEntry(fd) != TActiveState::Ended) return false;
    // A new process of the same pid may have put its own entry in the name meanwhile.
    struct stat named, opened;
    if (::lstat(path.c_str(), &named) != 0 || ::fstat(fd, &opened) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino)
        return false;
    return ::unlink(path.c_str()) == 0;
}
