#include "RemoteGate.h"

#include "Wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The proof's whole frame: its length, the operation, the proof.
constexpr size_t ProofFrameSize = 4 + 1 + RemoteAuth::ProofSize;
// After running out of descriptors the listener rests this long instead of spinning.
constexpr int FullRestMs = 100;

// The address a remote peer connects from, one text for IPv4 however it arrives.
AnsiString PeerAddress(const sockaddr_storage& peer)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (peer.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<const sockaddr_in6*>(&peer);
        if (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr)) ::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], text, sizeof text);
        else ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
    } else if (peer.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&peer)->sin_addr, text, sizeof text);
    }
    return text;
}

// Sends a whole short frame to a socket that has just been opened or has taken nothing yet.
bool SendShort(int fd, Wire::TWriter& w)
{
    const auto& frame = w.Frame();
    return ::send(fd, frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL) == ssize_t(frame.size());
}

void Watch(int epoll, int fd, uint32_t events, int op = EPOLL_CTL_ADD)
{
    epoll_event e{};
    e.events = events;
    e.data.fd = fd;
    ::epoll_ctl(epoll, op, fd, &e);
}

} // namespace

TRemoteGate::TRemoteGate(TSocket listener, const RemoteAuth::TKey& key, int proofTimeoutMs, size_t maxUnproven)
    : FListener(std::move(listener)), FKey(key), FProofTimeoutMs(proofTimeoutMs), FMaxUnproven(maxUnproven)
{
    FEpoll = ::epoll_create1(EPOLL_CLOEXEC);
    FStop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    FReady = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FEpoll < 0 || FStop < 0 || FReady < 0) {
        for (int fd : {FEpoll, FStop, FReady})
            if (fd >= 0) ::close(fd);
        throw EOleSysError("Cannot watch the remote listener", E_FAIL);
    }
    Watch(FEpoll, FStop, EPOLLIN);
    Watch(FEpoll, FListener.Fd(), EPOLLIN);
    FThread = std::thread([this] { Run(); });
}

TRemoteGate::~TRemoteGate()
{
    uint64_t one = 1;
    if (::write(FStop, &one, sizeof one) != sizeof one) {
        // An eventfd always takes one more count.
    }
    FThread.join();
    FUnproven.clear();
    FKey.fill(0);
    ::close(FEpoll);
    ::close(FStop);
    ::close(FReady);
}

std::vector<TSocket> TRemoteGate::TakeProven()
{
    uint64_t count;
    if (::read(FReady, &count, sizeof count) < 0) {
        // Nothing signalled: nothing waits.
    }
    std::lock_guard<std::mutex> guard(FLock);
    return std::move(FProven);
}

void TRemoteGate::Run()
{
    epoll_event events[64];
    int64_t restUntil = 0;   // the listener rests after running out of descriptors
    for (;;) {
        int64_t now = ComNowMs();
        int timeout = NextTimeout(now);   // -1: nothing to wait for but events
        if (restUntil != 0) {
            int rest = int(std::max<int64_t>(0, restUntil - now));
            timeout = timeout < 0 ? rest : std::min(timeout, rest);
        }
        int n = ::epoll_wait(FEpoll, events, 64, timeout);
        if (n < 0 && errno != EINTR) return;
        for (int i = 0; i < n; ++i) {
            int fd = events[i].data.fd;
            if (fd == FStop) return;
            if (fd != FListener.Fd()) {
                OnReadable(fd);
                continue;
            }
            if (!AcceptSome()) {
                Watch(FEpoll, FListener.Fd(), 0, EPOLL_CTL_MOD);
                restUntil = ComNowMs() + FullRestMs;
            }
        }
        now = ComNowMs();
        if (restUntil != 0 && now >= restUntil) {
            Watch(FEpoll, FListener.Fd(), EPOLLIN, EPOLL_CTL_MOD);
            restUntil = 0;
        }
        CloseExpired(now);
    }
}

bool TRemoteGate::AcceptSome()
{
    for (int i = 0; i < AcceptsPerWake; ++i) {
        sockaddr_storage peer{};
        socklen_t peerSize = sizeof peer;
        TSocket s(::accept4(FListener.Fd(), reinterpret_cast<sockaddr*>(&peer), &peerSize, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!s.Valid()) return errno != EMFILE && errno != ENFILE;
        AnsiString address = PeerAddress(peer);
        if (!MakeRoom(address)) continue;
        TUnproven u;
        u.Challenge = RemoteAuth::NewChallenge();
        Wire::TWriter w(Wire::OpChallenge);
        w.Bytes(u.Challenge.data(), u.Challenge.size());
        if (!SendShort(s.Fd(), w)) continue;
        int fd = s.Fd();
        u.Socket = std::move(s);
        u.Opened = ComNowMs();
        u.InOrder = FOrder.insert(FOrder.end(), fd);
        auto& ofAddress = FByAddress[address];
        u.InAddress = ofAddress.insert(ofAddress.end(), fd);
        u.Address = std::move(address);
        FUnproven.emplace(fd, std::move(u));
        Watch(FEpoll, fd, EPOLLIN | EPOLLRDHUP);
    }
    return true;
}

bool TRemoteGate::MakeRoom(const AnsiString& address)
{
    if (auto it = FByAddress.find(address); it != FByAddress.end() && it->second.size() >= MaxUnprovenPerAddress) {
        int fd = FirstSilent(it->second);
        if (fd < 0) return false;
        Drop(fd);
    }
    if (FUnproven.size() < FMaxUnproven) return true;
    int fd = FirstSilent(FOrder);
    if (fd < 0) return false;
    Drop(fd);
    return true;
}

int TRemoteGate::FirstSilent(const std::list<int>& peers) const
{
    // A peer whose proof has begun to arrive is never closed for one that says nothing.
    for (int fd : peers)
        if (FUnproven.at(fd).Input.empty() && NothingToRead(fd)) return fd;
    return -1;
}

void TRemoteGate::OnReadable(int fd)
{
    auto it = FUnproven.find(fd);
    if (it == FUnproven.end()) return;
    TUnproven& u = it->second;
    // Never more than the proof: what the peer sends after it is the apartment's to read.
    uint8_t buf[ProofFrameSize];
    ssize_t n = ::recv(fd, buf, ProofFrameSize - u.Input.size(), MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
        Drop(fd);
        return;
    }
    u.Input.insert(u.Input.end(), buf, buf + n);
    // Any other frame than the proof closes the connection.
    if (u.Input.size() >= 5) {
        uint32_t length = Wire::TReader(u.Input.data(), 4).U32();
        if (length != ProofFrameSize - 4 || u.Input[4] != Wire::OpProof) {
            Drop(fd);
            return;
        }
    }
    if (u.Input.size() < ProofFrameSize) return;
    RemoteAuth::TProof proof;
    std::copy(u.Input.begin() + 5, u.Input.end(), proof.begin());
    Wire::TWriter welcome(Wire::OpWelcome);
    if (!RemoteAuth::Verify(FKey, u.Challenge, proof) || !SendShort(fd, welcome)) {
        Drop(fd);
        return;
    }
    ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, fd, nullptr);
    {
        std::lock_guard<std::mutex> guard(FLock);
        FProven.push_back(std::move(u.Socket));
    }
    Forget(it);
    uint64_t one = 1;
    if (::write(FReady, &one, sizeof one) != sizeof one) {
        // The count is already signalled.
    }
}

void TRemoteGate::Drop(int fd)
{
    auto it = FUnproven.find(fd);
    if (it == FUnproven.end()) return;
    ::epoll_ctl(FEpoll, EPOLL_CTL_DEL, fd, nullptr);
    Forget(it);
}

void TRemoteGate::Forget(std::map<int, TUnproven>::iterator it)
{
    TUnproven& u = it->second;
    FOrder.erase(u.InOrder);
    auto ofAddress = FByAddress.find(u.Address);
    ofAddress->second.erase(u.InAddress);
    if (ofAddress->second.empty()) FByAddress.erase(ofAddress);
    FUnproven.erase(it);
}

void TRemoteGate::CloseExpired(int64_t now)
{
    // In the order they came, so the first that is still in time ends the look.
    while (!FOrder.empty() && now - FUnproven.at(FOrder.front()).Opened > FProofTimeoutMs) Drop(FOrder.front());
}

int TRemoteGate::NextTimeout(int64_t now) const
{
    if (FOrder.empty()) return -1;
    return int(std::max<int64_t>(0, FUnproven.at(FOrder.front()).Opened + FProofTimeoutMs + 1 - now));
}
