/*
 * Serves IComWatch with poll(): each watched descriptor has a read callback, an enabled flag and
 * an optional write callback, and one timer may run. RunOnce polls the entries that want
 * something, serves write readiness, then read readiness, then a due timer; RunUntil repeats 20 ms
 * turns. Callbacks are copied before they run, since one may unwatch its own descriptor or start a
 * nested RunUntil.
 */
#include "PollWatch.h"

#include <chrono>
#include <poll.h>
#include <vector>

namespace {

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Watching again replaces the entry, which turns reading back on and drops any write callback.
void TPollWatch::Watch(int fd, std::function<void()> onReadable) { FEntries[fd] = {std::move(onReadable), true, nullptr}; }

void TPollWatch::SetEnabled(int fd, bool enabled)
{
    auto it = FEntries.find(fd);
    if (it != FEntries.end()) it->second.Enabled = enabled;
}

void TPollWatch::Unwatch(int fd) { FEntries.erase(fd); }

void TPollWatch::WatchWritable(int fd, std::function<void()> onWritable)
{
    auto it = FEntries.find(fd);
    if (it != FEntries.end()) it->second.OnWritable = std::move(onWritable);
}

void TPollWatch::SetTimer(int intervalMs, std::function<void()> onTimer)
{
    FTimerMs = intervalMs;
    FOnTimer = std::move(onTimer);
    FNextTimer = NowMs() + intervalMs;
}

void TPollWatch::RunOnce(int timeoutMs)
{
    std::vector<pollfd> fds;
    for (auto& [fd, e] : FEntries) {
        short events = short((e.Enabled ? POLLIN : 0) | (e.OnWritable ? POLLOUT : 0));
        if (events) fds.push_back({fd, events, 0});
    }
    // The timer can only shorten the wait: with 20 ms asked and the timer due in 7 ms, poll waits
    // 7; an overdue timer gives 0.
    if (FTimerMs > 0) timeoutMs = int(std::max(0LL, std::min<long long>(timeoutMs, FNextTimer - NowMs())));
    int n = ::poll(fds.data(), fds.size(), timeoutMs);
    for (int i = 0; n > 0 && i < int(fds.size()); ++i) {
        if (!fds[i].revents) continue;
        auto it = FEntries.find(fds[i].fd);
        // Errors and hang-ups also wake the write callback, so a failed connect is seen.
        if (it != FEntries.end() && it->second.OnWritable && (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))) {
            auto callback = it->second.OnWritable;   // the entry may go while it runs
            callback();
            it = FEntries.find(fds[i].fd);
        }
        // Any readiness beyond POLLOUT alone, hang-ups included, goes to the read callback.
        if (it == FEntries.end() || !it->second.Enabled || !(fds[i].revents & ~POLLOUT)) continue;
        auto callback = it->second.OnReadable;
        callback();
    }
    if (FTimerMs > 0 && NowMs() >= FNextTimer) {
        FNextTimer = NowMs() + FTimerMs;
        auto callback = FOnTimer;
        callback();
    }
}

bool TPollWatch::RunUntil(const std::function<bool()>& done, int timeoutMs)
{
    long long deadline = NowMs() + timeoutMs;
    while (!done()) {
        // Past the deadline done() is asked once more, so a late finish still counts.
        if (NowMs() >= deadline) return done();
        RunOnce(20);
    }
    return true;
}
