#pragma once
// Bytes waiting for a socket, in order: small frames are copied in, a large one is sent from its
// own buffer, which the queue shares, so that a long message is never copied on its way out.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <sys/types.h>
#include <vector>

class TOutputQueue {
public:
    void Append(const uint8_t* data, size_t size);
    // The bytes of data from offset from on, kept alive by the queue until sent.
    void AppendShared(std::shared_ptr<const std::vector<uint8_t>> data, size_t from);
    bool Empty() const { return FPieces.empty(); }
    // Sends what the socket takes now, without waiting: the bytes sent (0 when it takes none now),
    // -1 with errno set when the connection is broken.
    ssize_t SendTo(int fd);

private:
    struct TPiece {
        std::vector<uint8_t> Own;
        std::shared_ptr<const std::vector<uint8_t>> Shared;
        size_t From = 0;
        const uint8_t* Data() const { return (Shared ? Shared->data() : Own.data()) + From; }
        size_t Size() const { return (Shared ? Shared->size() : Own.size()) - From; }
    };
    std::deque<TPiece> FPieces;
};
