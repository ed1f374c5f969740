/*
 * Sleeps in poll() against an absolute deadline, so a wait cut short by a signal or by the
 * one-minute cap resumes with just the time that is left.
 */
#include "descriptor_wait.hpp"

#include <algorithm>
#include <cerrno>

namespace browser_driver {

int poll_timeout(Deadline deadline) {
  // With 0.3 ms left, rounding down would give 0 and make wait_for_any spin until the deadline.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

int wait_for_any(std::span<pollfd> fds, Deadline deadline) {
  while (true) {
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout(deadline));
    if (ready > 0) return ready;
    if (ready == 0 && Clock::now() >= deadline) return 0;
    if (ready < 0 && errno != EINTR) return -errno;
  }
}

int wait_for(int fd, short events, Deadline deadline) {
  pollfd p{fd, events, 0};
  return wait_for_any(std::span(&p, 1), deadline);
}

}  // namespace browser_driver
