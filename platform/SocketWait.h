#pragma once

#include <cstddef>

namespace kovamind {

// Waits up to `ms` milliseconds for `events` (poll's POLLIN, POLLOUT) on the socket `fd`, going on
// after an interrupting signal; true when they came, or the socket failed (which its next call
// then says).
bool WaitForSocket(int fd, short events, int ms);

// Sends all `size` bytes on the non-blocking socket `fd` within `ms` milliseconds, never raising
// SIGPIPE; false when the peer closed, the socket failed or the time ran out first.
bool SendAllOnSocket(int fd, const char *data, size_t size, int ms);

} // namespace kovamind
