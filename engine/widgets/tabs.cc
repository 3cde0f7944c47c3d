#include "engine/widgets/tabs.h"

#include <cmath>
#include <stdexcept>

#include "engine/core/builders.h"
#include "engine/core/default_tab_controller.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/page_view.h"
#include "engine/widgets/text.h"

namespace ui {

Widget TabBar(TabBarProps p) {
  auto controller = p.controller;
  auto props = std::make_shared<TabBarProps>(std::move(p));
  return ListenableBuilder(
      {.key = props->key,
       // The animation lives in the controller, so the pointer to it shares the controller.
       .listenable = std::shared_ptr<Listenable>(controller, &controller->animation()),
       .builder = [props, controller](BuildContext& c, const Widget&) -> Widget {
         const TabBarProps& q = *props;
         TabBarPrimitiveProps bar{
             .isScrollable = q.isScrollable,
             .labelColor = q.labelColor,
             .indicatorColor = q.indicatorColor.value_or(Theme::of(c).colorScheme.primary),
             .index = controller->index(),
             .animationValue = controller->animationValue()};
         std::vector<Widget> tabs;
         for (std::size_t i = 0; i < q.tabs.size(); ++i) {
           int index = static_cast<int>(i);
           auto onTap = q.onTap;
           Widget content =
               q.tabs[i].child
                   ? q.tabs[i].child
                   : Column({.mainAxisSize = MainAxisSize::min,
                             .children = nonNull({q.tabs[i].icon, q.tabs[i].text.empty()
                                                                      ? nullptr
                                                                      : Text(q.tabs[i].text)})});
           // The whole tab takes the tap; its label sits in the middle of it.
           tabs.push_back(GestureDetector({.onTap =
                                               [controller, index, onTap] {
                                                 controller->animateTo(index);
                                                 if (onTap) onTap(index);
                                               },
                                           .child = Center(content)}));
         }
         return makePrimitive(bar, std::move(tabs));
       }});
}

namespace {

// The tab view keeps a page controller in step with the tab controller: a tab change moves the
// pages along the tab animation, and a drag of the pages moves the tab indicator with it and
// selects the tab the pages settle on.
class TabBarViewWidget : public StatefulWidget {
 public:
  explicit TabBarViewWidget(TabBarViewProps p) : StatefulWidget(p.key), props(std::move(p)) {}
  TabBarViewProps props;
  std::shared_ptr<StateBase> createState() const override;
};

class TabBarViewState : public State<TabBarViewWidget> {
 public:
  void initState() override {
    pages_ = PageController::create();
    pagesListener_ = pages_->addListener([this] { pagesMoved(); });
  }
  void dispose() override {
    unfollow();
    pages_->removeListener(pagesListener_);
  }

  Widget build(BuildContext& context) override {
    auto tabs = widget().props.controller ? widget().props.controller
                                          : DefaultTabController::maybeOf(context);
    if (!tabs) throw std::logic_error("TabBarView: no controller and no DefaultTabController");
    if (tabs != tabs_) follow(tabs);
    return makePrimitive(TabBarViewPrimitiveProps{.index = tabs_->index()},
                         {PageView({.controller = pages_, .children = widget().props.children})});
  }

 private:
  void follow(std::shared_ptr<TabController> tabs) {
    unfollow();
    tabs_ = std::move(tabs);
    indexListener_ = tabs_->addListener([this] { setState([] {}); });
    animationListener_ = tabs_->animation().addListener([this] { tabMoved(); });
    // Before the first build the view has no pages yet; the start page is the tab's.
    syncing_ = true;
    pages_->setPage(tabs_->animationValue());
    syncing_ = false;
  }
  void unfollow() {
    if (!tabs_) return;
    tabs_->removeListener(indexListener_);
    tabs_->animation().removeListener(animationListener_);
    tabs_.reset();
  }
  void tabMoved() {
    if (syncing_) return;
    syncing_ = true;
    pages_->setPage(tabs_->animationValue());
    syncing_ = false;
  }
  void pagesMoved() {
    if (syncing_ || !tabs_) return;
    syncing_ = true;
    double page = pages_->rawPage();
    int nearest = int(std::lround(page));
    if (page == nearest && nearest != tabs_->index())
      tabs_->setIndex(nearest);
    else
      tabs_->animation().setValue(page);
    syncing_ = false;
  }

  std::shared_ptr<PageController> pages_;
  base::Listenable::ListenerId pagesListener_ = 0;
  std::shared_ptr<TabController> tabs_;
  base::Listenable::ListenerId indexListener_ = 0, animationListener_ = 0;
  bool syncing_ = false;
};

std::shared_ptr<StateBase> TabBarViewWidget::createState() const {
  return std::make_shared<TabBarViewState>();
}

}  // namespace

Widget TabBarView(TabBarViewProps p) {
  return make<TabBarViewWidget>(std::move(p));
}

}  // namespace ui
