#pragma once
// A flood of TCP peers that never say anything, for tests and benchmarks of the remote gate:
// each flooder connects from loopback addresses of its own, 127.1.<index>.1 to .63.

#include "ComSocket.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// Connects to the port from its own loopback addresses, about 6,000 times a second, and says
// nothing, keeping its latest connections open, until stopped or its time runs out.
class TFlooder {
public:
    TFlooder(int port, int index) : FThread([this, port, index] { Run(port, index); }) {}
    ~TFlooder()
    {
        FStop = true;
        FThread.join();
    }
    TFlooder(const TFlooder&) = delete;
    TFlooder& operator=(const TFlooder&) = delete;
    int Connects() const { return FConnects; }

private:
    static constexpr int Addresses = 63;   // four flooders: about 250 addresses
    static constexpr size_t KeptOpen = 64;
    static constexpr int MaxMs = 120000;
    static constexpr int64_t MicrosecondsApart = 160;
    void Run(int port, int index)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(0x7F000002);
        std::deque<int> open;
        auto start = std::chrono::steady_clock::now();
        int64_t end = ComNowMs() + MaxMs;
        for (int i = 0; !FStop && ComNowMs() < end; ++i) {
            if (i % 64 == 0) std::this_thread::sleep_until(start + std::chrono::microseconds(i * MicrosecondsApart));
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) break;
            int on = 1;
            ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &on, sizeof on);
            sockaddr_in from{};
            from.sin_family = AF_INET;
            from.sin_addr.s_addr = htonl(0x7F010000u | uint32_t(index) << 8 | uint32_t(1 + i % Addresses));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 || errno == EINPROGRESS))
                ++FConnects;
            open.push_back(fd);
            if (open.size() > KeptOpen) {
                ::close(open.front());
                open.pop_front();
            }
        }
        for (int fd : open) ::close(fd);
    }
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnects{0};
    std::thread FThread;
};
