/*
 * Runs daily cycle counts: a session stands for one location on one day, and its lines each hold
 * one part to be counted. startDailyCount finds, makes or re-opens the session, lets populateLines
 * add the next parts and tells the custodian. verifyLine and adjustLine settle a line through a
 * backend function, then move the session to in_progress and, once nothing is pending, to
 * completed. The progress lives in the database tables, so several devices can share a list; the
 * unique keys and the backend's check for a pending line decide who wins. Refusals come back as
 * text, while most backend failures are thrown.
 */
#include "app/services/inventory/cycle_count_service.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/foundation/analytics_service.h"
#include "app/services/identity/auth_service.h"
#include "app/services/inventory/inventory_service.h"
#include "app/utils/real_text.h"
#include "app/utils/safe_numbers.h"
#include "app/utils/text_format.h"
#include "base/debug_log.h"
#include "base/time.h"
#include "platform/supabase/errors.h"
#include "platform/supabase/supabase_client.h"

namespace app {
namespace {

// Limits the new lines of one start, not the session: starting again on the same day adds up to 30
// more.
constexpr int kLinesPerStart = 30;
constexpr int kStockRowsRead = 500;
// locationNameOf and notifyVariance read the embedded location. Without its name the texts say
// "location", and without custodian_user_id the report goes to the session's assignee instead.
constexpr const char* kSessionColumns =
    "*, storage_locations(id, name, location_type, custodian_user_id)";
// PostgreSQL's code for a broken unique constraint, which here means the session for this location
// and day already exists.
constexpr const char* kSessionTaken = "23505";

std::optional<std::string> countingOrganization() {
  return AuthService::instance().currentOrganizationId();
}

base::Json currentUserId() {
  const auto& user = AuthService::instance().currentUser();
  return user ? base::Json(user->id) : base::Json(nullptr);
}

std::string nowUtc() { return base::DateTime::nowUtc().toIso8601String(); }

// The device's local day, unlike the UTC timestamps, so an evening count belongs to the day the
// user sees. The padded form takes ten characters plus the terminator, which fits the buffer.
std::string todayLocal() {
  const auto today = base::DateTime::now();
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", today.year(), today.month(), today.day());
  return text;
}

// A missing key, a null and a value of another type all read as empty, so callers test for one
// case.
std::string text(const base::Json& row, const char* key) {
  if (!row.is_object()) return "";
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? it->get<std::string>() : "";
}

// Takes whole numbers that arrive as doubles: 12.0 gives 12, while 12.5 gives nothing and is not
// cut to 12.
std::optional<std::int64_t> integer(const base::Json& row, const char* key) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return std::nullopt;
  if (it->is_number_integer()) return it->get<std::int64_t>();
  const double v = it->get<double>();
  if (!std::isfinite(v) || v != std::floor(v)) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

double real(const base::Json& row, const char* key) {
  if (!row.is_object()) return 0;
  const auto it = row.find(key);
  if (it == row.end() || !it->is_number()) return 0;
  const double v = it->get<double>();
  return std::isfinite(v) ? v : 0;
}

// Returns a reference into row, so row must outlive its use. The static null gives the reference
// something lasting to point at when there is no such object.
const base::Json& embedded(const base::Json& row, const char* key) {
  static const base::Json none;
  if (!row.is_object()) return none;
  const auto it = row.find(key);
  return it != row.end() && it->is_object() ? *it : none;
}

void printFailure(const std::string& where, const std::exception_ptr& error) {
  base::debugConsole(where + ": " + base::describeError(error));
}

std::string locationNameOf(const base::Json& session) {
  const std::string name = text(embedded(session, "storage_locations"), "name");
  return name.empty() ? "location" : name;
}

}  // namespace

// Expects a difference other than zero, as adjustLine sends an exact match to verifyLine; a zero
// would be titled an overage.
std::string cycleCountVarianceTitle(const CycleCountVariance& v) {
  const bool writeOff = v.countedQuantity - v.systemQuantity < 0;
  return (writeOff ? "Cycle count write-off — " : "Cycle count overage — ") + v.partLabel;
}

std::string cycleCountVarianceBody(const CycleCountVariance& v) {
  const double variance = v.countedQuantity - v.systemQuantity;
  // The sign is told by the wording, so the amount is absolute: 5 expected and 3 counted give
  // "(wrote off 2.0)".
  const std::string amount = realToText(std::fabs(variance));
  std::string body = v.locationName + ": system " + realToText(v.systemQuantity) +
                     " → counted " + realToText(v.countedQuantity);
  if (variance < 0)
    body += " (wrote off " + amount + "). Review training, theft, or BOM usage.";
  else
    body += " (+" + amount + " found). Confirm receive/transfer or BOM corrections.";
  if (!v.note.empty()) body += " Note: " + v.note;
  return body;
}

// A stock row without a usable quantity counts as 0. It is still listed, and whatever is found
// there shows up as an overage.
double cycleCountSystemQuantity(const base::Json& stockRow) {
  return static_cast<double>(roundHalfAwayFromZero(real(stockRow, "quantity")));
}

std::string cycleCountMemberLabel(const std::string& userId, const base::Json& profile) {
  for (const char* key : {"display_name", "full_name"}) {
    // Trimming serves just to pass over blank names; a name that has text is returned with its
    // blanks.
    const std::string value = trimmedText(text(profile, key));
    if (!value.empty()) return text(profile, key);
  }
  if (profile.is_object() && profile.contains("email") && profile["email"].is_string())
    return profile["email"].get<std::string>();
  return userId.substr(0, 8);
}

CycleCountService& CycleCountService::instance() {
  static CycleCountService service;
  return service;
}

// May be called again and again on one day. A later call returns the same session, re-opens it if
// it was completed or cancelled, and adds the next parts. A signed-out user or an unknown location
// gets an error text; failures of the writes are thrown.
base::Future<CycleCountStart> CycleCountService::startDailyCount(std::int64_t storageLocationId) {
  const auto org = countingOrganization();
  if (!org) co_return CycleCountStart{.error = "Not signed in."};
  std::optional<StorageLocationsRow> location;
  // Looks the id up among the listed locations instead of fetching it directly, so a closed
  // location or one of another organization is simply not found.
  for (auto& row : co_await InventoryService::instance().listLocations())
    if (row.id() == storageLocationId) location = std::move(row);
  if (!location) co_return CycleCountStart{.error = "Location not found."};

  const std::string today = todayLocal();
  const std::string custodian = location->custodianUserId().value_or("");
  // Stock is matched by the name as stored, so rawName goes to populateLines and the fallback is
  // for notices alone. Passing name instead would search for stock at a place called "location".
  const std::string rawName = location->name();
  const std::string name = rawName.empty() ? "location" : rawName;

  // A coroutine lambda reads its captures through the closure, so lookup and the locals it refers
  // to must stay alive until each call has been awaited. Both calls below are awaited within this
  // function.
  auto lookup = [&]() -> base::Future<std::optional<base::Json>> {
    auto query = SupaLoom::client()->from("cycle_count_sessions");
    query.select("*")
        .eq("organization_id", *org)
        .eq("storage_location_id", storageLocationId)
        .eq("count_date", today)
        .limit(1);
    co_return co_await query.maybeSingle();
  };
  std::optional<base::Json> session;
  std::exception_ptr lookupFailure;
  try {
    session = co_await lookup();
  } catch (...) {
    lookupFailure = std::current_exception();
  }
  // A failed lookup is treated like no session. If there is one after all, the insert breaks the
  // unique key and the second lookup finds it.
  if (lookupFailure) printFailure("CycleCountService.startDailyCount lookup", lookupFailure);

  bool isNew = false;
  if (!session) {
    auto insert = SupaLoom::client()->from("cycle_count_sessions");
    insert
        .insert({{"organization_id", *org},
                 {"storage_location_id", storageLocationId},
                 {"count_date", today},
                 {"status", "open"},
                 {"created_by", currentUserId()},
                 {"assigned_to", custodian.empty() ? base::Json(nullptr) : base::Json(custodian)},
                 {"updated_at", nowUtc()}})
        .select("*");
    // Remembered in a flag because C++ does not allow co_await inside a catch handler, and the
    // session has to be read again.
    bool raced = false;
    try {
      session = co_await insert.single();
      isNew = true;
    } catch (const supabase::PostgrestException& e) {
      // Another device started this location and day a moment ago: count on its session.
      if (e.code() != kSessionTaken) throw;
      raced = true;
    }
    if (raced) {
      session = co_await lookup();
      if (!session) co_return CycleCountStart{.error = "Location not found."};
    }
  }
  const std::int64_t sessionId = integer(*session, "id").value_or(0);
  // A session that is open or in progress is left as it is, including one another device has just
  // made.
  if (!isNew) {
    const std::string status = text(*session, "status");
    if (status == "cancelled" || status == "completed") {
      // The location's current custodian takes over; without one, the earlier assignee is kept.
      base::Json assigned = custodian.empty() ? (*session)["assigned_to"] : base::Json(custodian);
      auto reopen = SupaLoom::client()->from("cycle_count_sessions");
      reopen
          .update({{"status", "open"},
                   {"assigned_to", std::move(assigned)},
                   {"completed_at", nullptr},
                   {"updated_at", nowUtc()}})
          .eq("id", sessionId);
      co_await reopen.execute();
    }
  }

  const int added = co_await populateLines(*org, rawName, sessionId);
  // A new session is announced even when empty, a known one just when lines were added, so tapping
  // start repeatedly does not repeat the notice.
  if (!custodian.empty() && (isNew || added > 0)) {
    const std::string body =
        added == 0 ? "Open today's cycle count list for " + name + "."
                   : "Verify " + std::to_string(added) + " part" + (added == 1 ? "" : "s") +
                         " at " + name + " today.";
    co_await notifyUsers(body,
                         {{"session_id", sessionId},
                          {"storage_location_id", storageLocationId},
                          {"action", "open_cycle_count"}},
                         "Cycle count ready — " + name, "cycle_count_ready", {custodian});
  }
  co_await AnalyticsService::instance().track("cycle_count_started",
                                              {{"session_id", sessionId},
                                               {"location_id", storageLocationId},
                                               {"lines_added", added},
                                               {"is_new", isNew}});
  co_return CycleCountStart{.sessionId = sessionId};
}

// Adds the next batch of parts and returns how many lines were really inserted. The strings are
// taken by value because a coroutine keeps its parameters in its frame, where a reference could
// outlive the caller's string during an await.
base::Future<int> CycleCountService::populateLines(std::string organizationId,
                                                   std::string locationName,
                                                   std::int64_t sessionId) {
  // Begins with the parts already on the session and grows with each part picked below, so one set
  // guards against both kinds of repeat.
  std::set<std::int64_t> taken;
  auto existing = SupaLoom::client()->from("cycle_count_lines");
  existing.select("id, part_id").eq("session_id", sessionId).order("id");
  const base::Json listed = co_await existing.listAll();
  for (const auto& row : listed)
    if (const auto part = integer(row, "part_id")) taken.insert(*part);

  auto stock = SupaLoom::client()->from("part_locations");
  stock.select("part_id, quantity, location_name, updated_at")
      .eq("organization_id", organizationId)
      .eq("location_name", locationName)
      .order("updated_at", /*ascending=*/false, /*nullsFirst=*/false)
      .limit(kStockRowsRead);
  const base::Json rows = co_await stock.list();
  // Affects the order alone; should the query fail, the set is empty and the parts are sorted by
  // age.
  const auto recent = co_await recentlyCountedPartIds(organizationId, locationName);

  struct Candidate {
    std::int64_t partId;
    double quantity;
    bool recent;
    std::int64_t updatedUs;  // missing counts as the start of 1970
  };
  std::vector<Candidate> candidates;
  for (const auto& row : rows) {
    const auto part = integer(row, "part_id");
    if (!part) continue;
    // Stays 0 for a missing or unreadable time, which puts the row at the front of its group.
    std::int64_t updated = 0;
    if (const auto when = base::DateTime::tryParse(text(row, "updated_at")))
      updated = when->microsecondsSinceEpoch();
    candidates.push_back({*part, cycleCountSystemQuantity(row), recent.contains(*part), updated});
  }
  // Parts not counted recently come first, and within each group the row untouched for longest.
  // Recent parts are delayed, not dropped: with 40 others waiting, the first start lists 30 of
  // those, and the second lists the last 10 and then the recent ones. Rows that tie keep the order
  // in which they were read.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.recent != b.recent) return !a.recent;
    return a.updatedUs < b.updatedUs;
  });
  base::Json lines = base::Json::array();
  for (const auto& c : candidates) {
    // False for a part already on the session and for a second stock row of the same part. The
    // earlier row in the sorted order supplies the quantity.
    if (!taken.insert(c.partId).second) continue;
    lines.push_back({{"organization_id", organizationId},
                     {"session_id", sessionId},
                     {"part_id", c.partId},
                     {"system_quantity", c.quantity},
                     {"status", "pending"}});
    // Counts the lines built and not the candidates seen, so parts passed over above do not use up
    // the 30 places.
    if (static_cast<int>(lines.size()) == kLinesPerStart) break;
  }
  if (lines.empty()) co_return 0;
  // A second device filling the same session may have listed some of these parts already.
  auto insert = SupaLoom::client()->from("cycle_count_lines");
  // Ignoring duplicates leaves the other device's lines untouched. Overwriting them would set a
  // line that was already counted back to pending.
  insert.upsert(std::move(lines), "session_id,part_id", /*ignoreDuplicates=*/true).select("id");
  const base::Json inserted = co_await insert.list();
  // Ignored rows are not returned, so this can be less than was sent. When two devices send the
  // same eight parts, their results add up to eight.
  co_return static_cast<int>(inserted.size());
}

// Collects the parts verified or adjusted within the last two weeks at a location of this name. It
// serves the sort order alone, so a failure is printed and does not stop the start.
base::Future<std::set<std::int64_t>> CycleCountService::recentlyCountedPartIds(
    std::string organizationId, std::string locationName) {
  std::set<std::int64_t> out;
  std::exception_ptr failure;
  try {
    // 1,209,600 seconds are 14 days, scaled to microseconds. Below, the first ten characters of
    // the ISO text give the date to compare with count_date.
    const auto cutoff = base::DateTime::fromMicrosecondsSinceEpoch(
        base::DateTime::nowUtc().microsecondsSinceEpoch() - 1'209'600LL * 1'000'000LL,
        /*isUtc=*/true);
    auto sessions = SupaLoom::client()->from("cycle_count_sessions");
    sessions.select("id, storage_locations!inner(name)")
        .eq("organization_id", organizationId)
        .gte("count_date", cutoff.toIso8601String().substr(0, 10))
        .order("id");
    const base::Json rows = co_await sessions.listAll();
    std::vector<base::Json> kept;
    // Compared by name, as the stock rows are, so sessions of another location with the same name
    // in this organization count too.
    for (const auto& row : rows)
      if (text(embedded(row, "storage_locations"), "name") == locationName)
        if (const auto id = integer(row, "id")) kept.emplace_back(*id);
    // Without a matching session there is nothing to ask for, and the second query is saved.
    if (!kept.empty()) {
      auto lines = SupaLoom::client()->from("cycle_count_lines");
      lines.select("id, part_id")
          .in("session_id", kept)
          .in("status", {base::Json("verified"), base::Json("adjusted")})
          .order("id");
      const base::Json counted = co_await lines.listAll();
      for (const auto& row : counted)
        if (const auto part = integer(row, "part_id")) out.insert(*part);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    printFailure("CycleCountService._recentlyCountedPartIds", failure);
    // Parts read before the failure are dropped as well, so the order does not rest on half an
    // answer.
    out.clear();
  }
  co_return out;
}

// The 20 latest days' sessions, newest first. Without an organization the list is empty, with no
// error to tell the two cases apart.
base::Future<std::vector<base::Json>> CycleCountService::listSessions() {
  std::vector<base::Json> out;
  const auto org = countingOrganization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("cycle_count_sessions");
  query.select(kSessionColumns)
      .eq("organization_id", *org)
      .order("count_date", /*ascending=*/false, /*nullsFirst=*/false)
      .limit(20);
  const base::Json rows = co_await query.list();
  for (const auto& row : rows) out.push_back(row);
  co_return out;
}

base::Future<std::optional<base::Json>> CycleCountService::getSession(std::int64_t sessionId) {
  const auto org = countingOrganization();
  if (!org) co_return std::nullopt;
  auto query = SupaLoom::client()->from("cycle_count_sessions");
  // The id alone would also match a session of another organization the user belongs to, so both
  // must fit.
  query.select(kSessionColumns).eq("id", sessionId).eq("organization_id", *org).limit(1);
  co_return co_await query.maybeSingle();
}

base::Future<std::vector<base::Json>> CycleCountService::listLines(std::int64_t sessionId) {
  std::vector<base::Json> out;
  const auto org = countingOrganization();
  if (!org) co_return out;
  auto query = SupaLoom::client()->from("cycle_count_lines");
  // The part comes embedded in its line, so a list can be shown without a query for each part.
  query.select("*, parts(id, part_number, description, barcode, quantity, unit)")
      .eq("organization_id", *org)
      .eq("session_id", sessionId)
      .order("id", /*ascending=*/false);
  const base::Json rows = co_await query.listAll();
  for (const auto& row : rows) out.push_back(row);
  co_return out;
}

// Looks by id alone. The organization comes in later, through getSession in adjustLine and as an
// argument of the backend calls.
base::Future<std::optional<base::Json>> CycleCountService::getLine(std::int64_t lineId) {
  auto query = SupaLoom::client()->from("cycle_count_lines");
  query.select("*").eq("id", lineId).limit(1);
  co_return co_await query.maybeSingle();
}

// Confirms the system quantity as counted. Returns nothing on success and a text for the user when
// refused; adjustLine ends here too when its count matches.
base::Future<std::optional<std::string>> CycleCountService::verifyLine(std::int64_t lineId) {
  const auto line = co_await getLine(lineId);
  if (!line) co_return std::optional<std::string>("Line not found.");
  // Answers the plain case early. Another device can still settle the line after this read, so the
  // backend's own answer below is the one that decides.
  if (text(*line, "status") != "pending") co_return std::optional<std::string>("Already counted.");
  const auto org = countingOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  // Only a pending line is taken, in one statement: a second device gets "Already counted.".
  const base::Json refusal = co_await SupaLoom::client()->rpc(
      "verify_cycle_count_line", {{"p_organization_id", *org}, {"p_line_id", lineId}});
  // A string is a refusal and ends the call before the session is touched or anything is tracked.
  if (refusal.is_string()) co_return refusal.get<std::string>();
  const std::int64_t sessionId = integer(*line, "session_id").value_or(0);
  // The last line of a list passes through both steps in one call: a session with a single line
  // goes from open to in_progress to completed.
  co_await markSessionInProgress(sessionId);
  co_await maybeCompleteSession(sessionId);
  co_await AnalyticsService::instance().track(
      "cycle_count_verified", {{"line_id", lineId}, {"part_id", (*line)["part_id"]}});
  co_return std::nullopt;
}

// Records a count that differs from the system quantity. The result has the same meaning as
// verifyLine's: nothing on success, otherwise the reason for the refusal.
base::Future<std::optional<std::string>> CycleCountService::adjustLine(std::int64_t lineId,
                                                                       std::string note,
                                                                       double countedQuantity) {
  const auto line = co_await getLine(lineId);
  if (!line) co_return std::optional<std::string>("Line not found.");
  if (text(*line, "status") != "pending") co_return std::optional<std::string>("Already counted.");
  const std::int64_t sessionId = integer(*line, "session_id").value_or(0);
  const auto session = co_await getSession(sessionId);
  if (!session) co_return std::optional<std::string>("Session not found.");
  const std::string locationName = locationNameOf(*session);

  // The quantity noted when the line was listed, not today's stock. With 5 listed and 3 counted
  // the variance is -2, even if stock has moved since.
  const double system = real(*line, "system_quantity");
  // A negative count becomes 0. NaN passes through, because std::max returns its first argument
  // when the comparison is false; it then differs from every variance test and is sent as null,
  // since JSON has no such number.
  const double counted = std::max(countedQuantity, 0.0);
  const double variance = counted - system;
  // A match needs no stock move, so the note is not used and nobody is notified.
  if (variance == 0) co_return co_await verifyLine(lineId);

  const auto org = countingOrganization();
  if (!org) co_return std::optional<std::string>("Not signed in.");
  const std::string trimmed = trimmedText(note);
  // The stock move gets a text in either case, whereas the line's own notes stay null when nothing
  // was typed.
  const std::string moveNote =
      trimmed.empty() ? "Cycle count variance at " + locationName : trimmed;
  // Stock, its move and the line together, and only while the line is pending.
  const base::Json refusal = co_await SupaLoom::client()->rpc(
      "adjust_cycle_count_line",
      {{"p_organization_id", *org},
       {"p_line_id", lineId},
       {"p_counted", std::isfinite(counted) ? base::Json(counted) : base::Json(nullptr)},
       {"p_notes", trimmed.empty() ? base::Json(nullptr) : base::Json(trimmed)},
       {"p_move_notes", moveNote}});
  if (refusal.is_string()) co_return refusal.get<std::string>();

  const std::int64_t partId = integer(*line, "part_id").value_or(0);
  // Reached after the backend has taken the count, so a device that lost the race sends no
  // variance report.
  co_await markSessionInProgress(sessionId);
  co_await notifyVariance(locationName, trimmed, partId, *session, counted, system, variance);
  co_await maybeCompleteSession(sessionId);
  co_await AnalyticsService::instance().track(
      "cycle_count_adjusted", {{"line_id", lineId},
                               {"part_id", partId},
                               {"variance", variance},
                               {"location_id", (*session)["storage_location_id"]}});
  co_return std::nullopt;
}

// The filter on "open" keeps this from pulling a completed or cancelled session back, and makes
// repeated calls harmless.
base::Future<void> CycleCountService::markSessionInProgress(std::int64_t sessionId) {
  auto update = SupaLoom::client()->from("cycle_count_sessions");
  update.update({{"status", "in_progress"}, {"updated_at", nowUtc()}})
      .eq("id", sessionId)
      .eq("status", "open");
  co_await update.execute();
}

// Completes the session once no line is pending. An empty session is left alone, as it has nothing
// counted that could complete it.
base::Future<void> CycleCountService::maybeCompleteSession(std::int64_t sessionId) {
  auto query = SupaLoom::client()->from("cycle_count_lines");
  query.select("id, status").eq("session_id", sessionId).order("id");
  const base::Json rows = co_await query.listAll();
  if (rows.empty()) co_return;
  for (const auto& row : rows)
    if (text(row, "status") == "pending") co_return;
  // Read once, so completed_at and updated_at carry the same moment.
  const std::string now = nowUtc();
  auto update = SupaLoom::client()->from("cycle_count_sessions");
  update.update({{"status", "completed"}, {"completed_at", now}, {"updated_at", now}})
      .eq("id", sessionId);
  co_await update.execute();
}

// Reports a variance to the owners, the admins and the custodian. Its own lookups may fail without
// failing the count, which is already stored by now.
base::Future<void> CycleCountService::notifyVariance(std::string locationName, std::string note,
                                                     std::int64_t partId, base::Json session,
                                                     double counted, double system,
                                                     double variance) {
  const auto org = countingOrganization();
  if (!org) co_return;
  std::string label;
  std::exception_ptr partFailure;
  try {
    auto query = SupaLoom::client()->from("parts");
    query.select("part_number, description").eq("id", partId).limit(1);
    if (const auto part = co_await query.maybeSingle())
      label = joinNonEmpty(
          {trimmedText(text(*part, "part_number")), trimmedText(text(*part, "description"))},
          " — ");
  } catch (...) {
    partFailure = std::current_exception();
  }
  // Covers a part that is gone, one with neither number nor description, and a failed query: part
  // 7 is then called "Part #7".
  if (label.empty()) label = "Part #" + std::to_string(partId);

  const CycleCountVariance report{.locationName = locationName,
                                  .partLabel = label,
                                  .systemQuantity = system,
                                  .countedQuantity = counted,
                                  .note = note};
  std::vector<std::string> recipients;
  // Skips empty ids and repeats, so an owner who is also the custodian gets one report.
  auto add = [&](const std::string& userId) {
    if (!userId.empty() &&
        std::find(recipients.begin(), recipients.end(), userId) == recipients.end())
      recipients.push_back(userId);
  };
  std::exception_ptr adminsFailure;
  try {
    auto query = SupaLoom::client()->from("organization_members");
    query.select("user_id")
        .eq("organization_id", *org)
        .in("role", {base::Json("owner"), base::Json("admin")});
    const base::Json admins = co_await query.list();
    for (const auto& row : admins) add(text(row, "user_id"));
  } catch (...) {
    adminsFailure = std::current_exception();
  }
  // The custodian added below can still be told when the admins could not be read.
  if (adminsFailure) printFailure("CycleCountService._notifyVariance admins", adminsFailure);
  std::string custodian = text(embedded(session, "storage_locations"), "custodian_user_id");
  // A location without a custodian falls back to the person the session was assigned to.
  if (custodian.empty()) custodian = text(session, "assigned_to");
  add(custodian);

  co_await notifyUsers(cycleCountVarianceBody(report),
                       {{"session_id", session["id"]},
                        {"part_id", partId},
                        {"storage_location_id", session["storage_location_id"]},
                        {"system_quantity", system},
                        {"counted_quantity", counted},
                        {"variance", variance},
                        {"action", "open_cycle_count"}},
                       cycleCountVarianceTitle(report), "cycle_count_variance",
                       std::move(recipients));
}

// Sends one notice to several users. Failures are printed and not thrown, because the start or
// count that led here has already been written and should not look failed.
base::Future<void> CycleCountService::notifyUsers(std::string body, base::Json data,
                                                  std::string title, std::string notificationType,
                                                  std::vector<std::string> userIds) {
  const auto org = countingOrganization();
  // An empty list is normal here, for instance when no admin could be read and the location has no
  // custodian.
  if (!org || userIds.empty()) co_return;
  std::exception_ptr failure;
  try {
    // The feed is written by the backend, one row per recipient who is a member.
    co_await SupaLoom::client()->rpc("notify_members",
                                     {{"p_organization_id", *org},
                                      {"p_user_ids", std::move(userIds)},
                                      {"p_title", title},
                                      {"p_body", body},
                                      {"p_notification_type", notificationType},
                                      {"p_data", std::move(data)}});
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) printFailure("CycleCountService._notifyUsers (" + notificationType + ")", failure);
}

// Lists the organization's members, newest first, with a label for each. Roles and profiles come
// from two tables and are joined here by user id.
base::Future<std::vector<base::Json>> CycleCountService::listOrgMembers() {
  std::vector<base::Json> out;
  const auto org = countingOrganization();
  if (!org) co_return out;
  auto members = SupaLoom::client()->from("organization_members");
  members.select("user_id, role")
      .eq("organization_id", *org)
      .order("created_at", /*ascending=*/false, /*nullsFirst=*/false);
  const base::Json rows = co_await members.list();
  if (rows.empty()) co_return out;
  std::vector<base::Json> ids;
  for (const auto& row : rows)
    if (!text(row, "user_id").empty()) ids.emplace_back(text(row, "user_id"));
  // Keyed by user id, so the loop below finds a profile directly and keeps the members' order.
  base::Json profiles = base::Json::object();
  try {
    auto query = SupaLoom::client()->from("user_profiles");
    query.select("id, email, display_name, full_name").in("id", ids);
    const base::Json found = co_await query.list();
    for (const auto& p : found) profiles[text(p, "id")] = p;
  } catch (...) {
    // Without profiles every label falls back to the user id.
  }
  for (const auto& row : rows) {
    const std::string userId = text(row, "user_id");
    // A null profile is enough for the entry: the label becomes the start of the user id and the
    // email stays null, so the member is still listed.
    const base::Json profile =
        profiles.contains(userId) ? profiles[userId] : base::Json(nullptr);
    base::Json email = nullptr;
    if (profile.is_object() && profile.contains("email") && profile["email"].is_string())
      email = profile["email"];
    out.push_back({{"user_id", userId},
                   {"role", row.contains("role") ? row["role"] : base::Json(nullptr)},
                   {"label", cycleCountMemberLabel(userId, profile)},
                   {"email", std::move(email)}});
  }
  co_return out;
}

}  // namespace app
