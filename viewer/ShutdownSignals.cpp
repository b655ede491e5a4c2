#include "ShutdownSignals.h"

#include "ComWatch.h"
#include "Forms.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler only writes a byte here; the loop reads it on the main thread.
int SignalPipe[2] = {-1, -1};

std::atomic_flag SignalReceived = ATOMIC_FLAG_INIT;

void OnSignal(int signal)
{
    int saved = errno;
    // The first signal asks for an orderly end; the next one of any of them ends the program as
    // it stands, also when another thread takes it at the same moment.
    for (int s : Signals) ::signal(s, SIG_DFL);
    if (SignalReceived.test_and_set()) {
        ::raise(signal);   // blocked until this handler returns, then the default action
        errno = saved;
        return;
    }
    char byte = 1;
    [[maybe_unused]] ssize_t n = ::write(SignalPipe[1], &byte, 1);
    errno = saved;
}

void DrainSignalPipe()
{
    char bytes[16];
    while (::read(SignalPipe[0], bytes, sizeof bytes) > 0) {
    }
}

} // namespace

void EndOnShutdownSignals(IComWatch& watch)
{
    if (SignalPipe[0] >= 0 || ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    watch.Watch(SignalPipe[0], [] {
        DrainSignalPipe();
        Application->Terminate();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    // Another of them arriving meanwhile waits until the handler has put the defaults back.
    sigemptyset(&action.sa_mask);
    for (int s : Signals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int s : Signals) ::sigaction(s, &action, nullptr);
}

void StopShutdownSignals(IComWatch& watch)
{
    if (SignalPipe[0] < 0) return;
    for (int s : Signals) ::signal(s, SIG_DFL);
    watch.Unwatch(SignalPipe[0]);
    ::close(SignalPipe[0]);
    ::close(SignalPipe[1]);
    SignalPipe[0] = SignalPipe[1] = -1;
}
