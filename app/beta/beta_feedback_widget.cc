/*
 * Shows the beta feedback form and, after a successful send, a thank-you in its place. The inputs
 * write into the state's controllers and fields, and submit() hands them to BetaFeedbackService
 * together with the app version found in the logger's context. Two flags steer what is drawn:
 * submitting_ locks the send button while a send runs, and submitted_ swaps the form for the
 * thanks. A failed send sets neither, so the same form stays and a snack bar tells why.
 */
#include "app/beta/beta_feedback_widget.h"

#include <cmath>
#include <exception>
#include <string>

#include "app/beta/beta_feedback_service.h"
#include "app/l10n/app_localizations.h"
#include "app/services/foundation/app_logger.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/input.h"
#include "engine/widgets/material.h"
#include "engine/widgets/scroll.h"
#include "engine/widgets/slider.h"
#include "engine/widgets/text.h"
#include "engine/widgets/toggles.h"

namespace app {
namespace {

using namespace ui;

// Material Icons' outlined heart.
const IconData kHeartOutline{0xe87e};

// Takes the first "app_version" entry that has a value. An entry with that key but no value is
// passed over, and if none is left the row says "unknown" instead of failing the send.
std::string loggerAppVersion() {
  for (const auto& [key, value] : AppLogger::instance().debugContext()) {
    if (key == "app_version" && value) return *value;
  }
  return "unknown";
}

class BetaFeedbackState : public State<BetaFeedbackWidget> {
 public:
  // The controllers belong to the state and not to build(), so typed text outlives the rebuilds
  // that each slider move, switch or send causes.
  void initState() override {
    worksWell_ = TextEditingController::create();
    couldImprove_ = TextEditingController::create();
    notAppreciated_ = TextEditingController::create();
  }

  Widget build(BuildContext& context) override {
    return Scaffold({
        .appBar = AppBar({
            .leading =
                IconButton({.onPressed = [this] { close(); }, .child = Icon(Icons::arrow_back)}),
            .title = Text("Beta feedback"),
        }),
        .body = submitted_ ? thanks(context) : form(context),
    });
  }

 private:
  Widget form(BuildContext& context) {
    const auto& theme = Theme::of(context);
    // Shared look of the three text boxes. The key goes on the TextField itself, and the widget
    // tests find the boxes by these strings, so a renamed key must be changed there too.
    auto field = [](const char* key, const std::shared_ptr<TextEditingController>& controller,
                    const char* label, const char* hint) {
      return TextField({.key = ValueKey(key),
                        .controller = controller,
                        .decoration = {.labelText = label,
                                       .hintText = hint,
                                       .borderRadius = BorderRadius::circular(8)},
                        .maxLines = 4});
    };
    return SingleChildScrollView({
        .padding = EdgeInsets::all(20),
        .child = Column({
            .crossAxisAlignment = CrossAxisAlignment::stretch,
            .spacing = 16,
            .children =
                {
                    Text("You are helping shape Baltrune before wider launch. Be candid — we want "
                         "to know what to keep, fix, and remove.",
                         {.style = theme.textTheme.bodyMedium}),
                    Text("Overall rating", {.style = theme.textTheme.titleMedium}),
                    Slider({.key = ValueKey("beta-rating"),
                            .value = double(rating_),
                            .min = 1,
                            .max = 5,
                            .divisions = 4,
                            .label = std::to_string(rating_),
                            .onChanged =
                                [this](double v) {
                                  // The slider reports a double while the rating is stored as an
                                  // int. Rounding to the nearest whole keeps the value and its
                                  // label equal: 2.49 becomes 2 and 2.5 becomes 3. With min 1, max
                                  // 5 and 4 divisions the stops are one apart.
                                  setState([&] { rating_ = int(std::lround(v)); });
                                }}),
                    field("beta-works-well", worksWell_, "What is working well?",
                          "Features you rely on, workflows that save time…"),
                    field("beta-could-improve", couldImprove_, "What could be improved?",
                          "Friction, missing steps, confusing UI…"),
                    field("beta-not-appreciated", notAppreciated_,
                          "What is not appreciated / should be removed?",
                          "Features that get in the way or feel unnecessary…"),
                    Row({.children = {Expanded(
                                          {.child = Text("Willing to do a 15-min feedback call")}),
                                      Switch({.key = ValueKey("beta-interview"),
                                              .value = willingToInterview_,
                                              .onChanged =
                                                  [this](bool on) {
                                                    setState([&] { willingToInterview_ = on; });
                                                  }})}}),
                    FilledButton({
                        .key = ValueKey("beta-send"),
                        .onPressed =
                            submitting_ ? std::function<void()>() : [this] { (void)submit(); },
                        .child = Text(submitting_ ? "Sending…" : "Send feedback"),
                    }),
                },
        }),
    });
  }

  Widget thanks(BuildContext& context) {
    const auto& theme = Theme::of(context);
    return Center(Padding({
        .padding = EdgeInsets::all(24),
        .child = Column({
            .mainAxisAlignment = MainAxisAlignment::center,
            .mainAxisSize = MainAxisSize::min,
            .spacing = 16,
            .children = {Icon(kHeartOutline, {.size = 64, .color = theme.colorScheme.primary}),
                         Text("Thank you for helping us improve!",
                              {.style = theme.textTheme.titleMedium,
                               .textAlign = TextAlign::center}),
                         FilledButton({.key = ValueKey("beta-done"),
                                       .onPressed = [this] { close(); },
                                       .child = Text("Done")})},
        }),
    }));
  }

  // Serves both the back arrow and the Done button. The page may be shown with or without a router
  // above it, so the plain navigator is the fallback.
  void close() {
    if (auto* router = Router::maybeOf(context())) {
      router->safePop();
    } else {
      Navigator::pop(context());
    }
  }

  // A refused send leaves the form as it was, texts included, so it can be sent again.
  Task<> submit() {
    // Set before the first co_await, so the rebuilt button has an empty handler and a second tap
    // cannot store a second row while this send is running.
    setState([&] { submitting_ = true; });
    // The error is kept past the catch block so that both outcomes go through the one setState
    // below, which unlocks the button either way.
    std::exception_ptr failure;
    try {
      // The texts go out as typed, since the service does the trimming.
      co_await BetaFeedbackService::instance().submit(
          loggerAppVersion(), worksWell_->text(), couldImprove_->text(), notAppreciated_->text(),
          rating_, willingToInterview_);
    } catch (...) {
      failure = std::current_exception();
    }
    // Both flags change in one rebuild. Success leaves submitting_ false and submitted_ true,
    // which shows the thanks; failure leaves both false, which shows the form with an enabled
    // button.
    setState([&] {
      submitting_ = false;
      submitted_ = failure == nullptr;
    });
    if (failure) {
      // Not awaited, so submit() ends without waiting for the snack bar to go away.
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text(AppLocalizations::of(context()).couldNotSend(failure))})));
    }
  }

  std::shared_ptr<TextEditingController> worksWell_, couldImprove_, notAppreciated_;
  // Starts at kInitialRating, so a form sent without touching the slider stores a 4.
  int rating_ = BetaFeedbackWidget::kInitialRating;
  bool willingToInterview_ = false;
  bool submitting_ = false;
  bool submitted_ = false;
};

}  // namespace

BetaFeedbackWidget::BetaFeedbackWidget() : StatefulWidget(ui::Key()) {}

std::shared_ptr<ui::StateBase> BetaFeedbackWidget::createState() const {
  return std::make_shared<BetaFeedbackState>();
}

}  // namespace app
