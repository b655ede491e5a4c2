#include "ActiveFile.h"

#include "ComEndpoints.h"

#include <fcntl.h>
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

// 1: another open file holds a lock on the byte, 0: none does, -1: cannot tell.
int IsLocked(int fd, off_t byte)
{
    struct flock l{};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = byte;
    l.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return -1;
    return l.l_type != F_UNLCK ? 1 : 0;
}

} // namespace

TActiveFile::TActiveFile(const CLSID& clsid) : FClsid(clsid), FPath(ActiveFilePath(clsid, ::getpid()))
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

TActiveState ProbeActiveFile(const AnsiString& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return TActiveState::Unknown;
    int running = IsLocked(fd, RunningByte);
    int holding = running == 1 ? IsLocked(fd, HoldingByte) : running;
    ::close(fd);
    if (running < 0 || holding < 0) return TActiveState::Unknown;
    if (!running) return TActiveState::Ended;
    return holding ? TActiveState::Holding : TActiveState::Idle;
}
