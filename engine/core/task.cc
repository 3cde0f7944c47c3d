#include "engine/core/task.h"

#include "base/run_loop.h"
#include "engine/core/binding.h"

namespace ui::detail {

void TaskScope::close() {
  alive_ = false;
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
