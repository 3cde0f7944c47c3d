#include "app/widgets/roadside_status_card.h"

#include <string>
#include <utility>
#include <vector>

#include "app/utils/network_image_loader.h"
#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kBrokenImage{0xe3ad};
constexpr double kThumb = 80;

Widget photoStrip(BuildContext& context, const std::string& strip, const char* title,
                  const std::vector<std::string>& urls) {
  const auto& theme = WexloomTheme::of(context);
  const Color muted = theme.secondaryText();
  const Color box = theme.alternate();
  std::vector<Widget> thumbs;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    const auto broken = [muted, box](BuildContext&) {
      return Container({.alignment = Alignments::center,
                        .color = box,
                        .width = kThumb,
                        .height = kThumb,
                        .child = Icon(kBrokenImage, {.color = muted})});
    };
    // Only web addresses are fetched; anything else (a local file, a script) shows as broken.
    Widget picture = NetworkImageLoader::isFetchable(urls[i])
                         ? ImageNetwork(urls[i], {.width = kThumb,
                                                  .height = kThumb,
                                                  .fit = BoxFit::cover,
                                                  .errorBuilder = broken})
                         : broken(context);
    thumbs.push_back(Padding(
        {.key = ValueKey("roadside-photo-" + strip + "-" + std::to_string(i)),
         .padding = EdgeInsets::fromLTRB(0, 0, 8, 0),
         .child = ClipRRect({.borderRadius = BorderRadius::circular(8), .child = picture})}));
  }
  return Column({.key = ValueKey("roadside-" + strip + "-photos"),
                 .crossAxisAlignment = CrossAxisAlignment::start,
                 .mainAxisSize = MainAxisSize::min,
                 .spacing = 4,
                 .children = {Text(title, {.style = theme.labelMedium()}),
                              SizedBox({.height = kThumb,
                                        .child = ListView({.scrollDirection = Axis::horizontal,
                                                           .children = std::move(thumbs)})})}});
}

}  // namespace

std::string_view roadsideStatusSentence(RoadsideStatus status) {
  switch (status) {
    case RoadsideStatus::newCall: return "We have your request and are assigning a truck.";
    case RoadsideStatus::dispatched: return "A technician is assigned to you.";
    case RoadsideStatus::enRoute: return "Your technician is on the way.";
    case RoadsideStatus::onSite: return "Your technician is with your vehicle.";
    case RoadsideStatus::completed: return "Service complete.";
    case RoadsideStatus::canceled: return "This request was canceled.";
  }
  return "";
}

RoadsideStatusCard::RoadsideStatusCard(PortalRoadsideCall call, ui::Key key)
    : StatelessWidget(std::move(key)), call(std::move(call)) {}

Widget RoadsideStatusCard::build(BuildContext& context) const {
  const auto& theme = WexloomTheme::of(context);
  std::vector<Widget> lines{
      Row({.children = {Expanded({.child = Text(std::string(roadsideServiceTypeLabel(
                                                    call.serviceType)),
                                                {.style = theme.titleMedium()})}),
                        Chip({.key = ValueKey("roadside-status-chip"),
                              .label = Text(std::string(roadsideStatusLabel(call.status)),
                                            {.style = theme.labelSmall()})})}}),
      Text(std::string(roadsideStatusSentence(call.status)), {.style = theme.bodyMedium()}),
  };
  if (call.promisedEtaAt && call.isOpen()) {
    lines.push_back(Text("Estimated arrival " + intl::formatDate("jm", call.promisedEtaAt->toLocal()),
                         {.key = ValueKey("roadside-eta"),
                          .style = theme.bodyMedium().merge({.fontWeight = 700})}));
  }
  const std::string note = trimText(call.locationNote.value_or(""));
  if (!note.empty()) {
    lines.push_back(Text(note, {.key = ValueKey("roadside-location"),
                                .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  }
  if (!call.customerPhotoUrls.empty())
    lines.push_back(photoStrip(context, "sent", "What you sent us", call.customerPhotoUrls));
  if (!call.afterPhotoUrls.empty())
    lines.push_back(photoStrip(context, "finished", "Finished work", call.afterPhotoUrls));
  return Card({.child = Padding({.padding = EdgeInsets::all(12),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 6,
                                                  .children = std::move(lines)})})});
}

}  // namespace app
