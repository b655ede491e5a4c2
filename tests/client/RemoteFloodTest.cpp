// Peers that connect over TCP again and again and never prove the key, from many addresses: the
// viewer goes on serving keyed peers and local clients, and loses none of their messages.

#include "ClientFixture.h"

#include "ComSocket.h"
#include "LoopbackFlood.h"
#include "ZorvLink.h"

namespace {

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
    int port = StartRemoteViewer("right key");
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
