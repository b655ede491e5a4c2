// Peers that connect over TCP again and again and never prove the key, from many addresses: the
// viewer goes on serving keyed peers and local clients, and loses none of their messages.

#include "ClientFixture.h"

#include "ComSocket.h"
#include "ZorvLink.h"

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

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

// Sends count messages from this process as a local client; the longest call in ms.
int64_t TraceLocally(const std::string& text, int count)
{
    int64_t longest = 0;
    for (int i = 0; i < count; ++i) {
        int64_t start = ComNowMs();
        AddDebug(nullptr, text + "-" + std::to_string(i), mtInfo, "Probe", "UniqueStr_1", "/src/probe.cpp", "");
        longest = std::max(longest, ComNowMs() - start);
    }
    return longest;
}

} // namespace

// The longest local call is printed beside the same without the flood, for the record; how long
// a call takes depends on the machine, so it is not a test.
TEST_F(ClientTest, AFloodOfPeersWithoutTheKeyStarvesNeitherKeyedPeersNorLocalClients)
{
    std::string portFile = Scratch.Path("port");
    StartViewer("--remote-port-file=" + portFile, {"ZORVANE_TEST_REMOTE_KEY=right key"});
    int port = 0;
    std::ifstream(portFile) >> port;
    ASSERT_GT(port, 0);
    WriteRemoteSettings(port, "right key");
    const int keyed = 150, local = 150;
    int keyedRc = -1;
    int64_t calm = TraceLocally("calm", local), flooded = 0;
    int connects = 0;
    {
        std::vector<std::unique_ptr<TFlooder>> flooders;
        for (int i = 0; i < 4; ++i) flooders.push_back(std::make_unique<TFlooder>(port, i));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));   // the flood is on
        std::thread keyedClient([&] {
            keyedRc = Probe({"keyed", "--remote=127.0.0.2", "--count=" + std::to_string(keyed)});
        });
        flooded = TraceLocally("local", local);
        keyedClient.join();
        for (auto& f : flooders) connects += f->Connects();
    }
    ASSERT_EQ(keyedRc, 0);
    std::map<std::string, int> arrived;
    for (const auto& t : Traces()) ++arrived[t.MessageStr.substr(0, t.MessageStr.find('-'))];
    EXPECT_EQ(arrived["keyed"], keyed);
    EXPECT_EQ(arrived["local"], local);
    EXPECT_EQ(arrived["calm"], local);
    std::printf("flood of %d connects: longest local call %lld ms, %lld ms without the flood\n", connects,
                (long long)flooded, (long long)calm);
}
