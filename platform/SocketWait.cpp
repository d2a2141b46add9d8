#include "platform/SocketWait.h"

#include <cerrno>

#include <poll.h>

namespace kovamind {

bool WaitForSocket(int fd, short events, int ms)
{
    pollfd p{fd, events, 0};
    int n;
    do
        n = ::poll(&p, 1, ms);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

} // namespace kovamind
