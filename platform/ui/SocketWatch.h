#pragma once
// The COM server's sockets on Qt's event loop: every loop that runs (the application's and each
// modal one) serves them, one callback at a time on the main thread.

#include "ComWatch.h"

#include <map>
#include <memory>

class QSocketNotifier;
class QTimer;

class TSocketWatch : public IComWatch {
public:
    TSocketWatch();
    ~TSocketWatch() override;
    void Watch(int fd, std::function<void()> onReadable) override;
    void SetEnabled(int fd, bool enabled) override;
    void Unwatch(int fd) override;
    void WatchWritable(int fd, std::function<void()> onWritable) override;
    void SetTimer(int intervalMs, std::function<void()> onTimer) override;

private:
    std::map<int, QSocketNotifier*> FNotifiers, FWriteNotifiers;
    std::unique_ptr<QTimer> FTimer;
};
