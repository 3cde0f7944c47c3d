/*
 * Draws the board of roadside calls and keeps it current by asking the service again whenever the
 * list may have changed. A load marks the screen as loading, fetches the calls and ends in either
 * an error or a new list, and build turns that state into a spinner, a failure with a retry, an
 * empty message or the cards. The filter, the refresh button, pulling down, a finished intake and
 * the return from a call's detail all go through the same load. Loads may overlap, so each carries
 * a number and only the latest may change what is shown.
 */
#include "app/roadside/roadside_board_screen.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/roadside/roadside_intake_sheet.h"
#include "app/roadside/roadside_links.h"
#include "app/roadside/roadside_rules.h"
#include "app/services/roadside/roadside_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kHistory{0xe889}, kFilterOff{0xeb32}, kAddCall{0xe0e8}, kTruck{0xe558},
    kPlace{0xe55f}, kMap{0xe55b}, kCamera{0xe3b0};

// The screen can be left during any co_await, so _load, _takeCall and _open ask mounted() before
// they go on with this state.
class RoadsideBoardState : public State<RoadsideBoardScreen> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // Loading is tested first and the error second, so the list is drawn only after a successful
    // load. Calls from an earlier load stay in calls_ meanwhile but are hidden, by the spinner or
    // by the failure.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("roadside-loading")}));
    } else if (error_) {
      body = BaltruneLoadFailure("Could not load the roadside calls.", *error_,
                                 [this] { (void)_load(); }, "roadside-retry");
    } else {
      // Handing over the load's future keeps the pull indicator's callback pending until the calls
      // are in. Both children are scroll views, so an empty board can be pulled down too.
      body = RefreshIndicator({.onRefresh = [this] { return _load().future(); },
                               .child = calls_.empty() ? empty(theme) : list(theme)});
    }
    return Scaffold(
        {.appBar = BaltruneAppBar(
             {.title = "Roadside",
              .actions = {IconButton({.key = ValueKey("roadside-toggle-closed"),
                                      .onPressed =
                                          [this] {
                                            // Flipped before the load starts, because _load reads
                                            // the flag when it calls the service. The icon and
                                            // tooltip name what the next tap will do, not the
                                            // present filter.
                                            includeClosed_ = !includeClosed_;
                                            (void)_load();
                                          },
                                      .tooltip = includeClosed_ ? "Show open only"
                                                                : "Include closed calls",
                                      .child = Icon(includeClosed_ ? kFilterOff : kHistory)}),
                          IconButton({.key = ValueKey("roadside-refresh"),
                                      .onPressed = [this] { (void)_load(); },
                                      .tooltip = "Refresh",
                                      .child = Icon(Icons::refresh)})}}),
         .body = std::move(body),
         .floatingActionButton = FloatingActionButton::extended(
             {.key = ValueKey("roadside-take-call"),
              .onPressed = [this] { (void)_takeCall(); },
              .icon = Icon(kAddCall),
              .label = Text("Take a call")})});
  }

 private:
  // A ListView for a fixed message, since the RefreshIndicator around it needs something that
  // scrolls.
  Widget empty(const WexloomTheme& theme) {
    TextStyle muted = theme.bodyMedium();
    muted.color = theme.secondaryText();
    return ListView(
        {.key = ValueKey("roadside-empty"),
         .padding = EdgeInsets::fromLTRB(24, 64, 24, 96),
         .children = {Icon(kTruck, {.size = 64, .color = theme.secondaryText()}),
                      SizedBox({.height = 12}),
                      Text("Nobody is stranded right now.",
                           {.style = theme.titleMedium(), .textAlign = TextAlign::center}),
                      SizedBox({.height = 8}),
                      Text("Calls land here when a customer taps Roadside in the portal, or when "
                           "you take one over the phone.",
                           {.style = muted, .textAlign = TextAlign::center})}});
  }

  // The header counts open calls only. Two open and one closed give "2 people are waiting", one
  // open gives "1 person is waiting", and with closed calls alone the header is left out.
  Widget list(const WexloomTheme& theme) {
    std::vector<Widget> children;
    std::size_t open = 0;
    for (const auto& call : calls_) open += roadsideStatusIsOpen(call.status) ? 1 : 0;
    if (open > 0)
      children.push_back(Text(
          std::to_string(open) + (open == 1 ? " person is" : " people are") + " waiting",
          {.key = ValueKey("roadside-waiting-header"), .style = theme.titleMedium()}));
    // Read once, so that all cards measure their waiting time from the same moment. The times move
    // on only when the screen is built again.
    const base::DateTime now = base::DateTime::now();
    for (const auto& call : calls_) children.push_back(card(theme, call, now));
    return ListView({.key = ValueKey("roadside-list"),
                     // Room below the last card for the floating button.
                     .padding = EdgeInsets::fromLTRB(16, 16, 16, 96),
                     .children = std::move(children)});
  }

  // Lines are shown in the order they are pushed. A closed call loses its waiting line and its gap
  // but keeps its alerts and actions. The call is a reference into calls_, which the next load
  // replaces, so the handlers below capture copies.
  Widget card(const WexloomTheme& theme, const RoadsideCall& call,
              const base::DateTime& now) {
    const bool open = roadsideStatusIsOpen(call.status);
    TextStyle muted = theme.bodySmall();
    muted.color = theme.secondaryText();
    TextStyle alert = theme.bodySmall();
    alert.color = theme.error();
    std::vector<Widget> lines = {
        Row({.spacing = 8,
             .children = {Expanded({.child = Text(call.title(), {.style = theme.titleSmall()})}),
                          Chip({.label = Text(std::string(roadsideStatusLabel(call.status)),
                                              {.style = theme.labelSmall()})})}}),
        Row({.spacing = 6,
             .children = {Icon(kPlace, {.size = 18, .color = theme.secondaryText()}),
                          Expanded({.child = Text(call.locationLabel(),
                                                  {.style = theme.bodyMedium(),
                                                   .maxLines = 2,
                                                   .overflow = TextOverflow::ellipsis})})}}),
    };
    if (open) {
      // Separate spans in one text, so that only the part about a missing ETA takes the error
      // color and the waiting time stays muted.
      std::vector<TextSpan> spans = {
          {.text = "Waiting " + roadsideWaitingFor(call.createdAt, now), .style = muted}};
      // The promise is turned into local time before formatting, and only hour and minute are
      // printed, without a date.
      if (call.promisedEtaAt)
        spans.push_back({.text = " · promised " + intl::formatDate("jm", call.promisedEtaAt->toLocal()),
                         .style = muted});
      else
        spans.push_back({.text = " · no ETA promised yet", .style = alert});
      lines.push_back(RichText(TextSpan{.children = std::move(spans)},
                               {.key = ValueKey("roadside-call-waiting")}));
    }
    for (const auto& text : call.safetyAlerts())
      lines.push_back(Row({.spacing = 6,
                           .children = {Icon(Icons::warning, {.size = 16, .color = theme.error()}),
                                        Expanded({.child = Text(text, {.style = alert})})}}));
    if (open) {
      // Just the first gap fits the card, so the order in which readinessGaps lists them decides
      // what the dispatcher sees here; the detail screen lists them all.
      if (const auto gaps = call.readinessGaps(); !gaps.empty())
        lines.push_back(Text("Still need: " + gaps.front(),
                             {.key = ValueKey("roadside-call-gap"), .style = theme.bodySmall()}));
    }
    // Compact, so that the row's first icon stands near the card's text above it.
    const auto action = [](const char* key, IconData icon, const char* label,
                           std::function<void()> pressed) {
      return TextButton({.key = ValueKey(key),
                         .onPressed = std::move(pressed),
                         .style = {.padding = EdgeInsets::symmetric(8, 4)},
                         .child = Row({.mainAxisSize = MainAxisSize::min,
                                       .spacing = 4,
                                       .children = {Icon(icon, {.size = 18}), Text(label)}})});
    };
    std::vector<Widget> actions;
    if (call.latitude && call.longitude)
      actions.push_back(action("roadside-call-map", kMap, "Map",
                               [url = call.mapsUrl()] { openRoadsideLink(url); }));
    // Trimmed first, so a number made of blanks gives no button instead of a bare "tel:" link.
    if (const std::string phone = trimmedText(call.contactPhone); !phone.empty())
      actions.push_back(action("roadside-call-phone", Icons::phone, "Call",
                               [phone] { openRoadsideLink("tel:" + phone); }));
    // A count without a handler; a tap on it has no action of its own.
    if (!call.customerPhotoUrls.empty())
      actions.push_back(Row({.key = ValueKey("roadside-call-photos"),
                             .mainAxisSize = MainAxisSize::min,
                             .spacing = 4,
                             .children = {Icon(kCamera, {.size = 18, .color = theme.secondaryText()}),
                                          Text(std::to_string(call.customerPhotoUrls.size()),
                                               {.style = muted})}}));
    // An empty row would still be a child of the column and add its 6 pixels of spacing.
    if (!actions.empty()) lines.push_back(Row({.spacing = 8, .children = std::move(actions)}));
    const std::int64_t id = call.id;
    return Card({.key = ValueKey("roadside-call-" + std::to_string(id)),
                 .child = InkWell({.onTap = [this, id] { (void)_open(id); },
                                   .child = Padding(
                                       {.padding = EdgeInsets::all(12),
                                        .child = Column(
                                            {.crossAxisAlignment = CrossAxisAlignment::stretch,
                                             .mainAxisSize = MainAxisSize::min,
                                             .spacing = 6,
                                             .children = std::move(lines)})})})});
  }

  // Only the load started last is shown: a slower earlier one (the other filter) is dropped.
  Task<> _load() {
    // Say load 4 is waiting when the filter is tapped and load 5 starts. When 4 answers, its
    // number differs from loadSeq_ and it returns without touching anything, loading_ included, so
    // the spinner stays until 5 is done.
    const std::uint64_t seq = ++loadSeq_;
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    // The answer waits in locals until the check below has passed, so neither a late result nor a
    // late failure reaches the fields.
    std::vector<RoadsideCall> calls;
    std::optional<std::string> failure;
    try {
      // The argument is true when closed calls are to be left out, hence the negation.
      calls = co_await RoadsideService::instance().list(!includeClosed_);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted() || seq != loadSeq_) co_return;
    setState([&] {
      // After a failure calls_ keeps its old content, unseen behind the error, until a later load
      // succeeds.
      if (failure)
        error_ = std::move(failure);
      else
        calls_ = std::move(calls);
      loading_ = false;
    });
  }

  Task<> _takeCall() {
    // Reloads only when the sheet reports success; a dismissed sheet costs no read.
    if (co_await showRoadsideIntakeSheet(context(), widget().geolocation)) {
      if (mounted()) co_await _load();
    }
  }

  // Reloads whatever happened on the detail screen, since the status, the promised time or the
  // position can be changed there and nothing is handed back.
  Task<> _open(std::int64_t id) {
    co_await Router::of(context()).pushNamed("RoadsideCallDetail", {{"id", std::to_string(id)}});
    if (mounted()) co_await _load();
  }

  std::vector<RoadsideCall> calls_;
  std::optional<std::string> error_;
  std::uint64_t loadSeq_ = 0;
  // Starting as loading keeps the first frame from claiming that nobody is stranded before any
  // answer has come.
  bool loading_ = true, includeClosed_ = false;
};

}  // namespace

// The pointer is kept but not owned. It is used when a call is taken, long after construction, so
// a given geolocation must live as long as the screen.
RoadsideBoardScreen::RoadsideBoardScreen(device::Geolocation* geolocation, Key key)
    : StatefulWidget(std::move(key)), geolocation(geolocation) {}

std::shared_ptr<StateBase> RoadsideBoardScreen::createState() const {
  return std::make_shared<RoadsideBoardState>();
}

}  // namespace app
