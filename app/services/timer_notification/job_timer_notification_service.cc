/*
 * Mirrors the job timer in one desktop notification and turns clicks on it into navigation. Each
 * notice from the followed timer is compared with the last state handed on; a difference queues a
 * show or a dismiss behind the work already started, so they run in order. The set-up happens on
 * first need and is tried again until it succeeds. Failures end as lines on the debug console and
 * do not reach the timer.
 */
#include "app/services/timer_notification/job_timer_notification_service.h"

#include <exception>

#include "app/services/deep_link/deep_link_service.h"
#include "app/services/timer/active_job_timer_service.h"
#include "app/utils/unicode_text.h"
#include "base/async.h"
#include "base/debug_log.h"
#include "plugins/notifications/notifications_channel.h"

namespace app {
namespace {

// Covers a whole queued call, including any set-up that show() runs first.
constexpr base::Duration kCallLimit = std::chrono::seconds(4);

// Call it from inside a catch block: it describes the exception being handled at that moment.
void report(const char* operation) {
  base::debugConsole(std::string("JobTimerNotificationService.") + operation + ": " +
                     base::describeError(std::current_exception()));
}

}  // namespace

// The instance is never deleted, so the `this` held by listeners and queued work stays valid.
JobTimerNotificationService& JobTimerNotificationService::instance() {
  static auto* service = new JobTimerNotificationService();
  return *service;
}

JobTimerNotificationService::JobTimerNotificationService() = default;

// Created on first use, which lets resetForTesting() put another facility in place beforehand.
notifications::DesktopNotifications& JobTimerNotificationService::facility() {
  if (!facility_) facility_ = std::make_shared<plugins::ChannelNotifications>();
  return *facility_;
}

base::Future<void> JobTimerNotificationService::initialize() {
  if (initialized_) co_return;
  try {
    taps_ = facility().activations().listen([this](const notifications::Activation& a) {
      if (a.id == kNotificationId) onTap(a);
    });
    co_await JobTimerForegroundService::instance().prepare();
    // Set last: a throw above leaves it false, and the next call starts over.
    initialized_ = true;
  } catch (...) {
    report("initialize");
  }
}

base::Future<bool> JobTimerNotificationService::ensurePermission() {
  // The result is true even when the set-up failed; show() then goes on and reports its own error.
  if (!initialized_) co_await initialize();
  co_return true;
}

base::Future<void> JobTimerNotificationService::show(ActiveJobTimerState state) {
  if (!state.hasActiveJob()) co_return;
  if (!initialized_) co_await initialize();
  co_await ensurePermission();
  try {
    const auto now = base::DateTime::now();
    // Before follow() has named a timer, the link comes from the app-wide one.
    ActiveJobTimerService& timer = timer_ ? *timer_ : ActiveJobTimerService::instance();
    co_await facility().show({.id = kNotificationId,
                              .title = JobTimerForegroundService::title(state),
                              .body = JobTimerForegroundService::body(state, now),
                              .payload = timer.deepLinkPath()});
  } catch (...) {
    report("show");
  }
}

base::Future<void> JobTimerNotificationService::dismiss() {
  try {
    co_await JobTimerForegroundService::instance().stopTask();
    // Without a finished set-up nothing is withdrawn, and no facility is created just to dismiss.
    if (initialized_) co_await facility().withdraw(kNotificationId);
  } catch (...) {
    report("dismiss");
  }
}

void JobTimerNotificationService::onTap(const notifications::Activation& activation) {
  if (!activation.payload.empty())
    DeepLinkService::instance().navigate(activation.payload);
  else
    DeepLinkService::instance().openActiveOskendel();
}

void JobTimerNotificationService::follow(ActiveJobTimerService& timer) {
  // Following again, even the same timer, must not leave two listeners behind. Only a raw pointer
  // is kept, so the timer has to outlive its being followed.
  if (timer_) timer_->removeListener(listener_);
  timer_ = &timer;
  listener_ = timer.addListener([this] { onTimerChanged(); });
  // A timer that is live when the app comes up is shown once.
  onTimerChanged();
}

void JobTimerNotificationService::onTimerChanged() {
  const ActiveJobTimerState& state = timer_->state();
  std::optional<ActiveJobTimerState> toShow;
  if (state.hasActiveJob()) {
    std::string text = state.toJsonText();
    // The text is stored when the show is queued, not when it succeeds, so a failed show is not
    // repeated until the state changes.
    if (shownState_ == text) return;
    shownState_ = std::move(text);
    toShow = state;
  } else {
    // A timer that was idle all along queues no dismiss.
    if (!shownState_) return;
    shownState_.reset();
  }
  // In order, so a stop right after a start leaves nothing on screen.
  work_ = [](JobTimerNotificationService* self, base::Future<void> before,
             std::optional<ActiveJobTimerState> state) -> base::Future<void> {
    // The lambda captures nothing on purpose: its parameters are copied into the coroutine's
    // frame, while captures would be gone with the temporary lambda after the first suspension.
    co_await before;
    try {
      // Running out of time throws, and the catch below keeps this link from failing, so the next
      // one can await it.
      co_await base::timeout(state ? self->show(*state) : self->dismiss(), kCallLimit);
    } catch (...) {
      report(state ? "show" : "dismiss");
    }
  }(this, work_, std::move(toShow));
}

void JobTimerNotificationService::resetForTesting(
    std::shared_ptr<notifications::DesktopNotifications> facility) {
  // The listener has to go while timer_ still points to its timer.
  if (timer_) timer_->removeListener(listener_);
  timer_ = nullptr;
  listener_ = 0;
  taps_.cancel();
  facility_ = std::move(facility);
  initialized_ = false;
  shownState_.reset();
  work_ = base::readyFuture();
}

JobTimerForegroundService& JobTimerForegroundService::instance() {
  static auto* service = new JobTimerForegroundService();
  return *service;
}

std::string JobTimerForegroundService::deepLinkFromStoredState(
    const std::optional<std::string>& text) {
  if (!text || text->empty()) return "/";
  try {
    const base::Json json = base::Json::parse(*text);
    // Valid JSON such as [1, 2] parses without an error, so it needs its own check.
    if (!json.is_object()) return "/";
    return ActiveJobTimerState::fromJson(json).deepLinkPath();
  } catch (...) {
    return "/";
  }
}

std::string JobTimerForegroundService::title(const ActiveJobTimerState& state) {
  // A missing title and one of blanks only both end up as the fallback.
  const std::string trimmed = trimText(state.jobTitle.value_or(""));
  return trimmed.empty() ? "Job timer" : trimmed;
}

std::string JobTimerForegroundService::body(const ActiveJobTimerState& state,
                                            const base::DateTime& now) {
  return std::string(state.isPaused ? "Paused" : "Running") + " · " + state.formattedElapsed(now) +
         " · tap to open";
}

JobTimerLiveActivityService& JobTimerLiveActivityService::instance() {
  static auto* service = new JobTimerLiveActivityService();
  return *service;
}

}  // namespace app
