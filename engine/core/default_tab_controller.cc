/*
 * Creates a TabController inside a stateful scope and passes it down the tree as an inherited
 * value, where maybeOf and of find it. Both lookups register the calling context as a dependent of
 * that value. The scope's state owns one share of the controller and replaces it when the tab
 * count changes.
 */
#include "engine/core/default_tab_controller.h"

#include <algorithm>
#include <stdexcept>

namespace ui {

std::shared_ptr<TabController> DefaultTabController::maybeOf(BuildContext& context) {
  auto* w = context.dependOnInherited<DefaultTabController>();
  return w ? w->value() : nullptr;
}

TabController& DefaultTabController::of(BuildContext& context) {
  if (auto c = maybeOf(context)) return *c;
  throw std::logic_error("DefaultTabController::of: no DefaultTabController above this widget");
}

namespace {

class DefaultTabScope : public StatefulWidget {
 public:
  explicit DefaultTabScope(DefaultTabControllerProps p)
      : StatefulWidget(p.key), props(std::move(p)) {}
  DefaultTabControllerProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class DefaultTabScopeState : public State<DefaultTabScope> {
 public:
  void initState() override { controller_ = make(widget().props.initialIndex); }
  void didUpdateWidget(const DefaultTabScope& old) override {
    // Only the length is compared: a new initialIndex or animationDuration has no effect on a
    // controller already made.
    if (old.props.length == widget().props.length) return;
    // With tab 4 selected, going from 5 tabs to 3 keeps index min(4, 2) = 2.
    int keep = std::min(controller_->index(), std::max(0, widget().props.length - 1));
    controller_ = make(keep);
  }
  void dispose() override { controller_.reset(); }
  Widget build(BuildContext&) override {
    // The word class is needed because the function of the same name hides the type.
    return std::make_shared<const class DefaultTabController>(controller_, widget().props.child);
  }

 private:
  std::shared_ptr<TabController> make(int index) {
    TabController::Options o{.length = widget().props.length, .initialIndex = index, .vsync = this};
    if (widget().props.animationDuration) o.animationDuration = *widget().props.animationDuration;
    return std::make_shared<TabController>(o);
  }
  std::shared_ptr<TabController> controller_;
};

std::shared_ptr<StateBase> DefaultTabScope::createState() const {
  return std::make_shared<DefaultTabScopeState>();
}

}  // namespace

Widget DefaultTabController(DefaultTabControllerProps props) {
  return make<DefaultTabScope>(std::move(props));
}

}  // namespace ui
