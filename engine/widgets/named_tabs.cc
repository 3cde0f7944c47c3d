/*
 * Shows a tab strip above its pages, both driven by one controller that is replaced when the list
 * of tab names changes. The state follows the names from initState and didUpdateWidget, so a
 * controller exists before build hands it to the two views. The controller's listener passes index
 * changes to onSelected and rebuilds. names_ stays the list the current controller was made for,
 * because indices are looked up in it.
 */
#include "engine/widgets/named_tabs.h"

#include <algorithm>
#include <memory>

#include "engine/core/controllers.h"
#include "engine/core/widget.h"
#include "engine/widgets/basic.h"

namespace ui {
namespace {

class NamedTabsWidget : public StatefulWidget {
 public:
  explicit NamedTabsWidget(NamedTabsProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  NamedTabsProps props;
  std::shared_ptr<StateBase> createState() const override;
};

std::vector<std::string> namesOf(const NamedTabsProps& p) {
  std::vector<std::string> names;
  names.reserve(p.tabs.size());
  for (const auto& t : p.tabs) names.push_back(t.name);
  return names;
}

class NamedTabsState : public State<NamedTabsWidget> {
 public:
  void initState() override { follow(namesOf(widget().props)); }
  void didUpdateWidget(const NamedTabsWidget&) override {
    auto names = namesOf(widget().props);
    // Only names and their order count, so a new page or colour keeps the controller and its
    // selection.
    if (names != names_) follow(std::move(names));
  }
  void dispose() override { drop(); }

  Widget build(BuildContext&) override {
    const NamedTabsProps& p = widget().props;
    if (p.tabs.empty()) return SizedBoxShrink();
    std::vector<Tab> tabs;
    std::vector<Widget> pages;
    for (const auto& t : p.tabs) {
      tabs.push_back(t.tab);
      // A tab without a page gets an empty box, which keeps the pages as many as the controller's
      // length.
      pages.push_back(t.page ? t.page : SizedBoxShrink());
    }
    std::vector<Widget> column;
    if (p.showStrip) {
      Widget strip = TabBar({.key = ValueKey("named-tabs-strip"),
                             .controller = controller_,
                             .tabs = std::move(tabs),
                             .isScrollable = p.tabs.size() > p.fixedUpTo,
                             .labelColor = p.labelColor,
                             .indicatorColor = p.indicatorColor});
      if (p.stripColor) strip = Container({.color = *p.stripColor, .child = std::move(strip)});
      column.push_back(std::move(strip));
    }
    column.push_back(Expanded({.child = TabBarView({.key = ValueKey("named-tabs-view"),
                                                    .controller = controller_,
                                                    .children = std::move(pages)})}));
    return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                   .children = std::move(column)});
  }

 private:
  void follow(std::vector<std::string> names) {
    int index = 0;
    if (controller_ && controller_->index() >= 0 &&
        controller_->index() < static_cast<int>(names_.size())) {
      // Read the old name before names_ is replaced: with c selected in a, b, c, a new list c, d
      // gives index 0.
      const std::string& was = names_[static_cast<std::size_t>(controller_->index())];
      auto at = std::find(names.begin(), names.end(), was);
      if (at != names.end()) index = static_cast<int>(at - names.begin());
    }
    drop();
    names_ = std::move(names);
    // An empty list still gets length 1; build returns before using that controller, and the
    // listener's range check stops names_ being indexed.
    controller_ = std::make_shared<TabController>(TabController::Options{
        .length = std::max<int>(1, static_cast<int>(names_.size())),
        .initialIndex = index,
        .vsync = this});
    // Starting from the restored index keeps a mere change of list from calling onSelected.
    reported_ = index;
    listener_ = controller_->addListener([this] {
      if (!mounted()) return;
      const int now = controller_->index();
      if (now != reported_ && now >= 0 && now < static_cast<int>(names_.size())) {
        reported_ = now;
        if (widget().props.onSelected) widget().props.onSelected(names_[static_cast<std::size_t>(now)]);
      }
      setState();
    });
  }
  void drop() {
    if (!controller_) return;
    // The listener captures this and the views may still share the controller, so resetting the
    // pointer alone would not detach it.
    controller_->removeListener(listener_);
    controller_.reset();
  }

  std::vector<std::string> names_;
  std::shared_ptr<TabController> controller_;
  base::Listenable::ListenerId listener_ = 0;
  int reported_ = 0;
};

std::shared_ptr<StateBase> NamedTabsWidget::createState() const {
  return std::make_shared<NamedTabsState>();
}

}  // namespace

Widget NamedTabs(NamedTabsProps p) {
  return make<NamedTabsWidget>(std::move(p));
}

}  // namespace ui
