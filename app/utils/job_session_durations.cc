/*
 * Computes the work, span and break seconds of a job session and formats durations as text.
 * sessionFigures takes one of two paths: live clocks in milliseconds for an open session that has
 * them, else the stored duration with the start and end times. A figure that cannot be known stays
 * empty instead of becoming 0.
 */
#include "app/utils/job_session_durations.h"

#include <algorithm>
#include <cstdio>

#include "app/services/timer/active_job_timer_state.h"

namespace app {

namespace {

// The result is held between 0 and one week: 900,000,000 ms rounds to 900,000 s and is cut to
// 604,800.
std::int64_t roundedSecs(std::int64_t ms) {
  // Nearest whole second, halves away from zero; figures are non-negative after clamping.
  const std::int64_t secs = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
  return std::clamp<std::int64_t>(secs, 0, kSessionWeekSecs);
}

}  // namespace

// The difference is counted in microseconds, hence the division.
std::int64_t msBetween(const base::DateTime& later, const base::DateTime& earlier) {
  return later.difference(earlier).count() / 1000;
}

std::optional<std::int64_t> storedWorkSecs(std::optional<std::int64_t> duration) {
  if (!duration || *duration < 1) return std::nullopt;
  if (*duration < 1000) return *duration;
  return *duration / 1000;
}

SessionFigures sessionFigures(const SessionFigureInputs& in) {
  SessionFigures f;
  // Both conditions are needed: live figures passed with a closed row are ignored.
  if (in.open && in.liveWorkMs) {
    f.workSecs = roundedSecs(*in.liveWorkMs);
    f.spanSecs = in.liveElapsedMs ? std::optional(roundedSecs(*in.liveElapsedMs))
                                  : JobSessionDurations::elapsedSecs(in.start, in.end, true);
    // A live break is taken as given, even if it differs from span minus work.
    if (in.liveBreakMs)
      f.breakSecs = roundedSecs(*in.liveBreakMs);
    else if (f.spanSecs)
      f.breakSecs = std::max<std::int64_t>(0, *f.spanSecs - *f.workSecs);
    return f;
  }
  f.workSecs = storedWorkSecs(in.storedDuration);
  f.spanSecs = JobSessionDurations::elapsedSecs(in.start, in.end, in.open);
  // Work can exceed the span, as with 9000 s in 7200 s, and the break must not go negative.
  if (f.workSecs && f.spanSecs) f.breakSecs = std::max<std::int64_t>(0, *f.spanSecs - *f.workSecs);
  return f;
}

std::string fmtSessionSecs(std::int64_t secs) {
  secs = std::max<std::int64_t>(0, secs);
  const std::int64_t hours = secs / 3600;
  const std::int64_t minutes = (secs % 3600) / 60;
  if (hours == 0) return minutes == 0 ? "<1m" : std::to_string(minutes) + "m";
  return std::to_string(hours) + "h " + std::to_string(minutes) + "m";
}

std::string fmtClockMs(std::int64_t ms) {
  const std::int64_t total = std::max<std::int64_t>(0, ms) / 1000;
  const long long h = total / 3600, m = (total % 3600) / 60, s = total % 60;
  char buf[48];
  if (h == 0)
    std::snprintf(buf, sizeof buf, "%02lld:%02lld", m, s);
  else
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", h, m, s);
  return buf;
}

std::string fmtClockMsShort(std::int64_t ms) {
  // Part seconds are dropped here, not rounded as in sessionFigures.
  const std::int64_t total = std::max<std::int64_t>(0, ms) / 1000;
  if (total < 60) return "<1m";
  const std::int64_t h = total / 3600, m = (total % 3600) / 60;
  if (h == 0) return std::to_string(m) + "m";
  return std::to_string(h) + "h " + std::to_string(m) + "m";
}

}  // namespace app
