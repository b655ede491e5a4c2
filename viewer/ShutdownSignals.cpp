#include "ShutdownSignals.h"

#include "ComWatch.h"
#include "Forms.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

const int Signals[] = {SIGTERM, SIGINT, SIGHUP};
// The handler only writes a byte here; the loop reads it on the main thread.
int SignalPipe[2] = {-1, -1};

void OnSignal(int)
{
    int saved = errno;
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
    sigemptyset(&action.sa_mask);
    // The first signal asks for an orderly end; the next one ends the program as it stands.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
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
