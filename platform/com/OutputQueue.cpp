/*
 * Keeps outgoing bytes as a deque of pieces, each either a private copy that Append grows or a
 * shared buffer read from an offset. SendTo gathers the fronts of up to sixteen pieces into one
 * non-blocking sendmsg, then moves From forward across the pieces the kernel took and pops those
 * it emptied.
 */
#include "OutputQueue.h"

#include <algorithm>
#include <cerrno>
#include <sys/socket.h>
#include <sys/uio.h>

void TOutputQueue::Append(const uint8_t* data, size_t size)
{
    if (size == 0) return;
    // A piece partly sent takes no more, so that a queue that never drains fully does not grow.
    if (FPieces.empty() || FPieces.back().Shared || FPieces.back().From > 0) FPieces.emplace_back();
    std::vector<uint8_t>& own = FPieces.back().Own;
    own.insert(own.end(), data, data + size);
}

void TOutputQueue::AppendShared(std::shared_ptr<const std::vector<uint8_t>> data, size_t from)
{
    if (from >= data->size()) return;
    TPiece piece;
    piece.Shared = std::move(data);
    piece.From = from;
    FPieces.push_back(std::move(piece));
}

ssize_t TOutputQueue::SendTo(int fd)
{
    constexpr size_t MaxPieces = 16;
    iovec parts[MaxPieces];
    size_t count = 0;
    // Only the first sixteen pieces go out in one call; the rest wait for a later SendTo.
    for (auto it = FPieces.begin(); it != FPieces.end() && count < MaxPieces; ++it, ++count)
        parts[count] = {const_cast<uint8_t*>(it->Data()), it->Size()};
    if (count == 0) return 0;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    ssize_t n;
    while ((n = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT)) < 0 && errno == EINTR) {
    }
    // With EAGAIN the result is 0, so the caller waits until the socket is writable again.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    // Example: pieces of 10 and 30 bytes with n = 25 pop the first piece and raise the second
    // one's From by 15.
    for (size_t left = size_t(n); left > 0;) {
        TPiece& first = FPieces.front();
        size_t taken = std::min(left, first.Size());
        first.From += taken;
        left -= taken;
        if (first.Size() == 0) FPieces.pop_front();
    }
    return n;
}
