/*
 * Static coroutines turn calls about time off into table queries and stored-procedure calls on the
 * context's client, and parse the rows that come back into records. Plain reads answer an empty
 * result when the context has no organization, while writes either throw or do nothing, as each
 * one decides. The helpers at the top build the queries; the public methods add filters, run
 * independent reads side by side with whenAll and join the results by leave type or account id.
 * Days travel as "yyyy-MM-dd" text of the local calendar. Secondary reads such as bands, names and
 * profiles log a failure and go on with less, whereas a failing main read reaches the caller.
 */
#include "app/services/time_off/pto_service.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <stdexcept>

#include "app/services/scheduling/scheduling_service.h"
#include "base/async.h"
#include "base/debug_log.h"

namespace app {

namespace {

std::optional<base::DateTime> dayOf(const base::Json& value) { return ptoParseDay(value); }

// Flattens a JSON value to text: null gives "", a string its content without quotes, anything else
// its JSON form, so the number 42 becomes "42". Ids and names can then be compared and tested for
// emptiness without asking for their type first.
std::string anyText(const base::Json& value) {
  if (value.is_null()) return "";
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// Empty both without a client and without a signed-in user, so callers need one check for
// "nobody".
std::optional<std::string> signedInUser(const SyncContext& ctx) {
  if (!ctx.client) return std::nullopt;
  if (auto user = ctx.client->auth().currentUser()) return user->id;
  return std::nullopt;
}

// Called first in writes that cannot work without an organization. Inside a coroutine the
// exception surfaces when the caller awaits the result.
void needOrganization(const SyncContext& ctx) {
  if (!ctx.organizationId) throw std::runtime_error("Not in an organization");
}

template <typename T>
std::vector<T> recordsOf(const base::Json& rows) {
  std::vector<T> out;
  for (const auto& row : rows) out.push_back(T::fromRow(row));
  return out;
}

// Every row of the organization in a table, in pages; empty without an organization.
template <typename T>
base::Future<std::vector<T>> everyRowOf(SyncContext ctx, std::string table) {
  // Leaves before the client is touched, so a context without an organization needs no client
  // here.
  if (!ctx.organizationId) co_return std::vector<T>{};
  auto query = ctx.client->from(table);
  // A fixed order by id keeps the page borders steady: without it a row could turn up on two pages
  // or on none.
  query.select("*").eq("organization_id", *ctx.organizationId).order("id", true);
  base::Json rows = co_await query.listAll(1000);
  co_return recordsOf<T>(rows);
}

// Reads organizationId without checking it, so the caller must have done that. Any failure becomes
// an empty list, which lets policies() still answer its policies, just without bands.
base::Future<std::vector<PtoServiceBand>> listBands(SyncContext ctx) {
  try {
    auto query = ctx.client->from("pto_service_bands");
    // Without a second argument order() sorts downwards, so the band with the highest min_years
    // comes first: bands from 0 and from 5 years arrive as 5, 0.
    query.select("*").eq("organization_id", *ctx.organizationId).order("min_years");
    co_return recordsOf<PtoServiceBand>(co_await query.execute());
  } catch (...) {
    base::debugConsole("PTO service bands: " + base::describeError(std::current_exception()));
    co_return std::vector<PtoServiceBand>{};
  }
}

// Requests of the organization matching `filter`, latest first day first, every page of them.
base::Future<std::vector<PtoRequest>> listRequests(
    SyncContext ctx, std::function<void(supabase::PostgrestQuery&)> filter) {
  // The organization must be set when this runs. The caller's filter is added to the organization
  // condition and cannot replace it.
  auto query = ctx.client->from("pto_requests");
  query.select("*").eq("organization_id", *ctx.organizationId);
  filter(query);
  // Several requests can start on the same day; id settles their order, so that page borders fall
  // in the same place for each page.
  query.order("starts_on").order("id");
  base::Json rows = co_await query.listAll(500);
  co_return recordsOf<PtoRequest>(rows);
}

// Maps account ids to trimmed technician names. It does not throw to its caller: on a failure it
// answers what was gathered up to then, possibly nothing.
base::Future<std::map<std::string, std::string>> technicianNames(SyncContext ctx) {
  std::map<std::string, std::string> names;
  try {
    for (const auto& technician : co_await SchedulingService::activeTechniciansOf(ctx)) {
      const auto user = technician.userId();
      const auto name = technician.getField<std::string>("full_name");
      // Ends the loop through the catch below. If the third technician has no name, the names of
      // the first two are still answered.
      if (!name) throw std::runtime_error("a technician has no full name");
      const std::string trimmedName = trimmed(*name);
      // Technicians without an account or with a blank name are left out. With two rows for one
      // account the first keeps its place, unlike in leaveIndex, where the later row wins.
      if (user && !user->empty() && !trimmedName.empty()) names.try_emplace(*user, trimmedName);
    }
  } catch (...) {
    base::debugConsole("PTO names: " + base::describeError(std::current_exception()));
  }
  co_return names;
}

// Picks the first usable name in a fixed order: profile name, technician name, email, then "You"
// or "Teammate". The result is therefore never blank. A null profile, for a member whose profile
// was not found, skips the two profile steps.
std::string personName(const base::Json* profile, const std::string& userId,
                       const std::map<std::string, std::string>& technicians,
                       const std::optional<std::string>& me) {
  if (profile) {
    const base::Json& display = profile->value("display_name", base::Json());
    const base::Json& full = profile->value("full_name", base::Json());
    // full_name is consulted only when display_name is null. A display_name of blanks trims to ""
    // and the search moves on to the technician's name.
    const std::string chosen = trimmed(!display.is_null() ? anyText(display) : anyText(full));
    if (!chosen.empty()) return chosen;
  }
  // A technician stored under the name "You" is passed over, since that word would be shown for
  // the wrong person when someone else looks at the list.
  if (auto it = technicians.find(userId); it != technicians.end() && !it->second.empty() &&
                                          it->second != "You")
    return it->second;
  if (profile) {
    const std::string email = trimmed(anyText(profile->value("email", base::Json())));
    if (!email.empty()) return email;
  }
  return me && *me == userId ? "You" : "Teammate";
}

// ctx and name are references held across the suspension, so both must outlive the returned
// future. Callers await it in the same full expression or pass variables of their own frame;
// storing the future after passing a string literal would leave name dangling.
base::Future<base::Json> callProcedure(const SyncContext& ctx, const std::string& name,
                                       base::Json params) {
  co_return co_await ctx.client->rpc(name, std::move(params));
}

base::Future<PtoRequest> requestProcedure(SyncContext ctx, std::string name, base::Json params) {
  base::Json result = co_await callProcedure(ctx, name, std::move(params));
  // The request procedures answer the request's row as one object. Null, an array or a scalar
  // stops here under the procedure's name, before fromRow sees it.
  if (!result.is_object()) throw std::runtime_error(name + " answered no request");
  co_return PtoRequest::fromRow(result);
}

// Each policy with the service bands of its leave type.
std::vector<PtoPolicy> withBands(std::vector<PtoPolicy> policies,
                                 const std::vector<PtoServiceBand>& bands) {
  // Appends to serviceBands in the order of the given bands, so a policy shows them in the order
  // they were read. A leave type without bands keeps its list as it was.
  for (auto& policy : policies)
    for (const auto& band : bands)
      if (band.leaveType == policy.leaveType) policy.serviceBands.push_back(band);
  return policies;
}

}  // namespace

std::string PtoService::_isoDate(const base::DateTime& date) {
  // Converts to local time first, so one instant can fall on different days: 23:30 UTC on 4 March
  // is "2019-03-05" in a zone one hour ahead. Instants meant as calendar days must therefore be
  // built as local ones.
  const base::DateTime local = date.toLocal();
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.year(), local.month(), local.day());
  return text;
}

base::Future<std::vector<PtoPolicy>> PtoService::policies(SyncContext ctx) {
  // Also guards listBands below, which dereferences the organization unchecked.
  if (!ctx.organizationId) co_return std::vector<PtoPolicy>{};
  auto query = ctx.client->from("pto_policies");
  query.select("*").eq("organization_id", *ctx.organizationId).order("leave_type");
  // The bands do not wait for the policies.
  auto [rows, bands] = co_await base::whenAll(query.execute(), listBands(ctx));
  co_return withBands(recordsOf<PtoPolicy>(rows), bands);
}

base::Future<std::vector<PtoBalance>> PtoService::allBalances(SyncContext ctx) {
  co_return co_await everyRowOf<PtoBalance>(ctx, "pto_balances");
}

base::Future<std::vector<PtoEmployeePolicy>> PtoService::employeePolicies(SyncContext ctx) {
  co_return co_await everyRowOf<PtoEmployeePolicy>(ctx, "pto_employee_policies");
}

base::Future<PtoSnapshot> PtoService::load(SyncContext ctx) {
  PtoSnapshot snapshot;
  if (!ctx.organizationId) co_return snapshot;
  const std::string org = *ctx.organizationId;
  const base::DateTime now = base::DateTime::now();
  const auto me = signedInUser(ctx);
  // One value for the whole load, so the accrual's as-of day and the border of upcoming leave
  // cannot differ when midnight passes in between.
  const std::string today = _isoDate(now);
  // The seeding and the accrual write policies and balances only, and one call answers what they
  // changed: the requests and the names go out beside it.
  auto mine = me ? listRequests(ctx, [&](supabase::PostgrestQuery& q) { q.eq("user_id", *me); })
                 : base::Future<std::vector<PtoRequest>>::ready({});
  // Requests of everyone in the organization, for whoever approves them, not just those of the
  // signed-in user.
  auto pending =
      listRequests(ctx, [](supabase::PostgrestQuery& q) { q.eq("status", "pending"); });
  // The border is the last day, not the first: leave that began last week and ends today is still
  // included, leave that ended yesterday is not.
  auto upcoming = listRequests(ctx, [&](supabase::PostgrestQuery& q) {
    q.in("status", {"approved", "auto_approved"}).gte("ends_on", today);
  });
  auto names = technicianNames(ctx);
  // Waits for the five reads together. technicianNames swallows its own failures; a failure of the
  // procedure call or of a request read is not caught here and fails the load.
  auto [state, myRequests, pendingRequests, upcomingLeave, namesByUser] = co_await base::whenAll(
      callProcedure(ctx, "pto_hub_state", {{"p_org", org}, {"p_as_of", today}}), std::move(mine),
      std::move(pending), std::move(upcoming), std::move(names));
  // Seeding or accrual that failed is reported inside the answer, so it is only logged and the
  // policies and balances beside it are still used.
  if (const auto& failure = state.at("seed_error"); !failure.is_null())
    base::debugConsole("PTO seed/accrue: " + anyText(failure));
  snapshot.policies = withBands(recordsOf<PtoPolicy>(state.at("policies")),
                                recordsOf<PtoServiceBand>(state.at("bands")));
  // The answer also carries teammates' balances, which are dropped here. With nobody signed in,
  // myBalances stays empty.
  for (auto& balance : recordsOf<PtoBalance>(state.at("balances")))
    if (me && balance.userId == *me) snapshot.myBalances.push_back(std::move(balance));
  snapshot.myRequests = std::move(myRequests);
  snapshot.pendingRequests = std::move(pendingRequests);
  snapshot.upcomingLeave = std::move(upcomingLeave);
  snapshot.namesByUser = std::move(namesByUser);
  co_return snapshot;
}

// Members decide who is listed; profiles and technicians only supply names. A failing read of the
// members reaches the caller, while the two name sources may fail and leave weaker names.
base::Future<std::vector<PtoPerson>> PtoService::listPeople(SyncContext ctx) {
  std::vector<PtoPerson> people;
  if (!ctx.organizationId) co_return people;
  auto members = ctx.client->from("organization_members");
  members.select("user_id,hired_on").eq("organization_id", *ctx.organizationId);
  std::vector<std::pair<std::string, std::optional<base::DateTime>>> found;
  for (const auto& row : co_await members.execute()) {
    const std::string user = anyText(row.value("user_id", base::Json()));
    if (!user.empty()) found.emplace_back(user, dayOf(row.value("hired_on", base::Json())));
  }
  // Stops before the profile query, which would otherwise be sent with an empty id list.
  if (found.empty()) co_return people;
  std::map<std::string, base::Json> profiles;
  try {
    std::vector<base::Json> ids;
    for (const auto& [user, hired] : found) ids.emplace_back(user);
    auto query = ctx.client->from("user_profiles");
    query.select("id,email,display_name,full_name").in("id", ids);
    for (auto& row : co_await query.execute())
      profiles[anyText(row.value("id", base::Json()))] = std::move(row);
  } catch (...) {
    base::debugConsole("PTO profiles: " + base::describeError(std::current_exception()));
  }
  const auto technicians = co_await technicianNames(ctx);
  const auto me = signedInUser(ctx);
  for (const auto& [user, hired] : found) {
    const auto profile = profiles.find(user);
    people.push_back(
        {user, personName(profile == profiles.end() ? nullptr : &profile->second, user,
                          technicians, me),
         hired});
  }
  // Lowers byte by byte. The cast to unsigned char is needed because tolower is undefined for
  // negative values, which the bytes of accented UTF-8 letters can have as plain char.
  const auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Sorts without regard to case, so "adam" comes before "Bea". Stable, so people with equal names
  // keep the order of the member rows.
  std::stable_sort(people.begin(), people.end(), [&](const PtoPerson& a, const PtoPerson& b) {
    return lower(a.name) < lower(b.name);
  });
  co_return people;
}

base::Future<std::map<std::string, std::string>> PtoService::displayNames(SyncContext ctx) {
  std::map<std::string, std::string> names = co_await technicianNames(ctx);
  try {
    // try_emplace does not overwrite, so technicians' names win and people fill the gaps: "Ann" as
    // technician stays "Ann" even if her profile says "Annie". If this read fails, the
    // technicians' names are answered alone.
    for (const auto& person : co_await listPeople(ctx)) names.try_emplace(person.userId, person.name);
  } catch (...) {
    base::debugConsole("PTO people: " + base::describeError(std::current_exception()));
  }
  co_return names;
}

std::string PtoService::nameFor(const SyncContext& ctx, const std::string& userId,
                                const std::map<std::string, std::string>& names) {
  // Tested before the map, so a name stored for the signed-in user does not replace "You".
  if (const auto me = signedInUser(ctx); me && *me == userId) return "You";
  if (const auto it = names.find(userId); it != names.end()) return it->second;
  return "Teammate";
}

base::Future<std::string> PtoService::realName(SyncContext ctx, std::string userId,
                                               std::map<std::string, std::string> names) {
  // A blank entry counts as missing and leads on to the profile query.
  if (const auto it = names.find(userId); it != names.end() && !trimmed(it->second).empty())
    co_return trimmed(it->second);
  if (!ctx.client || userId.empty()) co_return std::string("Teammate");
  try {
    auto query = ctx.client->from("user_profiles");
    query.select("display_name,full_name").eq("id", userId).limit(1);
    const base::Json rows = co_await query.execute();
    if (rows.is_array() && !rows.empty()) {
      // Tries the columns in turn and trims each, so here a blank display_name does give way to
      // full_name, unlike in personName.
      for (const char* column : {"display_name", "full_name"}) {
        const std::string name = trimmed(anyText(rows[0].value(column, base::Json())));
        if (!name.empty()) co_return name;
      }
    }
  } catch (...) {
    base::debugConsole("PTO profile name: " + base::describeError(std::current_exception()));
  }
  co_return std::string("Teammate");
}

base::Future<std::vector<PtoRequest>> PtoService::requestsOverlapping(SyncContext ctx,
                                                                      base::DateTime from,
                                                                      base::DateTime to) {
  if (!ctx.organizationId) co_return std::vector<PtoRequest>{};
  co_return co_await listRequests(ctx, [&](supabase::PostgrestQuery& q) {
    // Two inclusive ranges overlap when each starts no later than the other ends. For 2 to 8
    // March, a request of 8 to 10 March matches (8 <= 8 and 10 >= 2), one of 9 to 10 March does
    // not.
    q.in("status", {"pending", "approved", "auto_approved"})
        .lte("starts_on", _isoDate(to))
        .gte("ends_on", _isoDate(from));
  });
}

base::Future<std::vector<PtoRequest>> PtoService::listApprovedOverlapping(SyncContext ctx,
                                                                          base::DateTime start,
                                                                          base::DateTime end) {
  if (!ctx.organizationId) co_return std::vector<PtoRequest>{};
  // Same overlap test as requestsOverlapping, but without pending requests and with failures
  // turned into an empty list. The caller cannot tell "no leave" from "could not be read"; the log
  // can.
  try {
    co_return co_await listRequests(ctx, [&](supabase::PostgrestQuery& q) {
      q.in("status", {"approved", "auto_approved"})
          .lte("starts_on", _isoDate(end))
          .gte("ends_on", _isoDate(start));
    });
  } catch (...) {
    base::debugConsole("PTO overlapping: " + base::describeError(std::current_exception()));
  }
  co_return std::vector<PtoRequest>{};
}

base::Future<PtoRequest> PtoService::request(SyncContext ctx, std::string leaveType,
                                             base::DateTime firstDay, base::DateTime lastDay,
                                             double hours, std::string reason,
                                             std::optional<std::string> proofPath) {
  // A missing proof is sent as an explicit null. Refusals by the procedure come back as
  // exceptions, which ptoErrorMessage turns into sentences.
  co_return co_await requestProcedure(
      ctx, "request_pto",
      {{"p_leave_type", leaveType},
       {"p_starts_on", _isoDate(firstDay)},
       {"p_ends_on", _isoDate(lastDay)},
       {"p_hours", hours},
       {"p_reason", reason},
       {"p_proof_url", proofPath ? base::Json(*proofPath) : base::Json()}});
}

base::Future<PtoRequest> PtoService::review(SyncContext ctx, std::int64_t requestId,
                                            bool approve) {
  co_return co_await requestProcedure(
      ctx, "review_pto",
      {{"p_request_id", requestId}, {"p_approve", approve}, {"p_note", nullptr}});
}

base::Future<PtoRequest> PtoService::cancel(SyncContext ctx, std::int64_t requestId) {
  co_return co_await requestProcedure(ctx, "cancel_pto", {{"p_request_id", requestId}});
}

base::Future<double> PtoService::grantHours(SyncContext ctx, std::string userId,
                                            std::string leaveType, double hours,
                                            std::string note) {
  const base::Json result = co_await callProcedure(
      ctx, "grant_pto_hours",
      {{"p_user", userId}, {"p_leave_type", leaveType}, {"p_hours", hours}, {"p_note", note}});
  // The total may arrive as a JSON number or as text, so both are accepted.
  if (result.is_number()) co_return result.get<double>();
  if (result.is_string()) {
    const std::string text = result.get<std::string>();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: "12.5" gives 12.5, while "12.5h" and "" do not pass and end
    // at 0.0 below.
    if (end != text.c_str() && *end == '\0') co_return value;
  }
  co_return 0.0;
}

base::Future<void> PtoService::savePolicy(SyncContext ctx, PtoPolicy policy) {
  base::Json bands;  // null: the stored bands stay
  if (ctx.organizationId && policy.accrualMethod == "service_years") {
    // From here on an array is sent even when the policy has no bands, which is distinct from the
    // null that keeps the stored ones.
    bands = base::Json::array();
    // The leave type is not sent with the bands. An open upper limit or a missing yearly amount
    // travels as null, not as 0.
    for (const auto& b : policy.serviceBands)
      bands.push_back({{"min_years", b.minYears},
                       {"max_years", b.maxYears ? base::Json(*b.maxYears) : base::Json()},
                       {"hours_earned", b.hoursEarned},
                       {"per_hours_worked", b.perHoursWorked},
                       {"yearly_hours", b.yearlyHours ? base::Json(*b.yearlyHours) : base::Json()}});
  }
  // Policy and bands go in one call, so a refused band cannot leave the policy changed without it.
  co_await callProcedure(ctx, "save_pto_policy",
                         {{"p_policy_id", policy.id}, {"p_changes", policy.toUpdate()},
                          {"p_bands", bands}});
}

base::Future<void> PtoService::addPolicy(SyncContext ctx, std::string leaveType, std::string name,
                                         bool requiresProof, bool tracksBalance) {
  needOrganization(ctx);
  auto query = ctx.client->from("pto_policies");
  // Only the type, name, proof and balance settings come from the caller. The rest are starting
  // values: no accrual, approval required, no notice, to be changed later through savePolicy.
  query.insert({{"organization_id", *ctx.organizationId},
                {"leave_type", leaveType},
                {"name", name},
                {"is_active", true},
                {"accrual_method", "none"},
                {"requires_approval", true},
                {"requires_proof", requiresProof},
                {"tracks_balance", tracksBalance},
                {"excess_action", "stop"},
                {"year_end_action", "keep"},
                {"fiscal_year_start_month", 1},
                {"hours_per_day", 8},
                {"min_notice_days", 0}});
  co_await query.execute();
}

base::Future<void> PtoService::saveEmployeePolicy(SyncContext ctx, PtoEmployeePolicy policy) {
  needOrganization(ctx);
  auto query = ctx.client->from("pto_employee_policies");
  // The three columns name the conflict target: saving again for the same person and leave type
  // overwrites the earlier override instead of adding a second one.
  query.upsert(policy.toUpsert(*ctx.organizationId), "organization_id,user_id,leave_type");
  co_await query.execute();
}

base::Future<void> PtoService::clearEmployeePolicy(SyncContext ctx, std::string userId,
                                                   std::string leaveType) {
  // Without an organization this quietly does nothing, whereas saveEmployeePolicy throws.
  if (!ctx.organizationId) co_return;
  auto query = ctx.client->from("pto_employee_policies");
  // The delete reaches whatever the filters match, so all three are needed to confine it to one
  // person's override for one leave type.
  query.deleteRows()
      .eq("organization_id", *ctx.organizationId)
      .eq("user_id", userId)
      .eq("leave_type", leaveType);
  co_await query.execute();
}

base::Future<void> PtoService::saveHiredOn(SyncContext ctx, std::string userId,
                                           std::optional<base::DateTime> hiredOn) {
  if (!ctx.organizationId) co_return;
  // Through the procedure: a plain update that row security filters away would answer success.
  co_await callProcedure(ctx, "save_pto_hired_on",
                         {{"p_org", *ctx.organizationId},
                          {"p_user", userId},
                          {"p_hired_on", hiredOn ? base::Json(_isoDate(*hiredOn)) : base::Json()}});
}

// Decides by the file name alone; the bytes are not inspected. The text after the last dot is
// lowered, so "Scan.PNG" gives png. Everything else, including a name without a dot, is filed as
// jpg.
std::pair<std::string, std::string> PtoService::proofKind(const std::string& fileName) {
  const auto dot = fileName.rfind('.');
  std::string extension = dot == std::string::npos ? "jpg" : fileName.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "png") return {"png", "image/png"};
  return {"jpg", "image/jpeg"};
}

base::Future<std::string> PtoService::uploadProof(SyncContext ctx, std::string bytes,
                                                  std::string fileName) {
  needOrganization(ctx);
  const auto [kind, type] = proofKind(fileName);
  // The organization's id is the folder and the millisecond clock makes the name, as in
  // "<organization>/pto-1700000000000.png". The user's file name does not enter the path.
  const std::string path = *ctx.organizationId + "/pto-" +
                           std::to_string(base::DateTime::now().millisecondsSinceEpoch()) + "." +
                           kind;
  // With upsert off, a second upload to the same path is refused and cannot overwrite an earlier
  // proof.
  co_await ctx.client->storage().from("expense-receipts").upload(
      path, std::move(bytes),
      supabase::FileOptions{.contentType = type, .cacheControl = "3600", .upsert = false});
  co_return path;
}

base::Future<std::string> PtoService::proofViewUrl(SyncContext ctx, std::string proof) {
  // A proof that is already a web address is passed through. Anything else is taken as a path from
  // uploadProof and signed for 1800 seconds, half an hour, so the link should be fetched anew and
  // not stored.
  if (proof.rfind("http", 0) == 0) co_return proof;
  co_return co_await ctx.client->storage().from("expense-receipts").createSignedUrl(proof, 1800);
}

// The parameters run last, then first; listApprovedOverlapping below takes them the other way
// round. Both are dates, so the compiler will not notice a swap.
base::Future<TechnicianLeaveIndex> PtoService::leaveIndex(
    SyncContext ctx, base::DateTime last, base::DateTime first,
    std::optional<std::vector<TechniciansRow>> technicians) {
  if (!ctx.organizationId) co_return TechnicianLeaveIndex{};
  // The active technicians, when they are to be read, are asked for beside the requests.
  auto read = technicians
                  ? base::Future<std::vector<TechniciansRow>>::ready(std::move(*technicians))
                  : SchedulingService::activeTechniciansOf(ctx);
  auto [approved, listed] =
      co_await base::whenAll(listApprovedOverlapping(ctx, first, last), std::move(read));
  // A given list was moved into the future above, so the rows must be put back before the loop
  // reads them.
  technicians = std::move(listed);
  std::map<std::string, std::int64_t> byUser;
  std::map<std::int64_t, std::string> names;
  for (const auto& technician : *technicians) {
    // A later row of the same account wins.
    if (auto user = technician.userId(); user && !user->empty()) byUser[*user] = technician.id();
    // A technician without a name is left out of names but can still be found through byUser,
    // which is filled independently.
    const std::string name = technician.getField<std::string>("full_name").value_or("");
    if (!name.empty()) names[technician.id()] = name;
  }
  co_return TechnicianLeaveIndex::fromApproved(approved, names, byUser);
}

}  // namespace app
