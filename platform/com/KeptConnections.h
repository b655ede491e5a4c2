#pragma once
// Connections a client thread keeps to server processes from one call to the next, so that a
// call costs neither a connect nor the server an accept. Between calls they hold no object:
// each call asks for its object, calls it and releases it in one write.

#include "ComProxy.h"
#include "ObjBase.h"

#include <memory>
#include <sys/types.h>

// A connection to the server process listening at socketPath, its peer checked; null when
// nobody accepts there (busy tells whether it is there but did not take the connection in time).
std::shared_ptr<TComConnection> ConnectProcess(const AnsiString& socketPath, bool* busy = nullptr);

class TKeptConnections {
public:
    // This thread's connections to the servers of the runtime folder dir; those of another
    // folder, or inherited through a fork (the parent's too), are closed first.
    static TKeptConnections& ForThread(const AnsiString& dir);

    // Asks process pid for an object with request (Create or GetActive) and, in the same write,
    // calls slot on it with arguments and releases it. The object request's result; callHr,
    // with the thread's error information, once the object came. A connection kept from an
    // earlier call that the server closed before reading the request (it closes silent ones)
    // is replaced once by a new one. RPC_S_SERVER_UNAVAILABLE: nobody accepts at pid's socket.
    HRESULT RequestAndCall(pid_t pid, Wire::TWriter& request, int slot, const TCallArguments& arguments, HRESULT& callHr,
                           int timeoutMs);
    // Keeps a connection made to pid in another way.
    void Adopt(pid_t pid, std::shared_ptr<TComConnection> connection);
    void Drop(pid_t pid);

private:
    struct TKept {
        pid_t Pid;
        std::shared_ptr<TComConnection> Connection;
        uint32_t NextId = 1;   // the number the server gives the connection's next object
        bool Used = false;
    };
    TKept* Find(pid_t pid);
    TKept& Keep(pid_t pid, std::shared_ptr<TComConnection> connection);
    HRESULT Exchange(TKept& kept, Wire::TWriter& request, int slot, const TCallArguments& arguments, HRESULT& callHr,
                     int timeoutMs);

    AnsiString FDir;
    unsigned FFork = 0;
    std::vector<TKept> FKept;
};
