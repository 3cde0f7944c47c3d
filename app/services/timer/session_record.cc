/*
 * Turns a session's row and its interval rows in the local database into one SessionRecord, and
 * can write the first work interval of an open session that has none. The read sums the ended work
 * intervals in start order and lets the row without an end decide between working and paused.
 * workMs() later adds the time since that open start, so a record once read can be asked again
 * with a newer time.
 */
#include "app/services/timer/session_record.h"

#include <algorithm>

#include "app/utils/local_datetime.h"

namespace app {
namespace {

constexpr std::int64_t kWeekMs = 604'800'000;

base::DateTime atMs(std::int64_t ms) {
  return base::DateTime::fromMillisecondsSinceEpoch(ms, true);
}

// NULL and empty text both mean that no end was set; a stored 0 does not.
bool blank(const sqlite::Value& v) {
  return v.isNull() || (v.isText() && v.textView().empty());
}

}  // namespace

std::int64_t SessionRecord::workMs(const base::DateTime& now) const {
  if (!workingSince) return closedWorkMs;
  // The division turns microseconds into milliseconds. A `now` before the open start adds 0
  // instead of eating into the closed work.
  return closedWorkMs + std::max<std::int64_t>(0, now.difference(*workingSince).count() / 1000);
}

base::Future<SessionRecord> readSessionRecord(sqlite::Executor& db, std::string sessionId) {
  SessionRecord out;
  const sqlite::Rows session =
      co_await db.rawQuery("SELECT end_time FROM local_job_sessions WHERE session_id = ? LIMIT 1",
                           sqlite::Args{sessionId});
  if (session.empty()) co_return out;
  out.found = true;
  out.closed = !blank(session.front()["end_time"]);
  const sqlite::Rows intervals = co_await db.rawQuery(
      "SELECT interval_type, start_time, end_time FROM local_job_intervals\n"
      "WHERE session_id = ? ORDER BY start_time ASC, id ASC",
      sqlite::Args{sessionId});
  out.hasIntervals = !intervals.empty();
  if (!out.hasIntervals) co_return out;
  std::int64_t lastEndMs = 0;
  const sqlite::Row* open = nullptr;
  for (const auto& row : intervals) {
    const std::int64_t startMs = row["start_time"].asInteger();
    if (blank(row["end_time"])) {
      // Should several rows be open, the one with the latest start wins. The pointer refers into
      // `intervals`, which lives until the function returns.
      open = &row;
      continue;
    }
    const std::int64_t endMs = row["end_time"].asInteger();
    lastEndMs = std::max(lastEndMs, endMs);
    // Ended breaks and lunches move lastEndMs but add no work.
    if (row["interval_type"].textView() == "work")
      out.closedWorkMs += std::max<std::int64_t>(0, endMs - startMs);
  }
  if (open && (*open)["interval_type"].textView() == "work") {
    out.workingSince = atMs((*open)["start_time"].asInteger());
  } else {
    // With nothing open the pause begins at the latest end: a single work row from 1000 to 5000
    // gives closedWorkMs 4000 and pausedAt 5000.
    out.onBreak = true;
    if (open && (*open)["interval_type"].textView() == "lunch") out.pauseKind = "lunch";
    out.pausedAt = atMs(open ? (*open)["start_time"].asInteger() : lastEndMs);
  }
  co_return out;
}

base::Future<bool> completeCutStart(sqlite::Executor& db, std::string sessionId) {
  const sqlite::Rows session = co_await db.rawQuery(
      "SELECT start_time, end_time FROM local_job_sessions WHERE session_id = ? LIMIT 1",
      sqlite::Args{sessionId});
  if (session.empty() || !blank(session.front()["end_time"])) co_return false;
  const sqlite::Rows any =
      co_await db.rawQuery("SELECT 1 AS n FROM local_job_intervals WHERE session_id = ? LIMIT 1",
                           sqlite::Args{sessionId});
  // Even an ended interval counts, so a call after a successful one writes nothing.
  if (!any.empty()) co_return false;
  // Integer division drops the milliseconds: 12,789 becomes 12,000.
  const std::int64_t nowMs = base::DateTime::now().millisecondsSinceEpoch() / 1000 * 1000;
  const sqlite::Value& text = session.front()["start_time"];
  const auto start =
      parseJobSessionTimestamp(text.isText() ? std::optional(text.asText()) : std::nullopt);
  std::int64_t startMs = start ? start->millisecondsSinceEpoch() / 1000 * 1000 : nowMs;
  // A start in the future becomes now, and one ten days old becomes seven days ago.
  startMs = std::clamp(startMs, nowMs - kWeekMs, nowMs);
  co_await db.rawInsert(
      "INSERT INTO local_job_intervals (session_id, start_time, interval_type) VALUES (?, ?, "
      "'work')",
      sqlite::Args{sessionId, startMs});
  co_return true;
}

}  // namespace app
