// A plain C++ program that traces: it links only the client library and sends the messages its
// command line asks for.
//   trace_probe [--remote=NAME] [--nil] [--type=N] [--threads=N] [--count=N] [--length=N] [--fpu]
//               [--fork] [--kill] [--exit] [--close-fds] TEXT
// Each message goes as TEXT, or TEXT-<thread>-<n> when more than one is sent; with --length,
// TEXT is repeated to N characters. With --fork the program sends TEXT, then forks, and parent
// and child send their --count messages at once (TEXT-parent-<n>, TEXT-child-<n>); it exits
// with 4 when the child did not end well. With --fpu the
// program first unmasks the invalid, zero-divide and overflow traps and rounds downwards, as
// Pascal programs do, and exits with 3 when a call changed that or left an exception flag.
// With --kill the program ends by SIGKILL right after its last call returns, with --exit by
// _exit (no thread end, no exit handlers). With --close-fds
// it closes every descriptor above 2 after its first message, behind the library's back, opens
// files of its own in their place and exits with 5 when the library read or closed one of them.

#include "ZorvLink.h"

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Polymorphic and without ClassName(): its name comes from the run-time type.
class TProbeSender {
public:
    virtual ~TProbeSender() = default;
};

namespace {

std::string Option(const char* arg, const char* name)
{
    return std::strncmp(arg, name, std::strlen(name)) == 0 ? std::string(arg + std::strlen(name)) : std::string();
}

} // namespace

int main(int argc, char** argv)
{
    std::string remote, text;
    bool nilSender = false, fpu = false, fork = false, kill = false, exitAtOnce = false, closeFds = false;
    int type = mtInfo, threads = 1, count = 1;
    size_t length = 0;
    for (int i = 1; i < argc; ++i) {
        if (!Option(argv[i], "--remote=").empty()) remote = Option(argv[i], "--remote=");
        else if (!Option(argv[i], "--type=").empty()) type = std::stoi(Option(argv[i], "--type="));
        else if (!Option(argv[i], "--threads=").empty()) threads = std::stoi(Option(argv[i], "--threads="));
        else if (!Option(argv[i], "--count=").empty()) count = std::stoi(Option(argv[i], "--count="));
        else if (!Option(argv[i], "--length=").empty()) length = std::stoul(Option(argv[i], "--length="));
        else if (std::strcmp(argv[i], "--nil") == 0) nilSender = true;
        else if (std::strcmp(argv[i], "--fpu") == 0) fpu = true;
        else if (std::strcmp(argv[i], "--fork") == 0) fork = true;
        else if (std::strcmp(argv[i], "--kill") == 0) kill = true;
        else if (std::strcmp(argv[i], "--exit") == 0) exitAtOnce = true;
        else if (std::strcmp(argv[i], "--close-fds") == 0) closeFds = true;
        else text = argv[i];
    }
    if (length > 0 && !text.empty()) {
        std::string repeated;
        while (repeated.size() < length) repeated += text;
        text = repeated.substr(0, length);
    }
    if (fpu) {
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        std::fesetround(FE_DOWNWARD);
        std::feclearexcept(FE_ALL_EXCEPT);
    }
    TProbeSender sender;
    if (fork) {
        AddDebug(&sender, text, type, "Probe", "UniqueStr_1", "/src/probe.cpp", remote);
        pid_t child = ::fork();
        std::string side = child == 0 ? "-child-" : "-parent-";
        for (int n = 0; n < count; ++n)
            AddDebug(&sender, text + side + std::to_string(n), type, "Probe", "UniqueStr_1", "/src/probe.cpp", remote);
        if (child == 0) ::_exit(0);
        int status = 0;
        return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 4;
    }
    auto send = [&](int thread) {
        for (int n = 0; n < count; ++n) {
            std::string message = threads * count > 1 ? text + "-" + std::to_string(thread) + "-" + std::to_string(n) : text;
            if (nilSender) AddDebug(nullptr, message, type, "Probe", "UniqueStr_1", "/src/probe.cpp", remote);
            else AddDebug(&sender, message, type, "Probe", "UniqueStr_1", "/src/probe.cpp", remote);
        }
    };
    if (closeFds) {
        AddDebug(&sender, text + "-first", type, "Probe", "UniqueStr_1", "/src/probe.cpp", remote);
        ::syscall(SYS_close_range, 3U, ~0U, 0U);
        // The numbers the library had now name this program's own files.
        std::vector<int> own;
        for (int i = 0; i < 8; ++i) {
            int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
            if (fd >= 0) own.push_back(fd);
        }
        send(0);
        char c;
        for (int fd : own)
            if (::lseek(fd, 0, SEEK_CUR) != 0 || ::read(fd, &c, 1) != 1) return 5;
        return 0;
    }
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(send, t);
    send(0);
    for (auto& w : workers) w.join();
    if (kill) ::raise(SIGKILL);
    if (exitAtOnce) ::_exit(0);
    if (fpu && (fegetexcept() != (FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW) || std::fegetround() != FE_DOWNWARD ||
                std::fetestexcept(FE_ALL_EXCEPT) != 0)) {
        std::fprintf(stderr, "floating-point environment changed\n");
        return 3;
    }
    return 0;
}
