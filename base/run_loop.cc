#include "base/run_loop.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "base/spin_wait.h"

namespace base {

namespace {

// Completions posted by worker threads, and how much handed-over work has yet to post one.
struct Background {
  std::mutex mutex;
  std::condition_variable posted;
  std::deque<std::function<void()>> completions;
  int inFlight = 0;
  int running = 0;  // completions on the stack now
  // The main thread is in runCompletions waiting for one (watching, or asleep on `posted`): a
  // completion then needs no wake-up of the main loop, and a watching thread no notify.
  bool mainWaiting = false;
  bool mainAsleep = false;
  std::atomic<std::size_t> queued{0};  // completions.size(), read while watching without the lock
};

Background& background() {
  static auto* b = new Background;  // never destroyed: workers may post during exit
  return *b;
}

// Runs the completions queued now, one at a time and outside the lock (a completion may start more
// work). With wait, first waits for one to arrive while work is in flight.
bool runCompletions(bool wait) {
  auto& b = background();
  bool any = false;
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lock(b.mutex);
      if (wait && !any && b.completions.empty() && b.inFlight > 0) {
        b.mainWaiting = true;
        lock.unlock();
        spinBriefly([&] { return b.queued.load(std::memory_order_acquire) != 0; });
        lock.lock();
        b.mainAsleep = true;
        b.posted.wait(lock, [&] { return !b.completions.empty() || b.inFlight == 0; });
        b.mainAsleep = false;
        b.mainWaiting = false;
      }
      if (b.completions.empty()) return any;
      fn = std::move(b.completions.front());
      b.completions.pop_front();
      b.queued.store(b.completions.size(), std::memory_order_release);
    }
    ++b.running;
    try {
      fn();
    } catch (...) {
      --b.running;
      throw;
    }
    --b.running;
    any = true;
  }
}

bool backgroundPending() {
  auto& b = background();
  std::lock_guard lock(b.mutex);
  return b.inFlight > 0 || !b.completions.empty();
}

bool completionsQueued() {
  auto& b = background();
  std::lock_guard lock(b.mutex);
  return !b.completions.empty();
}

// One source on the main context runs the completions. Workers only wake the context: the source
// is made and freed on the main thread, and what it looks at is guarded by our own lock.
void ensureCompletionSource() {
  static bool made = false;
  if (made) return;
  made = true;
  static GSourceFuncs funcs = {
      .prepare = [](GSource*, gint* timeout) -> gboolean {
        *timeout = -1;
        return completionsQueued();
      },
      .check = [](GSource*) -> gboolean { return completionsQueued(); },
      .dispatch = [](GSource*, GSourceFunc, gpointer) -> gboolean {
        runCompletions(false);
        return G_SOURCE_CONTINUE;
      },
      .finalize = nullptr,
      .closure_callback = nullptr,
      .closure_marshal = nullptr,
  };
  GSource* source = g_source_new(&funcs, sizeof(GSource));
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_attach(source, nullptr);
  g_source_unref(source);  // the context keeps it
}

}  // namespace

void backgroundWorkStarted() {
  ensureCompletionSource();
  auto& b = background();
  std::lock_guard lock(b.mutex);
  ++b.inFlight;
}

void postCompletion(std::function<void()> fn) {
  auto& b = background();
  bool notify, wakeLoop;
  {
    std::lock_guard lock(b.mutex);
    b.completions.push_back(std::move(fn));
    b.queued.store(b.completions.size(), std::memory_order_release);
    --b.inFlight;
    notify = b.mainAsleep;
    wakeLoop = !b.mainWaiting;
  }
  if (notify) b.posted.notify_all();
  if (wakeLoop) g_main_context_wakeup(nullptr);
}

bool settleBackgroundWork() {
  bool any = false;
  while (backgroundPending()) any = runCompletions(true) || any;
  return any;
}

namespace detail {
void settleBackgroundWorkUntil(const std::function<bool()>& done) {
  // Only from the top of the stack (a test's own code): inside a dispatch of the loop or a
  // completion, later completions would run in the middle of the code that waits, so a pending
  // future stays pending there and get() throws as it always has.
  if (g_main_depth() > 0 || background().running > 0) return;
  while (!done() && backgroundPending()) runCompletions(true);
}
}  // namespace detail

void postTask(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        auto* t = static_cast<std::function<void()>*>(p);
        auto call = std::move(*t);
        call();
        return G_SOURCE_REMOVE;
      },
      task, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

Future<void> nextTurn() {
  auto turn = std::make_shared<Completer<void>>();
  postTask([turn] { turn->complete(); });
  return turn->future();
}

bool drainPendingTasks() {
  bool any = false;
  for (;;) {
    if (g_main_context_iteration(nullptr, FALSE) || settleBackgroundWork()) {
      any = true;
      continue;
    }
    return any;
  }
}

namespace detail {
void runLoopStep() {
  if (g_main_context_iteration(nullptr, FALSE)) return;
  if (settleBackgroundWork()) return;
  if (FakeClock* fake = FakeClock::installed()) {
    if (fake->advanceToNext()) return;
    throw std::runtime_error("runUntil: the future can never complete (no tasks, no timers)");
  }
  g_main_context_iteration(nullptr, TRUE);
}
}  // namespace detail

}  // namespace base
