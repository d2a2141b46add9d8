/*
 * Blocking helpers for non-blocking sockets: WaitForSocket polls one descriptor, and
 * SendAllOnSocket repeats send, waiting for room through WaitForSocket until a single deadline.
 */
#include "platform/SocketWait.h"

#include <cerrno>
#include <chrono>

#include <poll.h>
#include <sys/socket.h>

namespace kovamind {

bool WaitForSocket(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    // A timeout returns 0 and a poll error returns -1, so both give false; revents is not checked.
    return n > 0;
}

bool SendAllOnSocket(int fd, const char *data, size_t size, int ms)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Time left is measured against the one deadline, so all waits together stay within ms.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (n < 0 && errno == EAGAIN && left > 0 && WaitForSocket(fd, POLLOUT, int(left)))
            continue;
        return false;
    }
    return true;
}

} // namespace kovamind
