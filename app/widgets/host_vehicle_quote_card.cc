/*
 * Builds a themed card from a host vehicle requirement, or an empty box when there is nothing to
 * print. The public function wraps a private stateless widget, which owns its copy of the
 * requirement and works out the text anew on each build.
 */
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
  _HostVehicleQuoteCard(HostVehicleSpec vehicle, Key key)
      : StatelessWidget(std::move(key)), vehicle(std::move(vehicle)) {}

  Widget build(BuildContext& context) const override {
    if (!vehicle.included || !vehicle.hasContent()) return SizedBox({});
    // Having content does not by itself promise any text, so the paragraphs are checked too;
    // otherwise the title could stand over an empty card.
    const std::vector<std::string> paragraphs = vehicle.resolved().quoteParagraphs();
    if (paragraphs.empty()) return SizedBox({});
    const auto& theme = WexloomTheme::of(context);
    // The title comes from the requirement as given, the paragraphs from its resolved form.
    std::vector<Widget> children = {Padding(
        {.padding = EdgeInsets::fromLTRB(0, 0, 0, 8),
         .child = Text(vehicle.sectionTitle(), {.style = theme.titleMedium()})})};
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

  HostVehicleSpec vehicle;
};

}  // namespace

// Both arguments are taken by value and moved on, so the caller's requirement need not outlive the
// card.
Widget HostVehicleQuoteCard(HostVehicleSpec vehicle, Key key) {
  return std::make_shared<_HostVehicleQuoteCard>(std::move(vehicle), std::move(key));
}

}  // namespace app
