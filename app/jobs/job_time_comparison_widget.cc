/*
 * Shows the time worked on a job beside its estimate, as text lines and a progress bar. Two
 * sources meet in build: figures loaded from the estimation service, kept in data_, and the live
 * time of the shared timer service, read afresh at each build. A change of job or refresh token
 * starts a new load, while the timer listener and a one-second ticker cause rebuilds without
 * loading. The ticker runs just while the active timer belongs to this job.
 */
#include "app/jobs/job_time_comparison_widget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/custom_code/functions/duration_text.h"
#include "app/l10n/app_localizations.h"
#include "app/services/jobs/job_time_estimation_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/wexloom_ui/theme/wexloom_theme.h"
#include "base/time.h"
#include "engine/core/task.h"
#include "engine/widgets/basic.h"
#include "engine/widgets/progress.h"
#include "engine/widgets/text.h"

namespace app {

using namespace ui;

namespace {

// One load's figures; a new load replaces them whole.
struct TimeData {
  std::optional<double> estimatedHours;
  // None and 0 differ: a loaded 0 still gets an "Actual" line, none does not.
  std::optional<std::int64_t> actualMs;
  // Filled only if the card was given a title that is not empty.
  std::optional<double> suggestedHours;
};

std::string hoursText(double hours) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1fh", hours);
  return buffer;
}

class JobTimeComparison : public StatefulWidget {
 public:
  JobTimeComparison(std::string localJobId, std::optional<std::string> jobTitle,
                    std::int64_t refreshToken, Key key)
      : StatefulWidget(std::move(key)),
        localJobId(std::move(localJobId)),
        jobTitle(std::move(jobTitle)),
        refreshToken(refreshToken) {}
  std::shared_ptr<StateBase> createState() const override;

  std::string localJobId;
  std::optional<std::string> jobTitle;
  std::int64_t refreshToken;
};

class JobTimeComparisonState : public State<JobTimeComparison> {
 public:
  void initState() override {
    // The id is kept for dispose, since the service is shared and outlives the card.
    timerListener_ = ActiveJobTimerService::instance().addListener([this] { onTimerChanged(); });
    (void)load();
    // Needed besides the listener: a timer already running when the card appears may send no
    // change to react to.
    syncTicker();
  }

  void didUpdateWidget(const JobTimeComparison& old) override {
    // A new title alone does not reload; it is picked up by the next load.
    if (old.localJobId != widget().localJobId || old.refreshToken != widget().refreshToken)
      (void)load();
    // Run on every update, because with a new job id the active timer may have begun or ceased to
    // be this job's.
    syncTicker();
  }

  // Both the ticker and the listener hold callbacks that capture `this`, so both must be gone
  // before the state is destroyed.
  void dispose() override {
    stopTicker();
    ActiveJobTimerService::instance().removeListener(timerListener_);
  }

  Widget build(BuildContext& context) override {
    const std::optional<std::int64_t> actual = actualMs();
    // Until the first load succeeds the card takes no room, unless this job's timer already has
    // time to show.
    if (!data_ && !actual) return SizedBoxShrink();
    const auto& theme = WexloomTheme::of(context);
    auto& l10n = AppLocalizations::of(context);
    const std::optional<double> ratio = progressRatio(actual);

    std::vector<Widget> lines;
    lines.push_back(Text(l10n.totalJobTime(formatMsToHours(actual)), {.style = theme.titleMedium()}));
    if (data_ && data_->estimatedHours)
      lines.push_back(
          Text("Estimated: " + hoursText(*data_->estimatedHours), {.style = theme.bodyMedium()}));
    if (actual)
      lines.push_back(Text("Actual: " + formatMsToHours(actual), {.style = theme.bodyMedium()}));
    // A suggestion gives way to any stored estimate, even one of 0.
    if (data_ && data_->suggestedHours && !data_->estimatedHours)
      lines.push_back(Text("Suggested from similar jobs: " + hoursText(*data_->suggestedHours),
                           {.style = theme.bodyMedium().merge({.color = theme.primary()})}));
    if (ratio) lines.push_back(bar(theme, *ratio));
    return Column({.crossAxisAlignment = CrossAxisAlignment::start,
                   .mainAxisSize = MainAxisSize::min,
                   .spacing = 4,
                   .children = std::move(lines)});
  }

 private:
  static Widget bar(const WexloomTheme& theme, double ratio) {
    // The label uses the ratio as it is while the bar is capped: 3 h worked on a 2 h estimate
    // gives 1.5, so "150%" over a full bar in the error colour.
    const std::string percent = std::to_string(std::llround(ratio * 100)) + "%";
    return Padding(
        {.padding = EdgeInsets{.top = 4},
         .child = ClipRRect(
             {.borderRadius = BorderRadius::circular(6),
              .child = SizedBox(
                  {.height = 12,
                   .child = Stack(
                       {.alignment = Alignments::center,
                        .fit = StackFit::expand,
                        .children = {
                            LinearProgressIndicator(
                                {.key = ValueKey(kJobTimeBarKey),
                                 .value = std::clamp(ratio, 0.0, 1.0),
                                 .color = ratio > 1 ? theme.error() : theme.primary(),
                                 .backgroundColor = theme.alternate(),
                                 .minHeight = 12}),
                            Center(Text(percent, {.style = theme.labelSmall().merge(
                                                      {.color = Color(0xffffffff), .fontSize = 9,
                                                       .height = 1.0})})),
                        }})})})});
  }

  ui::Task<> load() {
    // Copied because the widget may be replaced during the waits; it is compared again before the
    // result is used.
    const std::string jobId = widget().localJobId;
    if (jobId.empty()) co_return;
    const std::optional<std::string> title = widget().jobTitle;
    auto& service = JobTimeEstimationService::instance();
    // Filled piece by piece here and put into data_ at the end, so a query that fails halfway
    // cannot leave a mix of old and new figures.
    TimeData loaded;
    try {
      loaded.estimatedHours = co_await service.getEstimatedHours(jobId);
      loaded.actualMs = co_await service.getActualDurationMs(jobId);
      if (title && !title->empty())
        loaded.suggestedHours = co_await service.getSuggestedHoursFromHistory(jobId, *title);
    } catch (...) {
      // The last good figures stay; the error goes to the app's error hooks.
      base::reportUnhandledError(std::current_exception());
      co_return;
    }
    // The card moved to another job while the queries ran; this late answer must not overwrite
    // that job's figures.
    if (widget().localJobId != jobId) co_return;
    setState([&] { data_ = loaded; });
  }

  // A paused timer counts as well: its banked time is not yet part of the loaded sessions.
  bool timerIsForThisJob() const {
    const auto& state = ActiveJobTimerService::instance().state();
    return state.localJobId && *state.localJobId == widget().localJobId &&
           (state.isRunning || state.isPaused);
  }

  std::int64_t liveWorkMs() const {
    if (!timerIsForThisJob()) return 0;
    return ActiveJobTimerService::instance().state().elapsedMs(base::DateTime::now());
  }

  // Adds live time to the stored sessions: 1 h stored and 30 min banked give 3,600,000 + 1,800,000
  // = 5,400,000 ms. With a total of 0 the loaded value is returned instead, which keeps a stored 0
  // apart from no sessions at all.
  std::optional<std::int64_t> actualMs() const {
    const std::optional<std::int64_t> loaded = data_ ? data_->actualMs : std::nullopt;
    const std::int64_t total = loaded.value_or(0) + liveWorkMs();
    if (total > 0) return total;
    return loaded;
  }

  // Worked time over estimate, not capped: 5,400,000 ms against 2.0 h (7,200,000 ms) is 0.75. An
  // estimate of 0 or less gives none, which avoids the division and leaves the bar out.
  std::optional<double> progressRatio(const std::optional<std::int64_t>& actual) const {
    if (!data_ || !data_->estimatedHours || *data_->estimatedHours <= 0 || !actual)
      return std::nullopt;
    return static_cast<double>(*actual) / (*data_->estimatedHours * 3'600'000.0);
  }

  // Brings the ticker in line with the timer service and may be called any number of times: a
  // ticker already running is kept, so repeated changes do not stack up several.
  void syncTicker() {
    if (!timerIsForThisJob()) {
      stopTicker();
      return;
    }
    // The empty setState just asks for a rebuild, in which actualMs reads the clock again.
    if (!ticker_) ticker_ = startPeriodicTimer(std::chrono::seconds(1), [this] { setState(); });
  }

  void stopTicker() {
    if (ticker_) cancelTimer(*ticker_);
    ticker_.reset();
  }

  void onTimerChanged() {
    syncTicker();
    // Needed even when the ticker has just stopped, or the last live time would stay on screen.
    setState();
  }

  base::Listenable::ListenerId timerListener_ = 0;
  // None until a load succeeds; later loads replace it.
  std::optional<TimeData> data_;
  // Set exactly while a periodic timer is pending, which is what syncTicker and stopTicker go by.
  std::optional<TimerId> ticker_;
};

std::shared_ptr<StateBase> JobTimeComparison::createState() const {
  return std::make_shared<JobTimeComparisonState>();
}

}  // namespace

Widget JobTimeComparisonWidget(std::string localJobId, std::optional<std::string> jobTitle,
                               std::int64_t refreshToken, Key key) {
  return make<JobTimeComparison>(std::move(localJobId), std::move(jobTitle), refreshToken,
                                 std::move(key));
}

}  // namespace app
