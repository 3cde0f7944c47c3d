/*
 * Shows the schedule page from one loaded snapshot and reloads it after changes. load() asks for a
 * sync context, fetches a PtoSnapshot with it and stores the two together; build() and its helpers
 * turn that pair into banner, balance chips, tiles and request rows. Sheets, routes and the role
 * check go through ScheduleHubActions, whose empty members withDefaults() fills before the first
 * load. Cancelling, filing a request and coming back from the rules or approvals end in another
 * load() instead of editing the snapshot in place. A failed load leaves the previous context and
 * snapshot standing, so the page can show an error above older data.
 */
#include "app/schedule/schedule_hub_screen.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <utility>

#include "app/schedule/pto_request_sheet.h"
#include "app/schedule/sick_coverage_sheet.h"
#include "app/services/identity/auth_service.h"
#include "app/services/time_off/pto_math.h"
#include "app/services/time_off/pto_service.h"
#include "app/wexloom/wexloom_layout.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/focus_widgets.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/fab.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "platform/intl/intl.h"

namespace app {

std::string scheduleHubChipHours(double hours) {
  // Rounding comes before the whole-number test, so the format follows the value shown: 39.96
  // becomes 40.0 and prints "40 hrs", while 12.46 becomes 12.5 and prints "12.5 hrs". Testing the
  // raw hours instead would print "40.0 hrs" for the first.
  const double tenths = std::round(hours * 10) / 10;
  char text[32];
  if (tenths == std::floor(tenths)) {
    std::snprintf(text, sizeof text, "%.0f", tenths);
  } else {
    std::snprintf(text, sizeof text, "%.1f", tenths);
  }
  return std::string(text) + " hrs";
}

namespace {

using namespace ui;

const IconData kPunchClock{0xeaa8}, kEventBusy{0xe615}, kRule{0xf1c2}, kHowToReg{0xe174},
    kHourglass{0xea5b};

// Without a Router above the context this completes at once and pushes nothing, so a caller that
// reloads afterwards still does. The location is taken by value because the coroutine keeps it
// across the wait for the page; the pushed page's result is discarded.
base::Future<void> openRoute(BuildContext& context, std::string location) {
  if (Router* router = Router::maybeOf(context)) (void)co_await router->push(location);
}

base::Future<void> coverSick(BuildContext& context, PtoRequest request, std::string name) {
  (void)co_await showSickCoverageSheet(context, std::move(request), std::move(name));
}

// Only empty members are filled, so a caller can replace one action and keep the app's own for the
// rest. After this the state calls the five members without checking them; an empty std::function
// would throw when called.
ScheduleHubActions withDefaults(ScheduleHubActions a) {
  if (!a.context) a.context = [] { return SyncContext::current(); };
  if (!a.canManage) a.canManage = [] { return AuthService::instance().canManageOrganization(); };
  if (!a.open) a.open = openRoute;
  if (!a.requestSheet) {
    a.requestSheet = [](BuildContext& c, std::vector<PtoPolicy> policies) {
      return showPtoRequestSheet(c, std::move(policies));
    };
  }
  if (!a.coverSick) a.coverSick = coverSick;
  return a;
}

// Gives nothing both when the context has no client, as in a default-constructed one, and when the
// client has nobody signed in. requestTile then treats no row as the viewer's own and offers no
// cancelling.
std::optional<std::string> signedIn(const SyncContext& ctx) {
  if (!ctx.client) return std::nullopt;
  if (auto user = ctx.client->auth().currentUser()) return user->id;
  return std::nullopt;
}

TextStyle secondary(const WexloomTheme& theme, TextStyle style) {
  style.color = theme.secondaryText();
  return style;
}

Widget sectionLabel(const WexloomTheme& theme, const std::string& text) {
  TextStyle style = secondary(theme, theme.labelMedium());
  style.fontWeight = 700;
  return Padding(
      {.padding = EdgeInsets::fromLTRB(0, 12, 0, 0), .child = Text(text, {.style = style})});
}

// Without a fill the card takes the theme's secondary background; the pending banner passes a
// tinted one and keeps the same border and corners. The radius of 12 matches the InkWells around
// these cards, so the ink stays within the rounded edge.
BoxDecoration flatCard(const WexloomTheme& theme, std::optional<Color> fill = std::nullopt) {
  return BoxDecoration{.color = fill.value_or(theme.secondaryBackground()),
                       .border = Border::all(BorderSide{.color = theme.alternate()}),
                       .borderRadius = BorderRadius::circular(12)};
}

// What one navigation row needs. The key becomes the widget's ValueKey, so it has to be unique
// among the tiles of the list.
struct Tile {
  std::string key;
  IconData icon;
  Color accent;
  std::string title;
  std::string subtitle;
  std::function<void()> onTap;
};

// The tile comes by value so that its callback can be moved into the InkWell. The accent colours
// the icon at full strength and the circle behind it at 14 percent.
Widget hubTile(const WexloomTheme& theme, Tile t) {
  return InkWell(
      {.key = ValueKey(t.key),
       .onTap = std::move(t.onTap),
       .borderRadius = BorderRadius::circular(12),
       .child = Container(
           {.padding = EdgeInsets::all(12),
            .decoration = flatCard(theme),
            .child = Row(
                {.spacing = 12,
                 .children = {
                     Container({.alignment = Alignments::center,
                                .decoration = BoxDecoration{.color = applyAlpha(t.accent, 0.14),
                                                            .shape = BoxShape::circle},
                                .width = 40,
                                .height = 40,
                                .child = Icon(t.icon, {.size = 22, .color = t.accent})}),
                     Expanded(
                         {.child = Column(
                              {.crossAxisAlignment = CrossAxisAlignment::start,
                               .spacing = 2,
                               .children = {Text(t.title, {.style = theme.titleMedium()}),
                                            Text(t.subtitle, {.style = secondary(
                                                                  theme, theme.bodySmall())})}})}),
                     Icon(Icons::chevron_right, {.color = theme.secondaryText()})}})})});
}

Widget balanceChip(const WexloomTheme& theme, const std::string& label, double hours) {
  TextStyle value = theme.titleMedium();
  value.fontWeight = 700;
  return Container(
      {.padding = EdgeInsets::symmetric(8, 12),
       .decoration = flatCard(theme),
       .child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 2,
                        .children = {Text(label, {.style = secondary(theme, theme.bodySmall())}),
                                     Text(scheduleHubChipHours(hours), {.style = value})}})});
}

// Words the count with its own singular: 1 gives "1 time-off request needs", 2 gives "2 time-off
// requests need". Zero would read "0 time-off requests need", so body() calls this only when
// something is pending.
Widget pendingBanner(const WexloomTheme& theme, std::size_t count, std::function<void()> onTap) {
  const std::string text = count == 1
                               ? std::string("1 time-off request needs a yes or no")
                               : std::to_string(count) + " time-off requests need a yes or no";
  return InkWell(
      {.key = ValueKey("hub-banner"),
       .onTap = std::move(onTap),
       .borderRadius = BorderRadius::circular(12),
       .child = Container(
           {.padding = EdgeInsets::all(12),
            .decoration = flatCard(theme, applyAlpha(theme.primary(), 0.12)),
            .child = Row(
                {.spacing = 12,
                 .children = {Icon(kHourglass, {.color = theme.primary()}),
                              Expanded({.child = Text(text, {.style = theme.bodyLarge()})}),
                              Icon(Icons::chevron_right, {.color = theme.secondaryText()})}})})});
}

// Holds the page's data between builds. The callbacks it hands to widgets capture `this` and read
// the fields when they run, so they work on the snapshot of that moment and not on the one they
// were built from.
class ScheduleHubState : public State<ScheduleHubScreen> {
 public:
  void initState() override {
    // The actions have to be complete before load(), which calls actions_.context. They are copied
    // from the widget once, here, so this state goes on using that copy.
    actions_ = withDefaults(widget().actions);
    load();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    // While loading, the spinner takes the place of the whole list, also on a reload. The button
    // depends on the snapshot and not on loading_: it has no callback until a first load succeeds,
    // because the request sheet needs the snapshot's policies, and it keeps working during later
    // reloads.
    return Scaffold(
        {.body = loading_ ? Center(CircularProgressIndicator({.key = ValueKey("hub-loading")}))
                          : body(context, theme),
         .floatingActionButton = FloatingActionButton::extended(
             {.key = ValueKey("hub-request"),
              .onPressed = snapshot_ ? std::function<void()>([this] { request(); })
                                     : std::function<void()>(),
              .icon = Icon(Icons::add),
              .label = Text("Request time off")}),
         .backgroundColor = theme.primaryBackground()});
  }

 private:
  Widget body(BuildContext& context, const WexloomTheme& theme) {
    const bool manage = actions_.canManage();
    // Stands in when the first load failed: the page then still shows the error, the tiles and the
    // empty texts. It is a named local because `s` may refer to it until the function ends.
    const PtoSnapshot empty;
    const PtoSnapshot& s = snapshot_ ? *snapshot_ : empty;
    std::vector<Widget> rows;
    rows.push_back(Text("Schedule & time", {.style = theme.headlineSmall()}));
    if (error_) {
      TextStyle style = theme.bodyMedium();
      style.color = theme.error();
      rows.push_back(Text(*error_, {.key = ValueKey("hub-error"), .style = style}));
    }
    rows.push_back(Text("Clock, jobs on the calendar, and time off that accrues by itself.",
                        {.style = secondary(theme, theme.bodyMedium())}));
    // Both parts are needed: a manager with nothing waiting gets no banner, and someone who cannot
    // manage gets none whatever the snapshot holds. The tap reloads on return, since answering
    // requests changes this count.
    if (manage && !s.pendingRequests.empty()) {
      rows.push_back(pendingBanner(theme, s.pendingRequests.size(),
                                   [this] { openThenLoad("/schedule/approvals"); }));
    }

    rows.push_back(sectionLabel(theme, "Your bank"));
    if (s.myBalances.empty()) {
      rows.push_back(Text("Balances show up after the first accrual run. Pull to refresh.",
                          {.style = secondary(theme, theme.bodySmall())}));
    } else {
      std::vector<Widget> chips;
      for (const auto& b : s.myBalances)
        chips.push_back(balanceChip(theme, ptoLeaveLabelFor(b.leaveType, s.policies), b.hours));
      rows.push_back(Wrap({.spacing = 8, .runSpacing = 8, .children = std::move(chips)}));
    }

    rows.push_back(sectionLabel(theme, "Time"));
    // These tiles use open(), which does not reload when the page closes. The manager tiles
    // further down use openThenLoad(), because rules and approvals can change what this page
    // shows.
    rows.push_back(
        hubTile(theme, {"hub-time-card", kPunchClock, theme.primary(), "Time card",
                        "Clock in, break, lunch, clock out", [this] { open("/time-card"); }}));
    rows.push_back(
        hubTile(theme, {"hub-timesheets", Icons::schedule, theme.primary(), "Timesheets",
                        "Weekly hours and payroll CSV", [this] { open("/timesheets"); }}));

    rows.push_back(sectionLabel(theme, "Schedule"));
    rows.push_back(
        hubTile(theme, {"hub-job-calendar", Icons::calendar_month, theme.primary(), "Job calendar",
                        "Who is booked this week", [this] { open("/calendar"); }}));
    rows.push_back(hubTile(theme, {"hub-who-is-off", kEventBusy, theme.primary(), "Who is off",
                                   "Time off on a week and month calendar",
                                   [this] { open("/schedule/availability"); }}));
    if (manage) {
      rows.push_back(hubTile(theme, {"hub-rules", kRule, theme.primary(), "Accrual rules",
                                     "Leave types, accrual, rollover, payout",
                                     [this] { openThenLoad("/schedule/rules"); }}));
      rows.push_back(hubTile(
          theme, {"hub-approvals", kHowToReg, theme.primary(), "Approvals",
                  s.pendingRequests.empty() ? std::string("Nothing waiting")
                                            : std::to_string(s.pendingRequests.size()) + " waiting",
                  [this] { openThenLoad("/schedule/approvals"); }}));
    }

    rows.push_back(sectionLabel(theme, "Upcoming time off"));
    // Tests the unfiltered lists, not the rows that get built below. Someone whose own requests
    // are all declined or cancelled therefore sees neither rows nor this text.
    if (s.upcomingLeave.empty() && s.myRequests.empty()) {
      rows.push_back(Text("Nobody is out. Request time off when you need a day.",
                          {.style = secondary(theme, theme.bodySmall())}));
    }
    if (snapshot_) {
      const auto me = signedIn(ctx_);
      // Holds pointers into the snapshot instead of copies; they stay valid because the rows are
      // built before this function returns. The first eight upcoming leaves come first, in the
      // snapshot's order.
      std::vector<const PtoRequest*> shown;
      for (const auto& r : s.upcomingLeave) {
        if (shown.size() == 8) break;
        shown.push_back(&r);
      }
      std::size_t mine = 0;
      // Adds at most five of the viewer's requests, and only pending ones count toward the limit:
      // with two declined and six pending, the first five pending are taken. The viewer's approved
      // leave can appear only through upcomingLeave above.
      for (const auto& r : s.myRequests) {
        if (mine == 5) break;
        if (r.status != "pending") continue;
        shown.push_back(&r);
        ++mine;
      }
      for (const PtoRequest* r : shown) rows.push_back(requestTile(theme, s, *r, me));
    }

    // Pulling down and the refresh keys both end in load(); the indicator gets its future so that
    // it can tell when the reload is over. The bottom padding leaves room for the floating button
    // over the last row.
    return RefreshIndicator(
        {.onRefresh = [this] { return load().future(); },
         // The page takes the keys, so F5 and Ctrl+R refresh without a click first.
         .child = Focus(
             {.focusNode = keys_,
              .autofocus = true,
              .child = ListView(
                  {.key = ValueKey("hub-list"),
                   .padding = EdgeInsets::fromLTRB(16, 16, 16, scrollBottomInset(context, 100)),
                   .separatorBuilder = [](BuildContext&, int) { return SizedBox({.height = 10}); },
                   .children = std::move(rows)})})});
  }

  Widget requestTile(const WexloomTheme& theme, const PtoSnapshot& s, const PtoRequest& r,
                     const std::optional<std::string>& me) {
    // Without a signed-in user `own` is false for every row. Otherwise the viewer's row reads
    // "You", someone in namesByUser gets that name, and an unknown id stays "Teammate".
    const bool own = me && r.userId == *me;
    std::string who = "Teammate";
    if (own) {
      who = "You";
    } else if (const auto it = s.namesByUser.find(r.userId); it != s.namesByUser.end()) {
      who = it->second;
    }
    const std::string id = std::to_string(r.id);
    std::vector<Widget> children = {Expanded(
        {.child = Column({.crossAxisAlignment = CrossAxisAlignment::start,
                          .spacing = 2,
                          .children = {Text(ptoLeaveLabelFor(r.leaveType, s.policies) + " \u00b7 " +
                                                ptoDateRange(r, "MMMd"),
                                            {.style = theme.titleMedium()}),
                                       Text(who + " \u00b7 " + ptoWholeHours(r.hours) +
                                                " hrs \u00b7 " + r.statusLabel(),
                                            {.style = secondary(theme, theme.bodySmall())})}})})};
    if (own && (r.status == "pending" || r.isApproved())) {
      // The callback takes the id by value: `r` points into a snapshot that a reload may have
      // replaced by the time the button is pressed.
      const std::int64_t requestId = r.id;
      children.push_back(TextButton({.key = ValueKey("hub-cancel-" + id),
                                     .onPressed = [this, requestId] { cancel(requestId); },
                                     .child = Text("Cancel")}));
    }
    return Container({.key = ValueKey("hub-request-" + id),
                      .padding = EdgeInsets::fromLTRB(12, 8, 8, 8),
                      .decoration = flatCard(theme),
                      .child = Row({.spacing = 8, .children = std::move(children)})});
  }

  Task<> open(std::string location) { co_await actions_.open(context(), location); }

  // Waits for the pushed page to close before loading, so the snapshot includes what was changed
  // there. Loading right after the push would fetch the old state.
  Task<> openThenLoad(std::string location) {
    co_await actions_.open(context(), location);
    co_await load();
  }

  // Errors end inside this method, so those who await it, such as openThenLoad() and request(),
  // carry on after a failed load just as after a good one and find the earlier snapshot.
  Task<> load() {
    // On the call from initState loading_ is already true and error_ empty, so there is nothing to
    // change and no setState during initialization. Later calls bring back the spinner and clear
    // the old error.
    if (!loading_ || error_) {
      setState([&] {
        loading_ = true;
        error_.reset();
      });
    }
    try {
      SyncContext ctx = co_await actions_.context();
      PtoSnapshot snapshot = co_await PtoService::load(ctx);
      // The context and the snapshot change in one step, after both awaits succeeded. Cancelling
      // thus uses the context that the visible rows were loaded with, and a failure halfway leaves
      // the old pair untouched.
      setState([&] {
        ctx_ = std::move(ctx);
        snapshot_ = std::make_shared<const PtoSnapshot>(std::move(snapshot));
        loading_ = false;
      });
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      base::debugConsole("ScheduleHubScreen load: " + base::describeError(error));
      setState([&] {
        loading_ = false;
        error_ = ptoErrorMessage(error);
      });
    }
  }

  Task<> cancel(std::int64_t requestId) {
    try {
      (void)co_await PtoService::cancel(ctx_, requestId);
    } catch (...) {
      // A refused cancellation returns without reloading, so the row and its button stay. The
      // snack bar's future is let go because C++ does not allow co_await inside a catch handler.
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(ptoErrorMessage(std::current_exception())),
                    .duration = std::chrono::seconds(4)})));
      co_return;
    }
    co_await load();
  }

  Task<> request() {
    if (!snapshot_) co_return;
    // A second owner of the snapshot: a reload while the sheet is open may replace snapshot_, and
    // this one keeps the policies and names alive.
    const auto shown = snapshot_;
    const std::optional<PtoRequest> filed =
        co_await actions_.requestSheet(context(), shown->policies);
    if (!filed) co_return;
    // The reload comes before coverage, so the new request is on the page, and its names are at
    // hand, when the coverage sheet opens. Only sick leave that is already approved goes on; a
    // pending sick day or approved vacation stops here.
    co_await load();
    if (filed->leaveType != "sick" || !filed->isApproved()) co_return;
    // Looks the name up anew instead of reusing the row's text, which would be "You" when the
    // viewer filed the request.
    const std::string name = co_await PtoService::realName(
        ctx_, filed->userId, snapshot_ ? snapshot_->namesByUser : shown->namesByUser);
    co_await actions_.coverSick(context(), *filed, name);
  }

  ScheduleHubActions actions_;
  SyncContext ctx_;
  // Null until the first load succeeds and not cleared afterwards. The snapshot is const and
  // replaced whole, so a holder of the old pointer sees no change.
  std::shared_ptr<const PtoSnapshot> snapshot_;
  // Starts true so that the first build shows the spinner and not an empty page.
  bool loading_ = true;
  std::optional<std::string> error_;
  // Owned by the state and not made in build(), so the same node serves again after the spinner
  // has replaced the list during a reload. Being skipped in traversal, it takes the refresh keys
  // without becoming a Tab stop.
  std::shared_ptr<FocusNode> keys_ =
      FocusNode::create({.debugLabel = "schedule-hub", .skipTraversal = true});
};

}  // namespace

ScheduleHubScreen::ScheduleHubScreen(ScheduleHubActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> ScheduleHubScreen::createState() const {
  return std::make_shared<ScheduleHubState>();
}

}  // namespace app
