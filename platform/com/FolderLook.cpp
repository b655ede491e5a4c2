#include "FolderLook.h"

#include "ComEndpoints.h"
#include "ComSocket.h"

#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/inotify.h>
#include <unistd.h>

// The kernel's note of changes to one folder: entries made, removed or renamed, and the folder's
// own permissions, owner or name. Lock changes are not changes to the folder: they are looked at
// on every call.
class TFolderWatch {
public:
    explicit TFolderWatch(const AnsiString& dir) : FDir(dir), FFork(ComForkGeneration())
    {
        FFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd >= 0 && ::inotify_add_watch(FFd, dir.c_str(),
                                            IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
            ::close(FFd);
            FFd = -1;
        }
        FIdentity = TFdIdentity(FFd);
    }
    ~TFolderWatch()
    {
        if (FFd >= 0 && FIdentity.Matches(FFd)) ::close(FFd);
    }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    bool Watches(const AnsiString& dir) const { return FFd >= 0 && dir == FDir && FFork == ComForkGeneration(); }
    // Takes every note made since the last call: true when there was one. Of threads asking at
    // once only one learns of a change; the others go on with the look they had, as if they
    // had asked a moment sooner.
    bool Changed()
    {
        // A program that closed the watch behind the library's back may have a file of its own
        // there now: it is neither read nor closed, and the folder counts as changed.
        if (!FIdentity.Matches(FFd)) {
            FFd = -1;
            return true;
        }
        bool changed = false;
        alignas(inotify_event) char buf[4096];
        for (ssize_t n; (n = ::read(FFd, buf, sizeof buf)) != 0;) {
            if (n > 0) changed = true;
            else if (errno != EINTR) return changed || errno != EAGAIN;
        }
        return true;
    }

private:
    AnsiString FDir;
    unsigned FFork;   // a watch inherited through fork is shared with the parent
    int FFd = -1;
    TFdIdentity FIdentity;
};

TFolderLook::TFolderLook(const AnsiString& dir, const CLSID& clsid, std::shared_ptr<TFolderWatch> watch)
    : FDir(dir), FClsid(clsid), FWatch(std::move(watch))
{
    // Listed after the watch began, so that no change after the listing goes unnoticed.
    for (auto& [pid, path] : ListEntries(dir, ActiveFilePrefix(clsid))) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        // Entries of processes that ended without closing (killed) go, as they are found.
        if (fd >= 0 && RemoveIfEnded(path, fd)) {
            ::close(fd);
            continue;
        }
        FActive.push_back({pid, path, fd, TFdIdentity(fd)});
    }
    AnsiString text;
    int32_t pid = 0;
    if (ReadSmallFile(ClassFilePath(dir, clsid), text) && TryStrToInt(text, pid) && pid > 0) FClassPid = pid;
}

TFolderLook::~TFolderLook()
{
    for (auto& e : FActive)
        if (e.Fd >= 0 && e.Identity.Matches(e.Fd)) ::close(e.Fd);
}

bool TFolderLook::Current() const
{
    for (const auto& e : FActive)
        if (e.Fd >= 0 && !e.Identity.Matches(e.Fd)) return false;
    return FWatch && FWatch->Watches(ComRuntimeDirName()) && !FWatch->Changed();
}

namespace {

// The latest look of each class; kept by the threads that use it, so a new one never closes
// descriptors under another thread's feet. Never freed: threads may still trace while the
// process exits.
struct TLooks {
    std::mutex Lock;
    std::vector<std::shared_ptr<const TFolderLook>> Latest;
};

TLooks& Looks()
{
    static TLooks* looks = [] {
        auto* l = new TLooks;
        // A child must not wait for a lock that a thread of its parent held at the fork.
        ::pthread_atfork([] { Looks().Lock.lock(); }, [] { Looks().Lock.unlock(); }, [] { Looks().Lock.unlock(); });
        return l;
    }();
    return *looks;
}

std::shared_ptr<const TFolderLook> Latest(const CLSID& clsid)
{
    std::lock_guard<std::mutex> guard(Looks().Lock);
    for (const auto& l : Looks().Latest)
        if (l->Clsid() == clsid) return l;
    return nullptr;
}

void Keep(const std::shared_ptr<const TFolderLook>& look)
{
    std::lock_guard<std::mutex> guard(Looks().Lock);
    for (auto& l : Looks().Latest)
        if (l->Clsid() == look->Clsid()) {
            l = look;
            return;
        }
    Looks().Latest.push_back(look);
}

} // namespace

std::shared_ptr<const TFolderLook> LookAtRuntimeFolder(const CLSID& clsid)
{
    std::shared_ptr<const TFolderLook> look = Latest(clsid);
    if (look && look->Current()) return look;
    AnsiString dir = ComRuntimeDir();
    std::shared_ptr<TFolderWatch> watch = look ? look->Watch() : nullptr;
    if (!watch || !watch->Watches(dir)) watch = std::make_shared<TFolderWatch>(dir);
    look = std::make_shared<const TFolderLook>(dir, clsid, std::move(watch));
    Keep(look);
    return look;
}
