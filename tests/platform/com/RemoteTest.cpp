// Remote activation over TCP: off unless enabled, and only for a peer that proves the key.

#include "ComFixture.h"
#include "ComSettings.h"
#include "ComSocket.h"
#include "TestCalc.h"
#include "Wire.h"

namespace {

class RemoteTest : public ComTest {
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        RegisterLocalServer(CLSID_TestCalc, TEST_SERVER);
        // Port 0 lets the system choose a free port; the probe closes when SetUp returns, leaving
        // that port for the server.
        TSocket probe = ListenTcp(0);   // a free port for the server to take
        Port = LocalPort(probe.Fd());
    }
    static void WriteSettings(int enabled, int port, const AnsiString& key)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(RemoteSettingsKey, true));
        // These tests write -1 to turn remote serving on and 0 to leave it off.
        reg.WriteInteger("Enabled", enabled);
        reg.WriteInteger("Port", port);
        reg.WriteString("SharedKey", key);
    }
    // Starts the server locally (it reads the settings at start) and waits for it to listen.
    void StartServer()
    {
        ComPtr<ITestCalc> local;
        // Creating an object starts the server process; releasing it and waiting for its
        // "destroyed" line means the server is up and holds no object, so later counts of
        // "created" start at one.
        ASSERT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, local.OutVoid()), S_OK);
        local.Reset();
        ASSERT_TRUE(WaitForLog("destroyed", 1));
    }
    // The loopback under a name that is not this computer's, so activation goes over TCP.
    HRESULT CreateRemote(ComPtr<ITestCalc>& calc)
    {
        COSERVERINFO server{0, u"127.0.0.2", nullptr, 0};
        MULTI_QI qi{&IID_ITestCalc, nullptr, 0};
        // qi.pItf goes to calc whether or not creation succeeded; the failing tests then expect
        // calc to be empty.
        HRESULT hr = CoCreateInstanceEx(CLSID_TestCalc, nullptr, CLSCTX_SERVER, &server, 1, &qi);
        *calc.Out() = static_cast<ITestCalc*>(qi.pItf);
        return hr;
    }
    int Port = 0;
};

TEST_F(RemoteTest, APeerWithTheKeyCreatesAndCalls)
{
    WriteSettings(-1, Port, "correct horse battery staple");
    StartServer();
    // The server logs "remote" with the port it took, so one such line shows it listens on the
    // chosen port.
    EXPECT_EQ(CountLog("remote " + std::to_string(Port)), 1);
    ComPtr<ITestCalc> calc;
    ASSERT_EQ(CreateRemote(calc), S_OK);
    BSTR text = SysAllocWide(u"over tcp");
    EXPECT_EQ(calc->Record(text, 1, 2), S_OK);
    EXPECT_EQ(calc->Fail(text), E_UNEXPECTED);
    SysFreeString(text);
    // The logged line goes on with "|nesting 0", which the prefix count ignores; the value 2
    // prints as "2".
    EXPECT_EQ(CountLog("record|over tcp|1|2"), 1);
    calc.Reset();
    // Releasing the remote object destroys it in the server, giving the second "destroyed" line.
    EXPECT_TRUE(WaitForLog("destroyed", 2));
}

TEST_F(RemoteTest, WithoutTheKeyNothingIsCreated)
{
    WriteSettings(-1, Port, "server key");
    StartServer();
    struct Case {
        const char* Name;
        AnsiString ClientKey;
        HRESULT Expected;
    };
    const Case cases[] = {
        {"wrong key", "guessed key", E_ACCESSDENIED},
        {"no key at the client", "", E_ACCESSDENIED},
    };
    for (const auto& c : cases) {
        // The server read its key at start, so rewriting the settings now changes only the key the
        // client uses.
        WriteSettings(-1, Port, c.ClientKey);
        ComPtr<ITestCalc> calc;
        EXPECT_EQ(CreateRemote(calc), c.Expected) << c.Name;
        EXPECT_FALSE(calc) << c.Name;
    }
    EXPECT_EQ(CountLog("created"), 1);   // the local start only
}

TEST_F(RemoteTest, APeerThatSkipsTheProofIsClosedWithoutAnAnswer)
{
    WriteSettings(-1, Port, "server key");
    StartServer();
    // A raw peer that reads the server's first frame, the challenge, and never answers it.
    TSocket s = ConnectTcp("127.0.0.2", Port, 2000);
    ASSERT_TRUE(s.Valid());
    std::vector<uint8_t> frame;
    ASSERT_EQ(ReadFrame(s.Fd(), frame, 2000), TReadResult::Ok);
    EXPECT_EQ(frame[0], Wire::OpChallenge);
    Wire::TWriter create(Wire::OpCreate);
    create.Guid(CLSID_TestCalc);
    create.Guid(IID_ITestCalc);
    const auto& f = create.Frame();
    // A create request sent without the proof gets no reply: the server hangs up and creates
    // nothing.
    ASSERT_TRUE(WriteAll(s.Fd(), f.data(), f.size(), 1000));
    EXPECT_EQ(ReadFrame(s.Fd(), frame, 5000), TReadResult::Closed);
    EXPECT_EQ(CountLog("created"), 1);
}

TEST_F(RemoteTest, APeerThatSaysNothingIsClosedInTime)
{
    // Overwrites SetUp's registration so the server waits only 300 ms for a frame.
    RegisterLocalServer(CLSID_TestCalc, AnsiString(TEST_SERVER) + " --frame-timeout=300");
    WriteSettings(-1, Port, "server key");
    StartServer();
    TSocket s = ConnectTcp("127.0.0.2", Port, 2000);
    ASSERT_TRUE(s.Valid());
    std::vector<uint8_t> frame;
    ASSERT_EQ(ReadFrame(s.Fd(), frame, 2000), TReadResult::Ok);
    // The 5000 ms read leaves room for the 300 ms limit; Closed shows the server hung up rather
    // than the read timing out.
    EXPECT_EQ(ReadFrame(s.Fd(), frame, 5000), TReadResult::Closed);
}

// Peers that never prove the key give way to new ones, a few per address, so a keyed peer from
// the same address, and local clients, are served all the same.
TEST_F(RemoteTest, SilentPeersCrowdOutNeitherKeyedPeersNorLocalClients)
{
    WriteSettings(-1, Port, "server key");
    StartServer();
    std::vector<TSocket> silent;
    for (int i = 0; i < 80; ++i) {
        silent.push_back(ConnectTcp("127.0.0.2", Port, 2000));
        ASSERT_TRUE(silent.back().Valid()) << i;
    }
    ComPtr<ITestCalc> calc;
    ASSERT_EQ(CreateRemote(calc), S_OK);
    BSTR text = SysAllocWide(u"keyed");
    EXPECT_EQ(calc->Record(text, 1, 2), S_OK);
    SysFreeString(text);
    ComPtr<ITestCalc> local;
    EXPECT_EQ(CoCreateInstance(CLSID_TestCalc, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestCalc, local.OutVoid()), S_OK);
    int stillOpen = 0;
    std::vector<uint8_t> frame;
    for (auto& s : silent) {
        // Each silent peer still got its challenge; a 20 ms read that times out means its
        // connection is still open, and at most four may be.
        ASSERT_EQ(ReadFrame(s.Fd(), frame, 2000), TReadResult::Ok);   // the challenge
        stillOpen += ReadFrame(s.Fd(), frame, 20) == TReadResult::TimedOut;
    }
    EXPECT_LE(stillOpen, 4);
}

TEST_F(RemoteTest, RemoteServingIsOffUnlessEnabled)
{
    WriteSettings(0, Port, "server key");
    StartServer();
    // With Enabled 0 no "remote" line is logged and nothing listens on the port.
    EXPECT_EQ(CountLog("remote"), 0);
    EXPECT_FALSE(ConnectTcp("127.0.0.2", Port, 1000).Valid());
    ComPtr<ITestCalc> calc;
    EXPECT_EQ(CreateRemote(calc), RPC_S_SERVER_UNAVAILABLE);
}

TEST_F(RemoteTest, AnEnabledServerWithoutAKeyDoesNotListen)
{
    WriteSettings(-1, Port, "");
    StartServer();
    // Enabled with an empty key, listening fails, the server logs -1, and the port stays closed.
    EXPECT_EQ(CountLog("remote -1"), 1);
    EXPECT_FALSE(ConnectTcp("127.0.0.2", Port, 1000).Valid());
}

} // namespace
