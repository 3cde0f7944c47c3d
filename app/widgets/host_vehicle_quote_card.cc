#include "app/widgets/host_vehicle_quote_card.h"

#include <string>
#include <utility>
#include <vector>

#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

class _HostVehicleQuoteCard : public StatelessWidget {
 public:
  _HostVehicleQuoteCard(HostVehicleSpec spec, Key key)
      : StatelessWidget(std::move(key)), spec(std::move(spec)) {}

  Widget build(BuildContext& context) const override {
    if (!spec.included || !spec.hasContent()) return SizedBox({});
    const std::vector<std::string> paragraphs = spec.resolved().quoteParagraphs();
    if (paragraphs.empty()) return SizedBox({});
    const auto& theme = WexloomTheme::of(context);
    std::vector<Widget> children = {Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
         .child = Text(spec.sectionTitle(), {.style = theme.titleMedium()})})};
    for (const std::string& paragraph : paragraphs) {
      children.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 6),
                                  .child = Text(paragraph, {.style = theme.bodyMedium()})}));
    }
    return Card({.color = theme.secondaryBackground(),
                 .margin = EdgeInsets::all(0),
                 .child = Padding({.padding = EdgeInsets::all(16),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .children = std::move(children)})})});
  }

  HostVehicleSpec spec;
};

}  // namespace

Widget HostVehicleQuoteCard(HostVehicleSpec spec, Key key) {
  return std::make_shared<_HostVehicleQuoteCard>(std::move(spec), std::move(key));
}

}  // namespace app
