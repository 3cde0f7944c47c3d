// Session card figures from stored rows and from the live clocks, and the clock texts.
#include "app/utils/job_session_durations.h"

#include <gtest/gtest.h>

#include <chrono>

#include "base/clock.h"

namespace app {
namespace {

using namespace std::chrono_literals;

TEST(SessionFiguresTest, StoredAndLiveRows) {
  // The clock must be in place before now is read and stay until the loop ends: the row that is
  // open without live figures measures its span up to the current time and expects exactly 7200 s.
  base::FakeClock clock;  // 2026-01-01T00:00:00Z
  const base::DateTime now = base::DateTime::now();
  const base::DateTime start = now.subtract(2h);
  // Each row names the rule it checks. In the rounding row, 1,499 ms gives 1 s, 2,500 gives 3 and
  // 999 gives 1, so the given break of 1 stands although span minus work would be 2. In the week
  // row, a break of -5 ms rounds to 0.
  struct Case {
    const char* what;
    SessionFigureInputs in;
    SessionFigures want;
  } cases[] = {
      {"90,000 ms of work is 90 s", {.start = start, .end = now, .storedDuration = 90'000},
       {90, 7200, 7110}},
      {"a value under 1000 is seconds already", {.start = start, .end = now, .storedDuration = 500},
       {500, 7200, 6700}},
      {"no duration: span only, break unknown", {.start = start, .end = now}, {std::nullopt, 7200, std::nullopt}},
      {"zero duration counts as unknown", {.start = start, .end = now, .storedDuration = 0},
       {std::nullopt, 7200, std::nullopt}},
      {"end before start: span 0", {.start = now, .end = start, .storedDuration = 60'000}, {60, 0, 0}},
      {"work over the span: break 0", {.start = start, .end = now, .storedDuration = 9'000'000},
       {9000, 7200, 0}},
      {"open elsewhere: span up to now", {.start = start, .open = true}, {std::nullopt, 7200, std::nullopt}},
      {"no start: nothing known", {.end = now, .storedDuration = 60'000}, {60, std::nullopt, std::nullopt}},
      {"live figures round to whole seconds",
       {.start = start, .open = true, .liveWorkMs = 1'499, .liveElapsedMs = 2'500, .liveBreakMs = 999},
       {1, 3, 1}},
      {"live without elapsed or break: span from the start, break the rest",
       {.start = start, .open = true, .liveWorkMs = 3'600'000}, {3600, 7200, 3600}},
      {"live figures never pass a week",
       {.start = start, .open = true, .liveWorkMs = 900'000'000, .liveElapsedMs = 900'000'000,
        .liveBreakMs = -5},
       {604'800, 604'800, 0}},
      {"a closed row ignores live figures", {.start = start, .end = now, .storedDuration = 60'000,
                                             .liveWorkMs = 5'000'000},
       {60, 7200, 7140}},
  };
  // The comparison covers all three figures, and an unknown figure is not equal to 0.
  for (const auto& c : cases) EXPECT_EQ(sessionFigures(c.in), c.want) << c.what;
}

TEST(SessionClockTextTest, Formats) {
  // One value in seconds feeds all three formatters, and the two clock ones get it in
  // milliseconds. For 3909, one hour leaves 309 s, which is 5 minutes and 9 seconds. 360,000 s is
  // 100 hours and shows that hours do not roll over into days, and -30 must look the same as 0.
  struct Case {
    std::int64_t value;
    const char* session;  // fmtSessionSecs(value)
    const char* clock;    // fmtClockMs(value * 1000)
    const char* shortMs;  // fmtClockMsShort(value * 1000)
  } cases[] = {
      {0, "<1m", "00:00", "<1m"},
      {59, "<1m", "00:59", "<1m"},
      {309, "5m", "05:09", "5m"},
      {2700, "45m", "45:00", "45m"},
      {3720, "1h 2m", "01:02:00", "1h 2m"},
      {3909, "1h 5m", "01:05:09", "1h 5m"},
      {360'000, "100h 0m", "100:00:00", "100h 0m"},
      {-30, "<1m", "00:00", "<1m"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fmtSessionSecs(c.value), c.session) << c.value;
    EXPECT_EQ(fmtClockMs(c.value * 1000), c.clock) << c.value;
    EXPECT_EQ(fmtClockMsShort(c.value * 1000), c.shortMs) << c.value;
  }
}

}  // namespace
}  // namespace app
