/*
 * Files a change to a session's recorded duration as a request row and writes the new duration to
 * the session, at once or after an admin's approval. A submission measures the change in minutes
 * and lets TimeChangePolicy decide its status. An admin's change goes to the session first and is
 * then logged; a member's row is inserted first, and the session follows only when the filing
 * applies now. A pending row waits for reviewRequest, which ends in the same applyToSession. The
 * column applied_at is filled only after a session took the duration.
 */
#include "app/services/time_adjustments/time_adjustment_service.h"

#include <cmath>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/time_cards/time_change_policy.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/time.h"

namespace app {
namespace {

constexpr const char* kTable = "time_adjustment_requests";
constexpr const char* kNotSignedIn = "Not signed in.";
constexpr const char* kReasonRequired = "A reason is required for time changes.";
constexpr const char* kAdminsOnly = "Only admins can review time adjustments.";
constexpr const char* kNotFound = "Request not found.";
constexpr const char* kAlreadyReviewed = "Request already reviewed.";

std::string nowUtc() {
  return base::DateTime::nowUtc().toIso8601String();
}

// A second write after the insert or the review, because only then is it known whether a session
// took the change.
base::Future<void> setAppliedAt(std::int64_t requestId, const std::string& at) {
  auto query = SupaLoom::client()->from(kTable);
  query.update({{"applied_at", at}}).eq("id", requestId);
  co_await query.execute();
}

}  // namespace

TimeAdjustmentService& TimeAdjustmentService::instance() {
  static TimeAdjustmentService* service = new TimeAdjustmentService();
  return *service;
}

std::int64_t TimeAdjustmentService::deltaMinutes(std::int64_t newDurationMs,
                                                 std::int64_t oldDurationMs) {
  const std::int64_t diff =
      newDurationMs > oldDurationMs ? newDurationMs - oldDurationMs : oldDurationMs - newDurationMs;
  // Adding 59,999 before the division rounds up: 1 ms gives 60,000 / 60,000 = 1, 720,000 ms gives
  // 12, and no change gives 0. The difference is already absolute, so shortening and lengthening
  // count alike.
  return (diff + 59'999) / 60'000;
}

base::Future<std::optional<std::string>> TimeAdjustmentService::submitSessionDurationChange(
    std::string jobId, std::int64_t newDurationMs, std::int64_t oldDurationMs, std::string reason,
    std::string sessionId) {
  auto& auth = AuthService::instance();
  if (!auth.organizationContext() || auth.organizationContext()->organizationId.empty() ||
      !auth.currentUser()) {
    co_return std::string(kNotSignedIn);
  }
  // Copied before the first co_await, so the row names the organization and user who submitted
  // even if the sign-in changes while the settings load.
  const std::string organizationId = auth.organizationContext()->organizationId;
  const std::string userId = auth.currentUser()->id;

  const OrgWorkflowSettings settings =
      co_await OrgWorkflowSettingsService::instance().getSettings();
  const bool isAdmin = auth.canManageOrganization();
  const std::int64_t minutes = deltaMinutes(newDurationMs, oldDurationMs);
  // No forced review, and a reason only when the company asks for one.
  const TimeChangeFiling filing = TimeChangePolicy::file(
      minutes, isAdmin, settings.timeChangeRequireAllApproval, settings.timeChangeRequireReason,
      settings.timeChangeAutoApproveThresholdMinutes);
  const std::string why = trimmedText(reason);
  // Tested on the trimmed text, so a reason of blanks counts as none. Nothing has been written yet
  // when this refuses.
  if (filing.reasonRequired && why.empty()) co_return std::string(kReasonRequired);

  base::Json values{{"organization_id", organizationId},
                    {"session_id", sessionId},
                    {"job_id", jobId},
                    {"adjustment_type", "session_duration"},
                    {"old_value_ms", oldDurationMs},
                    {"new_value_ms", newDurationMs},
                    {"delta_minutes", minutes},
                    {"reason", why},
                    {"status", filing.status},
                    {"requested_by", userId}};

  if (isAdmin) {
    // The session comes first here so that the single log row can already say whether the change
    // was applied. A failure in this call reaches the caller before anything is logged.
    const bool applied = co_await applyToSession(sessionId, newDurationMs);
    const std::string now = nowUtc();
    values["reviewed_by"] = userId;
    values["reviewed_at"] = now;
    values["review_note"] = "Applied by an admin";
    // Null when neither this device nor the backend holds the session; the row is then approved
    // but not applied.
    values["applied_at"] = applied ? base::Json(now) : base::Json();
    try {
      auto query = SupaLoom::client()->from(kTable);
      query.insert(std::move(values));
      co_await query.execute();
    } catch (...) {
      // The change itself is made; only its record is missing.
      base::debugConsole("Admin time adjustment log failed: " +
                         base::describeError(std::current_exception()));
    }
    co_return std::nullopt;
  }

  if (filing.status == "auto_approved") {
    values["reviewed_by"] = userId;
    values["reviewed_at"] = nowUtc();
    values["review_note"] = "Auto-approved (\u2264" +
                            std::to_string(settings.timeChangeAutoApproveThresholdMinutes) +
                            " min)";
  }
  auto insert = SupaLoom::client()->from(kTable);
  // The inserted row is asked back for its id, which setAppliedAt needs below.
  insert.insert(std::move(values)).select("*").limit(1);
  const base::Json row = co_await insert.single();
  // The request exists before the session changes: if the insert throws, the duration is
  // untouched. A pending filing skips this and waits for reviewRequest.
  if (filing.appliesNow) {
    if (co_await applyToSession(sessionId, newDurationMs)) {
      co_await setAppliedAt(row.at("id").get<std::int64_t>(), nowUtc());
    }
  }
  co_return std::nullopt;
}

base::Future<std::vector<base::Json>> TimeAdjustmentService::listRequests() {
  const auto& context = AuthService::instance().organizationContext();
  if (!context || context->organizationId.empty()) co_return std::vector<base::Json>{};
  auto query = SupaLoom::client()->from(kTable);
  query.select("*")
      .eq("organization_id", context->organizationId)
      .order("created_at", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const base::Json rows = co_await query.listAll();
  std::vector<base::Json> out;
  if (rows.is_array()) out.assign(rows.begin(), rows.end());
  co_return out;
}

base::Future<std::optional<std::string>> TimeAdjustmentService::reviewRequest(
    bool approve, std::int64_t requestId) {
  auto& auth = AuthService::instance();
  if (!auth.canManageOrganization()) co_return std::string(kAdminsOnly);
  auto read = SupaLoom::client()->from(kTable);
  read.select("*").eq("id", requestId).limit(1);
  const std::optional<base::Json> row = co_await read.maybeSingle();
  if (!row || !row->is_object()) co_return std::string(kNotFound);
  const auto status = row->find("status");
  // Only the exact text "pending" can be decided; a missing or non-string status is answered as
  // already reviewed.
  if (status == row->end() || !status->is_string() || status->get<std::string>() != "pending") {
    co_return std::string(kAlreadyReviewed);
  }

  const base::Json reviewer =
      auth.currentUser() ? base::Json(auth.currentUser()->id) : base::Json();
  auto update = SupaLoom::client()->from(kTable);
  update
      .update({{"status", approve ? "approved" : "rejected"},
               {"reviewed_by", reviewer},
               {"reviewed_at", nowUtc()},
               {"review_note", nullptr}})
      .eq("id", requestId);
  co_await update.execute();

  if (approve) {
    // A row without a usable session id or an integer duration is still approved, but no session
    // is changed and applied_at is not set.
    const std::string sessionId = row->value("session_id", base::Json()).is_string()
                                      ? row->at("session_id").get<std::string>()
                                      : std::string();
    const base::Json ms = row->value("new_value_ms", base::Json());
    if (!sessionId.empty() && ms.is_number_integer() &&
        co_await applyToSession(sessionId, ms.get<std::int64_t>())) {
      co_await setAppliedAt(requestId, nowUtc());
    }
  }
  co_return std::nullopt;
}

base::Future<bool> TimeAdjustmentService::applyToSession(const std::string& sessionId,
                                                         std::int64_t newDurationMs) {
  // The count of local rows changed decides the route: with at least one, the backend's session
  // row is left alone.
  const int changed =
      co_await SQLiteManager::instance().updateSessionDuration(newDurationMs, sessionId);
  if (changed > 0) co_return true;
  // The session was timed on another device: its backend row carries the change, and that
  // device takes it over at its next pull.
  auto query = SupaLoom::client()->from("job_sessions");
  // Stored in whole minutes, rounded to the nearest: 7,920,000 ms gives 132 and 90,000 ms gives 2.
  // The ids of the updated rows come back, so an empty list means no session matched.
  query
      .update({{"duration_minutes", static_cast<std::int64_t>(std::llround(
                                        static_cast<double>(newDurationMs) / 60'000.0))}})
      .eq("session_id", sessionId)
      .select("id");
  const base::Json rows = co_await query.list();
  co_return rows.is_array() && !rows.empty();
}

}  // namespace app
