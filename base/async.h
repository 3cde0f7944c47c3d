// Combinators over Future: delays, caps, joins and the single-flight helper.
#pragma once

#include <memory>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <vector>

#include "base/clock.h"
#include "base/future.h"

namespace base {

class TimeoutError : public std::runtime_error {
 public:
  explicit TimeoutError(Duration after)
      : std::runtime_error("timed out after " + std::to_string(after.count() / 1000) + " ms"),
        after_(after) {}
  Duration after() const { return after_; }

 private:
  Duration after_;
};

// Completes after d on the current clock.
Future<void> delay(Duration d);

namespace detail {
template <typename T>
struct CapState {
  Completer<T> completer;
  Timer timer;
};
}  // namespace detail

// A cap, not a cancel: the caller gets TimeoutError after d, while `work` goes on and still applies
// whatever it does when it completes. Its later result (or error) is dropped.
template <typename T>
Future<T> timeout(Future<T> work, Duration d) {
  auto cap = std::make_shared<detail::CapState<T>>();
  Future<T> result = cap->completer.future();
  std::weak_ptr<detail::CapState<T>> weak = cap;
  cap->timer = Timer::oneShot(d, [weak, d] {
    if (auto c = weak.lock(); c && !c->completer.isCompleted())
      c->completer.completeError(std::make_exception_ptr(TimeoutError(d)));
  });
  work.onComplete([cap, work] {
    cap->timer.cancel();
    if (cap->completer.isCompleted()) return;
    if (auto e = work.error()) {
      cap->completer.completeError(e);
    } else if constexpr (std::is_void_v<T>) {
      cap->completer.complete();
    } else {
      cap->completer.complete(work.get());
    }
  });
  return result;
}

// Like timeout, but the caller continues with `fallback` instead of an error.
template <typename T>
Future<T> timeoutOr(Future<T> work, Duration d, T fallback) {
  try {
    co_return co_await timeout(std::move(work), d);
  } catch (const TimeoutError&) {
    co_return fallback;
  }
}

// Waits for every future; fails with the first error (by position) once all have completed.
template <typename T>
Future<std::vector<T>> whenAll(std::vector<Future<T>> futures) {
  std::vector<T> values;
  values.reserve(futures.size());
  std::exception_ptr first;
  for (auto& f : futures) {
    try {
      values.push_back(co_await f);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
  co_return values;
}
Future<void> whenAll(std::vector<Future<void>> futures);

namespace detail {
// Completes once `f` has, failed or not; the error stays in `f` for the caller to read.
template <typename T>
Future<void> settled(Future<T> f) {
  try {
    co_await f;
  } catch (...) {
  }
}
}  // namespace detail

// Reads of different kinds started together: waits for every one, then fails with the first
// error (by position) or gives the values in order. Awaiting them one by one instead leaves the
// later ones' errors unheard once an earlier one throws.
template <typename... T>
  requires(sizeof...(T) > 1 && (!std::is_void_v<T> && ...))
Future<std::tuple<T...>> whenAll(Future<T>... futures) {
  co_await whenAll(std::vector<Future<void>>{detail::settled(futures)...});
  std::exception_ptr first;
  for (const std::exception_ptr& e : {futures.error()...})
    if (!first) first = e;
  if (first) std::rethrow_exception(first);
  co_return std::tuple<T...>(std::move(futures).get()...);
}

// One pending operation shared by concurrent callers. A failure is forgotten, so the next call
// starts again. With keepSuccess, a successful result is kept and handed to every later caller.
template <typename T>
class SingleFlight {
 public:
  explicit SingleFlight(bool keepSuccess = false) : keepSuccess_(keepSuccess) {}

  template <typename Start>
  Future<T> run(Start&& start) {
    if (current_.valid()) {
      if (!current_.isReady()) return current_;
      if (keepSuccess_ && !current_.hasError()) return current_;
    }
    current_ = start();
    return current_;
  }

  bool inFlight() const { return current_.valid() && !current_.isReady(); }
  // Forgets a kept result so the next run starts afresh.
  void reset() { current_ = Future<T>(); }

 private:
  bool keepSuccess_;
  Future<T> current_;
};

}  // namespace base
