// Future<T>: the one async result type. A coroutine returning Future<T> starts at once and runs on
// the main loop; any number of coroutines may co_await the same future.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace base {

// Process-wide sink for errors of futures that nobody observed. The app installs its own.
using UnhandledErrorHandler = std::function<void(std::exception_ptr)>;
void setUnhandledErrorHandler(UnhandledErrorHandler handler);
void reportUnhandledError(std::exception_ptr error);
std::string describeError(const std::exception_ptr& error);

// Raised in the waiters of a Completer that was destroyed before it completed.
class AbandonedError : public std::runtime_error {
 public:
  AbandonedError() : std::runtime_error("operation abandoned before it completed") {}
};

template <typename T>
class Future;
template <typename T>
class Completer;

// An opaque context that follows a coroutine across its awaits: captured when it waits on a
// future, current again while it resumes (the UI engine keeps the binding of the page a piece of
// work belongs to there, so work resuming later knows its page when several share a process).
using AmbientContext = std::shared_ptr<void>;
const AmbientContext& ambientContext();
class AmbientScope {
 public:
  explicit AmbientScope(AmbientContext context);
  ~AmbientScope();
  AmbientScope(const AmbientScope&) = delete;
  AmbientScope& operator=(const AmbientScope&) = delete;

 private:
  AmbientContext previous_;
};

namespace detail {

// Runs completions of background work (base/run_loop.h) until done() holds or none is in flight;
// does nothing inside a turn of the main loop or a completion.
void settleBackgroundWorkUntil(const std::function<bool()>& done);

class StateBase {
 public:
  StateBase() = default;
  StateBase(const StateBase&) = delete;
  StateBase& operator=(const StateBase&) = delete;
  ~StateBase();

  bool ready() const { return ready_; }
  bool hasError() const { return ready_ && error_ != nullptr; }
  const std::exception_ptr& error() const { return error_; }
  void markObserved() { observed_ = true; }

  void addWaiter(std::coroutine_handle<> handle) {
    waiters_.push_back({handle, {}, ambientContext()});
  }
  void addCallback(std::function<void()> fn);

  void storeError(std::exception_ptr e) { error_ = std::move(e); }
  // Marks the state complete and resumes every waiter once, in the order they arrived.
  void finish();

  // Future handles on this state, and whether a coroutine or Future::ready made it (then no
  // handle appears after the first). Together they tell when a handle is the value's only reader.
  int handles = 0;
  bool fromCoroutine = false;

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    std::function<void()> callback;
    AmbientContext ambient;  // current when the waiter was added
  };
  bool ready_ = false;
  bool observed_ = false;
  std::exception_ptr error_;
  std::vector<Waiter> waiters_;
};

template <typename T>
class State : public StateBase {
 public:
  void storeValue(T v) { value_.emplace(std::move(v)); }
  const T& value() const { return *value_; }
  T takeValue() { return std::move(*value_); }

 private:
  std::optional<T> value_;
};

template <>
class State<void> : public StateBase {};

template <typename T>
struct PromiseBase {
  std::shared_ptr<State<T>> state = [] {
    auto st = std::make_shared<State<T>>();
    st->fromCoroutine = true;
    return st;
  }();

  std::suspend_never initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
      // Destroy the frame before waking waiters so nothing they do can touch a dying frame.
      std::shared_ptr<State<T>> st = std::move(h.promise().state);
      h.destroy();
      st->finish();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }
  void unhandled_exception() { state->storeError(std::current_exception()); }
};

template <typename T>
struct Promise : PromiseBase<T> {
  Future<T> get_return_object();
  template <typename U>
  void return_value(U&& v) {
    this->state->storeValue(T(std::forward<U>(v)));
  }
};

template <>
struct Promise<void> : PromiseBase<void> {
  Future<void> get_return_object();
  void return_void() {}
};

}  // namespace detail

template <typename T = void>
class [[nodiscard]] Future {
 public:
  using promise_type = detail::Promise<T>;
  using value_type = T;

  Future() = default;
  Future(const Future& other) : state_(other.state_) {
    if (state_) ++state_->handles;
  }
  Future(Future&& other) noexcept : state_(std::move(other.state_)) {}
  Future& operator=(const Future& other) {
    if (this != &other) *this = Future(other);
    return *this;
  }
  Future& operator=(Future&& other) noexcept {
    if (this != &other) {
      release();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~Future() { release(); }

  template <typename U = T>
    requires(!std::is_void_v<U>)
  static Future ready(U value) {
    auto st = std::make_shared<detail::State<T>>();
    // No completer holds a ready state, so its one handle may move the value out.
    st->fromCoroutine = true;
    st->storeValue(T(std::move(value)));
    st->finish();
    return Future(std::move(st));
  }
  static Future failed(std::exception_ptr error) {
    auto st = std::make_shared<detail::State<T>>();
    st->storeError(std::move(error));
    st->finish();
    return Future(std::move(st));
  }

  bool valid() const { return state_ != nullptr; }
  bool isReady() const { return state_ && state_->ready(); }
  bool hasError() const { return state_ && state_->hasError(); }
  // Same shared operation (not just an equal value).
  bool sameAs(const Future& other) const { return state_ == other.state_; }

  std::exception_ptr error() const {
    if (!isReady()) return nullptr;
    state_->markObserved();
    return state_->error();
  }

  // The value of a completed future; rethrows its error. Called outside any turn of the main loop
  // (a test's own code), a future that background work is about to complete is waited for;
  // otherwise a pending one throws std::logic_error.
  // On a temporary future the value is copied out, so `f().get()` never refers to freed state.
  decltype(auto) get() const& {
    checkReadyAndRethrow();
    if constexpr (!std::is_void_v<T>) return static_cast<const T&>(state_->value());
  }
  auto get() && {
    checkReadyAndRethrow();
    if constexpr (!std::is_void_v<T>) return soleReader() ? state_->takeValue() : T(state_->value());
  }

  // Runs fn once the future completes (at once if it already has). Counts as observing it.
  void onComplete(std::function<void()> fn) const {
    state_->markObserved();
    state_->addCallback(std::move(fn));
  }

  struct Awaiter {
    std::shared_ptr<detail::State<T>> st;
    // Awaiting the only handle of a coroutine's result: nobody else can read the value, so it
    // is moved out rather than copied (large query results are awaited this way).
    bool take = false;
    bool await_ready() const noexcept { return st->ready(); }
    void await_suspend(std::coroutine_handle<> h) { st->addWaiter(h); }
    T await_resume() {
      st->markObserved();
      if (st->error()) std::rethrow_exception(st->error());
      if constexpr (!std::is_void_v<T>) return take ? st->takeValue() : st->value();
    }
  };
  Awaiter operator co_await() const& {
    if (!state_) throw std::logic_error("co_await on an empty Future");
    return Awaiter{state_};
  }
  Awaiter operator co_await() && {
    if (!state_) throw std::logic_error("co_await on an empty Future");
    return Awaiter{state_, soleReader()};
  }

 private:
  template <typename>
  friend struct detail::Promise;
  template <typename>
  friend class Completer;
  explicit Future(std::shared_ptr<detail::State<T>> st) : state_(std::move(st)) {
    if (state_) ++state_->handles;
  }
  void release() {
    if (state_) --state_->handles;
    state_.reset();
  }
  bool soleReader() const { return state_->fromCoroutine && state_->handles == 1; }
  void checkReadyAndRethrow() const {
    if (!isReady()) detail::settleBackgroundWorkUntil([this] { return isReady(); });
    if (!isReady()) throw std::logic_error("Future::get on a pending future");
    state_->markObserved();
    if (state_->error()) std::rethrow_exception(state_->error());
  }

  std::shared_ptr<detail::State<T>> state_;
};

// An already completed Future<void>.
Future<void> readyFuture();

// Lets a caller start work without awaiting it; its error still reaches the unhandled handler.
template <typename T>
void unawaited(const Future<T>& f) {
  if (!f.valid()) return;
  f.onComplete([f] {
    if (auto e = f.error()) reportUnhandledError(e);
  });
}

template <typename T = void>
class Completer {
 public:
  Completer() : state_(std::make_shared<detail::State<T>>()) {}
  Completer(const Completer&) = delete;
  Completer& operator=(const Completer&) = delete;
  Completer(Completer&&) = default;
  Completer& operator=(Completer&&) = default;
  ~Completer() {
    if (state_ && !state_->ready()) {
      state_->storeError(std::make_exception_ptr(AbandonedError()));
      state_->markObserved();
      state_->finish();
    }
  }

  Future<T> future() const { return Future<T>(state_); }
  bool isCompleted() const { return state_->ready(); }

  template <typename U = T>
    requires(!std::is_void_v<U>)
  void complete(U value) {
    if (state_->ready()) throw std::logic_error("Completer completed twice");
    state_->storeValue(std::move(value));
    state_->finish();
  }
  void complete()
    requires(std::is_void_v<T>)
  {
    if (state_->ready()) throw std::logic_error("Completer completed twice");
    state_->finish();
  }
  void completeError(std::exception_ptr error) {
    if (state_->ready()) throw std::logic_error("Completer completed twice");
    state_->storeError(std::move(error));
    state_->finish();
  }

 private:
  std::shared_ptr<detail::State<T>> state_;
};

template <typename T>
Future<T> detail::Promise<T>::get_return_object() {
  return Future<T>(this->state);
}
inline Future<void> detail::Promise<void>::get_return_object() { return Future<void>(state); }

}  // namespace base
