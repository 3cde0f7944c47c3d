// Snack bars and the ScaffoldMessenger that queues and shows them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/future.h"
#include "engine/core/element.h"
#include "engine/core/geometry.h"

namespace ui {

struct SnackBarAction {
  std::string label;
  std::function<void()> onPressed;
};
struct SnackBarProps {
  Key key;
  Widget content;
  base::Duration duration = std::chrono::seconds(4);
  std::optional<Color> backgroundColor;  // none: the theme's on-surface
  std::optional<SnackBarAction> action;
  bool persist = false;  // stays until hidden
  bool showCloseIcon = false;
};
// What a renderer draws for the bar on show: its colour resolved against the theme; the content,
// the action and the close button are its children.
struct SnackBarPrimitiveProps {
  static constexpr const char* kind = "SnackBar";
  Color backgroundColor;
};
std::shared_ptr<const SnackBarProps> SnackBar(SnackBarProps p);
// What a renderer draws for the messenger: its child (slot "child") with the shown bar (slot
// "snackBar") over its bottom edge. A scaffold under it whose bottom edge the bar covers moves its
// floating button up out of the bar's way.
struct SnackBarHostProps {
  static constexpr const char* kind = "SnackBarHost";
};

enum class SnackBarClosedReason { timeout, action, hide, remove, dismiss };

class ScaffoldMessengerState : public State<class ScaffoldMessengerWidget> {
 public:
  // Queues the bar; one shows at a time. Resolves when it closes.
  base::Future<SnackBarClosedReason> showSnackBar(std::shared_ptr<const SnackBarProps> bar);
  void hideCurrentSnackBar(SnackBarClosedReason reason = SnackBarClosedReason::hide);
  void removeCurrentSnackBar() { hideCurrentSnackBar(SnackBarClosedReason::remove); }
  void clearSnackBars();
  const SnackBarProps* current() const {
    return queue_.empty() ? nullptr : queue_.front().bar.get();
  }

  Widget build(BuildContext& c) override;
  void dispose() override;

 private:
  struct Entry {
    std::shared_ptr<const SnackBarProps> bar;
    std::shared_ptr<base::Completer<SnackBarClosedReason>> done;
  };
  void startTimer();
  std::vector<Entry> queue_;
  base::Timer timer_;
};
class ScaffoldMessengerWidget : public StatefulWidget {
 public:
  ScaffoldMessengerWidget(Widget child, Key key)
      : StatefulWidget(std::move(key)), child(std::move(child)) {}
  Widget child;
  std::shared_ptr<StateBase> createState() const override {
    return std::make_shared<ScaffoldMessengerState>();
  }
};
class ScaffoldMessenger {
 public:
  // The nearest host; throws when there is none.
  static ScaffoldMessengerState& of(BuildContext& context);
};
// The snack-bar host; App puts one above the navigator so bars survive navigation.
Widget ScaffoldMessenger(Widget child, Key key = {});

}  // namespace ui
