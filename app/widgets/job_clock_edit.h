// Corrections of job session clocks by users allowed to fix them: the checks and work arithmetic
// (pure), and the service that writes the local rows and pushes the sessions afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/future.h"
#include "base/time.h"

namespace app {

enum class JobClockEditError { endBeforeStart, startInFuture, endInFuture, spanTooLong };

// "endBeforeStart" and so on: the text a refused service call fails with.
std::string jobClockEditErrorName(JobClockEditError e);
// The message the section shows.
std::string jobClockEditErrorMessage(JobClockEditError e, bool spanish);

struct JobClockEdit {
  static std::optional<JobClockEditError> validateClosed(const base::DateTime& start,
                                                         const base::DateTime& end,
                                                         const base::DateTime& now);
  static std::optional<JobClockEditError> validateOpenStart(const base::DateTime& start,
                                                            const base::DateTime& now);
  // Shifting the end later or the start earlier adds work one for one; breaks inside stay; the
  // work never exceeds the new span.
  static std::int64_t closedWorkAfterClockChange(const base::DateTime& oldStart,
                                                 const base::DateTime& oldEnd,
                                                 std::optional<std::int64_t> oldDurationMs,
                                                 const base::DateTime& newStart,
                                                 const base::DateTime& newEnd);
  static std::int64_t openWorkAfterStartChange(std::int64_t currentWorkMs,
                                               const base::DateTime& oldStart,
                                               const base::DateTime& newStart,
                                               const base::DateTime& now);
};

class JobClockEditService {
 public:
  static JobClockEditService& instance();

  // Fails with the check's name when the times are refused; nothing is written then.
  base::Future<void> addMissed(base::DateTime start, base::DateTime end, std::string jobId,
                               std::string note, base::DateTime now);
  base::Future<void> moveClosedClock(std::int64_t durationMs, base::DateTime start,
                                     base::DateTime end, std::string sessionId);
  base::Future<void> moveOpenStart(base::DateTime newStart, base::DateTime oldStart,
                                   std::string sessionId);

  // Tests: no background push after an edit.
  bool pushAfterEdit = true;

 private:
  void pushSessions();
};

}  // namespace app
