#include "base/run_loop.h"

#include <glib.h>

#include <memory>

namespace base {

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
  while (g_main_context_iteration(nullptr, FALSE)) any = true;
  return any;
}

namespace detail {
void runLoopStep() {
  if (g_main_context_iteration(nullptr, FALSE)) return;
  if (FakeClock* fake = FakeClock::installed()) {
    if (fake->advanceToNext()) return;
    throw std::runtime_error("runUntil: the future can never complete (no tasks, no timers)");
  }
  g_main_context_iteration(nullptr, TRUE);
}
}  // namespace detail

}  // namespace base
