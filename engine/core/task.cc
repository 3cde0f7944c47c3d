/*
 * Drives Task frames from the main loop and builds reloadWhenNotified on top of them. A waiting
 * frame ends either in close() or in a posted destroyLater, and its done flag keeps a second party
 * from destroying or resuming it. The reload loop is itself a Task of the state, so dispose ends
 * it the same way.
 */
#include "engine/core/task.h"

#include "base/run_loop.h"
#include "engine/core/binding.h"

namespace ui::detail {

void TaskScope::close() {
  alive_ = false;
  // Destroying a frame runs the destructors of its locals, and what they reach may call remove();
  // the loop walks its own list.
  auto frames = std::move(frames_);
  frames_.clear();
  for (auto& f : frames) {
    // A Task running right now (its state disposed from inside it) goes at its next suspension.
    if (f->done || f->running) continue;
    f->done = true;
    f->handle.destroy();
  }
}

void resumeLater(std::weak_ptr<TaskScope> scope, std::shared_ptr<TaskFrame> frame) {
  base::postTask([scope = std::move(scope), frame = std::move(frame)] {
    auto s = scope.lock();
    if (!s || !s->alive() || frame->done) return;
    frame->running = true;
    if (Binding* b = s->binding ? *s->binding : nullptr) {
      Binding::Scope in(*b);
      frame->handle.resume();
      return;
    }
    frame->handle.resume();
  });
}

void destroyLater(std::shared_ptr<TaskFrame> frame) {
  base::postTask([frame = std::move(frame)] {
    if (frame->done) return;
    frame->done = true;
    frame->handle.destroy();
  });
}

}  // namespace ui::detail

namespace ui {

namespace {

struct Reloads {
  std::function<base::Future<void>()> reload;
  bool running = false;
  bool again = false;
};

Task<> runReloads(StateBase& /*owner*/, std::shared_ptr<Reloads> r) {
  do {
    // Cleared before the reload starts, so a notice arriving during it survives to the loop's
    // test.
    r->again = false;
    try {
      co_await r->reload();
    } catch (...) {
      base::reportUnhandledError(std::current_exception());
    }
  } while (r->again);
  r->running = false;
}

}  // namespace

void reloadWhenNotified(StateBase& state, std::vector<std::shared_ptr<base::Listenable>> sources,
                        std::function<base::Future<void>()> reload) {
  auto r = std::make_shared<Reloads>(Reloads{.reload = std::move(reload)});
  // The listeners go at dispose, so the state is there whenever one runs.
  StateBase* owner = &state;
  auto onNotice = [r, owner] {
    if (r->running) {
      r->again = true;
      return;
    }
    r->running = true;
    (void)runReloads(*owner, r);
  };
  for (auto& source : sources) state.listenTo(std::move(source), onNotice);
}

}  // namespace ui
