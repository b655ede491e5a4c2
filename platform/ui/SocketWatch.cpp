/*
 * Watches file descriptors for reading and writing with Qt socket notifiers, at most one of each
 * kind per descriptor, plus one optional repeating timer, each calling its stored callback from
 * the event loop. Watching a descriptor again replaces its earlier watch.
 */
#include "SocketWatch.h"

#include <QSocketNotifier>
#include <QTimer>

TSocketWatch::TSocketWatch() = default;

TSocketWatch::~TSocketWatch()
{
    // Notifiers already passed to Drop are no longer in the maps; deleteLater frees them.
    for (auto& [fd, n] : FNotifiers) delete n;
    for (auto& [fd, n] : FWriteNotifiers) delete n;
}

namespace {

// The notifier may be the one whose signal is running now.
void Drop(std::map<int, QSocketNotifier*>& notifiers, int fd)
{
    auto it = notifiers.find(fd);
    if (it == notifiers.end()) return;
    it->second->setEnabled(false);
    it->second->deleteLater();
    notifiers.erase(it);
}

} // namespace

void TSocketWatch::Watch(int fd, std::function<void()> onReadable)
{
    // This also drops the descriptor's write notifier, so WatchWritable must be called again after
    // Watch.
    Unwatch(fd);
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read);
    QObject::connect(n, &QSocketNotifier::activated, n, [callback = std::move(onReadable)] { callback(); });
    FNotifiers[fd] = n;
}

void TSocketWatch::SetEnabled(int fd, bool enabled)
{
    auto it = FNotifiers.find(fd);
    if (it != FNotifiers.end()) it->second->setEnabled(enabled);
}

void TSocketWatch::Unwatch(int fd)
{
    Drop(FNotifiers, fd);
    Drop(FWriteNotifiers, fd);
}

void TSocketWatch::WatchWritable(int fd, std::function<void()> onWritable)
{
    Drop(FWriteNotifiers, fd);
    // An empty callback only removes the write watch.
    if (!onWritable) return;
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(n, &QSocketNotifier::activated, n, [callback = std::move(onWritable)] { callback(); });
    FWriteNotifiers[fd] = n;
}

void TSocketWatch::SetTimer(int intervalMs, std::function<void()> onTimer)
{
    // Any earlier timer stops first; a non-positive interval or an empty callback leaves no timer.
    FTimer.reset();
    if (intervalMs <= 0 || !onTimer) return;
    FTimer = std::make_unique<QTimer>();
    QObject::connect(FTimer.get(), &QTimer::timeout, FTimer.get(), [callback = std::move(onTimer)] { callback(); });
    FTimer->start(intervalMs);
}
