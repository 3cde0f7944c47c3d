/*
 * Walks the user through a fixed list of pages and then hands over to the dashboard. Continue and
 * the last page's main button both run _next(), which records the current step and then either
 * slides to the following page or falls through to _finish(); Skip goes to _finish() directly.
 * _finish() completes the onboarding, refreshes the organization context and only then routes to
 * "/". What is drawn follows from index_, shown_ and busy_, which change around awaited calls, so
 * the code asks mounted() before it touches the state again.
 */
#include "app/onboarding/onboarding_wizard.h"

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/services/identity/auth_service.h"
#include "app/services/identity/onboarding_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/debug_log.h"
#include "engine/core/animation.h"
#include "engine/core/media_query.h"
#include "engine/core/navigator.h"
#include "engine/core/task.h"
#include "engine/router/router.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/scaffold.h"
#include "engine/widgets/snack_bar.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kCheckCircleOutline{0xe92d};

// What one page shows. A page's number is its position in _steps(), not a field here, and that
// number feeds the counter, the widget keys and markStep().
struct _OnboardingStep {
  IconData icon;
  std::string title;
  std::string body;
};

// The wizard moves forward only: _next() is the one place that changes index_, and it stops
// raising it at the last page.
class OnboardingWizardState : public State<OnboardingWizardWidget> {
 public:
  void initState() override {
    // A copy is taken once, and only its empty members are filled with the services, so a caller
    // may replace one action and keep the others. Actions given to a later widget in the same
    // place are not read.
    actions_ = widget().actions;
    if (!actions_.markStep)
      actions_.markStep = [](int step) { return OnboardingService::instance().markStep(step); };
    if (!actions_.complete) actions_.complete = [] { return OnboardingService::instance().complete(); };
    if (!actions_.refreshOrganizationContext)
      actions_.refreshOrganizationContext = [] {
        return AuthService::instance().refreshOrganizationContext();
      };
    // The value starts at 1, the end of the slide, so the first page stands in place at once. From
    // 0 it would begin one width to the right.
    slide_ = std::make_shared<AnimationController>(AnimationControllerOptions{
        .duration = std::chrono::milliseconds(300), .value = 1, .vsync = this});
    curved_ = std::make_shared<CurvedAnimation>(slide_, Curves::easeInOut);
  }

  void dispose() override {
    // The controller ticks through this state as its vsync, so it is stopped before the base class
    // tears the state down.
    slide_->stop();
    State::dispose();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto steps = _steps();
    const int count = static_cast<int>(steps.size());
    // With two steps, index_ 0 gives "1 / 2" and a bar at 0.5 with Continue and Skip; index_ 1
    // gives "2 / 2" and a full bar with the two closing buttons.
    const bool last = index_ == count - 1;
    // While busy_ is set each button gets an empty callback, which disables it, so a finish under
    // way can't be started a second time.
    auto enabled = [this](std::function<void()> f) {
      return busy_ ? std::function<void()>() : std::move(f);
    };
    std::vector<Widget> buttons;
    if (!last) {
      buttons.push_back(FilledButton({.key = ValueKey("onboarding-continue"),
                                      .onPressed = enabled([this] { (void)_next(); }),
                                      .style = buttonStyle(),
                                      .child = Text("Continue")}));
      buttons.push_back(TextButton({.key = ValueKey("onboarding-skip"),
                                    .onPressed = enabled([this] { (void)_finish(); }),
                                    .child = Text("Skip setup")}));
    } else {
      buttons.push_back(FilledButton({.key = ValueKey("onboarding-finish"),
                                      .onPressed = enabled([this] { (void)_next(); }),
                                      .style = buttonStyle(),
                                      .child = Text("Go to dashboard")}));
      // The help page is pushed, not gone to, so the wizard stays below it and a back from help
      // returns to the same page.
      BuildContext* ctx = &context;
      buttons.push_back(TextButton({
          .key = ValueKey("onboarding-guides"),
          .onPressed = enabled([ctx] {
            if (Router* router = Router::maybeOf(*ctx)) base::unawaited(router->push("/help"));
          }),
          .child = Row({.mainAxisSize = MainAxisSize::min,
                        .spacing = 8,
                        .children = {Icon(Icons::help_outline, {.size = 18}),
                                     Text("Show me the guides")}}),
      }));
    }
    // A column of at most 560 across, full height.
    const double side = std::max(24.0, (MediaQuery::sizeOf(context).width - 560) / 2);
    TextStyle header = theme.titleMedium();
    header.color = theme.primaryText();
    header.fontWeight = 600;
    TextStyle counter = theme.bodyMedium();
    counter.color = theme.secondaryText();
    // A back is refused on every page; the wizard is left through _finish(), which replaces the
    // location.
    return PopScope({
        .canPop = false,
        .child = Scaffold({
            .body = Padding({
                    .padding = EdgeInsets::fromLTRB(side, 24, side, 24),
                    .child = Column({
                        .crossAxisAlignment = CrossAxisAlignment::stretch,
                        .children = {
                            Row({.children = {Text("Setup", {.style = header}), Spacer(),
                                              Text(std::to_string(index_ + 1) + " / " +
                                                       std::to_string(count),
                                                   {.key = ValueKey("onboarding-counter"),
                                                    .style = counter})}}),
                            SizedBox({.height = 12}),
                            LinearProgressIndicator({.key = ValueKey("onboarding-progress"),
                                                     .value = double(index_ + 1) / count,
                                                     .color = theme.primary(),
                                                     .backgroundColor =
                                                         theme.alternate().withOpacity(0.5),
                                                     .minHeight = 6}),
                            Expanded({.child = pages(theme, steps)}),
                            SizedBox({.height = 16}),
                            Column({.crossAxisAlignment = CrossAxisAlignment::stretch,
                                    .spacing = 8,
                                    .children = std::move(buttons)}),
                        },
                    }),
            }),
        }),
    });
  }

 private:
  static ButtonStyle buttonStyle() {
    return {.padding = EdgeInsets::symmetric(16, 14), .borderRadius = BorderRadius::circular(12)};
  }

  // build() and _next() both take the page count from this list, so a page added here needs no
  // other change. The position is also what markStep() records, so reordering the pages changes
  // the meaning of the recorded numbers.
  static std::vector<_OnboardingStep> _steps() {
    return {
        {Icons::handyman, "Welcome to Baltrune",
         "Run your jobs from first call to paid invoice: track time with the job timer, log "
         "materials, send invoices, and keep working offline. Everything syncs when you are back "
         "online."},
        {kCheckCircleOutline, "You are ready",
         "Add a client, create a job, and track your first visit. You can import parts and "
         "connect QuickBooks anytime in Settings.\n\nStuck on anything? Settings, then Help and "
         "guides, answers most of it — and there is a real person on the end of the email if it "
         "does not."},
    };
  }

  Widget page(const WexloomTheme& theme, const _OnboardingStep& step, int i) {
    TextStyle title = theme.headlineSmall();
    title.color = theme.primaryText();
    title.fontWeight = 700;
    TextStyle body = theme.bodyLarge();
    body.color = theme.secondaryText();
    return Center(Column({
        .key = ValueKey("onboarding-step-" + std::to_string(i)),
        .mainAxisAlignment = MainAxisAlignment::center,
        .mainAxisSize = MainAxisSize::min,
        .spacing = 16,
        .children = {Icon(step.icon, {.size = 72, .color = theme.primary()}),
                     Text(step.title, {.style = title, .textAlign = TextAlign::center}),
                     Text(step.body, {.style = body, .textAlign = TextAlign::center})},
    }));
  }

  // The shown page, and while a move runs the one it leaves, sliding to the left; swiping does
  // nothing.
  Widget pages(const WexloomTheme& theme, const std::vector<_OnboardingStep>& steps) {
    std::vector<Widget> layers;
    // Both tests are needed: at rest there is no page to slide out, and with equal indexes the
    // same page would be drawn twice. Halfway through a move from 0 to 1, page 0 is half a width
    // to the left and page 1 half a width to the right.
    if (slide_->isAnimating() && shown_ != index_) {
      layers.push_back(SlideTransition({.key = ValueKey("page-out-" + std::to_string(shown_)),
                                        .progress = curved_,
                                        .position = {Offset{0, 0}, Offset{-1, 0}},
                                        .child = page(theme, steps[shown_], shown_)}));
    }
    layers.push_back(SlideTransition({.key = ValueKey("page-in-" + std::to_string(index_)),
                                      .progress = curved_,
                                      .position = {Offset{1, 0}, Offset{0, 0}},
                                      .child = page(theme, steps[index_], index_)}));
    // The layers fill the whole area and the clip cuts off the part of a page that is outside it
    // during a slide.
    return Stack({.fit = StackFit::expand, .clipBehavior = Clip::hardEdge, .children = std::move(layers)});
  }

  // Records the step being left before moving on, so the last page is recorded as well, ahead of
  // complete().
  Task<> _next() {
    co_await actions_.markStep(index_);
    // The wizard may have been removed during the await, and setState() needs a mounted state.
    if (!mounted()) co_return;
    const int count = static_cast<int>(_steps().size());
    if (index_ < count - 1) {
      // shown_ keeps the old index before index_ is raised; pages() tells from the difference
      // which page is leaving.
      shown_ = index_;
      setState([&] { ++index_; });
      // The slide restarts from 0 for each move. Once it has ended the two indexes are made equal
      // again.
      co_await slide_->forward(0);
      if (mounted()) setState([&] { shown_ = index_; });
      co_return;
    }
    co_await _finish();
  }

  Task<> _finish() {
    setState([&] { busy_ = true; });
    try {
      co_await actions_.complete();
    } catch (...) {
      // The text is made and logged before the mounted() test, so a failure is on record even when
      // the wizard is already gone.
      const std::string error = base::describeError(std::current_exception());
      base::debugConsole("OnboardingWizardWidget._finish: " + error);
      if (!mounted()) co_return;
      // The buttons come back, so finishing can be tried again.
      setState([&] { busy_ = false; });
      // A handler may not contain co_await, so the future of the bar is handed to unawaited().
      base::unawaited(ScaffoldMessenger::of(context()).showSnackBar(
          SnackBar({.content = Text("Could not finish setup: " + error)})));
      co_return;
    }
    // Reached only after complete() has succeeded, and awaited before the route changes, so the
    // dashboard opens after the refresh.
    co_await actions_.refreshOrganizationContext();
    if (!mounted()) co_return;
    if (Router* router = Router::maybeOf(context())) router->go("/");
  }

  // After initState() all three members can be called.
  OnboardingWizardActions actions_;
  std::shared_ptr<AnimationController> slide_;
  std::shared_ptr<CurvedAnimation> curved_;
  // Equal except while a slide runs, when shown_ is the page being left.
  int index_ = 0, shown_ = 0;
  // Set for the length of _finish(); a failed complete() clears it.
  bool busy_ = false;
};

}  // namespace

// In actions(std::move(actions)) the outer name is the member and the inner one the parameter.
OnboardingWizardWidget::OnboardingWizardWidget(OnboardingWizardActions actions, ui::Key key)
    : StatefulWidget(std::move(key)), actions(std::move(actions)) {}

std::shared_ptr<ui::StateBase> OnboardingWizardWidget::createState() const {
  return std::make_shared<OnboardingWizardState>();
}

}  // namespace app
