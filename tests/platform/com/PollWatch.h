#pragma once
// A plain poll loop standing in for the desktop layer's message loop in these tests.

#include "ComWatch.h"

#include <functional>
#include <map>

class TPollWatch : public IComWatch {
public:
    void Watch(int fd, std::function<void()> onReadable) override;
    void SetEnabled(int fd, bool enabled) override;
    void Unwatch(int fd) override;
    void WatchWritable(int fd, std::function<void()> onWritable) override;
    void SetTimer(int intervalMs, std::function<void()> onTimer) override;

    // One turn: waits up to timeoutMs for a watched fd, then serves what is ready.
    void RunOnce(int timeoutMs);
    // Turns until done() holds or timeoutMs passes; done()'s last answer.
    bool RunUntil(const std::function<bool()>& done, int timeoutMs);

private:
    struct TEntry {
        std::function<void()> OnReadable;
        bool Enabled = true;
        std::function<void()> OnWritable;
    };
    std::map<int, TEntry> FEntries;
    int FTimerMs = 0;
    std::function<void()> FOnTimer;
    long long FNextTimer = 0;
};
