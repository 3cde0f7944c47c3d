// The figures a job session shows: work, elapsed span and break in whole seconds, read from the
// stored row or from the live clocks of the session running on screen, and the clock texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/time.h"

namespace app {

inline constexpr std::int64_t kSessionWeekSecs = 604'800;
inline constexpr std::int64_t kSessionWeekMs = 604'800'000;

struct SessionFigures {
  std::optional<std::int64_t> workSecs;
  std::optional<std::int64_t> spanSecs;
  std::optional<std::int64_t> breakSecs;
  bool operator==(const SessionFigures&) const = default;
};

struct SessionFigureInputs {
  std::optional<base::DateTime> start;
  std::optional<base::DateTime> end;
  bool open = false;
  std::optional<std::int64_t> storedDuration;  // the row's `duration`
  // Given only for the session running on screen.
  std::optional<std::int64_t> liveWorkMs;
  std::optional<std::int64_t> liveElapsedMs;
  std::optional<std::int64_t> liveBreakMs;
};

// Milliseconds from `earlier` to `later`, negative when `later` is earlier, truncated toward zero.
std::int64_t msBetween(const base::DateTime& later, const base::DateTime& earlier);

// The stored duration as seconds: below 1 none; 1..999 is taken as seconds already (old rows);
// from 1000 on it is milliseconds.
std::optional<std::int64_t> storedWorkSecs(std::optional<std::int64_t> duration);

SessionFigures sessionFigures(const SessionFigureInputs& in);

// "<1m", "45m", "2h 5m"; seconds never shown; negative counts as 0.
std::string fmtSessionSecs(std::int64_t secs);
// The big clock: "05:09" under an hour, "01:05:09" from one on; hours never wrap.
std::string fmtClockMs(std::int64_t ms);
// The short work figure: "<1m", "45m", "1h 5m".
std::string fmtClockMsShort(std::int64_t ms);

}  // namespace app
