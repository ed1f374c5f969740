#pragma once
// Waiting on descriptors until a deadline. Every wait of the library that has something to wait
// on (a socket, a pipe, a child's pidfd) sleeps in poll() until it is ready or the time is up.

#include <poll.h>

#include <span>

#include "browser_driver/result.hpp"

namespace browser_driver {

// poll()'s timeout for a wait until `deadline`: the milliseconds left, rounded up, but at most a
// minute (a caller waiting longer polls again).
int poll_timeout(Deadline deadline);

// Waits until one of `fds` has an event it asks for, or the deadline passes: the number of
// descriptors with events (their revents set), 0 at the deadline, -errno when poll() fails.
// Interrupted waits go on.
int wait_for_any(std::span<pollfd> fds, Deadline deadline);

// The same for one descriptor: 1 once one of `events` came, 0 at the deadline, -errno on failure.
int wait_for(int fd, short events, Deadline deadline);

}  // namespace browser_driver
