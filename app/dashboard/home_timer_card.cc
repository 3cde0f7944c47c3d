/*
 * Draws the dashboard card for the timer held by ActiveJobTimerService and lets its button pause
 * or resume that timer. The card keeps no copy of the timer: build() reads the service's state
 * afresh, so a rebuild is all it takes to show a change. Rebuilds come from the service's listener
 * and from a one-second ticker, which syncTicker() starts or stops to match the state. The button
 * goes through togglePauseResume(), whose busy_ flag holds off a second tap until the first has
 * finished.
 */
#include "app/dashboard/home_timer_card.h"

#include <optional>

#include "app/l10n/app_localizations.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/utils/text_format.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/clock.h"
#include "base/debug_log.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/buttons.h"
#include "engine/widgets/cards.h"
#include "engine/widgets/ink_well.h"
#include "engine/widgets/text.h"

namespace app {
namespace {

using namespace ui;

const IconData kPlay{0xe037}, kPause{0xe034};

class HomeTimerCardState : public State<HomeTimerCard> {
 public:
  void initState() override {
    // The timer may already be running when the card appears, so the ticker is set up without
    // waiting for a change.
    syncTicker();
    timerListener_ = ActiveJobTimerService::instance().addListener([this] { onTimerChanged(); });
  }

  void dispose() override {
    // The listener and the ticker both capture this, so both have to go before the state does.
    ActiveJobTimerService::instance().removeListener(timerListener_);
    ticker_.reset();
  }

  Widget build(BuildContext& context) override {
    const auto& theme = WexloomTheme::of(context);
    const auto& l10n = AppLocalizations::of(context);
    const ActiveJobTimerState& state = ActiveJobTimerService::instance().state();
    // A missing title and one of blanks only both end up empty here and get the generic label
    // below.
    const std::string title = trimmedText(state.jobTitle.value_or(""));
    const bool paused = state.isPaused;
    const Color accent = paused ? theme.warning() : theme.primary();
    Widget button = IconButton({
        .key = ValueKey("home-timer-toggle"),
        .onPressed = busy_ ? std::function<void()>() : [this] { togglePauseResume(); },
        .style = {.backgroundColor = [accent](const WidgetStates& s) -> std::optional<Color> {
          return accent.withOpacity(s.disabled ? 0.08 : 0.16);
        }},
        .tooltip = paused ? l10n.resumeTimerTooltip() : l10n.pauseTimerTooltip(),
        .child = Icon(paused ? kPlay : kPause, {.size = 28, .color = accent}),
    });
    Widget text = Column({
        .crossAxisAlignment = CrossAxisAlignment::start,
        .mainAxisSize = MainAxisSize::min,
        .spacing = 2,
        .children =
            {
                Text(title.empty() ? l10n.activeJob() : title,
                     {.style = theme.titleMedium().merge({.fontWeight = 700}),
                      .maxLines = 1,
                      .overflow = TextOverflow::ellipsis}),
                Text(paused ? l10n.timerPaused() : l10n.timerRunning(),
                     {.style = theme.bodySmall().merge({.color = accent, .fontWeight = 600})}),
                Text(state.formattedElapsed(base::DateTime::now()),
                     {.key = ValueKey("home-timer-elapsed"),
                      .style = theme.headlineSmall().merge({.fontWeight = 700})}),
            },
    });
    return Card({
        .key = ValueKey("home-timer-card"),
        .color = theme.secondaryBackground(),
        .margin = EdgeInsets{},
        .child = InkWell({
            .onTap = widget().onTap,
            .borderRadius = BorderRadius::circular(12),
            .child = Padding({
                .padding = EdgeInsets::all(14),
                .child = Row(
                    {.spacing = 12,
                     .children = {button, Expanded({.child = text}),
                                  Icon(Icons::chevron_right, {.color = theme.secondaryText()})}}),
            }),
        }),
    });
  }

 private:
  // One periodic rebuild while the timer runs, none while it is paused or idle.
  void syncTicker() {
    const auto& state = ActiveJobTimerService::instance().state();
    const bool running = state.hasActiveJob() && !state.isPaused;
    // Repeated calls in the same state change nothing: a ticker that exists is kept, so its second
    // is not restarted and no other is added.
    if (running && !ticker_) {
      // The tick carries no count. It only forces a rebuild, and build() works out the elapsed
      // time from the current clock, so a late tick adds no drift.
      ticker_ = base::Timer::periodic(std::chrono::seconds(1), [this] {
        if (mounted()) setState();
      });
    } else if (!running && ticker_) {
      ticker_.reset();
    }
  }

  void onTimerChanged() {
    // Changes made elsewhere, such as a pause from another screen, arrive here too, so the ticker
    // follows the service and not the button.
    syncTicker();
    if (mounted()) setState();
  }

  Task<> togglePauseResume() {
    // Checked here as well as in build(), because a second tap can come through the old handler
    // before a rebuild has replaced it.
    if (busy_) co_return;
    setState([&] { busy_ = true; });
    try {
      co_await ActiveJobTimerService::instance().togglePauseOrResume();
    } catch (...) {
      // The failure goes no further than the log, so control still reaches the setState below;
      // otherwise busy_ would stay true and the button would stay off.
      base::debugConsole("Home _TimerCard toggle: " +
                         base::describeError(std::current_exception()));
    }
    // Not reached once the card is gone: the task ends with its state.
    setState([&] { busy_ = false; });
  }

  base::Listenable::ListenerId timerListener_ = 0;
  std::optional<base::Timer> ticker_;
  bool busy_ = false;
};

}  // namespace

std::shared_ptr<StateBase> HomeTimerCard::createState() const {
  return std::make_shared<HomeTimerCardState>();
}

}  // namespace app
