// What a job session's own rows say about it. The interval rows are the record of a timed
// session: a timer or a screen cut off between the writes of an action follows them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"
#include "platform/sqlite/database.h"

namespace app {

struct SessionRecord {
  bool found = false;         // the session row is on this device
  bool closed = false;        // its end time is set
  bool hasIntervals = false;  // any interval row at all
  // No work interval runs: a break or lunch is open, or none is since the last interval ended.
  bool onBreak = false;
  std::string pauseKind = "break";  // "lunch" only for an open lunch interval
  std::int64_t closedWorkMs = 0;    // the ended work intervals
  std::optional<base::DateTime> workingSince;  // start of the open work interval
  std::optional<base::DateTime> pausedAt;      // start of the break, or end of the last interval

  // Work up to `now`: the ended work intervals and the open one.
  std::int64_t workMs(const base::DateTime& now) const;
};

base::Future<SessionRecord> readSessionRecord(sqlite::Executor& db, std::string sessionId);

// An open session without a single interval is a start cut before its first work interval was
// written; that interval is written now, from the session's start (at most a week back). True
// when it wrote one.
base::Future<bool> completeCutStart(sqlite::Executor& db, std::string sessionId);

}  // namespace app
