// Broadcast streams: any number of listeners, each with a cancellable subscription.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "base/future.h"

namespace base {

// Move-only; destroying it cancels the subscription.
class Subscription {
 public:
  Subscription() = default;
  explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  ~Subscription() { cancel(); }
  // A moved-from std::function may still hold a target, so it is cleared by hand; otherwise both
  // objects could cancel.
  Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      // The subscription held until now ends before the new one is taken over.
      cancel();
      cancel_ = std::move(o.cancel_);
      o.cancel_ = nullptr;
    }
    return *this;
  }
  void cancel() {
    // The callback is moved out before it runs, so a cancel made from inside it finds nothing and
    // the callback runs at most once.
    if (auto c = std::move(cancel_)) {
      cancel_ = nullptr;
      c();
    }
  }
  bool active() const { return static_cast<bool>(cancel_); }

 private:
  std::function<void()> cancel_;
};

namespace detail {
// The state a controller shares with its streams: the listeners in the order they subscribed, and
// whether the stream has closed.
template <typename T>
struct StreamCore {
  struct Listener {
    std::function<void(const T&)> onData;
    std::function<void(std::exception_ptr)> onError;
    std::function<void()> onDone;
    // Needed besides removal from the list, because a delivery under way walks a copy that still
    // holds the listener.
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Listener>> listeners;
  bool closed = false;

  template <typename Fn>
  void each(Fn&& fn) {
    // Callbacks may subscribe or cancel, which changes the list, so a copy is walked. A listener
    // added during an event does not get that event.
    auto snapshot = listeners;
    for (auto& l : snapshot) {
      if (l->cancelled) continue;
      fn(*l);
    }
  }
};
}  // namespace detail

template <typename T>
class Stream {
 public:
  Stream() = default;

  Subscription listen(std::function<void(const T&)> onData,
                      std::function<void(std::exception_ptr)> onError = {},
                      std::function<void()> onDone = {}) const {
    // A default-made or closed stream ends at once: onDone runs before listen returns, and the
    // subscription returned is inactive.
    if (!core_ || core_->closed) {
      if (onDone) onDone();
      return {};
    }
    auto l = std::make_shared<typename detail::StreamCore<T>::Listener>();
    l->onData = std::move(onData);
    l->onError = std::move(onError);
    l->onDone = std::move(onDone);
    core_->listeners.push_back(l);
    // Weak, so that a subscription does not keep the core alive and can still be cancelled after
    // the core is gone.
    std::weak_ptr<detail::StreamCore<T>> weak = core_;
    return Subscription([weak, l] {
      l->cancelled = true;
      if (auto core = weak.lock()) std::erase(core->listeners, l);
    });
  }

  // Same underlying stream (not just an equal one).
  bool sameAs(const Stream& other) const { return core_ == other.core_; }

  // The next event, as a future (an error event fails it; closing abandons it).
  Future<T> first() const {
    auto completer = std::make_shared<Completer<T>>();
    // Made before listen because the callbacks need it to cancel themselves. On a closed stream
    // onDone runs while it is still empty, so its cancel does nothing and the future already holds
    // AbandonedError.
    auto sub = std::make_shared<Subscription>();
    *sub = listen(
        [completer, sub](const T& v) {
          if (!completer->isCompleted()) completer->complete(v);
          sub->cancel();
        },
        [completer, sub](std::exception_ptr e) {
          if (!completer->isCompleted()) completer->completeError(e);
          sub->cancel();
        },
        [completer, sub] {
          if (!completer->isCompleted())
            completer->completeError(std::make_exception_ptr(AbandonedError()));
          sub->cancel();
        });
    return completer->future();
  }

 private:
  template <typename>
  friend class StreamController;
  explicit Stream(std::shared_ptr<detail::StreamCore<T>> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::StreamCore<T>> core_;
};

// The sending side of a stream. Events are delivered inside add, addError and close, not queued,
// so a later listener misses earlier ones.
template <typename T>
class StreamController {
 public:
  StreamController() : core_(std::make_shared<detail::StreamCore<T>>()) {}
  ~StreamController() { close(); }
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  Stream<T> stream() const { return Stream<T>(core_); }
  bool hasListeners() const { return !core_->listeners.empty(); }
  bool isClosed() const { return core_->closed; }

  void add(const T& value) {
    if (core_->closed) return;
    core_->each([&](auto& l) {
      // Caught for each listener, so that one that throws does not keep the value from the rest.
      try {
        l.onData(value);
      } catch (...) {
        reportUnhandledError(std::current_exception());
      }
    });
  }
  void addError(std::exception_ptr error) {
    if (core_->closed) return;
    core_->each([&](auto& l) {
      if (l.onError) {
        l.onError(error);
      } else {
        // Reported once for each listener without an error handler.
        reportUnhandledError(error);
      }
    });
  }
  void close() {
    if (core_->closed) return;
    // Set before the callbacks run: a close or add made from onDone then returns at once, and a
    // new listen is told the stream is done.
    core_->closed = true;
    core_->each([](auto& l) {
      if (l.onDone) l.onDone();
    });
    core_->listeners.clear();
  }

 private:
  std::shared_ptr<detail::StreamCore<T>> core_;
};

}  // namespace base
