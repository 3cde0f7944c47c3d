// Driving the GLib main loop from tests and tools.
#pragma once

#include <functional>
#include <stdexcept>

#include "base/clock.h"
#include "base/future.h"

namespace base {

// Runs fn on a later turn of the main loop.
void postTask(std::function<void()> fn);

// Completes on a later turn of the main loop: what was started meanwhile (a request being sent,
// a frame being painted) gets on before the caller goes on.
Future<void> nextTurn();

// Runs every task that is ready now, without blocking on the loop; work handed to another thread
// (below) is waited for, so its result counts as ready. Returns whether anything ran.
bool drainPendingTasks();

// Work handed to another thread that reports back on the main loop. The main thread calls
// backgroundWorkStarted() before handing it over; the worker then calls postCompletion() exactly
// once, from any thread. Completions run on the main loop in the order they were posted. While any
// such work is in flight, draining the loop, a fake clock's moves and (outside a turn of the loop)
// Future::get wait for it, so tests see its result as if it had run inline.
void backgroundWorkStarted();
void postCompletion(std::function<void()> fn);
// Main thread: runs the completions posted so far, waiting for work still in flight, until none is
// left. Returns whether any ran.
bool settleBackgroundWork();

namespace detail {
// One step towards completing a future: runs ready tasks, else (under a FakeClock) jumps to the
// next timer, else blocks on the real loop. Throws if a fake-clock run has nothing left to do.
void runLoopStep();
}  // namespace detail

// Iterates the main loop until f completes, then returns its value or rethrows its error.
template <typename T>
decltype(auto) runUntil(const Future<T>& f) {
  while (!f.isReady()) detail::runLoopStep();
  return f.get();
}

}  // namespace base
