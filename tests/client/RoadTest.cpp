// The trace road's promise, tried with real processes and counted message by message: every
// message of every thread reaches a living viewer once, in the thread's order, while another
// program holds viewer objects, while programs end at once, and while the viewer is killed; and
// a remote call is held no longer than a local one.

#include "ClientFixture.h"

#include <atomic>

namespace {

// Each thread's messages 0 to count-1, once each and in order.
void ExpectWholeAndInOrder(const std::map<int, std::vector<int>>& sequences, int threads, int count)
{
    ASSERT_EQ(sequences.size(), size_t(threads));
    for (const auto& [thread, seq] : sequences) {
        ASSERT_EQ(seq.size(), size_t(count)) << "thread " << thread;
        for (int n = 0; n < count; ++n) ASSERT_EQ(seq[size_t(n)], n) << "thread " << thread;
    }
}

// Runs the probe with args on a thread of its own; its exit code once joined.
class TProbeRun {
public:
    explicit TProbeRun(std::vector<std::string> args)
        : FThread([this, args = std::move(args)] {
              std::vector<std::string> all{TRACE_PROBE};
              all.insert(all.end(), args.begin(), args.end());
              std::vector<char*> argv;
              for (auto& a : all) argv.push_back(a.data());
              argv.push_back(nullptr);
              pid_t pid;
              FExit = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? WaitForExit(pid) : -1;
              FDone = true;
          })
    {
    }
    ~TProbeRun()
    {
        if (FThread.joinable()) FThread.join();
    }
    bool Done() const { return FDone; }
    int Join()
    {
        FThread.join();
        return FExit;
    }

private:
    std::atomic<bool> FDone{false};
    int FExit = -1;
    std::thread FThread;
};

// The messages TEXT-<thread>-<n> each viewer stored, by the order the viewers started: a
// viewer's lines follow its start line, and a killed one writes nothing after.
std::vector<std::vector<TStoredTrace>> TracesByViewer(const std::vector<std::string>& log)
{
    std::vector<std::vector<TStoredTrace>> byViewer;
    for (const auto& l : log) {
        if (l.rfind("start ", 0) == 0) byViewer.emplace_back();
        if (l.rfind("trace|", 0) != 0 || byViewer.empty()) continue;
        size_t from = l.find('|', 6) + 1;
        TStoredTrace t;
        t.MessageStr = l.substr(from, l.find('|', from) - from);
        byViewer.back().push_back(t);
    }
    return byViewer;
}

} // namespace

// A program that holds a viewer object now and then (an automation client) makes the streams'
// calls borrow it or create one as it comes and goes: an object request that finds the object
// gone is no refusal, and the message goes on, by Create, to the same viewer.
TEST_F(ClientTest, AnObjectAnotherProgramHoldsNowAndThenCostsNoMessage)
{
    RegisterViewer();
    ASSERT_EQ(Probe({"first"}), 0);
    const int threads = 4, count = 20000;
    TProbeRun stream({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count), "held"});
    int holds = 0;
    while (!stream.Done()) {
        {
            ComPtr<IZorvane> held = CoZorvane::Create();
            ++holds;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(stream.Join(), 0);
    EXPECT_GT(holds, 1);
    ExpectWholeAndInOrder(SequencesByThread(TracesOnceStored(1 + threads * count), "held"), threads, count);
    EXPECT_EQ(ServerPids().size(), 1u);
}

// Programs that end right after their last call, killed or by _exit, into a viewer busy with
// each message: what they wrote is in the socket, and the viewer serves all of it although
// nobody reads the answers any more.
TEST_F(ClientTest, ProgramsThatEndAtOnceLoseNothingToABusyViewer)
{
    RegisterViewer("--busy-us=200");
    ASSERT_EQ(Probe({"first"}), 0);
    const int count = 2000;
    struct Program {
        const char* Text;
        const char* End;
        int ExitCode;
    } programs[] = {{"killed", "--kill", 128 + SIGKILL}, {"exited", "--exit", 0}, {"slain", "--kill", 128 + SIGKILL}};
    std::vector<std::unique_ptr<TProbeRun>> runs;
    for (const auto& p : programs)
        runs.push_back(std::make_unique<TProbeRun>(std::vector<std::string>{"--threads=1", "--count=" + std::to_string(count), p.End, p.Text}));
    for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i]->Join(), programs[i].ExitCode) << programs[i].Text;
    auto traces = TracesOnceStored(1 + int(std::size(programs)) * count);
    for (const auto& p : programs) {
        SCOPED_TRACE(p.Text);
        ExpectWholeAndInOrder(SequencesByThread(traces, p.Text), 1, count);
    }
}

// Eight threads stream while the viewer is killed; the next one is started by activation. A
// message the dead viewer stored may reach the next one too (its list died with it), but every
// message reaches a living viewer, and the next viewer has each once, in order.
TEST_F(ClientTest, AViewerKilledMidStreamLeavesEveryMessageOnceInOrderAtTheNext)
{
    RegisterViewer();
    ASSERT_EQ(Probe({"first"}), 0);
    ASSERT_EQ(ServerPids().size(), 1u);
    int first = ServerPids()[0];
    const int threads = 8, count = 20000;
    TProbeRun stream({"--threads=" + std::to_string(threads), "--count=" + std::to_string(count), "killed"});
    ASSERT_TRUE(WaitForLog("trace|", 1 + threads * count / 5, 60000));
    ::kill(first, SIGKILL);
    ASSERT_EQ(stream.Join(), 0);
    WaitForLog("trace|", 1 + threads * count, 60000);
    auto byViewer = TracesByViewer(LogLines());
    ASSERT_EQ(byViewer.size(), 2u);
    std::map<int, std::set<int>> reached;
    for (size_t v = 0; v < byViewer.size(); ++v) {
        SCOPED_TRACE("viewer " + std::to_string(v));
        for (const auto& [thread, seq] : SequencesByThread(byViewer[v], "killed")) {
            for (size_t i = 1; i < seq.size(); ++i) ASSERT_LT(seq[i - 1], seq[i]) << "thread " << thread;
            reached[thread].insert(seq.begin(), seq.end());
        }
    }
    ASSERT_EQ(reached.size(), size_t(threads));
    for (const auto& [thread, seqs] : reached) EXPECT_EQ(seqs.size(), size_t(count)) << "thread " << thread;
}

// A remote call is held to the local road's bound in all, whether the other computer's viewer
// is stopped or spends long in AddTrace.
TEST_F(ClientTest, ARemoteCallIsHeldNoLongerThanTheLocalRoadsBound)
{
    struct Case {
        const char* Name;
        std::string Options;
        bool Stop;
    } cases[] = {
        {"a stopped viewer", "", true},
        {"a viewer 20 s in AddTrace", "--busy-ms=20000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::filesystem::remove(Store());
        int port = StartRemoteViewer("key", c.Options);
        ASSERT_GT(port, 0);
        WriteRemoteSettings(port, "key");
        int viewer = ServerPids().at(0);
        if (c.Stop) ::kill(viewer, SIGSTOP);
        int64_t started = ComNowMs();
        EXPECT_EQ(Probe({"far", "--remote=127.0.0.2"}), 0);
        int64_t took = ComNowMs() - started;
        // The bound, and time to spare for a loaded machine.
        EXPECT_LT(took, ComPipelinedCallBoundMs + 3000);
        ::kill(viewer, SIGKILL);
        WaitUntilGone(viewer);
    }
}

// A registered viewer that stops answering holds one call for the bound; the calls after it do
// not wait for it again, until it answers.
TEST_F(ClientTest, AViewerThatStopsAnsweringHoldsOneCallForTheBoundNotEvery)
{
    RegisterViewer();
    SendTrace("before");
    ASSERT_TRUE(WaitForLog("trace|", 1));
    int viewer = ServerPids().at(0);
    ::kill(viewer, SIGSTOP);
    const int bound = 1000, calls = int(MaxPendingCalls) + 30;
    int64_t took = 0;
    {
        TCallBound callBound(bound);
        int64_t started = ComNowMs();
        for (int n = 0; n < calls; ++n) SendTrace("stopped-" + std::to_string(n));
        took = ComNowMs() - started;
    }
    ::kill(viewer, SIGCONT);
    // One call waits out the bound; without the back-off each of the last 30 would.
    EXPECT_LT(took, 2 * bound + 3000);
}
