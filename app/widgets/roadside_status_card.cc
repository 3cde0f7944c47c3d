/*
 * Shows a roadside call as a card: service type and status chip, a sentence on the status, then
 * whatever optional details the call has. The build method collects these as a list of lines from
 * top to bottom, and a detail without data adds no line, so no gap is left for it.
 */
#include "app/widgets/roadside_status_card.h"

#include <string>
#include <utility>
#include <vector>

#include "app/utils/unicode_text.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/roadside_photo_strip.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

// Has no default case, so a compiler that checks enum switches can point out a status added
// without a sentence. The views returned refer to string literals and stay valid for the whole
// run.
std::string_view roadsideStatusSentence(RoadsideStatus status) {
  switch (status) {
    case RoadsideStatus::newCall: return "We have your request and are assigning a truck.";
    case RoadsideStatus::dispatched: return "A technician is assigned to you.";
    case RoadsideStatus::enRoute: return "Your technician is on the way.";
    case RoadsideStatus::onSite: return "Your technician is with your vehicle.";
    case RoadsideStatus::completed: return "Service complete.";
    case RoadsideStatus::canceled: return "This request was canceled.";
  }
  // Reached only for a value outside the listed statuses.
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
  // Needs both a promised time and an open call, so a finished call that still carries a promised
  // time shows no arrival line. The time is converted to the local zone before it is formatted as
  // hour and minute.
  if (call.promisedEtaAt && call.isOpen()) {
    lines.push_back(Text("Estimated arrival " + intl::formatDate("jm", call.promisedEtaAt->toLocal()),
                         {.key = ValueKey("roadside-eta"),
                          .style = theme.bodyMedium().merge({.fontWeight = 700})}));
  }
  // A missing note and one of only blanks both end up empty here and add no line; "  Exit 12 " is
  // shown as "Exit 12".
  const std::string note = trimText(call.locationNote.value_or(""));
  if (!note.empty()) {
    lines.push_back(Text(note, {.key = ValueKey("roadside-location"),
                                .style = theme.bodySmall().merge({.color = theme.secondaryText()})}));
  }
  // The two strips need different names, since their keys are built from them and both can appear
  // in one card. Neither passes a header function, so their photos are requested with an empty
  // header list.
  if (!call.customerPhotoUrls.empty())
    lines.push_back(RoadsidePhotoStrip(
        {.strip = "sent", .title = "What you sent us", .urls = call.customerPhotoUrls}));
  if (!call.afterPhotoUrls.empty())
    lines.push_back(RoadsidePhotoStrip(
        {.strip = "finished", .title = "Finished work", .urls = call.afterPhotoUrls}));
  return Card({.child = Padding({.padding = EdgeInsets::all(12),
                                 .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                  .mainAxisSize = MainAxisSize::min,
                                                  .spacing = 6,
                                                  .children = std::move(lines)})})});
}

}  // namespace app
