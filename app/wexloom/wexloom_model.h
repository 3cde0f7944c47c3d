// The base of generated screen models and the small controllers they hold.
#pragma once

#include <memory>
#include <optional>
#include <utility>

#include "app/wexloom/stopwatch.h"
#include "base/change_notifier.h"
#include "engine/core/forward.h"

namespace app {

// A screen model, generic over the screen it serves. Each opening of a screen builds its own model.
template <typename Screen>
class WexloomModel {
 public:
  virtual ~WexloomModel() = default;
  virtual void initState(ui::BuildContext& context) = 0;
  virtual void dispose() = 0;

  bool initialised() const { return initialised_; }

  // Runs initState the first time only; createModel calls it.
  void initOnce(ui::BuildContext& context) {
    if (initialised_) return;
    initState(context);
    initialised_ = true;
  }

 private:
  bool initialised_ = false;
};

// Builds a model with the builder (returning a shared pointer) and initialises it for the screen.
template <typename Builder>
auto createModel(ui::BuildContext& context, Builder&& builder) {
  auto model = std::forward<Builder>(builder)();
  model->initOnce(context);
  return model;
}

// Holds the current value of a generated form field.
template <typename T>
class FormFieldController : public base::ValueNotifier<std::optional<T>> {
 public:
  explicit FormFieldController(std::optional<T> initialValue = std::nullopt)
      : base::ValueNotifier<std::optional<T>>(std::move(initialValue)) {}
};

// A change notifier that owns one stop-watch.
class WexloomTimerController : public base::ChangeNotifier {
 public:
  Stopwatch& timer() { return timer_; }
  bool disposed() const { return disposed_; }
  // The stop-watch goes first, then the notifier itself.
  void dispose();

 private:
  Stopwatch timer_;
  bool disposed_ = false;
};

}  // namespace app
