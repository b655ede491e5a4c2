// A viewer started by activation takes the descriptor limit it would have when started by hand,
// not the one of the client that started it.

#include "ClientFixture.h"

#include "ComEndpoints.h"
#include "ComSocket.h"

#include <sys/resource.h>

namespace {

constexpr rlim_t ClientLimit = 300;

// Runs the probe with its descriptor limit, soft and hard, lowered to limit, as `ulimit -n` does.
int ProbeLimited(rlim_t limit, const std::string& text)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit low{limit, limit};
        std::signal(SIGPIPE, SIG_DFL);
        if (::setrlimit(RLIMIT_NOFILE, &low) != 0) ::_exit(90);
        ::execl(TRACE_PROBE, TRACE_PROBE, text.c_str(), static_cast<char*>(nullptr));
        ::_exit(91);
    }
    return WaitForExit(pid);
}

// Whether a process of this user may go above its hard limit (the system lets it or not).
bool MayRaiseHardLimit()
{
    pid_t pid = ::fork();
    if (pid == 0) {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        rlimit more{files.rlim_max + 1, files.rlim_max + 1};
        ::_exit(::setrlimit(RLIMIT_NOFILE, &more) == 0 ? 0 : 1);
    }
    return WaitForExit(pid) == 0;
}

rlim_t OpenFilesLimit(int pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    for (std::string line; std::getline(limits, line);)
        if (line.rfind("Max open files", 0) == 0) return std::stoull(line.substr(line.find_first_of("0123456789")));
    return 0;
}

} // namespace

// A client's limit of 300 descriptors would leave the viewer fewer than 200 connections: hundreds
// of clients holding objects must still leave room for the next message.
TEST_F(ClientTest, AViewerStartedByAClientWithALowFileLimitTakesItsOwn)
{
    if (!MayRaiseHardLimit())
        GTEST_SKIP() << "this system keeps every process at or below the hard limit it inherited";
    RegisterViewer();
    ASSERT_EQ(ProbeLimited(ClientLimit, "first"), 0);
    ASSERT_EQ(ServerPids().size(), 1u);
    int viewer = ServerPids().at(0);
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    EXPECT_GE(OpenFilesLimit(viewer), own.rlim_max);   // at least what starting it by hand gives

    // Clients that each hold an object, more than the client's limit would let in.
    const int holders = int(ClientLimit);
    std::vector<TSocket> held;
    const std::vector<uint8_t> create = CreateRequest();
    for (int i = 0; i < holders; ++i) {
        held.push_back(ConnectLocal(ProcessSocketPath(viewer), 5000));
        ASSERT_TRUE(held.back().Valid()) << i;
        ASSERT_TRUE(WriteAll(held.back().Fd(), create.data(), create.size(), 5000)) << i;
    }
    int64_t deadline = ComNowMs() + 30000;
    int answered = 0;
    std::vector<uint8_t> answer;
    for (auto& s : held)
        answered += ReadFrame(s.Fd(), answer, ComRemainingMs(deadline)) == TReadResult::Ok;
    EXPECT_EQ(answered, holders);
    ASSERT_EQ(ProbeLimited(ClientLimit, "second"), 0);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].MessageStr, "second");
}

// However few descriptors the viewer has, a client holding no object never locks the next one
// out: the connection silent longest gives way at once instead of after the idle bound.
TEST_F(ClientTest, AtItsDescriptorLimitTheViewerMakesRoomForTheNextClient)
{
    RegisterViewer("--idle-ms=600000");
    ASSERT_EQ(ProbeLimited(ClientLimit, "first"), 0);
    int viewer = ServerPids().at(0);
    rlim_t limit = OpenFilesLimit(viewer);
    if (limit > 4 * ClientLimit) GTEST_SKIP() << "the viewer took a limit of " << limit << ", too many to fill";
    std::vector<TSocket> silent;
    for (rlim_t i = 0; i < limit; ++i) {
        silent.push_back(ConnectLocal(ProcessSocketPath(viewer), 5000));
        ASSERT_TRUE(silent.back().Valid()) << i;
    }
    ASSERT_EQ(ProbeLimited(ClientLimit, "second"), 0);
    auto traces = Traces();
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_EQ(traces[1].MessageStr, "second");
    // The oldest silent connections were closed for it, the newest are still served.
    std::vector<uint8_t> frame;
    EXPECT_EQ(ReadFrame(silent.front().Fd(), frame, 5000), TReadResult::Closed);
    const std::vector<uint8_t> create = CreateRequest();
    ASSERT_TRUE(WriteAll(silent.back().Fd(), create.data(), create.size(), 5000));
    EXPECT_EQ(ReadFrame(silent.back().Fd(), frame, 5000), TReadResult::Ok);
}
