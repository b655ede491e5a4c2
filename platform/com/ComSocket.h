#pragma once
// Sockets of the COM layer: the private runtime folder, local and TCP endpoints, the peer check,
// and blocking reads and writes with time-outs.

#include "ComTypes.h"
#include "Wire.h"

#include <sys/types.h>
#include <vector>

// The steady clock in milliseconds, for the layer's deadlines.
int64_t ComNowMs();
// What is left until deadline, for a wait: 0 once it has passed.
int ComRemainingMs(int64_t deadline);

// $ZORVANE_RUNTIME_DIR, else $XDG_RUNTIME_DIR/zorvane, else
// ${XDG_CACHE_HOME:-~/.cache}/zorvane/runtime-<computer>; created 0700. Raises EOleSysError
// (E_ACCESSDENIED) when the folder is not a folder of this user's alone.
AnsiString ComRuntimeDir();
// Its name only, neither made nor checked (raises when no home folder is known).
AnsiString ComRuntimeDirName();
// Counts the forks this process came through: descriptors kept from before a fork are the
// parent's too, and the child makes its own.
unsigned ComForkGeneration();
// getpid() without a system call.
pid_t ComProcessId();
// The same check for a given folder, creating it (and missing parents, 0700) when absent.
void EnsurePrivateDir(const AnsiString& dir);

// What a descriptor was opened on, remembered at open: a program may close descriptors behind
// the library's back and open its own under the same numbers, which are then not the library's
// to use or to close.
class TFdIdentity {
public:
    TFdIdentity() = default;
    explicit TFdIdentity(int fd);
    bool Matches(int fd) const;   // fd still names what it named at open

private:
    dev_t FDev = 0;
    ino_t FIno = 0;
    bool FKnown = false;
};

// A socket descriptor that closes itself, unless it is no longer its own.
class TSocket {
public:
    TSocket() = default;
    explicit TSocket(int fd) : FFd(fd), FIdentity(fd) {}
    TSocket(TSocket&& o) noexcept : FFd(o.FFd), FIdentity(o.FIdentity) { o.FFd = -1; }
    TSocket& operator=(TSocket&& o) noexcept;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    ~TSocket() { Close(); }
    void Close();
    int Fd() const { return FFd; }
    bool Valid() const { return FFd >= 0; }
    // Whether the descriptor still names the socket opened (one system call).
    bool Owned() const { return FFd >= 0 && FIdentity.Matches(FFd); }
    // Lets go of a descriptor that is no longer this socket's, without closing it.
    void Forget() { FFd = -1; }

private:
    int FFd = -1;
    TFdIdentity FIdentity;
};

// Binds and listens on a Unix socket at path (replacing a stale socket file there).
TSocket ListenLocal(const AnsiString& path);
// Connects to a Unix socket, waiting at most timeoutMs while its server's queue of new
// connections is full; an invalid socket when nobody listens there or the wait ran out
// (timedOut tells which).
TSocket ConnectLocal(const AnsiString& path, int timeoutMs = 10000, bool* timedOut = nullptr);
// Listens on every address at port (0 picks one; LocalPort tells which).
TSocket ListenTcp(int port);
int LocalPort(int fd);
// Connects to host:port within timeoutMs; an invalid socket on failure.
TSocket ConnectTcp(const AnsiString& host, int port, int timeoutMs);

// The connected local peer runs under uid; false too when the system cannot tell.
bool PeerHasUid(int fd, uid_t uid);
// Nothing the peer sent waits unread in the socket; false too when the system cannot tell.
bool NothingToRead(int fd);

void SetNonBlocking(int fd, bool on);
// Blocking transfers bounded by timeoutMs in total: false on time-out, error or end of stream.
bool WriteAll(int fd, const void* data, size_t size, int timeoutMs);
bool ReadExact(int fd, void* data, size_t size, int timeoutMs);
// One frame's payload (its length checked against the frame bound) into payload.
// Reset: the peer closed without reading what was sent to it.
enum class TReadResult { Ok, Closed, TimedOut, Malformed, Reset };
TReadResult ReadFrame(int fd, std::vector<uint8_t>& payload, int timeoutMs);

// The same for a connection that reads only frames: it takes whatever the socket holds in one
// read and keeps what goes past the frame for the next. The socket is the reader's alone; it
// may be blocking (its receive time-out is then the reader's to set).
class TFrameReader {
public:
    TReadResult Read(int fd, std::vector<uint8_t>& payload, int timeoutMs);

private:
    bool SetReceiveTimeout(int fd, int timeoutMs);
    Wire::TFrameBuffer FInput;
    int FReceiveTimeoutMs = -1;
};
