/*
 * Files corrections to time card punches (a moved, removed or added punch) and carries them out,
 * at once or after a review. The entry points work out how many minutes a change spans and meet in
 * request(), where TimeChangePolicy decides its status. A member's correction is filed first and
 * touches the punches only if it applies now; an admin's touches the punches first and is then
 * logged. Waiting rows are read by pending() and decided in review(), which uses the same apply().
 * User and organization are taken from AuthService on each call.
 */
#include "app/services/time_cards/time_card_correction_service.h"

#include <cstdlib>
#include <stdexcept>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "app/services/settings/org_workflow_settings_service.h"
#include "app/services/time_cards/time_card_service.h"
#include "app/services/time_cards/time_change_policy.h"
#include "base/debug_log.h"

namespace app {

namespace {

constexpr const char* kEdits = "time_card_punch_edits";
constexpr const char* kPunches = "time_card_punches";

std::optional<std::string> organizationId() {
  const auto& c = AuthService::instance().organizationContext();
  if (!c || c->organizationId.empty()) return std::nullopt;
  return c->organizationId;
}
std::optional<std::string> userId() {
  const auto& u = AuthService::instance().currentUser();
  if (!u || u->id.empty()) return std::nullopt;
  return u->id;
}
std::string utc(const base::DateTime& t) {
  return t.toUtc().toIso8601String();
}
std::string nowUtc() {
  return base::DateTime::nowUtc().toIso8601String();
}
// Blanks alone give an empty string, and the early return keeps npos out of substr. For "  late "
// b is 2 and the last kept index is 5, so 4 characters are taken.
std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}
void log(const std::string& what, const std::exception& e) {
  base::debugConsole(what + e.what());
}

// Carries a correction out on the punches; without what the kind needs nothing changes.
base::Future<void> apply(PunchEditKind kind, std::optional<base::DateTime> newPunchedAt,
                         std::string organization, std::optional<std::int64_t> punchId,
                         std::optional<std::string> punchType, std::string user) {
  auto query = SupaLoom::client()->from(kPunches);
  switch (kind) {
    case PunchEditKind::move:
      if (!punchId || !newPunchedAt) co_return;
      query.update({{"punched_at", utc(*newPunchedAt)}}).eq("id", *punchId);
      break;
    case PunchEditKind::remove:
      if (!punchId) co_return;
      query.deleteRows().eq("id", *punchId);
      break;
    case PunchEditKind::add:
      // An added punch has no id yet. The user is the one whose card it goes on, which in a review
      // is the requester and not the reviewer.
      if (!punchType || !newPunchedAt) co_return;
      query.insert({{"organization_id", organization},
                    {"user_id", user},
                    {"punch_type", *punchType},
                    {"punched_at", utc(*newPunchedAt)},
                    {"notes", "Added by correction"}});
      break;
  }
  co_await query.execute();
}

// One row without an id makes fromRow throw and ends the whole load; mine() and pending() then log
// it and return an empty list.
std::vector<PunchEditRequest> readRequests(const base::Json& rows) {
  std::vector<PunchEditRequest> out;
  if (!rows.is_array()) return out;
  for (const auto& row : rows) out.push_back(PunchEditRequest::fromRow(row));
  return out;
}

// Missing and null both give no value. A value of another type comes back as its JSON text, so a
// number 42 reads as "42".
std::optional<std::string> text(const base::Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || it->is_null()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

}  // namespace

// These words go into the kind column and fromString reads them back, so the two must change
// together, and rows already stored keep the old word.
std::string PunchEditKinds::stored(PunchEditKind kind) {
  switch (kind) {
    case PunchEditKind::move:
      return "move";
    case PunchEditKind::remove:
      return "remove";
    case PunchEditKind::add:
      return "add";
  }
  return "move";
}

std::string PunchEditKinds::label(PunchEditKind kind) {
  switch (kind) {
    case PunchEditKind::move:
      return "Change the time";
    case PunchEditKind::remove:
      return "Remove the punch";
    case PunchEditKind::add:
      return "Add a missing punch";
  }
  return "Change the time";
}

// An empty optional equals no text, so a null kind and an unknown word both read as move. Such a
// row changes nothing in apply() unless it has a punch id and a new time.
PunchEditKind PunchEditKinds::fromString(const std::optional<std::string>& text) {
  if (text == "remove") return PunchEditKind::remove;
  if (text == "add") return PunchEditKind::add;
  return PunchEditKind::move;
}

PunchEditRequest PunchEditRequest::fromRow(const base::Json& row) {
  PunchEditRequest r;
  auto id = row.find("id");
  // review() finds its row by this id, so a row without an integer one is refused, while the other
  // columns fall back to a default or stay empty.
  if (id == row.end() || !id->is_number_integer()) {
    throw std::invalid_argument("A correction row has no id.");
  }
  r.id = id->get<std::int64_t>();
  r.userId = text(row, "user_id").value_or("");
  r.kind = PunchEditKinds::fromString(text(row, "kind"));
  r.status = text(row, "status").value_or("pending");
  if (auto p = row.find("punch_id"); p != row.end() && p->is_number()) {
    r.punchId = static_cast<std::int64_t>(p->get<double>());
  }
  r.punchType = text(row, "punch_type");
  if (auto at = text(row, "new_punched_at")) {
    // A time that does not parse stays empty, and apply() then skips a move or an add. It is local
    // from here on and goes back to UTC when it is written.
    if (auto parsed = base::DateTime::tryParse(*at)) r.newPunchedAt = parsed->toLocal();
  }
  r.reason = text(row, "reason");
  return r;
}

TimeCardCorrectionService& TimeCardCorrectionService::instance() {
  static TimeCardCorrectionService* service = new TimeCardCorrectionService();
  return *service;
}

// Whole minutes between now and the given time, cut off rather than rounded: 90 seconds gives 1.
// The absolute value makes a time in the future count by its distance too.
long long TimeCardCorrectionService::minutesSince(const base::DateTime& time) {
  const long long minutes =
      (base::DateTime::nowUtc().microsecondsSinceEpoch() - time.microsecondsSinceEpoch()) /
      60'000'000;
  return std::llabs(minutes);
}

base::Future<TimeChangeSettings> TimeCardCorrectionService::policy() {
  const OrgWorkflowSettings s = co_await OrgWorkflowSettingsService::instance().getSettings();
  co_return TimeChangeSettings{.alwaysReview = s.timeChangeRequireAllApproval,
                               .needReason = s.timeChangeRequireReason,
                               .threshold = s.timeChangeAutoApproveThresholdMinutes};
}

// A new punch has no earlier time to compare with, so its size is its distance from now: one added
// for 40 minutes ago counts as 40. The time is passed on as the new one, with no old time and no
// punch id.
base::Future<CorrectionOutcome> TimeCardCorrectionService::requestAdd(std::string punchType,
                                                                      base::DateTime at,
                                                                      std::string reason) {
  return request(minutesSince(at), PunchEditKind::add, std::move(punchType), std::move(reason), at);
}

base::Future<CorrectionOutcome> TimeCardCorrectionService::requestMove(base::DateTime newPunchedAt,
                                                                       base::DateTime oldPunchedAt,
                                                                       std::int64_t punchId,
                                                                       std::string punchType,
                                                                       std::string reason) {
  // Only the distance counts: 8:00 to 8:20 and 8:20 to 8:00 are both 20. Exchanging the two times
  // in a call would compile and keep this size, but store the wrong new time.
  const long long minutes = std::llabs(
      (newPunchedAt.microsecondsSinceEpoch() - oldPunchedAt.microsecondsSinceEpoch()) / 60'000'000);
  return request(minutes, PunchEditKind::move, std::move(punchType), std::move(reason),
                 newPunchedAt, oldPunchedAt, punchId);
}

base::Future<CorrectionOutcome> TimeCardCorrectionService::undoLastPunch(std::string reason) {
  const TimeCardStatus status = co_await TimeCardService::instance().getTodayStatus();
  if (status.punches.empty()) co_return CorrectionOutcome{false, "There is nothing to undo today."};
  // A reference into status, which the coroutine keeps until it ends, so it stays valid while
  // request() is awaited.
  const auto& last = status.punches.back();
  const auto at = last.getField<base::DateTime>("punched_at");
  // A punch without a time counts as 0 minutes. A removal has no new time, since apply() needs
  // only the punch id for it.
  co_return co_await request(at ? minutesSince(*at) : 0, PunchEditKind::remove,
                             last.getField<std::string>("punch_type").value_or(""),
                             std::move(reason), std::nullopt, at,
                             last.getField<std::int64_t>("id"));
}

// Common end of the entry points. The flag in the outcome says whether the time card has changed,
// so it is false both for an error and for a correction that was filed and waits; the message
// tells them apart.
base::Future<CorrectionOutcome> TimeCardCorrectionService::request(
    long long deltaMinutes, PunchEditKind kind, std::string punchType, std::string reason,
    std::optional<base::DateTime> newPunchedAt, std::optional<base::DateTime> oldPunchedAt,
    std::optional<std::int64_t> punchId) {
  const auto org = organizationId();
  const auto user = userId();
  if (!org || !user) co_return CorrectionOutcome{false, "Sign in before changing a time card."};
  const TimeChangeSettings settings = co_await policy();
  const std::string why = trimmed(reason);
  const bool isAdmin = AuthService::instance().canManageOrganization();
  // The last two arguments mark a removal for review and ask for a reason beyond the company's own
  // setting, which is why one can be required below while needReason is off.
  const TimeChangeFiling filing =
      TimeChangePolicy::file(deltaMinutes, isAdmin, settings.alwaysReview, settings.needReason,
                             settings.threshold, kind == PunchEditKind::remove, true);
  const std::string minutes = std::to_string(deltaMinutes);
  const std::string limit = std::to_string(settings.threshold);
  if (filing.reasonRequired && why.empty()) {
    // Explains why a reason is wanted from someone whose company does not always ask for one: with
    // a limit of 15, a 30-minute change is reported as 30m, over the 15m.
    if (!settings.needReason && deltaMinutes > settings.threshold) {
      co_return CorrectionOutcome{false, "This is " + minutes + "m, over the " + limit +
                                             "m your company allows without approval. "
                                             "Explain what happened."};
    }
    co_return CorrectionOutcome{false, "Say what happened before sending this."};
  }
  base::Json row = {{"organization_id", *org}, {"user_id", *user},
                    {"requested_by", *user},   {"kind", PunchEditKinds::stored(kind)},
                    {"punch_type", punchType}, {"delta_minutes", deltaMinutes}};
  if (punchId) row["punch_id"] = *punchId;
  if (oldPunchedAt) row["old_punched_at"] = utc(*oldPunchedAt);
  if (newPunchedAt) row["new_punched_at"] = utc(*newPunchedAt);
  if (!why.empty()) row["reason"] = why;

  // A member's correction is filed before the punches are touched, so a failed insert leaves the
  // card as it was.
  if (!isAdmin) {
    row["status"] = filing.status;
    if (filing.appliesNow) row["applied_at"] = nowUtc();
    try {
      auto insert = SupaLoom::client()->from(kEdits);
      insert.insert(row);
      co_await insert.execute();
    } catch (const std::exception& e) {
      log("Time card correction failed: ", e);
      co_return CorrectionOutcome{false, "Could not send that. Try again."};
    }
    if (!filing.appliesNow) {
      // Checked before the size, because a removal waits whatever its minutes and the limit would
      // be the wrong explanation.
      if (kind == PunchEditKind::remove) {
        co_return CorrectionOutcome{false,
                                    "Marked under review. The punch stays until a manager agrees."};
      }
      if (deltaMinutes > settings.threshold) {
        co_return CorrectionOutcome{false, "Sent for approval. " + minutes + "m is over the " +
                                               limit + "m limit, so a manager has to agree to it."};
      }
      co_return CorrectionOutcome{
          false, "Sent for approval. Your company has a manager check every time change."};
    }
    co_await apply(kind, newPunchedAt, *org, punchId, punchType, *user);
    co_return CorrectionOutcome{true, "Time card updated."};
  }

  // The order is reversed for an admin: the punches change first, and a failure here files
  // nothing, so no approved row stands for a change that was not made.
  try {
    co_await apply(kind, newPunchedAt, *org, punchId, punchType, *user);
  } catch (const std::exception& e) {
    log("Admin time card correction failed: ", e);
    co_return CorrectionOutcome{false, "Could not save that. Try again."};
  }
  const std::string now = nowUtc();
  row["status"] = "approved";
  row["reviewed_by"] = *user;
  row["reviewed_at"] = now;
  row["review_note"] = "Applied by an admin";
  row["applied_at"] = now;
  // By now the card has changed, so a failed log row is only noted and the outcome is still true.
  try {
    auto insert = SupaLoom::client()->from(kEdits);
    insert.insert(row);
    co_await insert.execute();
  } catch (const std::exception& e) {
    log("Admin time card correction log failed: ", e);
  }
  co_return CorrectionOutcome{true, "Time card updated."};
}

// The five newest corrections of the signed-in user, whatever their status. A failed load gives
// the same empty list as having none and shows only in the debug log.
base::Future<std::vector<PunchEditRequest>> TimeCardCorrectionService::mine() {
  const auto org = organizationId();
  const auto user = userId();
  if (!org || !user) co_return std::vector<PunchEditRequest>{};
  try {
    auto query = SupaLoom::client()->from(kEdits);
    query.select("*")
        .eq("organization_id", *org)
        .eq("user_id", *user)
        .order("created_at", false)
        .order("id", false)
        .limit(5);
    co_return readRequests(co_await query.execute());
  } catch (const std::exception& e) {
    log("Loading time card corrections failed: ", e);
    co_return std::vector<PunchEditRequest>{};
  }
}

base::Future<std::vector<PunchEditRequest>> TimeCardCorrectionService::pending() {
  const auto org = organizationId();
  if (!org) co_return std::vector<PunchEditRequest>{};
  try {
    auto query = SupaLoom::client()->from(kEdits);
    // Unlike mine(), this covers the whole organization and sets no limit. The id settles the
    // order of rows with the same created_at.
    query.select("*")
        .eq("organization_id", *org)
        .eq("status", "pending")
        .order("created_at", false)
        .order("id", false);
    co_return readRequests(co_await query.listAll());
  } catch (const std::exception& e) {
    log("Loading pending corrections failed: ", e);
    co_return std::vector<PunchEditRequest>{};
  }
}

base::Future<std::optional<std::string>> TimeCardCorrectionService::review(
    bool approve, PunchEditRequest request) {
  const auto org = organizationId();
  const auto user = userId();
  if (!org || !user) co_return std::string("Not signed in.");
  if (!AuthService::instance().canManageOrganization()) {
    co_return std::string("Only owners and admins can approve or decline corrections.");
  }
  try {
    const std::string now = nowUtc();
    base::Json values = {{"status", approve ? "approved" : "rejected"},
                         {"reviewed_by", *user},
                         {"reviewed_at", now}};
    if (approve) values["applied_at"] = now;
    // Only a request still pending is decided, so a second approval cannot apply it twice.
    auto update = SupaLoom::client()->from(kEdits);
    // The filter on pending makes the check and the change one statement: of two admins deciding
    // together, the second matches no row and gets an empty answer, as an unknown id would.
    // Selecting the id is what returns the updated row to count.
    update.update(values).eq("id", request.id).eq("status", "pending").select("id");
    if ((co_await update.execute()).empty()) co_return std::string("Request already reviewed.");
    if (approve) {
      // Runs only for the reviewer whose update matched. An added punch goes on the card of
      // request.userId, not on the reviewer's.
      co_await apply(request.kind, request.newPunchedAt, *org, request.punchId, request.punchType,
                     request.userId);
    }
    co_return std::nullopt;
  } catch (const std::exception& e) {
    log("Reviewing correction failed: ", e);
    co_return std::string("Could not save that decision.");
  }
}

}  // namespace app
