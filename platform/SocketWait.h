#pragma once

namespace kovamind {

// Waits up to `ms` milliseconds for `events` (poll's POLLIN, POLLOUT) on the socket `fd`, going on
// after an interrupting signal; true when they came, or the socket failed (which its next call
// then says).
bool WaitForSocket(int fd, short events, int ms);

} // namespace kovamind
