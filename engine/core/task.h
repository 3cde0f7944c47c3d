// Task<T>: a coroutine owned by a State. It starts at once like base::Future, but each co_await
// resumes it from the main loop, and never after the state's dispose: its frame is destroyed
// there, and the results of what it waited for are dropped. So after a co_await the state, its
// context and widget() are always usable, with no keep-alive and no mounted() check.
//
//   ui::Task<> save() {                      // a member function of a State
//     setState([&] { busy_ = true; });
//     auto error = co_await repository().save(draft_);
//     setState([&] { busy_ = false; });
//   }
//
// A Task is awaited only on base::Future and Task values. Its own result is a base::Future<T>
// (`future()`, or co_await it from another Task); a Task dropped at dispose fails that future with
// base::AbandonedError.
#pragma once

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "base/change_notifier.h"
#include "base/future.h"
#include "engine/core/widget.h"

namespace ui {

class Binding;

template <typename T>
class Task;

namespace detail {

// One running Task, as its state sees it.
struct TaskFrame {
  std::coroutine_handle<> handle;
  bool running = true;  // between a resumption and the next suspension
  bool done = false;    // finished, or destroyed at dispose
};

// The Tasks of one state.
class TaskScope {
 public:
  bool alive() const { return alive_; }
  // The binding of the state's tree: a Task resumes with it as the instance, so what it calls
  // after a co_await reaches its own tree's binding among several in one process.
  std::shared_ptr<Binding*> binding;
  void add(const std::shared_ptr<TaskFrame>& frame) { frames_.push_back(frame); }
  void remove(TaskFrame* frame) {
    std::erase_if(frames_, [&](const auto& f) { return f.get() == frame; });
  }
  // At dispose: every suspended Task is destroyed where it waits.
  void close();

 private:
  bool alive_ = true;
  std::vector<std::shared_ptr<TaskFrame>> frames_;
};

// Resumes a waiting Task on a later turn of the main loop, if its state is still there.
void resumeLater(std::weak_ptr<TaskScope> scope, std::shared_ptr<TaskFrame> frame);
// Destroys a Task that reached a suspension after its state was disposed.
void destroyLater(std::shared_ptr<TaskFrame> frame);

template <typename T>
struct TaskPromiseBase {
  std::shared_ptr<TaskFrame> frame = std::make_shared<TaskFrame>();
  std::weak_ptr<TaskScope> scope;
  base::Completer<T> completer;
  std::exception_ptr error;

  explicit TaskPromiseBase(StateBase& owner) : scope(owner.taskScope()) {
    owner.taskScope()->add(frame);
  }

  bool alive() const {
    auto s = scope.lock();
    return s && s->alive();
  }

  // A Task started on a disposed state does not run.
  struct InitialAwaiter {
    bool run;
    std::shared_ptr<TaskFrame> frame;
    bool await_ready() const noexcept { return run; }
    void await_suspend(std::coroutine_handle<>) const {
      frame->running = false;
      destroyLater(frame);
    }
    void await_resume() const noexcept {}
  };
  InitialAwaiter initial_suspend() { return {alive(), frame}; }

  template <typename U>
  struct FutureAwaiter {
    base::Future<U> future;
    TaskPromiseBase* promise;
    bool await_ready() const { return future.isReady() && promise->alive(); }
    void await_suspend(std::coroutine_handle<>) {
      promise->frame->running = false;
      if (!promise->alive()) {
        destroyLater(promise->frame);
        return;
      }
      future.onComplete(
          [scope = promise->scope, frame = promise->frame] { resumeLater(scope, frame); });
    }
    U await_resume() {
      if constexpr (std::is_void_v<U>)
        future.get();
      else
        return std::move(future).get();  // the value itself when this is its only reader
    }
  };
  template <typename U>
  FutureAwaiter<U> await_transform(base::Future<U> f) {
    return {std::move(f), this};
  }
  template <typename U>
  FutureAwaiter<U> await_transform(const Task<U>& t) {
    return {t.future(), this};
  }

  void unhandled_exception() { error = std::current_exception(); }
};

}  // namespace detail

template <typename T = void>
class Task {
 public:
  struct promise_type;

  base::Future<T> future() const { return future_; }
  bool isDone() const { return future_.isReady(); }
  // Awaited from a plain coroutine; a Task awaiting a Task goes through the promise instead.
  auto operator co_await() const { return future_.operator co_await(); }

 private:
  explicit Task(base::Future<T> f) : future_(std::move(f)) {}
  base::Future<T> future_;
};

namespace detail {

template <typename P>
struct TaskFinalAwaiter {
  bool await_ready() noexcept { return false; }
  void await_suspend(std::coroutine_handle<P> h) noexcept {
    // The frame goes before anyone waiting is told, so nothing they do meets a dying frame.
    auto& p = h.promise();
    auto completer = std::move(p.completer);
    auto error = p.error;
    auto value = p.takeValue();
    p.frame->done = true;
    if (auto scope = p.scope.lock()) scope->remove(p.frame.get());
    h.destroy();
    try {
      if (error)
        completer.completeError(error);
      else if constexpr (P::returnsValue)
        completer.complete(std::move(*value));
      else
        completer.complete();
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
    }
  }
  void await_resume() noexcept {}
};

}  // namespace detail

namespace detail {
// What a Task returns: a value, or nothing.
template <typename T>
struct TaskResult : TaskPromiseBase<T> {
  using TaskPromiseBase<T>::TaskPromiseBase;
  static constexpr bool returnsValue = true;
  template <typename U>
  void return_value(U&& v) {
    value.emplace(std::forward<U>(v));
  }
  std::optional<T> takeValue() { return std::move(value); }
  std::optional<T> value;
};
template <>
struct TaskResult<void> : TaskPromiseBase<void> {
  using TaskPromiseBase<void>::TaskPromiseBase;
  static constexpr bool returnsValue = false;
  void return_void() {}
  std::optional<bool> takeValue() { return std::nullopt; }
};
}  // namespace detail

template <typename T>
struct Task<T>::promise_type : detail::TaskResult<T> {
  // The first parameter is the owning state: the object of a member function, or an explicit
  // StateBase& of a free function.
  template <typename S, typename... A>
    requires std::derived_from<std::remove_cvref_t<S>, StateBase>
  explicit promise_type(S& owner, A&...) : detail::TaskResult<T>(owner) {}

  Task get_return_object() {
    this->frame->handle = std::coroutine_handle<promise_type>::from_promise(*this);
    return Task(this->completer.future());
  }
  detail::TaskFinalAwaiter<promise_type> final_suspend() noexcept { return {}; }
};

// Runs reload whenever one of the sources notifies, one reload at a time: notices that arrive
// while one runs are answered by a single reload after it, not by one each. Its reloads end with
// the state (a reload's future that never completes holds nothing).
void reloadWhenNotified(StateBase& state, std::vector<std::shared_ptr<base::Listenable>> sources,
                        std::function<base::Future<void>()> reload);

}  // namespace ui
