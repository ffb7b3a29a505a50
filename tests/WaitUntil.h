#pragma once

// The one wait of the tests: polls a condition until it holds or a time limit
// passes, so that a hang fails the test with a message instead of running into
// ctest's own timeout.

#include <chrono>
#include <thread>
#include <utility>

namespace test {

// Between polls runs idle(): the widget tests pass one that lets the event
// loop run; the others sleep a millisecond.
template <typename Done, typename Idle>
bool WaitUntil(Done&& done, std::chrono::milliseconds limit, Idle&& idle) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        idle();
    }
    return true;
}

template <typename Done>
bool WaitUntil(Done&& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return WaitUntil(std::forward<Done>(done), limit,
                     [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
}

} // namespace test
