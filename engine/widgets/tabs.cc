#include "engine/widgets/tabs.h"

#include "engine/core/builders.h"
#include "engine/core/theme.h"
#include "engine/widgets/basic.h"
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
           tabs.push_back(GestureDetector({.onTap =
                                               [controller, index, onTap] {
                                                 controller->animateTo(index);
                                                 if (onTap) onTap(index);
                                               },
                                           .child = content}));
         }
         return makePrimitive(bar, std::move(tabs));
       }});
}

Widget TabBarView(TabBarViewProps p) {
  auto controller = p.controller;
  auto props = std::make_shared<TabBarViewProps>(std::move(p));
  return ListenableBuilder(
      {.key = props->key,
       .listenable = controller,
       .builder = [props, controller](BuildContext&, const Widget&) -> Widget {
         int index = controller->index();
         const auto& pages = props->children;
         Widget page = index < static_cast<int>(pages.size()) ? pages[index] : nullptr;
         return makePrimitive(TabBarViewPrimitiveProps{.index = index}, nonNull({page}), {});
       }});
}

}  // namespace ui
