/*
 * Two coroutine waits over futures: one driven by a timer, one joining a list.
 */
#include "base/async.h"

namespace base {

Future<void> delay(Duration d) {
  auto completer = std::make_shared<Completer<void>>();
  // Kept alive across the await, since destroying a Timer cancels it.
  auto timer = std::make_shared<Timer>();
  *timer = Timer::oneShot(d, [completer] { completer->complete(); });
  co_await completer->future();
}

Future<void> whenAll(std::vector<Future<void>> futures) {
  std::exception_ptr first;
  for (auto& f : futures) {
    try {
      co_await f;
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace base
