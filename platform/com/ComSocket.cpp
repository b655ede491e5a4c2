#include "ComSocket.h"

#include "FileUtils.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/utsname.h>
#include <thread>
#include <unistd.h>

namespace {

[[noreturn]] void Fail(const AnsiString& what, HRESULT hr = E_FAIL) { throw EOleSysError(what, hr); }

// Waits until fd is ready for events or the deadline passes.
bool WaitFor(int fd, short events, int64_t deadline)
{
    for (;;) {
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, ComRemainingMs(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// A socket's address. A path longer than an address holds is reached through a descriptor of
// its folder (/proc/self/fd/<n>/<name>), so the runtime folder may lie at any depth; the
// descriptor stays open while the address is in use. Never a chdir: threads share the folder.
// Not valid when the folder cannot be opened or the name alone is too long.
class TLocalAddress {
public:
    explicit TLocalAddress(const AnsiString& path)
    {
        FAddress.sun_family = AF_UNIX;
        AnsiString reach = path;
        if (path.size() >= sizeof FAddress.sun_path) {
            size_t slash = path.rfind('/');
            if (slash != AnsiString::npos)
                FFolder = ::open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (FFolder < 0) return;
            reach = "/proc/self/fd/" + IntToStr(FFolder) + path.substr(slash);
        }
        if (reach.size() >= sizeof FAddress.sun_path) return;
        std::memcpy(FAddress.sun_path, reach.c_str(), reach.size() + 1);
        FValid = true;
    }
    ~TLocalAddress()
    {
        if (FFolder >= 0) ::close(FFolder);
    }
    TLocalAddress(const TLocalAddress&) = delete;
    TLocalAddress& operator=(const TLocalAddress&) = delete;
    bool Valid() const { return FValid; }
    const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&FAddress); }
    socklen_t Size() const { return sizeof FAddress; }

private:
    sockaddr_un FAddress{};
    int FFolder = -1;
    bool FValid = false;
};

} // namespace

int64_t ComNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int ComRemainingMs(int64_t deadline) { return int(std::max<int64_t>(0, deadline - ComNowMs())); }

void EnsurePrivateDir(const AnsiString& dir)
{
    struct stat st;
    // Looked at first: made (with missing parents) only when missing. Whatever stands there
    // already, a link included, is judged by the check below.
    bool there = ::lstat(dir.c_str(), &st) == 0;
    if (!there && !ForceDirectories(dir, 0700) && ::lstat(dir.c_str(), &st) != 0)
        Fail("Cannot create the runtime folder " + dir);
    if ((!there && ::lstat(dir.c_str(), &st) != 0) || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0)
        Fail("The runtime folder " + dir + " is not private to this user", E_ACCESSDENIED);
}

namespace {

// Without a runtime folder from the session, one below the user's own cache folder: no other
// user can make it first, as anyone can make a name in the system's temporary folder. Named
// after the computer, since a home folder may be shared by several.
AnsiString FallbackRuntimeDir()
{
    static const AnsiString host = [] {
        utsname u{};
        return ::uname(&u) == 0 && *u.nodename ? AnsiString(u.nodename) : AnsiString("localhost");
    }();
    AnsiString cache;
    if (const char* c = std::getenv("XDG_CACHE_HOME"); c && *c == '/') cache = c;
    else if (const char* h = std::getenv("HOME"); h && *h == '/') cache = AnsiString(h) + "/.cache";
    else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir && *pw->pw_dir == '/')
        cache = AnsiString(pw->pw_dir) + "/.cache";
    else Fail("No folder of this user's own for the runtime folder", E_ACCESSDENIED);
    return cache + "/zorvane/runtime-" + host;
}

} // namespace

AnsiString ComRuntimeDirName()
{
    AnsiString dir;
    if (const char* d = std::getenv("ZORVANE_RUNTIME_DIR"); d && *d) dir = d;
    else if (const char* x = std::getenv("XDG_RUNTIME_DIR"); x && *x) dir = AnsiString(x) + "/zorvane";
    else dir = FallbackRuntimeDir();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

AnsiString ComRuntimeDir()
{
    AnsiString dir = ComRuntimeDirName();
    EnsurePrivateDir(dir);
    return dir;
}

namespace {

std::atomic<unsigned> ForkGeneration{0};
std::atomic<pid_t> ProcessId{::getpid()};
const int ForkCounted = ::pthread_atfork(nullptr, nullptr, [] {
    ++ForkGeneration;
    ProcessId = ::getpid();
});

} // namespace

unsigned ComForkGeneration()
{
    (void)ForkCounted;
    return ForkGeneration.load(std::memory_order_relaxed);
}

pid_t ComProcessId() { return ProcessId.load(std::memory_order_relaxed); }

TFdIdentity::TFdIdentity(int fd)
{
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0) {
        FDev = st.st_dev;
        FIno = st.st_ino;
        FKnown = true;
    }
}

bool TFdIdentity::Matches(int fd) const
{
    struct stat st;
    return FKnown && ::fstat(fd, &st) == 0 && st.st_dev == FDev && st.st_ino == FIno;
}

TSocket& TSocket::operator=(TSocket&& o) noexcept
{
    if (this != &o) {
        Close();
        FFd = o.FFd;
        FIdentity = o.FIdentity;
        o.FFd = -1;
    }
    return *this;
}

void TSocket::Close()
{
    if (Owned()) ::close(FFd);
    FFd = -1;
}

TSocket ListenLocal(const AnsiString& path)
{
    TLocalAddress a(path);
    if (!a.Valid()) Fail("Cannot reach the folder of " + path);
    TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.Valid()) Fail("Cannot create a socket");
    ::unlink(path.c_str());
    if (::bind(s.Fd(), a.Get(), a.Size()) != 0) Fail("Cannot bind " + path);
    ::chmod(path.c_str(), 0600);
    // Clients under load wait in the queue rather than be refused.
    if (::listen(s.Fd(), SOMAXCONN) != 0) Fail("Cannot listen on " + path);
    return s;
}

TSocket ConnectLocal(const AnsiString& path, int timeoutMs, bool* timedOut)
{
    if (timedOut) *timedOut = false;
    // No folder to reach: nobody listens there.
    TLocalAddress a(path);
    if (!a.Valid()) return TSocket();
    TSocket s(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!s.Valid()) return s;
    // A busy or stopped server's full listen queue fails the connect with EAGAIN, and the kernel
    // tells of no room made: it is tried again every few milliseconds, so that the wait ends at
    // its bound (a blocking connect's own time-out wakes late on a loaded machine).
    int64_t deadline = ComNowMs() + timeoutMs;
    while (::connect(s.Fd(), a.Get(), a.Size()) != 0) {
        if (errno == EINTR) continue;
        bool full = errno == EAGAIN;
        int left = ComRemainingMs(deadline);
        if (!full || left == 0) {
            if (timedOut) *timedOut = full;
            s.Close();
            return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, 2)));
    }
    SetNonBlocking(s.Fd(), false);
    return s;
}

TSocket ListenTcp(int port)
{
    TSocket s(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.Valid()) Fail("Cannot create a socket");
    int on = 1, off = 0;
    ::setsockopt(s.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(s.Fd(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(uint16_t(port));
    if (::bind(s.Fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        Fail("Cannot listen on port " + IntToStr(port));
    if (::listen(s.Fd(), SOMAXCONN) != 0) Fail("Cannot listen on port " + IntToStr(port));
    return s;
}

int LocalPort(int fd)
{
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port);
    if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    return 0;
}

TSocket ConnectTcp(const AnsiString& host, int port, int timeoutMs)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), IntToStr(port).c_str(), &hints, &found) != 0) return TSocket();
    TSocket result;
    int64_t deadline = ComNowMs() + timeoutMs;
    for (addrinfo* ai = found; ai && !result.Valid(); ai = ai->ai_next) {
        TSocket s(::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol));
        if (!s.Valid()) continue;
        SetNonBlocking(s.Fd(), true);
        int rc = ::connect(s.Fd(), ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS && WaitFor(s.Fd(), POLLOUT, deadline)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(s.Fd(), SOL_SOCKET, SO_ERROR, &err, &len);
            rc = err == 0 ? 0 : -1;
        }
        if (rc == 0) {
            SetNonBlocking(s.Fd(), false);
            int on = 1;
            ::setsockopt(s.Fd(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            result = std::move(s);
        }
    }
    ::freeaddrinfo(found);
    return result;
}

bool PeerHasUid(int fd, uid_t uid)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
    return cred.uid == uid;
}

bool NothingToRead(int fd)
{
    int waiting = 0;
    return ::ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
}

void SetNonBlocking(int fd, bool on)
{
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

bool WriteAll(int fd, const void* data, size_t size, int timeoutMs)
{
    auto* p = static_cast<const uint8_t*>(data);
    int64_t deadline = ComNowMs() + timeoutMs;
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(fd, POLLOUT, deadline)) return false;
            continue;
        }
        return false;
    }
    return true;
}

bool ReadExact(int fd, void* data, size_t size, int timeoutMs)
{
    auto* p = static_cast<uint8_t*>(data);
    int64_t deadline = ComNowMs() + timeoutMs;
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, MSG_DONTWAIT);
        if (n > 0) {
            p += n;
            size -= size_t(n);
            continue;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (!WaitFor(fd, POLLIN, deadline)) return false;
    }
    return true;
}

TReadResult TFrameReader::Read(int fd, std::vector<uint8_t>& payload, int timeoutMs)
{
    int64_t deadline = ComNowMs() + timeoutMs;
    // Failures are told as ReadFrame tells them.
    auto failed = [&](bool timedOut) {
        if (FInput.Empty()) return timedOut ? TReadResult::TimedOut : TReadResult::Closed;
        return FInput.Size() < 4 ? TReadResult::Closed : TReadResult::TimedOut;
    };
    // The answer to a request just sent is not there yet: the first read waits in recv itself,
    // bounded by the socket's receive time-out, one system call instead of a poll and a read.
    bool first = true;
    for (;;) {
        switch (FInput.Next(Wire::MaxFrame)) {
        case Wire::TFrameBuffer::Malformed: return TReadResult::Malformed;
        case Wire::TFrameBuffer::Ready:
            payload.assign(FInput.Payload(), FInput.Payload() + FInput.PayloadSize());
            FInput.Pop();
            return TReadResult::Ok;
        case Wire::TFrameBuffer::Incomplete: break;
        }
        int flags = MSG_DONTWAIT;
        if (first && timeoutMs > 0 && SetReceiveTimeout(fd, timeoutMs)) flags = 0;
        else if (!WaitFor(fd, POLLIN, deadline)) return failed(true);
        first = false;
        uint8_t buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, flags);
        if (n > 0) FInput.Append(buf, size_t(n));
        else if (n == 0) return failed(false);
        else if (errno == ECONNRESET && FInput.Empty()) return TReadResult::Reset;
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return failed(false);
        else if (ComNowMs() >= deadline) return failed(true);
    }
}

bool TFrameReader::SetReceiveTimeout(int fd, int timeoutMs)
{
    if (timeoutMs == FReceiveTimeoutMs) return true;
    timeval bound{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0) return false;
    FReceiveTimeoutMs = timeoutMs;
    return true;
}

TReadResult ReadFrame(int fd, std::vector<uint8_t>& payload, int timeoutMs)
{
    int64_t deadline = ComNowMs() + timeoutMs;
    uint32_t length = 0;
    if (!WaitFor(fd, POLLIN, deadline)) return TReadResult::TimedOut;
    if (!ReadExact(fd, &length, 4, ComRemainingMs(deadline))) return TReadResult::Closed;
    if (!Wire::FrameLengthFits(length, Wire::MaxFrame)) return TReadResult::Malformed;
    payload.resize(length);
    if (!ReadExact(fd, payload.data(), length, ComRemainingMs(deadline)))
        return TReadResult::TimedOut;
    return TReadResult::Ok;
}
