/*
 * Shows today's punches and worked time, records new punches, files corrections and lets an
 * administrator decide pending requests. _load fetches the status and the request lists into
 * fields that build then reads. A punch goes through _run, which takes the new status straight
 * from the answer, while a correction passes _askReason and _sendCorrection, and a decision passes
 * _decide, both ending in a reload. While busy_ is set, the buttons made with enabled() have no
 * handler. A hook set in the widget's actions stands in for the matching service call, which is
 * how the screen can run without the services.
 */
#include "app/admin/time_card_screen.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/time_cards/time_change_policy.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/dialogs.h"
#include "engine/widgets/pickers.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"
#include "platform/intl/intl.h"

namespace app {
namespace {

using namespace ui;

const IconData kClockIn{0xea77};    // login
const IconData kClockOut{0xe9ba};   // logout
const IconData kCup{0xeb44};        // free_breakfast
const IconData kPlate{0xe56c};      // restaurant
const IconData kClock{0xe8b5};      // schedule
const IconData kHourglass{0xe88b};  // hourglass_empty
const IconData kTick{0xe86c};       // check_circle
const IconData kCross{0xe5c9};      // cancel
const IconData kTable{0xe265};      // table_chart
// The three active phases keep these fixed colours in the light and the dark theme, whereas
// clocked out takes its colour from the theme.
const Color kWorkingGreen(0xff43a047);
const Color kBreakOrange(0xfffb8c00);
const Color kLunchDeepOrange(0xfff4511e);

// Without a default case, a compiler with switch warnings on can point at a phase that was added
// but not handled. Clocked out breaks to the final return, which also covers a value outside the
// enum.
std::string phaseLabel(TimeCardPhase phase) {
  switch (phase) {
    case TimeCardPhase::working: return "Clocked in";
    case TimeCardPhase::onBreak: return "On break";
    case TimeCardPhase::onLunch: return "On lunch";
    case TimeCardPhase::clockedOut: break;
  }
  return "Clocked out";
}

// Any status other than the three named ones, "pending" included, reads as under review, so an
// unfamiliar value is never presented as decided.
std::string statusLabel(const std::string& status) {
  if (status == "auto_approved") return "Applied";
  if (status == "approved") return "Approved";
  if (status == "rejected") return "Declined";
  return "Under review";
}

std::string lower(std::string s) {
  // The cast to unsigned char matters because std::tolower has undefined behaviour for a negative
  // char, which a byte of a UTF-8 letter can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string typeOf(const TimeCardPunchesRow& p) {
  return p.getField<std::string>("punch_type").value_or("");
}
// An unreadable timestamp becomes an empty result instead of an exception, so one bad row cannot
// stop the whole list from being built. punchRow then shows no time, and _requestChange returns
// before it opens the picker.
std::optional<base::DateTime> timeOf(const TimeCardPunchesRow& p) {
  try {
    return p.getField<base::DateTime>("punched_at");
  } catch (const std::exception&) {
    return std::nullopt;
  }
}
// A missing or unreadable id becomes 0, again so that building a row does not throw.
std::int64_t idOf(const TimeCardPunchesRow& p) {
  try {
    return p.getField<std::int64_t>("id").value_or(0);
  } catch (const std::exception&) {
    return 0;
  }
}

// A precondition failure shows the service's own sentence, any other error its full text.
std::string errorText(const std::exception_ptr& error) {
  std::string text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    // Something thrown that is not a std::exception has no what(), so the description has to come
    // from the exception pointer.
    text = base::describeError(error);
  }
  // The prefix is 11 characters long, counting its trailing space, and the length given to erase
  // must change with the text. "Bad state: Already clocked in" becomes "Already clocked in".
  if (const auto at = text.find("Bad state: "); at != std::string::npos) text.erase(at, 11);
  return text;
}

// Gives the distance without its direction, so the argument order does not matter. The division
// drops the part below a full minute: 14 min 59 s is 899,000,000 microseconds and counts as 14.
long long wholeMinutesBetween(const base::DateTime& a, const base::DateTime& b) {
  return std::llabs((a.microsecondsSinceEpoch() - b.microsecondsSinceEpoch()) / 60'000'000);
}

// What differs between the dialogs that ask for a reason. minutes is the size of the change that
// the company's policy is applied to, and forceReview marks a change that has to go to review
// whatever its size.
struct ReasonPrompt {
  std::string title;
  std::string line;
  long long minutes = 0;
  bool forceReview = false;
};

class TimeCardScreenState : public State<TimeCardScreen> {
 public:
  void initState() override {
    // The callback holds a bare this and the service is a singleton that outlives the screen, so
    // the id must be kept and handed back in dispose. Otherwise a later timer change would call
    // into a destroyed state.
    listener_ = ActiveJobTimerService::instance().addListener([this] { _onTimerChanged(); });
    _load();
  }
  void dispose() override {
    ActiveJobTimerService::instance().removeListener(listener_);
    State::dispose();
  }

  // While loading_ is set, a spinner takes the place of the whole list, so no punch or correction
  // button is on screen during a load. The app bar stays, with its refresh button disabled.
  Widget build(BuildContext& context) override {
    const bool admin = isAdmin();
    std::vector<Widget> actions;
    if (admin) {
      actions.push_back(IconButton({.key = ValueKey("time-card-timesheets"),
                                    .onPressed = [this] { _openTimesheets(); },
                                    .tooltip = "Weekly timesheets / QuickBooks export",
                                    .child = Icon(kTable)}));
    }
    actions.push_back(IconButton({.key = ValueKey("time-card-refresh"),
                                  .onPressed = loading_ || busy_ ? std::function<void()>()
                                                                 : [this] { _load(); },
                                  .tooltip = "Refresh",
                                  .child = Icon(Icons::refresh)}));
    Widget body;
    if (loading_) {
      body = Center(CircularProgressIndicator());
    } else {
      // Passing on the future of _load tells the indicator when the refresh has ended.
      body = RefreshIndicator({.onRefresh = [this]() -> base::Future<void> { return _load().future(); },
                               .child = ListView({.key = ValueKey("time-card-list"),
                                                  .padding = EdgeInsets::all(16),
                                                  .children = items(context, admin)})});
    }
    return Scaffold({.appBar = BaltruneAppBar({.title = "Time card", .actions = std::move(actions)}),
                     .body = std::move(body)});
  }

 private:
  const TimeCardScreenActions& a() const { return widget().actions; }
  // Asked again at each use instead of being stored, so a changed role shows at the next build,
  // load or dialog.
  bool isAdmin() const {
    return a().isAdmin ? a().isAdmin() : AuthService::instance().canManageOrganization();
  }
  ActiveJobTimerState timer() const {
    return a().timerState ? a().timerState() : ActiveJobTimerService::instance().state();
  }
  // Runs the hook if one was given, otherwise calls the service method through the member pointer.
  // Either way the punch starts here, so this must be called from the tap and not while the button
  // is being built.
  base::Future<TimeCardStatus> punch(const std::function<base::Future<TimeCardStatus>()>& given,
                                     base::Future<TimeCardStatus> (TimeCardService::*own)()) {
    return given ? given() : (TimeCardService::instance().*own)();
  }
  TimeCardCorrectionService& corrections() { return TimeCardCorrectionService::instance(); }

  // Builds the list from top to bottom: error, date, status card, punch buttons, today's punches,
  // and then the sections that depend on the punches or on the administrator role.
  std::vector<Widget> items(BuildContext& context, bool admin) {
    const auto& theme = WexloomTheme::of(context);
    TextStyle secondary = theme.bodyMedium();
    secondary.color = theme.secondaryText();
    std::vector<Widget> out;
    // The error sits above the rest and does not replace it, so after a failed reload the last
    // known status and punches stay visible under the message.
    if (error_) {
      out.push_back(Container({
          .key = ValueKey("time-card-error"),
          .padding = EdgeInsets::all(12),
          .decoration = BoxDecoration{.color = theme.error().withOpacity(0.08),
                                      .borderRadius = BorderRadius::circular(12)},
          .margin = EdgeInsets::fromLTRB(0, 0, 0, 12),
          .child = Row({.spacing = 8,
                        .children = {Icon(Icons::error_outline, {.color = theme.error()}),
                                     Expanded({.child = Text(*error_, {.style = secondary})}),
                                     TextButton({.key = ValueKey("time-card-retry"),
                                                 .onPressed = busy_ ? std::function<void()>()
                                                                    : [this] { _load(); },
                                                 .child = Text("Retry")})}}),
      }));
    }
    out.push_back(Text(intl::formatDate("yMMMMEEEEd", base::DateTime::now()),
                       {.style = theme.titleMedium()}));
    out.push_back(SizedBox({.height = 12}));
    out.push_back(statusCard(theme, secondary));
    out.push_back(SizedBox({.height = 12}));
    out.push_back(punchButtons());
    out.push_back(SizedBox({.height = 20}));
    out.push_back(Text("Today\u2019s punches", {.style = theme.titleMedium()}));
    // The two branches differ in value category, so the result is a temporary copy whose life the
    // const reference extends to the end of the function. Rows therefore must not keep references
    // into it.
    const auto& punches = status_ ? status_->punches : std::vector<TimeCardPunchesRow>{};
    if (punches.empty()) {
      out.push_back(Padding({.padding = EdgeInsets::symmetric(0, 8),
                             .child = Text("No punches yet today.", {.style = secondary})}));
    } else {
      for (const auto& p : punches) out.push_back(punchRow(p));
      out.push_back(Wrap({.spacing = 8,
                          .runSpacing = 8,
                          .children = {OutlinedButton({.key = ValueKey("time-card-undo"),
                                                       .onPressed = enabled([this] { _undoLastPunch(); }),
                                                       .child = Text("Undo last punch")}),
                                       OutlinedButton({.key = ValueKey("time-card-add"),
                                                       .onPressed = enabled([this] { _addMissingPunch(); }),
                                                       .child = Text("Add a missed punch")})}}));
      if (!mine_.empty()) {
        out.push_back(SizedBox({.height = 20}));
        out.push_back(Text("Change requests", {.style = theme.titleMedium()}));
        for (const auto& r : mine_) out.push_back(requestRow(r));
      }
    }
    // pending_ is filled only for an administrator, and the role is checked again here because it
    // is read afresh at each build and may have changed since the load.
    if (admin && !pending_.empty()) {
      out.push_back(SizedBox({.height = 20}));
      out.push_back(Text("Under review", {.style = theme.titleMedium()}));
      for (const auto& r : pending_) out.push_back(pendingRow(theme, r));
    }
    if (admin) {
      out.push_back(SizedBox({.height = 20}));
      out.push_back(
          Text("Admins: open Timesheets to export weekly hours for QuickBooks Payroll.",
               {.style = secondary}));
    }
    return out;
  }

  // Evaluated while building, so a change of busy_ takes effect on the buttons only through a
  // setState that rebuilds them.
  std::function<void()> enabled(std::function<void()> f) const {
    return busy_ ? std::function<void()>() : std::move(f);
  }

  Widget statusCard(const WexloomTheme& theme, const TextStyle& secondary) {
    // With no status held, as after a first load that failed, the card falls back to clocked out
    // with 0h 0m, and punchButtons makes the same choice.
    const TimeCardPhase phase = status_ ? status_->phase : TimeCardPhase::clockedOut;
    TextStyle big = theme.headlineSmall();
    big.fontWeight = 700;
    switch (phase) {
      case TimeCardPhase::working: big.color = kWorkingGreen; break;
      case TimeCardPhase::onBreak: big.color = kBreakOrange; break;
      case TimeCardPhase::onLunch: big.color = kLunchDeepOrange; break;
      case TimeCardPhase::clockedOut: big.color = theme.secondaryText(); break;
    }
    const std::int64_t minutes =
        status_ ? TimeCardService::workedMinutesFromPunches(status_->punches) : 0;
    std::vector<Widget> lines = {
        Text(phaseLabel(phase), {.key = ValueKey("time-card-phase"), .style = big}),
        Text(std::to_string(minutes / 60) + "h " + std::to_string(minutes % 60) +
                 "m worked today",
             {.key = ValueKey("time-card-worked")})};
    if (phase != TimeCardPhase::clockedOut && status_ && status_->clockedInAt) {
      lines.push_back(Text("In since " + TimeCardService::formatPunchTime(*status_->clockedInAt),
                           {.style = secondary}));
    }
    // Read from the timer at each build and not stored, which is why _onTimerChanged only needs to
    // ask for a rebuild.
    const ActiveJobTimerState t = timer();
    if (t.hasActiveJob()) {
      const std::string title = t.jobTitle && !t.jobTitle->empty() ? *t.jobTitle : "Job";
      std::string line;
      if (t.isPaused) {
        // Only the pause kind "lunch" is named as such; any other value is shown as a break. A
        // paused job titled "Deck" gives "Job timer paused (lunch): Deck".
        line = std::string("Job timer paused") +
               (t.pauseKind == "lunch" ? " (lunch)" : " (break)") + ": " + title;
      } else {
        line = "Job timer running: " + title + ". Break / Lunch will pause it.";
      }
      lines.push_back(Text(line, {.key = ValueKey("time-card-job-timer"), .style = secondary}));
    }
    return Container({.padding = EdgeInsets::all(16),
                      .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                                  .borderRadius = BorderRadius::circular(12)},
                      .child = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                       .spacing = 6,
                                       .children = std::move(lines)})});
  }

  // Pairs an optional hook with the service method used in its absence. The closure copies both,
  // since given is a reference parameter and the tap comes long after this call has returned.
  Widget button(const char* key, const char* label,
                const std::function<base::Future<TimeCardStatus>()>& given,
                base::Future<TimeCardStatus> (TimeCardService::*own)(), bool filled = true) {
    ButtonArgs args{.key = ValueKey(key),
                    .onPressed = enabled([this, given, own] { _run(punch(given, own)); }),
                    .child = Center(Text(label))};
    return filled ? FilledButton(std::move(args)) : OutlinedButton(std::move(args));
  }

  // Offers only the punches that make sense from the current phase. During a break or lunch the
  // single choice is to end it, so clocking out from there takes two taps.
  Widget punchButtons() {
    const TimeCardPhase phase = status_ ? status_->phase : TimeCardPhase::clockedOut;
    switch (phase) {
      case TimeCardPhase::clockedOut:
        return button("time-card-clock-in", "Clock in", a().clockIn, &TimeCardService::clockIn);
      case TimeCardPhase::working:
        return Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                       .spacing = 8,
                       .children = {
                           Row({.spacing = 8,
                                .children = {Expanded({.child = button(
                                                           "time-card-break", "Break",
                                                           a().startBreak,
                                                           &TimeCardService::startBreak, false)}),
                                             Expanded({.child = button(
                                                           "time-card-lunch", "Lunch",
                                                           a().startLunch,
                                                           &TimeCardService::startLunch, false)})}}),
                           button("time-card-clock-out", "Clock out", a().clockOut,
                                  &TimeCardService::clockOut)}});
      case TimeCardPhase::onBreak:
        return button("time-card-end-break", "End break", a().endBreak,
                      &TimeCardService::endBreak);
      case TimeCardPhase::onLunch:
        return button("time-card-end-lunch", "End lunch", a().endLunch,
                      &TimeCardService::endLunch);
    }
    // Not reached for the four phases, which all return above. It gives the function a result for
    // a value outside the enum.
    return Widget();
  }

  IconData punchIcon(const std::string& type) const {
    if (type == "clock_in") return kClockIn;
    if (type == "clock_out") return kClockOut;
    if (type == "break_start" || type == "break_end") return kCup;
    if (type == "lunch_start" || type == "lunch_end") return kPlate;
    return kClock;
  }

  // Draws one punch that can be tapped to correct its time. The second line shows a pending
  // removal first, then a linked job session, and only without either the hint to tap.
  Widget punchRow(const TimeCardPunchesRow& p) {
    const std::int64_t id = idOf(p);
    bool underReview = false;
    for (const auto& r : mine_) {
      // Only a pending request to remove this very punch locks its row. A pending move leaves it
      // open to a tap, and a decided request no longer counts.
      if (r.isPending() && r.kind == PunchEditKind::remove && r.punchId == id) underReview = true;
    }
    const auto at = timeOf(p);
    std::string second = "Tap to fix this time";
    if (underReview) {
      second = "Under review";
    } else if (auto s = p.getField<std::string>("job_session_id"); s && !s->empty()) {
      second = "Paused job timer";
    }
    return ListTile({.key = ValueKey("time-card-punch-" + std::to_string(id)),
                     .leading = Icon(punchIcon(typeOf(p))),
                     .title = Text(TimeCardService::punchLabel(typeOf(p))),
                     .subtitle = Text(second),
                     .trailing = Text(at ? TimeCardService::formatPunchTime(*at) : ""),
                     .enabled = !busy_ && !underReview,
                     .onTap = [this, p] { _requestChange(p); }});
  }

  Widget requestRow(const PunchEditRequest& r) {
    std::string second = statusLabel(r.status);
    if (r.reason && !r.reason->empty()) second += " \u00b7 " + *r.reason;
    // Three outcomes share the icon: an hourglass while pending, a tick once applied, and a cross
    // for whatever is left, such as a declined request.
    const IconData icon = r.isPending() ? kHourglass : r.wasApplied() ? kTick : kCross;
    return ListTile({.key = ValueKey("time-card-request-" + std::to_string(r.id)),
                     .leading = Icon(icon),
                     .title = Text(PunchEditKinds::label(r.kind)),
                     .subtitle = Text(second, {.maxLines = 2})});
  }

  // One request for an administrator to decide. Its key has another prefix than the one in
  // requestRow, so a request that is in both lists still gets two distinct keys.
  Widget pendingRow(const WexloomTheme& theme, const PunchEditRequest& r) {
    std::string title = PunchEditKinds::label(r.kind);
    if (r.punchType && !r.punchType->empty()) {
      title += " \u00b7 " + TimeCardService::punchLabel(*r.punchType);
    }
    // A reason made only of blanks counts as missing after trimming, and the status text takes its
    // place, so the card does not show an empty line.
    const std::string reason = r.reason ? trimmedText(*r.reason) : "";
    const std::string id = std::to_string(r.id);
    return Container({
        .key = ValueKey("time-card-pending-" + id),
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                    .borderRadius = BorderRadius::circular(12)},
        .margin = EdgeInsets::fromLTRB(0, 8, 0, 0),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 6,
            .children = {Text(title, {.style = theme.bodyLarge()}),
                         Text(reason.empty() ? statusLabel(r.status) : reason),
                         Row({.mainAxisAlignment = MainAxisAlignment::end,
                              .spacing = 8,
                              .children = {OutlinedButton({.key = ValueKey("time-card-decline-" + id),
                                                           .onPressed = enabled([this, r] { _decide(r, false); }),
                                                           .child = Text("Decline")}),
                                           FilledButton({.key = ValueKey("time-card-approve-" + id),
                                                         .onPressed = enabled([this, r] { _decide(r, true); }),
                                                         .child = Text("Approve")})}})},
        }),
    });
  }

  // Replaces the whole content of the screen. The previous error is cleared at the start, so an
  // error that is meant to stay visible must not be followed by a call to this.
  Task<> _load() {
    setState([&] {
      loading_ = true;
      error_.reset();
    });
    try {
      // The answers are collected in locals and stored in one setState at the end. If any of the
      // calls throws, none of the fields changes, so the screen never mixes new punches with old
      // requests.
      TimeCardStatus status = co_await (a().todayStatus ? a().todayStatus()
                                                         : TimeCardService::instance().getTodayStatus());
      auto mine = co_await (a().mine ? a().mine() : corrections().mine());
      std::vector<PunchEditRequest> pending;
      if (isAdmin()) pending = co_await (a().pending ? a().pending() : corrections().pending());
      // The user may have left the screen during the requests, and a state that is no longer
      // mounted must not be updated.
      if (!mounted()) co_return;
      setState([&] {
        status_ = std::move(status);
        mine_ = std::move(mine);
        pending_ = std::move(pending);
        loading_ = false;
      });
    } catch (...) {
      const std::string text = errorText(std::current_exception());
      base::debugConsole("TimeCardScreen._load: " + text);
      if (!mounted()) co_return;
      setState([&] {
        loading_ = false;
        error_ = text;
      });
    }
  }

  // Needs a live context, so the callers check mounted() first. The future of the snack bar is
  // dropped on purpose, since nothing here depends on when it closes.
  void snack(const std::string& message) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(message)})));
  }

  // Waits for a punch that has already been started by punch(). On success the returned status is
  // stored directly, so the phase and the buttons change without a reload; the request lists stay
  // as they were.
  Task<> _run(base::Future<TimeCardStatus> action) {
    setState([&] {
      busy_ = true;
      error_.reset();
    });
    try {
      TimeCardStatus status = co_await std::move(action);
      if (!mounted()) co_return;
      setState([&] {
        status_ = std::move(status);
        busy_ = false;
      });
    } catch (...) {
      const std::string text = errorText(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        // status_ is left alone on failure, so the card keeps the phase from before the attempt
        // and the same button can be tried again.
        busy_ = false;
        error_ = text;
      });
      snack(text);
    }
  }

  void _onTimerChanged() {
    // The empty callback changes no field; it only triggers the build in which statusCard reads
    // the timer again.
    if (mounted()) setState([] {});
  }

  void _openTimesheets() {
    // Without a router above this widget the tap does nothing.
    if (Router* router = Router::maybeOf(context())) base::unawaited(router->push("/timesheets"));
  }

  // Takes the row by value, because a coroutine must own what it still reads after an await; a
  // reference could outlive the list it came from. It returns without a request when the picker or
  // the dialog is cancelled.
  Task<> _requestChange(TimeCardPunchesRow punch) {
    const auto old = timeOf(punch);
    if (!old) co_return;
    const base::DateTime oldLocal = old->toLocal();
    auto picked = co_await showTimePicker(
        context(), {.initialTime = TimeOfDay::of(oldLocal),
                    .helpText = "When did this really happen?"});
    if (!picked || !mounted()) co_return;
    // The picker yields only an hour and a minute, so the date stays that of the original punch in
    // local time. Changing 23:50 to 00:10 therefore means 00:10 on the same day, a move of 1420
    // minutes.
    const base::DateTime next = base::DateTime::local(oldLocal.year(), oldLocal.month(),
                                                      oldLocal.day(), picked->hour, picked->minute);
    const long long minutes = wholeMinutesBetween(next, *old);
    // A difference below one full minute, for example 40 seconds, counts as no change and files
    // nothing.
    if (minutes == 0) co_return;
    const std::string label = TimeCardService::punchLabel(typeOf(punch));
    auto reason = co_await _askReason({.title = "Change " + lower(label),
                                       .line = TimeCardService::formatPunchTime(*old) +
                                               " \u2192 " + TimeCardService::formatPunchTime(next),
                                       .minutes = minutes});
    if (!reason) co_return;
    const std::int64_t id = idOf(punch);
    const std::string type = typeOf(punch);
    co_await _sendCorrection(a().requestMove
                                 ? a().requestMove(next, *old, id, type, *reason)
                                 : corrections().requestMove(next, *old, id, type, *reason));
  }

  // Asks in turn for the kind of punch, the time and the reason. Dismissing any of the three steps
  // ends the method before anything is sent.
  Task<> _addMissingPunch() {
    // Being static, the list can be used by the builder below without a capture. Its strings are
    // the values sent as the punch type, so they must match those that punchIcon compares against.
    static const std::vector<std::string> kTypes = {"clock_in",    "clock_out", "break_start",
                                                    "break_end",   "lunch_start", "lunch_end"};
    auto type = co_await showModalBottomSheet<std::string>(
        context(), {.builder = [](BuildContext& c) {
                      BuildContext* ctx = &c;
                      std::vector<Widget> rows = {Padding(
                          {.padding = EdgeInsets::all(16),
                           .child = Text("Which punch was missed?",
                                         {.style = WexloomTheme::of(c).titleMedium()})})};
                      for (const auto& t : kTypes) {
                        rows.push_back(ListTile({.key = ValueKey("time-card-missed-" + t),
                                                 .title = Text(TimeCardService::punchLabel(t)),
                                                 .onTap = [ctx, t] { Navigator::pop(*ctx, t); }}));
                      }
                      return Column({.mainAxisSize = MainAxisSize::min, .children = std::move(rows)});
                    }});
    if (!type || !mounted()) co_return;
    const base::DateTime now = base::DateTime::now();
    auto picked = co_await showTimePicker(
        context(), {.initialTime = TimeOfDay::of(now), .helpText = "What time was it?"});
    if (!picked || !mounted()) co_return;
    // The picked time is placed on today's local date, so a missed punch from an earlier day
    // cannot be entered here.
    const base::DateTime at =
        base::DateTime::local(now.year(), now.month(), now.day(), picked->hour, picked->minute);
    auto reason = co_await _askReason(
        {.title = "Add a missed punch",
         .line = TimeCardService::punchLabel(*type) + " at " + TimeCardService::formatPunchTime(at),
         .minutes = wholeMinutesBetween(now, at)});
    if (!reason) co_return;
    co_await _sendCorrection(a().requestAdd ? a().requestAdd(*type, at, *reason)
                                            : corrections().requestAdd(*type, at, *reason));
  }

  // The last row only supplies the wording and the minutes for the dialog. The request itself
  // carries just the reason, and the correction service decides which punch it applies to.
  Task<> _undoLastPunch() {
    if (!status_ || status_->punches.empty()) co_return;
    const auto last = status_->punches.back();
    const auto at = timeOf(last);
    // An unreadable time counts as 0 minutes. That does not let the undo slip under the limit,
    // because forceReview is set for it as well.
    const long long minutes = at ? wholeMinutesBetween(base::DateTime::now(), *at) : 0;
    auto reason = co_await _askReason(
        {.title = "Undo " + lower(TimeCardService::punchLabel(typeOf(last))),
         .line = "Recorded at " + (at ? TimeCardService::formatPunchTime(*at) : "") + ".",
         .minutes = minutes,
         .forceReview = true});
    if (!reason) co_return;
    co_await _sendCorrection(a().undoLastPunch ? a().undoLastPunch(*reason)
                                               : corrections().undoLastPunch(*reason));
  }

  // Explains what will happen to the change and asks why it is needed. An empty optional means the
  // user cancelled or the screen is gone; an empty string means the change was confirmed without a
  // reason, so callers must test the optional and not the text.
  Task<std::optional<std::string>> _askReason(ReasonPrompt prompt) {
    TimeChangeSettings settings;
    try {
      settings = co_await (a().policy ? a().policy() : corrections().policy());
    } catch (...) {
      // The company's settings could not be read: its defaults decide the dialog.
    }
    if (!mounted()) co_return std::nullopt;
    const bool admin = isAdmin();
    // The policy decides whether the change applies at once and whether a reason is asked for. The
    // texts below only put that decision into words.
    const TimeChangeFiling filing =
        TimeChangePolicy::file(prompt.minutes, admin, settings.alwaysReview, settings.needReason,
                               settings.threshold, prompt.forceReview, true);
    std::string explanation;
    const std::string m = std::to_string(prompt.minutes);
    const std::string limit = std::to_string(settings.threshold);
    // The order of the cases matters: the role and a forced review come before any comparison of
    // minutes. With a limit of 15, a change of 20 that needs approval reads "over the 15m", while
    // one of 10 that still needs approval can only be due to the company checking everything.
    if (admin) {
      explanation = "This applies now. A reason is optional.";
    } else if (prompt.forceReview) {
      explanation =
          "This undo is marked under review. The punch stays on the card until a manager agrees.";
    } else if (!filing.appliesNow && prompt.minutes > settings.threshold) {
      explanation = "That is " + m + "m, over the " + limit +
                    "m your company allows on its own. A manager has to approve it.";
    } else if (!filing.appliesNow) {
      explanation = "Your company has a manager check every time change.";
    } else {
      explanation = "That is " + m + "m, inside the " + limit +
                    "m your company allows. It will apply straight away.";
    }
    const std::string okLabel = filing.appliesNow ? "Apply"
                                : prompt.forceReview ? "Send for review"
                                                     : "Send for approval";
    // Shared by the text field and the confirm button, so the button reads what the field holds at
    // the moment it is pressed.
    auto field = TextEditingController::create();
    auto result = co_await showDialog<std::string>(
        context(),
        {.builder = [=](BuildContext& c) {
          BuildContext* ctx = &c;
          return AlertDialog({
              .title = Text(prompt.title),
              .content = Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                 .mainAxisSize = MainAxisSize::min,
                                 .spacing = 10,
                                 .children = {Text(prompt.line), Text(explanation),
                                              TextField({.key = ValueKey("time-card-reason"),
                                                         .controller = field,
                                                         .decoration = {.labelText =
                                                                            filing.reasonRequired
                                                                                ? "What happened?"
                                                                                : "What happened? (optional)"},
                                                         .autofocus = !admin,
                                                         .maxLines = 2})}}),
              .actions = {TextButton({.key = ValueKey("time-card-reason-cancel"),
                                      .onPressed = [ctx] { Navigator::pop(*ctx); },
                                      .child = Text("Cancel")}),
                          FilledButton({.key = ValueKey("time-card-reason-ok"),
                                        .onPressed =
                                            [ctx, field] {
                                              Navigator::pop(*ctx, trimmedText(field->text()));
                                            },
                                        .child = Text(okLabel)})},
          });
        }});
    co_return result;
  }

  // Waits for a correction that the caller has already started, shows the service's message and
  // reloads, because the outcome may have changed the punches as well as the requests.
  Task<> _sendCorrection(base::Future<CorrectionOutcome> action) {
    setState([&] { busy_ = true; });
    try {
      const CorrectionOutcome outcome = co_await std::move(action);
      if (!mounted()) co_return;
      setState([&] { busy_ = false; });
      snack(outcome.message);
    } catch (...) {
      const std::string text = errorText(std::current_exception());
      if (!mounted()) co_return;
      setState([&] {
        busy_ = false;
        error_ = text;
      });
      snack(text);
      // Returning here skips the reload, which would clear the error that was just stored.
      co_return;
    }
    co_await _load();
  }

  // Reports the result of a decision and reloads in either case, so that the list shows the real
  // state of the request even after a failure. The request is a copy because pending_ may be
  // replaced while the call runs.
  Task<> _decide(PunchEditRequest request, bool approve) {
    setState([&] { busy_ = true; });
    std::optional<std::string> message;
    try {
      message = co_await (a().review ? a().review(approve, request)
                                     : corrections().review(approve, request));
    } catch (...) {
      // The failure goes only to the snack bar, not to error_, because the reload that follows
      // would wipe error_ at once.
      message = errorText(std::current_exception());
    }
    if (!mounted()) co_return;
    setState([&] { busy_ = false; });
    if (message) snack(*message);
    co_await _load();
  }

  // Empty until a load or a punch has succeeded; afterwards it keeps the last good status through
  // later failures.
  std::optional<TimeCardStatus> status_;
  std::vector<PunchEditRequest> mine_, pending_;
  // Starts as true so that the first build shows the spinner and not an empty card that claims the
  // user is clocked out.
  bool loading_ = true;
  // Set while a punch, correction or decision is under way. Each path that sets it clears it again
  // on success and on failure, since a flag left standing would keep the buttons disabled.
  bool busy_ = false;
  std::optional<std::string> error_;
  base::ChangeNotifier::ListenerId listener_ = 0;
};

}  // namespace

TimeCardScreen::TimeCardScreen(TimeCardScreenActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> TimeCardScreen::createState() const {
  return std::make_shared<TimeCardScreenState>();
}

}  // namespace app
