// Corrections of time-card punches: filed through the time change policy, applied at once within
// the company's limit, else kept in `time_card_punch_edits` until an owner or admin decides.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/future.h"
#include "base/json.h"
#include "base/time.h"

namespace app {

enum class PunchEditKind { move, remove, add };

struct PunchEditKinds {
  static std::string stored(PunchEditKind kind);
  static std::string label(PunchEditKind kind);
  // Anything unknown, an absent value included, reads as a move.
  static PunchEditKind fromString(const std::optional<std::string>& text);
};

struct PunchEditRequest {
  std::int64_t id = 0;
  std::string userId;
  PunchEditKind kind = PunchEditKind::move;
  std::string status = "pending";
  std::optional<std::int64_t> punchId;
  std::optional<std::string> punchType;
  std::optional<base::DateTime> newPunchedAt;  // local time
  std::optional<std::string> reason;

  bool isPending() const { return status == "pending"; }
  bool wasApplied() const { return status == "approved" || status == "auto_approved"; }
  // Throws std::invalid_argument without an integer id.
  static PunchEditRequest fromRow(const base::Json& row);
};

struct CorrectionOutcome {
  bool applied = false;
  std::string message;
};

struct TimeChangeSettings {
  bool alwaysReview = false;
  bool needReason = true;
  long long threshold = 15;
};

class TimeCardCorrectionService {
 public:
  static TimeCardCorrectionService& instance();

  base::Future<CorrectionOutcome> requestAdd(std::string punchType, base::DateTime at,
                                             std::string reason);
  base::Future<CorrectionOutcome> requestMove(base::DateTime newPunchedAt,
                                              base::DateTime oldPunchedAt, std::int64_t punchId,
                                              std::string punchType, std::string reason);
  base::Future<CorrectionOutcome> undoLastPunch(std::string reason);
  base::Future<CorrectionOutcome> request(long long deltaMinutes, PunchEditKind kind,
                                          std::string punchType, std::string reason,
                                          std::optional<base::DateTime> newPunchedAt = {},
                                          std::optional<base::DateTime> oldPunchedAt = {},
                                          std::optional<std::int64_t> punchId = {});
  base::Future<TimeChangeSettings> policy();
  base::Future<std::vector<PunchEditRequest>> mine();
  base::Future<std::vector<PunchEditRequest>> pending();
  // Null on success, else the message to show.
  base::Future<std::optional<std::string>> review(bool approve, PunchEditRequest request);

  static long long minutesSince(const base::DateTime& time);
};

}  // namespace app
