/*
 * Handles a client call from the dial to its log entry. Dialling stores a pending call before the
 * phone is asked to dial; the opener installed here later receives such a call and shows the sheet
 * for it. The sheet suggests a duration from the time since the dial, lets the user correct it and
 * add notes, and saves through the call log service. It closes after a successful save or a skip,
 * while a failed save leaves it open with the reason.
 */
#include "app/widgets/post_call_log_sheet.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/l10n/inline_texts.h"
#include "app/services/clients/call_log_service.h"
#include "app/wexloom/modal_sheet_safe_area.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "app/widgets/call_resume_observer.h"
#include "app/widgets/snack_message.h"
#include "engine/core/task.h"
#include "engine/widgets/form.h"
#include "engine/widgets/material.h"

namespace app {

using namespace ui;

namespace {

// Removes spaces, tabs and line breaks at both ends; text made of nothing else becomes empty. Used
// for the notes and for the typed duration.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The buffer limits the result to 31 characters; snprintf cuts off what is longer and still ends
// the string.
std::string twoDecimals(double value) {
  char out[32];
  std::snprintf(out, sizeof out, "%.2f", value);
  return out;
}

class PostCallLogSheetWidget : public StatefulWidget {
 public:
  explicit PostCallLogSheetWidget(std::shared_ptr<const PendingCall> call)
      : call(std::move(call)) {}
  // Must not be null: the state dereferences it in initState, in build and when saving. Shared and
  // const, so the sheet can keep the call but not alter it.
  std::shared_ptr<const PendingCall> call;
  std::shared_ptr<StateBase> createState() const override;
};

class PostCallLogSheetState : public State<PostCallLogSheetWidget> {
 public:
  void initState() override {
    // Measured once, when the sheet opens, so time spent filling it in does not lengthen the
    // suggestion.
    const auto since = base::DateTime::now().difference(widget().call->dialedAt);
    // Set here and not in build, because a rebuild would overwrite what the user has typed.
    minutes_->setText(std::to_string(PostCallLogSheet::suggestedMinutes(since)));
    // Not awaited, so the sheet opens at once and the rate line is updated when the answer
    // arrives.
    _loadRate();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& call = *widget().call;
    const auto& l10n = AppLocalizations::of(context);
    const bool spanish = l10n.isSpanish();
    // A copy of the theme's style, so the colour change stays with the rate line.
    TextStyle hint = theme.bodySmall();
    hint.color = theme.secondaryText();
    const auto outline = BorderRadius::circular(8);
    // Paints its own background and rounded upper corners; show makes the modal sheet behind it
    // transparent so that those corners are visible.
    return Container(
        {
            .padding = EdgeInsets::fromLTRB(20, 16, 20, 20),
            .decoration =
                BoxDecoration{.color = theme.secondaryBackground(),
                              .borderRadius = BorderRadius{.topLeft = 20, .topRight = 20}},
            .clipBehavior = Clip::antiAlias,
            .child =
                Column(
                    {
                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                        .mainAxisSize = MainAxisSize::min,
                        .spacing = 12,
                        .children =
                            {
                                Text(l10n.logCall(), {.style = theme.titleLarge()}),
                                Text(call.clientName.value_or(call.phone),
                                     {.style = theme.bodyMedium()}),
                                Form({.key = form_,
                                      .child = TextFormField(
                                          {.key = ValueKey("post-call-minutes"),
                                           .controller = minutes_,
                                           .decoration = {.labelText = l10n.durationMinutes(),
                                                          .helperText =
                                                              l10n.durationMinutesHelper(),
                                                          .borderRadius = outline},
                                           .validator =
                                               [refused = l10n.enterCallDuration()](
                                                   const std::string& text)
                                                   -> std::optional<std::string> {
                                             // The same parser as in _save, so the field's message
                                             // and the decision to save cannot disagree.
                                             if (PostCallLogSheet::parseDuration(text))
                                               return std::nullopt;
                                             return refused;
                                           }})}),
                                Row({.children =
                                         {
                                             Expanded(
                                                 {.child =
                                                      Column(
                                                          {
                                                              .crossAxisAlignment =
                                                                  CrossAxisAlignment::start,
                                                              .mainAxisSize = MainAxisSize::min,
                                                              .children =
                                                                  {
                                                                      Text(
                                                                          l10n.billable(),
                                                                          {.style = theme.bodyLarge()}),
                                                                      Text(
                                                                          (spanish ? "Tarifa: $" : "Rate: $") +
                                                                              twoDecimals(rate_.value_or(0)) +
                                                                              (spanish ? "/h"
                                                                                       : "/hr"),
                                                                          {.style = hint}),
                                                                  },
                                                          })}),
                                             Switch({.key = ValueKey("post-call-billable"),
                                                     .value = billable_,
                                                     .onChanged =
                                                         [this](bool on) {
                                                           // Only the flag changes here; the rate line stays,
                                                           // and _save passes the flag on with the call.
                                                           setState([&] { billable_ = on; });
                                                         }}),
                                         }}),
                                TextField({.key = ValueKey("post-call-notes"),
                                           .controller = notes_,
                                           .decoration = {.labelText = l10n.notes(),
                                                          .borderRadius = outline},
                                           .maxLines = 2}),
                                problem_ ? Text(*problem_, {.key = ValueKey("post-call-error"),
                                                            .style = theme.bodyMedium().merge(
                                                                {.color = theme.error()})})
                                         : SizedBox({}),
                                Row({.spacing = 12,
                                     .children =
                                         {
                                             Expanded(
                                                 {.child =
                                                      OutlinedButton(
                                                          {.key = ValueKey("post-call-skip"),
                                                           .onPressed =
                                                               [this] {
                                                                 // Closes the sheet without logging anything. Inside
                                                                 // the builder, context is the build parameter, so
                                                                 // this-> is needed to reach the state's own method.
                                                                 Navigator::pop(this->context());
                                                               },
                                                           .child = Center(Text(l10n.skip()))})}),
                                             Expanded(
                                                 {.child =
                                                      FilledButton(
                                                          {.key = ValueKey("post-call-save"),
                                                           .onPressed =
                                                               saving_ ? std::
                                                                             function<void()>()
                                                                       : [this] { _save(); },
                                                           .child = Center(Text(saving_ ? l10n.saving()
                                                                                        : l10n.save()))})}),
                                         }}),
                            },
                    }),
        });
  }

 private:
  // Reads the default hourly rate for display and for the save. Until it arrives rate_ is empty
  // and the line shows 0.00, but an empty value, not zero, is what _save would pass on.
  Task<> _loadRate() {
    try {
      const double rate = co_await CallLogService::instance().getDefaultHourlyRate();
      setState([&] { rate_ = rate; });
    } catch (const std::exception&) {
      // Unknown until saved: the log reads the organization's rate itself then.
    }
  }

  // Checks the duration, marks the sheet as saving, writes the log and then either shows the
  // problem or closes the sheet. Every way of failing it handles ends in problem, so the code
  // after the try has just two outcomes to deal with.
  Task<> _save() {
    const auto minutes = PostCallLogSheet::parseDuration(minutes_->text());
    // Run for good input as well, so that an error left on the field by an earlier attempt is
    // cleared. Its result is not used; minutes decides.
    if (auto* form = form_.currentState()) form->validate();
    // Leaves before saving_ is set, so the button stays usable for the next attempt.
    if (!minutes) {
      snack(context(), AppLocalizations::of(context()).enterCallDuration());
      co_return;
    }
    // Takes the save button's handler away and changes its label, and drops the message of the
    // previous attempt so that it does not stand there during the new one.
    setState([&] {
      saving_ = true;
      problem_.reset();
    });
    const auto& call = *widget().call;
    // Trimmed first, so notes of blanks alone count as none and are passed as nullopt below.
    const std::string notes = trimmed(notes_->text());
    std::optional<std::string> problem;
    try {
      // The start is the moment of dialling, not of saving, while the duration is what the user
      // confirmed. An empty rate_ is passed on as it is.
      const auto id = co_await CallLogService::instance().logCall(
          billable_, call.clientId, notes.empty() ? std::nullopt : std::optional(notes), call.phone,
          *minutes, {.hourlyRate = rate_, .jobId = call.jobId, .startedAt = call.dialedAt});
      // Without an organization nothing was written.
      if (!id)
        problem = tr(context(),
                     "Call not logged: no organization is selected. Sign out and back in, then "
                     "try again.",
                     "La llamada no se registró: no hay una organización seleccionada. Cierra "
                     "sesión y vuelve a entrar, luego inténtalo de nuevo.");
    } catch (const std::exception& e) {
      // The exception's own text follows the translated opening and is not translated itself.
      problem = tr(context(), "Call not logged: ", "La llamada no se registró: ") + e.what();
    }
    if (problem) {
      // Shown in the sheet: a snack bar would cover its buttons.
      setState([&] {
        // Gives the button its handler back. The minutes and notes live in their controllers, so
        // the user can try again without typing them anew.
        saving_ = false;
        problem_ = problem;
      });
      co_return;
    }
    // The messenger is above the navigator, so the bar outlives the sheet.
    auto* messenger = context().findAncestorState<ScaffoldMessengerState>();
    // Fetched before the pop, like the messenger, because both lookups go through the context of
    // the sheet that is about to close.
    const std::string done = AppLocalizations::of(context()).callLogged();
    Navigator::pop(context());
    if (messenger) base::unawaited(messenger->showSnackBar(SnackBar({.content = Text(done)})));
  }

  std::shared_ptr<TextEditingController> minutes_ = TextEditingController::create();
  // Lets _save reach the form's state to run its validator; the check there covers a form that is
  // not in the tree.
  GlobalKey<FormState> form_;
  std::shared_ptr<TextEditingController> notes_ = TextEditingController::create();
  bool billable_ = true;
  // Kept apart from 0, which would be a real rate.
  std::optional<double> rate_;  // none: not read yet
  bool saving_ = false;
  std::optional<std::string> problem_;  // why the last save logged nothing
};

std::shared_ptr<StateBase> PostCallLogSheetWidget::createState() const {
  return std::make_shared<PostCallLogSheetState>();
}

}  // namespace

// Records the call as pending, then dials. When dialPhone returns no problem the entry stays for
// whoever consumes it later; otherwise it is withdrawn and the problem is shown in the view.
base::Future<void> dialClientWithLogging(StateBase& view, std::optional<std::int64_t> clientId,
                                         std::optional<std::string> clientName, std::string phone,
                                         std::optional<std::int64_t> jobId) {
  // The view is passed by reference and could go away during the await, so a shared pointer holds
  // it until the end.
  auto keep = view.shared_from_this();
  auto& calls = CallTrackingService::instance();
  // Stored before dialling, so the entry is already there if the app is left or resumed while the
  // dial is still being awaited. The phone number is copied because the dial needs it too.
  calls.setPending({.phone = phone,
                    .clientId = clientId,
                    .clientName = std::move(clientName),
                    .jobId = jobId,
                    .dialedAt = base::DateTime::now()});
  const auto problem = co_await calls.dialPhone(phone);
  if (!problem) co_return;
  // No call took place, so the entry must go, or a log sheet could later be offered for it.
  calls.consumePending();
  // Being alive is not enough: the context is used only if the view is still in the tree.
  if (keep->mounted()) snack(keep->context(), *problem);
}

// Completes when the sheet is closed. Its result is ignored, so a skip and a save look the same to
// the caller.
base::Future<void> PostCallLogSheet::show(BuildContext& context,
                                          std::shared_ptr<const PendingCall> call) {
  // The builder holds its own shared pointer, so the call outlives the caller's copy for as long
  // as the sheet may be rebuilt.
  co_await showModalBottomSheet<bool>(
      context, {.builder = [call](BuildContext&) -> Widget {
                  return makeModalSheetSafeArea(
                      {.child = make<PostCallLogSheetWidget>(call), .heightFactor = 0.92});
                },
                .isScrollControlled = true,
                .backgroundColor = Colors::transparent});
}

int PostCallLogSheet::suggestedMinutes(base::Duration sinceDial) {
  // The first quarter minute is the dialling itself.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceDial).count() - 15;
  // The lower bound gives at least one minute for a short call, and also if the clock was set back
  // and the difference is negative. The upper bound is one day.
  const auto clamped = std::clamp<std::int64_t>(seconds, 60, 86400);
  // Rounds up to whole minutes. A dial 200 seconds ago leaves 185, and (185 + 59) / 60 is 4; one
  // 30 seconds ago leaves 15, is raised to 60 and gives 1. The largest result is 1440.
  return static_cast<int>((clamped + 59) / 60);
}

// Reads a positive number of minutes, fractions included: " 12.5 " gives 12.5, while "0", "-3",
// "12,5" and "5 min" give nothing.
std::optional<double> PostCallLogSheet::parseDuration(const std::string& text) {
  std::string number = trimmed(text);
  // from_chars accepts no leading plus, so one is removed. A second one remains and makes the text
  // invalid.
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  double value = 0;
  // Taken after the erase, since removing the sign shortens the text.
  const auto* end = number.data() + number.size();
  // Independent of the locale, so the decimal separator is a point in either language of the
  // sheet.
  const auto [stop, error] = std::from_chars(number.data(), end, value);
  // stop must reach the end; for "5 min" it halts after the 5, and the whole entry is refused
  // instead of being read as 5.
  if (number.empty() || error != std::errc() || stop != end) return std::nullopt;
  // from_chars also reads "inf" and "nan" without an error, so they have to be ruled out here.
  if (!std::isfinite(value) || value <= 0) return std::nullopt;
  return value;
}

// Registers how a pending call gets its sheet. It has to run before the first such call is to be
// shown.
void installPostCallLogSheet(GlobalKey<NavigatorState> navigatorKey) {
  setPostCallSheetOpener(
      [navigatorKey](BuildContext& observer, std::shared_ptr<const PendingCall> call) {
        // Looked up at each opening rather than at installation, when the navigator may not have
        // been built yet. Without one, the observer's context is used.
        BuildContext* navigator = navigatorKey.currentContext();
        // The opener returns at once; the sheet goes on by itself until the user closes it.
        base::unawaited(PostCallLogSheet::show(navigator ? *navigator : observer, std::move(call)));
      });
}

}  // namespace app
