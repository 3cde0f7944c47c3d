/*
 * Builds a list of time adjustment requests and, when a session was given, a form above it for
 * changing that session's duration. One State object holds the loaded rows, the load error and the
 * two text controllers, and each build derives the whole body from them. Submitting and reviewing
 * go through the service, where an empty answer means success and a text is a refusal to show in
 * the bar. After a success the list is loaded again, so new rows and statuses come from the
 * service and are never patched in locally.
 */
#include "app/admin/time_adjustments_screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/time_adjustments/time_adjustment_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/brand.h"
#include "base/debug_log.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/core/text_input.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/form.h"
#include "engine/widgets/number_field.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"
#include "engine/widgets/text_field.h"

namespace app {
namespace {

using namespace ui;

const Color kApproveGreen(0xff43a047);
const Color kDeclineRed(0xffe53935);

// Gives the text for both the prefilled field and the "Current" line, so the two agree: 7,920,000
// / 3,600,000 is 2.2, written "2.20". Two decimals mean steps of 36 seconds, so 7,930,000 ms also
// reads "2.20". The largest 64-bit count of milliseconds comes to 13 digits of hours, well within
// the buffer.
std::string hoursField(std::int64_t ms) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(ms) / 3'600'000.0);
  return text;
}

// Shared by the field's own error and the bar in _submitAdjustment, so both say the same.
constexpr const char* kNoDuration = "Enter a valid duration in hours.";

// What the hours field takes: a number of hours of 0 or more that a duration in milliseconds can
// hold; anything else is refused with the screen's own text.
NumberRules durationRules() {
  return {.kind = NumberKind::hours,
          .required = true,
          .refusedText = kNoDuration,
          .check = [](double hours) -> std::optional<std::string> {
            // Applies the same rounding as _submitAdjustment, so a value passed here can be cast
            // to int64 there; 9.2e18 lies just under that type's limit of about 9.223e18. Typing
            // 1e300 gives a finite number that is refused here. The comparison is negated so that
            // NaN, which is less than nothing, is refused too.
            if (!(std::round(hours * 3'600'000.0) < 9.2e18)) return kNoDuration;
            return std::nullopt;
          }};
}

// Makes any JSON value printable: a missing key or null gives "", a string comes without its
// quotes, and anything else is dumped, so the number 30 becomes "30".
std::string textOf(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return "";
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Takes whole numbers only. An id sent as the string "4" gives nothing, and card() then offers no
// review buttons, since there is no number to pass to the service.
std::optional<std::int64_t> idOf(const base::Json& row) {
  auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

// Lives from the first load until the screen is unmounted. Its coroutines can outlast that, so
// each one checks mounted() after waiting and before it touches state or context.
class TimeAdjustmentsScreenState : public State<TimeAdjustmentsScreen> {
 public:
  void initState() override {
    // Without a known duration the field stays empty rather than showing "0.00", which would pass
    // as a valid entry.
    if (widget().currentDurationMs) hours_->setText(hoursField(*widget().currentDurationMs));
    // Not awaited: _load catches its own failures and turns them into loadError_.
    _load();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = BaltruneAppBar({.title = "Time adjustments",
                                  .leading = baltruneAppBarLeading(context)}),
        .body = body(context),
    });
  }

 private:
  TimeAdjustmentService& service() {
    return widget().service ? *widget().service : TimeAdjustmentService::instance();
  }
  // Asked afresh on each call, so a change of role shows at the next build.
  bool isAdmin() const {
    return widget().isAdmin ? widget().isAdmin()
                            : AuthService::instance().canManageOrganization();
  }

  Widget body(BuildContext& context) {
    const auto& theme = WexloomTheme::of(context);
    // The spinner stands in for the whole body during the first load only. loading_ never goes
    // back to true, so later reloads leave the form and its typed text on screen.
    if (loading_ && !loadError_) return Center(CircularProgressIndicator());
    // Read once per build so that the form and the cards agree on the role.
    const bool admin = isAdmin();
    std::vector<Widget> children;
    if (widget().sessionId) {
      for (Widget& w : changeForm(theme, admin)) children.push_back(std::move(w));
    }
    TextStyle heading = theme.titleMedium();
    children.push_back(Text("Requests", {.style = heading}));
    // The error comes before the stored rows: a failed reload hides them, although requests_ still
    // holds them.
    if (loadError_) {
      children.push_back(loadFailure(theme));
    } else if (requests_.empty()) {
      children.push_back(Text("No time adjustment requests yet.", {.style = secondary(theme)}));
    } else {
      for (const auto& row : requests_) children.push_back(card(theme, row, admin));
    }
    // The Form encloses the whole list so that form_ can reach the hours field and validate it on
    // submit.
    return Form({.key = form_,
                 .child = ListView(
                     {.key = ValueKey("time-adjustments-list"),
                      .padding = EdgeInsets::all(16),
                      .children = {Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                           .spacing = 12,
                                           .children = std::move(children)})}})});
  }

  static TextStyle secondary(const WexloomTheme& theme) {
    TextStyle s = theme.bodyMedium();
    s.color = theme.secondaryText();
    return s;
  }

  // The role changes only the wording here. Both roles press the same button and send the same
  // service call.
  std::vector<Widget> changeForm(const WexloomTheme& theme, bool admin) {
    const auto outline = BorderRadius::circular(8);
    std::vector<Widget> out;
    out.push_back(Text(admin ? "Adjust time" : "Request change", {.style = theme.titleMedium()}));
    if (widget().currentDurationMs) {
      out.push_back(Text("Current: " + TimeAdjustmentsScreen::formatMsToHours(
                                           *widget().currentDurationMs),
                         {.style = theme.bodyLarge()}));
    }
    out.push_back(Text(admin ? "As an admin this applies now. A reason is optional."
                             : "Changes over the shop limit stay pending until an admin approves "
                               "them.",
                       {.style = secondary(theme)}));
    // The rules run through the enclosing Form when _submitAdjustment calls validate().
    out.push_back(NumberFormField({.key = ValueKey("time-adjust-hours"),
                                   .controller = hours_,
                                   .decoration = {.labelText = "New duration (hours)",
                                                  .borderRadius = outline},
                                   .rules = durationRules()}));
    // A plain text field with no rules, so validate() passes over it. A demand for a reason has to
    // come back from the service as a refusal.
    out.push_back(TextField({.key = ValueKey("time-adjust-reason"),
                             .controller = reason_,
                             .decoration = {.labelText = admin ? "Reason (optional)"
                                                               : "Reason for change",
                                            .borderRadius = outline},
                             .maxLines = 2}));
    out.push_back(FilledButton({.key = ValueKey("time-adjust-submit"),
                                .onPressed = [this] { _submitAdjustment(); },
                                .child = Center(Text(admin ? "Apply change"
                                                           : "Submit adjustment"))}));
    out.push_back(Divider());
    return out;
  }

  // Call only while loadError_ is set, because it is dereferenced here; body() checks that first.
  Widget loadFailure(const WexloomTheme& theme) {
    return Column({
        .mainAxisSize = MainAxisSize::min,
        .spacing = 8,
        .children = {Row({.spacing = 8,
                          .children = {Icon(Icons::error_outline, {.color = theme.error()}),
                                       Expanded({.child = Text(*loadError_,
                                                               {.style = secondary(theme)})})}}),
                     Align({.alignment = Alignments::centerLeft,
                            .child = FilledButton({.key = ValueKey("time-adjustments-retry"),
                                                   .onPressed = [this] { _retry(); },
                                                   .child = Text("Retry")})})},
    });
  }

  Widget card(const WexloomTheme& theme, const base::Json& row, bool admin) {
    const auto id = idOf(row);
    const std::string key = id ? std::to_string(*id) : "";
    // textOf alone would print nothing for a missing change, so absent and null are turned into
    // "0" here. The contains() test must come first, since indexing a const JSON object needs the
    // key to exist.
    const std::string delta = row.contains("delta_minutes") && !row["delta_minutes"].is_null()
                                  ? textOf(row, "delta_minutes")
                                  : "0";
    TextStyle first = theme.bodyLarge();
    first.fontWeight = 600;
    std::vector<Widget> line{
        Expanded({.child = Column({
                      .crossAxisAlignment = CrossAxisAlignment::start,
                      .spacing = 4,
                      .children = {Text(delta + " min change \u00b7 " + textOf(row, "status"),
                                        {.style = first}),
                                   Text(textOf(row, "reason") + "\n" + textOf(row, "created_at"),
                                        {.style = secondary(theme)})},
                  })})};
    // Buttons need all three: an administrator, the exact status "pending" and a usable id. A row
    // marked "auto_approved" or without a status gets none.
    if (admin && textOf(row, "status") == "pending" && id) {
      // Copied by value into the callbacks, which run long after this local and the row reference
      // are gone.
      const std::int64_t requestId = *id;
      line.push_back(IconButton({.key = ValueKey("time-adjust-approve-" + key),
                                 .onPressed = [this, requestId] { _review(requestId, true); },
                                 .tooltip = "Approve",
                                 .child = Icon(Icons::check_circle, {.color = kApproveGreen})}));
      line.push_back(IconButton({.key = ValueKey("time-adjust-decline-" + key),
                                 .onPressed = [this, requestId] { _review(requestId, false); },
                                 .tooltip = "Decline",
                                 .child = Icon(Icons::cancel, {.color = kDeclineRed})}));
    }
    return Container({
        .key = ValueKey("time-adjust-request-" + key),
        .padding = EdgeInsets::all(12),
        .decoration = BoxDecoration{.color = theme.secondaryBackground(),
                                    .borderRadius = BorderRadius::circular(12)},
        .child = Row({.spacing = 8, .children = std::move(line)}),
    });
  }

  // Looks the messenger up through context(), so callers that have waited must check mounted()
  // first.
  void snack(const std::string& text) {
    base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
        SnackBar({.content = Text(text), .duration = std::chrono::seconds(4)})));
  }

  Task<> _load() {
    try {
      auto rows = co_await service().listRequests();
      // The user may have left while the service was answering; the rows are then dropped.
      if (!mounted()) co_return;
      setState([&] {
        requests_ = std::move(rows);
        loading_ = false;
        loadError_.reset();
      });
    } catch (...) {
      // Logged before the mounted() check, so a failure is recorded even when the screen has gone.
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("TimeAdjustmentsScreen._load: " + error);
      if (!mounted()) co_return;
      setState([&] {
        loading_ = false;
        loadError_ = "Could not load time adjustments: " + error;
      });
    }
  }

  // Clearing the error first takes the failure block and its button away at once. Until the answer
  // arrives the body shows requests_ as last loaded.
  void _retry() {
    setState([&] { loadError_.reset(); });
    _load();
  }

  // Checks the session, then the field, then sends. Each refusal returns early and leaves both
  // fields as typed.
  Task<> _submitAdjustment() {
    // The form appears with a session id alone, so the job id can still be missing here. Both are
    // dereferenced in the call below.
    if (!widget().sessionId || !widget().jobId) {
      snack("Open from a job session to request a change.");
      co_return;
    }
    // The field says why under itself and keeps what was typed; the bar says it too.
    if (form_.currentState() && !form_.currentState()->validate()) {
      snack(kNoDuration);
      co_return;
    }
    // Reads the text again, as validate() only says whether it passed. " 2.5 " gives 2.5, which
    // becomes 9,000,000 ms.
    const auto hours = readNumber(hours_->text(), NumberKind::hours);
    if (!hours) co_return;
    // Rounds to the nearest millisecond where the cast alone would cut off: 1.0000001 hours is
    // 3,600,000.36 and is sent as 3,600,000.
    const double ms = std::round(*hours * 3'600'000.0);
    // Read before waiting, so the closing message fits the role held when the change was sent.
    const bool admin = isAdmin();
    std::optional<std::string> message;
    try {
      // An unknown current duration is sent as 0, so the service gets the whole new duration as
      // the difference.
      message = co_await service().submitSessionDurationChange(
          *widget().jobId, static_cast<std::int64_t>(ms), widget().currentDurationMs.value_or(0),
          trimmedText(reason_->text()), *widget().sessionId);
    } catch (...) {
      base::debugConsole("TimeAdjustmentsScreen._submitAdjustment: " +
                         base::describeError(std::current_exception()));
      co_return;
    }
    if (!mounted()) co_return;
    if (message) {
      snack(*message);
      co_return;
    }
    snack(admin ? "Time updated." : "Time adjustment submitted.");
    // Cleared only after success, so a refused reason can be edited and sent again. The hours stay
    // as typed.
    reason_->clear();
    co_await _load();
  }

  // Follows the same pattern as _submitAdjustment: a returned text is shown and the list left
  // alone, while no text means the status changed and the list is read again.
  Task<> _review(std::int64_t requestId, bool approve) {
    std::optional<std::string> message;
    try {
      message = co_await service().reviewRequest(approve, requestId);
    } catch (...) {
      base::debugConsole("TimeAdjustmentsScreen._review: " +
                         base::describeError(std::current_exception()));
      co_return;
    }
    if (!mounted()) co_return;
    if (message) {
      snack(*message);
      co_return;
    }
    co_await _load();
  }

  std::shared_ptr<TextEditingController> hours_ = TextEditingController::create();
  std::shared_ptr<TextEditingController> reason_ = TextEditingController::create();
  // Gives _submitAdjustment access to the Form's state from outside build().
  GlobalKey<FormState> form_;
  std::vector<base::Json> requests_;
  bool loading_ = true;
  std::optional<std::string> loadError_;
};

}  // namespace

// `service` is kept as a bare pointer and not owned, so an injected one must outlive the screen.
// In the initialisers the inner name is the parameter and the outer one the member.
TimeAdjustmentsScreen::TimeAdjustmentsScreen(std::optional<std::string> sessionId,
                                             std::optional<std::string> jobId,
                                             std::optional<std::int64_t> currentDurationMs,
                                             TimeAdjustmentService* service,
                                             std::function<bool()> isAdmin, ui::Key key)
    : StatefulWidget(std::move(key)),
      sessionId(std::move(sessionId)),
      jobId(std::move(jobId)),
      currentDurationMs(currentDurationMs),
      service(service),
      isAdmin(std::move(isAdmin)) {}

std::shared_ptr<ui::StateBase> TimeAdjustmentsScreen::createState() const {
  return std::make_shared<TimeAdjustmentsScreenState>();
}

// Unknown names and empty values are skipped, and if a name is repeated the last value of the
// right type wins. The service and role check keep their defaults, so a screen opened by route
// uses the app's own.
ui::Widget makeTimeAdjustmentsScreen(
    const std::vector<std::pair<std::string, std::optional<base::Json>>>& args) {
  std::optional<std::string> sessionId, jobId;
  std::optional<std::int64_t> currentDurationMs;
  for (const auto& [name, value] : args) {
    if (!value) continue;
    if (name == "sessionId" && value->is_string()) sessionId = value->get<std::string>();
    if (name == "jobId" && value->is_string()) jobId = value->get<std::string>();
    if (name == "currentDurationMs" && value->is_number_integer()) {
      currentDurationMs = value->get<std::int64_t>();
    }
  }
  return ui::make<TimeAdjustmentsScreen>(std::move(sessionId), std::move(jobId), currentDurationMs);
}

std::string TimeAdjustmentsScreen::formatMsToHours(std::int64_t ms) {
  return hoursField(ms) + " h";
}

}  // namespace app
