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
       .listenable = &controller->animation(),
       .builder = [props, controller](BuildContext& c, const Widget&) -> Widget {
         TabBarProps q = *props;
         if (!q.indicatorColor) q.indicatorColor = Theme::of(c).colorScheme.primary;
         q.animationValue = controller->animationValue();
         q.index = controller->index();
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
         q.tabs.clear();
         return makePrimitive(std::move(q), std::move(tabs));
       }});
}

Widget TabBarView(TabBarViewProps p) {
  auto controller = p.controller;
  auto props = std::make_shared<TabBarViewProps>(std::move(p));
  return ListenableBuilder({.key = props->key,
                            .listenable = controller.get(),
                            .builder = [props, controller](BuildContext&, const Widget&) -> Widget {
                              TabBarViewProps q = *props;
                              q.index = controller->index();
                              Widget page = q.index < static_cast<int>(q.children.size())
                                                ? q.children[q.index]
                                                : nullptr;
                              q.children.clear();
                              return makePrimitive(std::move(q), nonNull({page}), {});
                            }});
}

}  // namespace ui
