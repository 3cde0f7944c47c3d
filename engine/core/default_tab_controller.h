// A tab controller owned by the tree, for tab bars and tab views that are given none.
#pragma once

#include <memory>
#include <optional>

#include "engine/core/controllers.h"
#include "engine/core/element.h"

namespace ui {

struct DefaultTabControllerProps {
  Key key;
  int length = 1;
  int initialIndex = 0;
  std::optional<base::Duration> animationDuration;
  Widget child;
};

class DefaultTabController : public InheritedValue<std::shared_ptr<TabController>> {
 public:
  using InheritedValue::InheritedValue;
  // The nearest one above context; null when there is none. Holding it keeps the controller
  // alive after the scope replaces or drops it.
  static std::shared_ptr<TabController> maybeOf(BuildContext& context);
  // Throws std::logic_error when there is none.
  static TabController& of(BuildContext& context);
};

// Creates the controller with the scope and keeps it while the length stays; a new length makes a
// new controller that keeps the selected index where it still exists.
Widget DefaultTabController(DefaultTabControllerProps props);

}  // namespace ui
