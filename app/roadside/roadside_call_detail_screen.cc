/*
 * Shows one roadside call in full and lets the user set its status, promise an arrival, pin its
 * position or copy the customer's photos to its job. A load fetches the call, and the job's photos
 * if it has a job, and build draws a spinner, a failure, a notice that the call is gone or the
 * sections. Changes go through one runner that admits a single change at a time, lets the service
 * store it and then loads again, so the page shows what was stored and not what was tapped. Links
 * to the map and the phone stay usable meanwhile.
 */
#include "app/roadside/roadside_call_detail_screen.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/roadside/roadside_links.h"
#include "app/roadside/roadside_rules.h"
#include "app/services/roadside/roadside_service.h"
#include "app/utils/failure_text.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "app/widgets/roadside_photo_strip.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/chip.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

using namespace ui;

namespace {

const IconData kAccessTime{0xe192}, kPinHere{0xe55c}, kNavigation{0xe55d};
constexpr double kThumb = 96;

// Job photos come as records while the customer's photos are plain URLs already; the strips take
// URLs, in the order given.
std::vector<std::string> urlsOf(const std::vector<StagedJobPhoto>& photos) {
  std::vector<std::string> urls;
  for (const auto& photo : photos) urls.push_back(photo.fileUrl());
  return urls;
}

class RoadsideCallDetailState : public State<RoadsideCallDetailScreen> {
 public:
  void initState() override { (void)_load(); }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    Widget body;
    // The order of these tests matters. call_ is also empty during the first load and after a
    // first load that failed, so it means "gone" only once both are ruled out. The last branch
    // alone calls sections, which dereferences call_.
    if (loading_) {
      body = Center(CircularProgressIndicator({.key = ValueKey("roadside-detail-loading")}));
    } else if (error_) {
      body = BaltruneLoadFailure("Could not load this call.", *error_,
                                 [this] {
                                   // Set here because _load does not raise the flag itself: a
                                   // reload after a change or a pull keeps the sections in view,
                                   // while a retry should replace the failure with the spinner.
                                   setState([&] { loading_ = true; });
                                   (void)_load();
                                 },
                                 "roadside-detail-retry");
    } else if (!call_) {
      body = Center(Text("That call is gone.", {.key = ValueKey("roadside-detail-gone"),
                                                 .style = theme.bodyLarge()}));
    } else {
      body = RefreshIndicator({.onRefresh = [this] { return _load().future(); },
                               .child = ListView({.key = ValueKey("roadside-detail-list"),
                                                  .padding = EdgeInsets::all(16),
                                                  .children = sections(context, theme)})});
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Roadside call"}), .body = std::move(body)});
  }

 private:
  // Every control that changes the call is off while one change runs.
  std::function<void()> whenIdle(std::function<void()> action) {
    // An empty handler turns the button off. _run tests busy_ as well, so a handler from before
    // the rebuild cannot start a second change.
    return busy_ ? std::function<void()>() : std::move(action);
  }

  static Widget card(std::vector<Widget> lines, Key key = {}) {
    return Card({.key = std::move(key),
                 .child = Padding({.padding = EdgeInsets::all(12),
                                   .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                    .mainAxisSize = MainAxisSize::min,
                                                    .spacing = 6,
                                                    .children = std::move(lines)})})});
  }

  // Callers check for an empty list first; without that the card would show its title alone.
  static Widget bullets(const WexloomTheme& theme, const char* title,
                        const std::vector<std::string>& texts, const char* key) {
    std::vector<Widget> lines = {Text(title, {.style = theme.titleSmall()})};
    for (const auto& text : texts) lines.push_back(Text("• " + text, {.style = theme.bodyMedium()}));
    return card(std::move(lines), ValueKey(key));
  }

  // Builds the page from top to bottom as one flat list and needs call_ to be set. The reference
  // into call_ is good for this build only, as a load may replace the call while the buttons still
  // exist, so the handlers capture copies or this.
  std::vector<Widget> sections(BuildContext& context, const WexloomTheme& theme) {
    const RoadsideCall& call = *call_;
    TextStyle muted = theme.bodyMedium();
    muted.color = theme.secondaryText();
    std::vector<Widget> out = {
        Text(call.title(), {.style = theme.headlineSmall()}),
        Text(std::string(roadsideStatusLabel(call.status)),
             {.key = ValueKey("roadside-detail-status"), .style = muted}),
    };
    const auto alerts = call.safetyAlerts();
    // The index keeps the keys apart: two alerts get roadside-detail-alert-0 and
    // roadside-detail-alert-1. Alerts are shown for closed calls too.
    for (std::size_t i = 0; i < alerts.size(); ++i) {
      TextStyle bold = theme.bodyMedium();
      bold.color = theme.error();
      bold.fontWeight = 700;
      out.push_back(Container(
          {.key = ValueKey("roadside-detail-alert-" + std::to_string(i)),
           .padding = EdgeInsets::all(10),
           .decoration = BoxDecoration{.color = theme.error().withOpacity(0.1),
                                       .borderRadius = BorderRadius::circular(8)},
           .child = Row({.spacing = 8,
                         .children = {Icon(Icons::warning, {.color = theme.error()}),
                                      Expanded({.child = Text(alerts[i], {.style = bold})})}})}));
    }

    std::vector<Widget> location = {
        Text("Location", {.style = theme.titleSmall()}),
        Text(call.locationLabel(), {.key = ValueKey("roadside-detail-location")})};
    // Source and accuracy are each optional. Both are joined by a dot, one stands alone, and with
    // neither the line is left out. At most two entries are pushed, so fix[1] is the last there
    // can be.
    std::vector<std::string> fix;
    if (call.locationSource) fix.emplace_back(roadsideLocationSourceLabel(*call.locationSource));
    if (auto accuracy = call.accuracyLabel()) fix.push_back(*accuracy);
    if (!fix.empty()) {
      TextStyle small = theme.bodySmall();
      small.color = theme.secondaryText();
      std::string line = fix.front();
      if (fix.size() > 1) line += " · " + fix[1];
      location.push_back(Text(line, {.key = ValueKey("roadside-detail-fix"), .style = small}));
    }
    std::vector<Widget> locationButtons;
    // Navigating needs both coordinates, but the pin button below is added regardless, since it is
    // how a call without a position gets one.
    if (call.latitude && call.longitude)
      locationButtons.push_back(OutlinedButton(
          {.key = ValueKey("roadside-detail-navigate"),
           .onPressed = [url = call.mapsUrl()] { openRoadsideLink(url); },
           .child = Row({.mainAxisSize = MainAxisSize::min,
                         .spacing = 6,
                         .children = {Icon(kNavigation, {.size = 18}), Text("Navigate")}})}));
    locationButtons.push_back(OutlinedButton(
        {.key = ValueKey("roadside-detail-pin"),
         .onPressed = whenIdle([this] { (void)_repin(); }),
         .child = Row({.mainAxisSize = MainAxisSize::min,
                       .spacing = 6,
                       .children = {Icon(kPinHere, {.size = 18}), Text("Pin where I am")}})}));
    location.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(locationButtons)}));
    out.push_back(card(std::move(location)));

    std::vector<Widget> chips;
    // Every status is offered whatever the present one is, so a call can be moved back as well as
    // on. The bool is ignored: a tap on the selected chip stores the same status again and never
    // clears it. Chips go off through enabled, not through an empty handler.
    for (const auto status : kRoadsideStatuses)
      chips.push_back(Chip({.key = ValueKey("roadside-detail-status-" +
                                            std::string(roadsideStatusWire(status))),
                            .label = Text(std::string(roadsideStatusLabel(status))),
                            .selected = status == call.status,
                            .onSelected = [this, status](bool) { (void)_setStatus(status); },
                            .enabled = !busy_}));
    // The button's label doubles as the display of the promise; pressing it opens the picker in
    // both cases, so a promise can be replaced.
    const std::string eta = call.promisedEtaAt
                                ? intl::formatDate("jm", call.promisedEtaAt->toLocal())
                                : std::string("Promise an ETA");
    out.push_back(card({Row({.children = {Expanded({.child = Text("Progress",
                                                                  {.style = theme.titleSmall()})}),
                                          TextButton({.key = ValueKey("roadside-detail-eta"),
                                                      .onPressed = whenIdle(
                                                          [this] { (void)_promiseEta(); }),
                                                      .child = Row({.mainAxisSize =
                                                                        MainAxisSize::min,
                                                                    .spacing = 4,
                                                                    .children = {Icon(kAccessTime,
                                                                                      {.size = 18}),
                                                                                 Text(eta)}})})}}),
                        Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)})}));

    // Open questions matter only while the call is open, whereas the equipment reminders below do
    // not depend on the status.
    if (const auto gaps = call.readinessGaps(); !gaps.empty() && roadsideStatusIsOpen(call.status))
      out.push_back(bullets(theme, "Before you roll", gaps, "roadside-detail-gaps"));
    if (const auto reminders = call.equipmentReminders(); !reminders.empty())
      out.push_back(bullets(theme, "Load the truck", reminders, "roadside-detail-reminders"));

    // Trimming makes blanks count as nothing given: the name falls back to "Caller", the number to
    // "No callback number", and the phone button is left out.
    const std::string name = trimmedText(call.contactName);
    const std::string phone = trimmedText(call.contactPhone);
    std::vector<Widget> contact = {
        Icon(Icons::person, {.color = theme.secondaryText()}),
        Expanded({.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                                   .mainAxisSize = MainAxisSize::min,
                                   .children = {Text(name.empty() ? "Caller" : name,
                                                     {.key = ValueKey("roadside-detail-caller"),
                                                      .style = theme.titleSmall()}),
                                                Text(phone.empty() ? "No callback number" : phone,
                                                     {.style = muted})}})})};
    if (!phone.empty())
      contact.push_back(IconButton({.key = ValueKey("roadside-detail-phone"),
                                    .onPressed = [phone] { openRoadsideLink("tel:" + phone); },
                                    .tooltip = "Call",
                                    .child = Icon(Icons::phone)}));
    out.push_back(card({Row({.spacing = 12, .children = std::move(contact)})}));

    if (!call.customerPhotoUrls.empty()) {
      Widget copy;
      // Copying needs a job to copy to. For a call without one, copy stays an empty widget and the
      // strip has no trailing button.
      if (call.jobId)
        copy = TextButton({.key = ValueKey("roadside-detail-copy"),
                           .onPressed = whenIdle([this] { (void)_importCustomerPhotos(); }),
                           .child = Text("Copy to job")});
      out.push_back(strip("customer", "From the customer", call.customerPhotoUrls, copy));
    }
    // photos_ is empty for a call without a job; with a job, a group that holds no photos gets no
    // strip either.
    if (photos_ && !photos_->before.empty())
      out.push_back(strip("before", "Before", urlsOf(photos_->before)));
    if (photos_ && !photos_->after.empty())
      out.push_back(strip("after", "After", urlsOf(photos_->after)));

    if (const std::string notes = trimmedText(call.customerNotes); !notes.empty()) {
      out.push_back(Text("Notes", {.style = theme.titleSmall()}));
      out.push_back(Text(notes, {.key = ValueKey("roadside-detail-notes")}));
    }
    (void)context;
    // The gap is added here in one place, so the sections above need no bottom spacing of their
    // own.
    std::vector<Widget> spaced;
    for (auto& w : out) {
      spaced.push_back(Padding({.padding = EdgeInsets::fromLTRB(0, 0, 0, 10), .child = std::move(w)}));
    }
    return spaced;
  }

  static Widget strip(const char* name, const char* title, std::vector<std::string> urls,
                      Widget trailing = {}) {
    return RoadsidePhotoStrip({.strip = name,
                               .title = title,
                               .urls = std::move(urls),
                               .size = kThumb,
                               .headersFor = roadsidePhotoHeaders,
                               .trailing = std::move(trailing)});
  }

  // Turns a failed read into error_ instead of throwing. _run relies on this: if a change was
  // stored but the reload fails, the user gets the failure page with its retry, and the change is
  // not reported as failed.
  Task<> _load() {
    auto& service = RoadsideService::instance();
    std::optional<RoadsideCall> call;
    std::optional<JobPhotoGrouping> photos;
    std::optional<std::string> failure;
    try {
      call = co_await service.byId(widget().callId);
      // Needs the job id from the call just read, so the two reads run one after the other. If the
      // second fails, the whole load counts as failed.
      if (call && call->jobId) photos = co_await service.jobPhotos(*call->jobId);
    } catch (...) {
      failure = failureText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] {
      // On success this assigns an empty optional and so clears an earlier error. On failure call_
      // and photos_ keep their old values, so a time picker that is still open finds its call.
      error_ = std::move(failure);
      if (!error_) {
        call_ = std::move(call);
        photos_ = std::move(photos);
      }
      loading_ = false;
    });
  }

  // Runs one change of the call, then shows it as stored. A failure goes to the app's error
  // handler and leaves the screen as it was.
  Task<> _run(std::function<base::Future<void>()> action) {
    // A refused change returns quietly and the action never runs. Callers that want to report a
    // result must therefore tell "not run" from "run", as _repin and _importCustomerPhotos do with
    // their starting values.
    if (busy_) co_return;
    setState([&] { busy_ = true; });
    try {
      // The action is a by-value parameter and so lives in this coroutine's frame. The lambdas
      // that are coroutines themselves need that, as their captures sit in the lambda object and
      // must last until they finish.
      co_await action();
      // Still under busy_, so the controls come back only once the page shows the stored call.
      co_await _load();
    } catch (...) {
      // Both ways out have to clear the flag, or the controls would stay off for as long as the
      // screen is open.
      if (mounted()) setState([&] { busy_ = false; });
      base::reportUnhandledError(std::current_exception());
      co_return;
    }
    if (mounted()) setState([&] { busy_ = false; });
  }

  Task<> _setStatus(RoadsideStatus status) {
    // Read before anything is awaited, so the write goes to this call even if a pull replaces
    // call_ in the meantime.
    const std::int64_t id = call_->id;
    co_await _run([id, status] { return RoadsideService::instance().setStatus(id, status); });
  }

  Task<> _promiseEta() {
    // The picker opens 45 minutes ahead: at 14:50 it proposes 15:35.
    const base::DateTime soon = base::DateTime::now().add(std::chrono::minutes(45));
    const auto picked = co_await showTimePicker(
        context(), {.initialTime = TimeOfDay::of(soon), .helpText = "When will we be there?"});
    // While the picker was open the user may have cancelled it, the screen may have been left, or
    // a refresh may have found the call gone. Nothing is written in any of these cases.
    if (!picked || !mounted() || !call_) co_return;
    // The picker gives an hour and a minute without a date. The clock is read again for the
    // conversion because the picker may have been open for a while since soon was computed.
    const base::DateTime at =
        roadsidePromisedArrival(picked->hour, picked->minute, base::DateTime::now());
    const std::int64_t id = call_->id;
    co_await _run([id, at] { return RoadsideService::instance().setPromisedEta(id, at); });
  }

  // Does not wait for the bar to go away. It uses context(), so callers check mounted() first.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.key = ValueKey("roadside-detail-snack"),
                  .content = Text(text),
                  .duration = std::chrono::seconds(4)})));
  }

  Task<> _repin() {
    const std::int64_t id = call_->id;
    auto* geolocation = widget().geolocation;
    // Starts as true and becomes false only when the service ran and found no position. If _run
    // refuses the change or the action throws, it stays true, and no message about the location is
    // added to the one from the error handler.
    bool read = true;
    // Capturing read by reference works because _repin waits for _run, which keeps the local alive
    // until the action has ended.
    co_await _run([id, geolocation, &read]() -> base::Future<void> {
      read = (co_await RoadsideService::instance().pinCurrentPosition(id, geolocation)).has_value();
    });
    if (!read && mounted()) snack("Could not read this device location.");
  }

  Task<> _importCustomerPhotos() {
    // The button is drawn only for a call with a job, but a reload may have replaced the call
    // since then, so both are checked again before they are dereferenced.
    if (!call_ || !call_->jobId) co_return;
    // A full copy, because pulling to refresh is not held back by busy_ and could replace call_
    // during the import.
    const RoadsideCall call = *call_;
    // Empty means the import did not finish, either refused or failed, and then nothing is said
    // here. Zero means it ran and added nothing, and 3 gives "Added 3 customer photo(s)".
    std::optional<int> added;
    co_await _run([call, &added]() -> base::Future<void> {
      added = co_await RoadsideService::instance().importCustomerPhotosToJob(call, *call.jobId);
    });
    if (!added || !mounted()) co_return;
    snack(*added > 0 ? "Added " + std::to_string(*added) +
                           " customer photo(s) to the job as \"before\"."
                     : "The job already has these photos.");
  }

  // Replaced together with photos_ in one setState, so a build never pairs a call with the photos
  // of an earlier read.
  std::optional<RoadsideCall> call_;
  std::optional<JobPhotoGrouping> photos_;
  std::optional<std::string> error_;
  // loading_ covers the first load and a retry and hides the page; busy_ covers a running change
  // and only turns controls off.
  bool loading_ = true, busy_ = false;
};

}  // namespace

// The geolocation is not owned and is first used when the user pins a position, so one passed in
// must outlive the screen.
RoadsideCallDetailScreen::RoadsideCallDetailScreen(std::int64_t callId,
                                                   device::Geolocation* geolocation, Key key)
    : StatefulWidget(std::move(key)), callId(callId), geolocation(geolocation) {}

std::shared_ptr<StateBase> RoadsideCallDetailScreen::createState() const {
  return std::make_shared<RoadsideCallDetailState>();
}

}  // namespace app
