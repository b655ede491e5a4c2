#pragma once
// How the server's sockets reach the running message loop: the desktop layer installs a watch
// that calls back on the main thread from every loop it runs, modal ones included.

#include <functional>

class IComWatch {
public:
    virtual ~IComWatch() = default;
    // onReadable runs on the loop's thread whenever fd has data (or was closed by the peer).
    virtual void Watch(int fd, std::function<void()> onReadable) = 0;
    // A disabled fd is not reported until enabled again.
    virtual void SetEnabled(int fd, bool enabled) = 0;
    // May be called from inside fd's own callback; ends the writable watch too.
    virtual void Unwatch(int fd) = 0;
    // onWritable runs on the loop's thread while fd can take more output; null stops it.
    virtual void WatchWritable(int fd, std::function<void()> onWritable) = 0;
    // One periodic timer for the server's sweeps; intervalMs 0 stops it.
    virtual void SetTimer(int intervalMs, std::function<void()> onTimer) = 0;
};

// The watch the server uses; null until the desktop layer (or a test) installs one.
void CoSetWatch(IComWatch* watch);
