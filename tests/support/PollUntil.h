// Waiting in a test for what another thread or process does: the condition
// decides, never the time it took. The guard only ends a test that would
// otherwise hang; it lies far beyond what the slowest checking build on a
// busy two-core machine needs, so that no verdict follows the machine's speed.
#pragma once

#include <chrono>
#include <thread>

namespace testwait {

// The guard of every wait in the tests.
constexpr std::chrono::seconds kHungGuard{120};
constexpr unsigned kHungGuardMs = 120000;

// Checks `done` and, until it holds, pauses `pause` and runs `step` (as
// `while (!done) step();`: a condition that holds at once runs no step);
// false only when the guard ran out.
template <class Done, class Step>
bool PollUntil(Done done, Step step, std::chrono::milliseconds pause = std::chrono::milliseconds(1)) {
  const auto guard = std::chrono::steady_clock::now() + kHungGuard;
  while (!done()) {
    if (std::chrono::steady_clock::now() > guard) return false;
    std::this_thread::sleep_for(pause);
    step();
  }
  return true;
}

template <class Done>
bool PollUntil(Done done) {
  return PollUntil(done, [] {});
}

}  // namespace testwait
