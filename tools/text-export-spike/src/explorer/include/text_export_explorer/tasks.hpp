#pragma once
// Running independent tasks on every core: the explorer's stages and the report page's parts.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace text_export_spike {

// Runs task(0) .. task(count - 1), on as many threads as the machine has cores when
// `concurrently`, else one after the other on this thread (also when no thread can be had). For
// every finished task k, `go_on(tasks finished so far, k)` is asked on this thread (after each
// task of its own, and at the end for the rest); once it says no, no further task starts. Returns
// false when it said no.
template <class Task, class GoOn>
bool run_tasks(std::size_t count, bool concurrently, const Task& task, const GoOn& go_on) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex finished_lock;
  std::vector<std::size_t> finished;  // tasks finished and not yet reported
  const auto finish = [&](std::size_t k) {
    const std::lock_guard lock(finished_lock);
    finished.push_back(k);
  };
  std::size_t reported = 0;
  bool going = true;
  const auto report = [&] {
    std::vector<std::size_t> done;
    {
      const std::lock_guard lock(finished_lock);
      done.swap(finished);
    }
    for (const std::size_t k : done) {
      if (going && !go_on(++reported, k)) {
        going = false;
        stop = true;
      }
    }
  };
  const auto work = [&] {
    for (std::size_t k = next++; k < count && !stop; k = next++) {
      task(k);
      finish(k);
    }
  };
  std::vector<std::thread> helpers;
  if (concurrently) {
    const std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    for (std::size_t t = 1; t < threads; ++t) {
      try {
        helpers.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  for (std::size_t k = next++; k < count && !stop; k = next++) {
    task(k);
    finish(k);
    report();
  }
  for (std::thread& helper : helpers) helper.join();
  report();
  return going;
}

// run_tasks without progress.
template <class Task>
void run_tasks(std::size_t count, bool concurrently, const Task& task) {
  run_tasks(count, concurrently, task, [](std::size_t, std::size_t) { return true; });
}

}  // namespace text_export_spike
