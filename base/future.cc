/*
 * Completes futures and sees that an error nobody observed is still reported. A finished state
 * wakes its waiters through finish(), each under the ambient context it was registered in, and a
 * state destroyed with an unobserved error hands it to reportUnhandledError, which falls back to
 * the debug console. The handler is process-wide, while the ambient context is kept per thread.
 */
#include "base/future.h"

#include <iostream>

#include "base/debug_log.h"

namespace base {
namespace {

UnhandledErrorHandler& handlerSlot() {
  static UnhandledErrorHandler handler;
  return handler;
}

}  // namespace

void setUnhandledErrorHandler(UnhandledErrorHandler handler) {
  handlerSlot() = std::move(handler);
}

std::string describeError(const std::exception_ptr& error) {
  if (!error) return "no error";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

void reportUnhandledError(std::exception_ptr error) {
  if (!error) return;
  auto& handler = handlerSlot();
  if (!handler) {
    debugConsole("Unhandled error: " + describeError(error));
    return;
  }
  try {
    handler(error);
  } catch (...) {
    debugConsole("Unhandled error handler failed: " + describeError(std::current_exception()));
  }
}

namespace detail {

StateBase::~StateBase() {
  if (ready_ && error_ && !observed_) reportUnhandledError(error_);
}

namespace {
thread_local AmbientContext t_ambient;
}  // namespace

void StateBase::addCallback(std::function<void()> fn) {
  if (ready_) {
    fn();
    return;
  }
  waiters_.push_back({{}, std::move(fn), ambientContext()});
}

void StateBase::finish() {
  // Set before any waiter runs, so a callback that one of them adds runs at once in addCallback
  // instead of joining a list that is not walked again.
  ready_ = true;
  std::vector<Waiter> waiters = std::move(waiters_);
  waiters_.clear();
  // Having a waiter counts as observing, so the destructor does not report the error a second
  // time.
  if (!waiters.empty()) observed_ = true;
  for (auto& w : waiters) {
    AmbientScope ambient(std::move(w.ambient));
    if (w.handle) {
      w.handle.resume();
    } else {
      try {
        w.callback();
      } catch (...) {
        reportUnhandledError(std::current_exception());
      }
    }
  }
}

}  // namespace detail

const AmbientContext& ambientContext() { return detail::t_ambient; }

AmbientScope::AmbientScope(AmbientContext context) : previous_(std::move(detail::t_ambient)) {
  detail::t_ambient = std::move(context);
}

AmbientScope::~AmbientScope() { detail::t_ambient = std::move(previous_); }

}  // namespace base

namespace base {
Future<void> readyFuture() { co_return; }
}  // namespace base
