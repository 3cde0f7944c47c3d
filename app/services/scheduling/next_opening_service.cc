/*
 * Gathers what a search for a free appointment needs, has NextOpeningSearch run it, and writes a
 * chosen opening back to a job. request() reads crew, zone, hours, closures, days off and on-call
 * windows, then busy times; find() searches that snapshot and applyToJob() moves the job and seats
 * the technician. The device's unsynced jobs must be read before the backend's, because they
 * decide which backend copies to ignore. Most failed reads end the request, while a failed on-call
 * read counts as no coverage. The other methods edit on-call coverage or convert rows and resource
 * lists.
 */
#include "app/services/scheduling/next_opening_service.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>

#include "app/services/scheduling/scheduling_service.h"
#include "app/services/sync/sync_context.h"
#include "app/utils/local_datetime.h"
#include "base/debug_log.h"
#include "base/json.h"
#include "platform/intl/time_zone.h"
#include "platform/sqlite/database.h"
#include "platform/supabase/supabase_client.h"

namespace app {

namespace {

using std::chrono::hours;

// Without a backend client there is no organization to read either.
bool hasOrganization(const SyncContext& ctx) {
  // The backend readers below test this before they dereference the client or the organization id.
  return ctx.client && ctx.organizationId && !ctx.organizationId->empty();
}

// Times go to the backend in UTC, so the device's own zone has no bearing on the comparison.
std::string utcText(const base::DateTime& t) {
  return t.toUtc().toIso8601String();
}

// Null becomes empty text and other non-text values their JSON form, so an id sent as the number
// 42 and one sent as "42" read alike.
std::string textOf(const base::Json& value) {
  if (value.is_null()) return "";
  if (value.is_string()) return value.get<std::string>();
  return value.dump();
}

// None covers a row that is not an object, a missing column and a value resourceIntOf cannot read,
// so callers need one test only.
std::optional<std::int64_t> intOf(const base::Json& row, const char* column) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find(column);
  return it == row.end() ? std::nullopt : resourceIntOf(*it);
}

// A backend time as a local instant; none when missing or unreadable.
std::optional<base::DateTime> timeOf(const base::Json& row, const char* column) {
  auto it = row.find(column);
  if (it == row.end() || it->is_null()) return std::nullopt;
  const auto parsed = base::DateTime::tryParse(textOf(*it));
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// "08:00:00" -> 480, "8:30" -> 510; seconds are ignored.
std::optional<int> minutesOf(const base::Json& value) {
  if (value.is_null()) return std::nullopt;
  const std::string text = textOf(value);
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto second = text.find(':', colon + 1);
  const std::string h = text.substr(0, colon);
  // Takes the text between the first colon and the second, or up to the end when there is no
  // second: "08:00:00" gives "08" and "00".
  const std::string m =
      text.substr(colon + 1, second == std::string::npos ? std::string::npos : second - colon - 1);
  const auto hh = resourceIntOf(base::Json(h)), mm = resourceIntOf(base::Json(m));
  if (!hh || !mm) return std::nullopt;
  // The hour is not held to 23, so "24:00" reads as 1440 and a window can run to the end of the
  // day.
  return static_cast<int>(*hh * 60 + *mm);
}

// A "2026-03-07" date (a longer text is read by its date part).
std::optional<std::chrono::year_month_day> dateOf(const base::Json& value) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (!value.is_string() ||
      std::sscanf(value.get<std::string>().c_str(), "%d-%u-%u", &y, &m, &d) != 3)
    return std::nullopt;
  const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m),
                                        std::chrono::day(d)};
  // Three numbers can still name no real day: 2026-02-30 is turned away here.
  if (!day.ok()) return std::nullopt;
  return day;
}

// The date of t on the zone's calendar, "2026-03-07".
std::string dateOnly(const intl::TimeZone& zone, const base::DateTime& t) {
  // The floor is taken on the zone's wall clock, not on UTC. In a zone seven hours behind UTC,
  // 05:00 UTC on 8 March is 22:00 on 7 March and gives the 7th.
  const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(zone.wallClock(t)));
  char text[16];
  std::snprintf(text, sizeof text, "%d-%02u-%02u", static_cast<int>(day.year()),
                static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
  return text;
}

std::optional<double> hoursOf(const base::Json& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    try {
      std::size_t used = 0;
      const std::string text = value.get<std::string>();
      const double h = std::stod(text, &used);
      // The whole text must be a finite number: "1.5" passes, while "2h" and "inf" do not.
      if (used == text.size() && std::isfinite(h)) return h;
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

// The minutes a job takes: 30 without a usable estimate, and at least 30.
std::int64_t busyMinutes(std::optional<double> hours) {
  // Written as a negation so that NaN, like zero and negative hours, falls to the default.
  if (!hours || !(*hours > 0)) return 30;
  // 1.25 hours give 75 minutes; 0.25 hours give 15, raised to 30. The upper cap keeps an absurd
  // estimate within what the integer conversion can hold.
  const double m = std::round(*hours * 60.0);
  return m < 30 ? 30 : static_cast<std::int64_t>(std::min(m, 1e12));
}

// Accepts both spellings in any letter case. The cast to unsigned char is needed because tolower
// is undefined for negative char values.
bool cancelled(std::string status) {
  for (char& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return status == "cancelled" || status == "canceled";
}

// Reads one id column out of rows embedded in a parent row. A missing or non-array embed gives an
// empty list, and elements without a readable id are left out.
std::vector<std::int64_t> nestedIds(const base::Json& row, const char* embed, const char* column) {
  std::vector<std::int64_t> out;
  auto it = row.find(embed);
  if (it == row.end() || !it->is_array()) return out;
  for (const auto& element : *it)
    if (const auto id = intOf(element, column)) out.push_back(*id);
  return out;
}

// Writes one interval per id, each with a single kind of id set. A job with two technicians and
// one truck yields three intervals of the same span; a job with nothing assigned yields none and
// blocks nobody.
void addBusy(std::vector<BusyInterval>& busy, base::DateTime start, base::DateTime end,
             const std::vector<std::int64_t>& technicians,
             const std::vector<std::int64_t>& resources, const std::vector<std::int64_t>& trucks) {
  for (auto id : technicians) busy.push_back({.start = start, .end = end, .technicianId = id});
  for (auto id : resources) busy.push_back({.start = start, .end = end, .resourceId = id});
  for (auto id : trucks) busy.push_back({.start = start, .end = end, .truckId = id});
}

// Works only inside a catch block, where there is a current exception to describe.
std::string errorText() {
  return base::describeError(std::current_exception());
}

// The shop's zone: its booking hours are wall-clock times there. Blank or unknown reads as UTC,
// as the booking settings and the backend's booking procedures read it.
base::Future<intl::TimeZone> shopZone(SyncContext ctx) {
  // With no organization there is no shop to ask, so the device's zone stands in.
  if (!hasOrganization(ctx)) co_return intl::TimeZone::host();
  auto query = ctx.client->from("organizations");
  query.select("booking_timezone").eq("id", *ctx.organizationId);
  const base::Json rows = co_await query.execute();
  std::string name;
  if (rows.is_array() && !rows.empty() && rows[0].is_object())
    name = textOf(rows[0].value("booking_timezone", base::Json()));
  // Blank text survives both steps: the first erase empties it, and in the second npos + 1 wraps
  // to 0, which erases nothing from an empty string.
  name.erase(0, name.find_first_not_of(" \t\r\n"));
  name.erase(name.find_last_not_of(" \t\r\n") + 1);
  if (auto zone = intl::TimeZone::named(name.empty() ? "UTC" : name)) co_return *zone;
  co_return *intl::TimeZone::named("UTC");
}

// Inactive rules are fetched too; windowsFromRules drops them.
base::Future<std::vector<DayWindow>> hoursOfShop(SyncContext ctx) {
  if (!hasOrganization(ctx)) co_return std::vector<DayWindow>{};
  auto query = ctx.client->from("booking_availability_rules");
  query.select("weekday, starts_at, ends_at, technician_id, active")
      .eq("organization_id", *ctx.organizationId);
  co_return NextOpeningService::windowsFromRules(co_await query.execute());
}

base::Future<std::vector<ClosedWindow>> closuresOf(SyncContext ctx, base::DateTime from,
                                                   base::DateTime until) {
  std::vector<ClosedWindow> out;
  if (!hasOrganization(ctx)) co_return out;
  // The two bounds select overlap, not containment: a closure already running at from is included,
  // one that ends exactly at from is not.
  auto query = ctx.client->from("booking_time_off");
  query.select("technician_id, starts_at, ends_at")
      .eq("organization_id", *ctx.organizationId)
      .lt("starts_at", utcText(until))
      .gt("ends_at", utcText(from));
  const base::Json rows = co_await query.execute();
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    const auto start = timeOf(row, "starts_at"), end = timeOf(row, "ends_at");
    if (!start || !end) continue;
    out.push_back({.start = *start, .end = *end, .technicianId = intOf(row, "technician_id")});
  }
  co_return out;
}

base::Future<std::vector<DayOff>> daysOffOf(SyncContext ctx, intl::TimeZone zone,
                                            base::DateTime from, base::DateTime until,
                                            std::vector<CrewMember> crew) {
  std::vector<DayOff> out;
  if (!hasOrganization(ctx)) co_return out;
  // Leave is recorded by user while the search works by technician, so the crew's user ids serve
  // as the bridge. A member without a user id cannot be matched to any leave.
  std::map<std::string, std::int64_t> byUser;
  for (const auto& m : crew)
    if (m.userId && !m.userId->empty()) byUser[*m.userId] = m.id;
  if (byUser.empty()) co_return out;
  auto query = ctx.client->from("pto_requests");
  // Only granted requests count. Both date bounds are inclusive because leave covers whole days,
  // and they are taken on the shop's calendar: leave ending on the day of from still matters.
  query.select("user_id, starts_on, ends_on, status")
      .eq("organization_id", *ctx.organizationId)
      .in("status", std::vector<base::Json>{base::Json("approved"), base::Json("auto_approved")})
      .lte("starts_on", dateOnly(zone, until))
      .gte("ends_on", dateOnly(zone, from));
  const base::Json rows = co_await query.execute();
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    const auto who = byUser.find(textOf(row.value("user_id", base::Json())));
    const auto first = dateOf(row.value("starts_on", base::Json()));
    const auto last = dateOf(row.value("ends_on", base::Json()));
    // Leave of someone outside the crew, or with an unreadable date, is passed over without
    // failing the rest.
    if (who == byUser.end() || !first || !last) continue;
    out.push_back({.technicianId = who->second, .startsOn = *first, .endsOn = *last});
  }
  co_return out;
}

// What the two busy readers share. deviceBusy adds to onDevice and backendBusy reads it, so the
// device must come first.
struct BusyScope {
  // This and jobId name the job being placed, by backend and by device id. A match on either
  // leaves it out, so a job does not block its own new time.
  std::optional<std::int64_t> backendId;
  std::string jobId;
  base::DateTime lower = kUnsetTime;
  base::DateTime until = kUnsetTime;
  std::set<std::string> onDevice;  // unsynced jobs: the device's copy counts, not the backend's
};

// Dereferences the client and organization id unchecked, so the caller must have tested
// hasOrganization. With trucks false, the truck table is not mentioned in the query at all.
base::Future<std::vector<BusyInterval>> backendBusy(SyncContext ctx, BusyScope scope, bool trucks) {
  std::string columns =
      "id, job_id, status, scheduled_date, estimated_hours, job_technicians(technician_id), "
      "job_requirements(resource_id)";
  if (trucks) columns += ", job_truck_assignments(fleet_vehicle_id)";
  auto query = ctx.client->from("jobs");
  query.select(columns)
      .eq("organization_id", *ctx.organizationId)
      .gte("scheduled_date", utcText(scope.lower))
      .lt("scheduled_date", utcText(scope.until));
  // A busy shop has more jobs in the window than one answer holds; a job left out is booked over.
  const base::Json rows = co_await query.listByKeyRanges("id");
  std::vector<BusyInterval> out;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    if (cancelled(textOf(row.value("status", base::Json())))) continue;
    // The test for a set backendId matters: two empty optionals compare equal, so without it a row
    // with an unreadable id would be skipped whenever no job was named.
    if (scope.backendId && intOf(row, "id") == scope.backendId) continue;
    const std::string key = textOf(row.value("job_id", base::Json()));
    if (!scope.jobId.empty() && key == scope.jobId) continue;
    // The device holds a newer state of this job, which deviceBusy has already judged.
    if (scope.onDevice.count(key)) continue;
    const auto start = timeOf(row, "scheduled_date");
    if (!start) continue;
    // A job without a usable estimate still occupies 30 minutes.
    const auto end = start->add(
        std::chrono::minutes(busyMinutes(hoursOf(row.value("estimated_hours", base::Json())))));
    addBusy(out, *start, end, nestedIds(row, "job_technicians", "technician_id"),
            nestedIds(row, "job_requirements", "resource_id"),
            trucks ? nestedIds(row, "job_truck_assignments", "fleet_vehicle_id")
                   : std::vector<std::int64_t>{});
  }
  co_return out;
}

// SQLite types each value rather than the column, so hours may arrive as real, integer or text.
// Null and blobs give none, which busyMinutes turns into 30.
std::optional<double> localHours(const sqlite::Value& v) {
  if (v.isReal()) return v.asReal();
  if (v.isInteger()) return static_cast<double>(v.asInteger());
  if (v.isText()) return hoursOf(base::Json(v.asText()));
  return std::nullopt;
}

// The device's jobs not yet on the backend (or changed since), by their stored crew and
// resources: otherwise a job booked here minutes ago could be booked over.
base::Future<std::vector<BusyInterval>> deviceBusy(SyncContext ctx, BusyScope& scope) {
  std::vector<BusyInterval> out;
  if (!ctx.db) co_return out;
  // Every unsynced job, also one moved out of the range: its backend copy is out of date.
  const auto rows = co_await ctx.db->rawQuery(
      "SELECT job_Id, status, scheduled_date, estimated_hours, assigned_resources "
      "FROM local_jobs WHERE IFNULL(synced, 0) = 0 "
      "AND (organization_id IS NULL OR TRIM(organization_id) = '' OR organization_id = ?)",
      {*ctx.organizationId});
  for (const auto& row : rows) {
    const auto& key = row["job_Id"];
    const std::string jobKey = key.isText() ? key.asText() : "";
    // Recorded before any of the skips below. A job cancelled or moved out of the range on the
    // device adds no busy time here, yet its outdated backend copy must be ignored as well.
    if (!jobKey.empty()) scope.onDevice.insert(jobKey);
    if (!scope.jobId.empty() && jobKey == scope.jobId) continue;
    if (row["status"].isText() && cancelled(row["status"].asText())) continue;
    if (!row["scheduled_date"].isInteger()) continue;
    const base::DateTime start = dateTimeFromSqliteEpoch(row["scheduled_date"].asInteger());
    // The same half-open range as the backend query: a start at lower counts, a start at until
    // does not.
    if (start.isBefore(scope.lower) || !start.isBefore(scope.until)) continue;
    const base::DateTime end =
        start.add(std::chrono::minutes(busyMinutes(localHours(row["estimated_hours"]))));
    std::vector<std::int64_t> technicians, resources, trucks;
    if (row["assigned_resources"].isText()) {
      // With exceptions switched off, malformed text gives a value that is not an array; the job
      // then has no crew and adds no interval.
      const auto list = base::Json::parse(row["assigned_resources"].asText(), nullptr, false);
      if (list.is_array())
        for (const auto& item : list) {
          const auto r = AssignedResource::fromJson(item);
          if (!r) continue;
          // The three tests are independent, not alternatives, just as in request(), so busy times
          // and the wanted resources are sorted by the same rule.
          if (r->isTechnician()) technicians.push_back(r->id);
          if (r->isBookableResource()) resources.push_back(r->id);
          if (r->isTruck()) trucks.push_back(r->id);
        }
    }
    addBusy(out, start, end, technicians, resources, trucks);
  }
  co_return out;
}

// Sets usable only once the technician and both times are read, and the caller must drop the
// window otherwise. A missing row id or an unknown name does not disqualify it.
OnCallWindow onCallFromRow(const base::Json& row, const std::map<std::int64_t, std::string>& names,
                           bool& usable) {
  OnCallWindow w;
  usable = false;
  if (!row.is_object()) return w;
  const auto technician = intOf(row, "technician_id");
  const auto start = timeOf(row, "starts_at"), end = timeOf(row, "ends_at");
  if (!technician || !start || !end) return w;
  usable = true;
  w.id = intOf(row, "id");
  w.technicianId = *technician;
  w.start = *start;
  w.end = *end;
  if (auto it = names.find(*technician); it != names.end()) w.technicianName = it->second;
  return w;
}

}  // namespace

NextOpeningService& NextOpeningService::instance() {
  // Created on first use and never deleted, so it remains valid for code that runs during
  // shutdown.
  static NextOpeningService* service = new NextOpeningService(SchedulingService::instance());
  return *service;
}

NextOpeningService::NextOpeningService(SchedulingService& scheduling) : scheduling_(scheduling) {}

base::Future<std::vector<CrewMember>> NextOpeningService::listCrew() {
  std::vector<CrewMember> crew;
  const SyncContext ctx = co_await scheduling_.syncContext();
  for (const auto& row : co_await SchedulingService::activeTechniciansOf(ctx)) {
    const std::string name = trimmedText(row.getField<std::string>("full_name").value_or(""));
    // A technician whose name is blank after trimming is left out of the crew, and so of the
    // search and the on-call names.
    if (name.empty()) continue;
    crew.push_back({.id = row.id(), .fullName = name, .userId = row.userId()});
  }
  co_return crew;
}

// Builds a self-contained snapshot for the search. The order matters in two places: crew and zone
// come before the days off, and the device's jobs before the backend's.
base::Future<NextOpeningRequest> NextOpeningService::request(
    std::vector<AssignedResource> resources, bool emergency, std::optional<double> estimatedHours,
    base::DateTime from, std::optional<std::string> jobId) {
  const SyncContext ctx = co_await scheduling_.syncContext();
  NextOpeningRequest r;
  r.from = from;
  r.until = from.add(kHorizon);
  r.emergency = emergency;
  r.stepMinutes = 30;
  r.crew = co_await listCrew();
  intl::TimeZone zone = intl::TimeZone::host();
  // Logged for the console, then thrown on: empty hours would otherwise be taken for a shop that
  // has no booking rules.
  try {
    zone = co_await shopZone(ctx);
    r.hours = co_await hoursOfShop(ctx);
  } catch (...) {
    base::debugConsole("NextOpeningService.hours: " + errorText());
    throw;
  }
  r.timeZone = zone;
  // Swallowing this error would let the search offer time when the shop is closed.
  try {
    r.closures = co_await closuresOf(ctx, r.from, r.until);
  } catch (...) {
    base::debugConsole("NextOpeningService.closures: " + errorText());
    throw;
  }
  // Likewise fatal, since someone on leave would appear free. It needs r.crew to turn user ids
  // into technician ids.
  try {
    r.daysOff = co_await daysOffOf(ctx, zone, r.from, r.until, r.crew);
  } catch (...) {
    base::debugConsole("NextOpeningService.daysOff: " + errorText());
    throw;
  }
  // Needs no handler here, because listOnCall catches its own errors and returns an empty list.
  r.onCall = co_await listOnCall(r.from, r.until);

  // Without an organization neither device nor backend jobs are read, and busy stays empty.
  if (hasOrganization(ctx)) {
    // Both readers select jobs by start time, so the range opens 24 hours early: a 14-hour job
    // begun at 20:00 yesterday still holds its crew until 10:00 today.
    BusyScope scope{
        .jobId = jobId.value_or(""), .lower = from.subtract(hours(24)), .until = r.until};
    // A non-empty scope.jobId proves that jobId is set, so it can be dereferenced.
    if (!scope.jobId.empty()) scope.backendId = co_await scheduling_.resolveSupabaseJobId(*jobId);
    // Takes scope by reference and fills onDevice; the calls below then get a copy that includes
    // it.
    r.busy = co_await deviceBusy(ctx, scope);
    std::vector<BusyInterval> remote;
    // The retry waits until after the handler because C++ does not allow co_await inside a catch
    // block.
    bool withoutTrucks = false;
    try {
      remote = co_await backendBusy(ctx, scope, true);
    } catch (...) {
      // A backend from before job trucks existed: search without them.
      if (errorText().find("job_truck_assignments") == std::string::npos) throw;
      withoutTrucks = true;
    }
    if (withoutTrucks) remote = co_await backendBusy(ctx, scope, false);
    r.busy.insert(r.busy.end(), remote.begin(), remote.end());
  }

  r.durationMinutes = NextOpeningSearch::durationMinutes(estimatedHours);
  // Sorts the wanted resources by kind. An item that matches none of the three tests puts no
  // condition on the search.
  for (const auto& res : resources) {
    if (res.isBookableResource()) r.resourceIds.push_back(res.id);
    if (res.isTruck()) r.truckIds.push_back(res.id);
    if (res.isTechnician()) r.technicianIds.push_back(res.id);
  }
  co_return r;
}

base::Future<std::optional<NextOpening>> NextOpeningService::find(
    std::vector<AssignedResource> resources, bool emergency, std::optional<double> estimatedHours,
    base::DateTime from, std::optional<std::string> jobId) {
  const NextOpeningRequest r =
      co_await request(std::move(resources), emergency, estimatedHours, from, std::move(jobId));
  std::optional<NextOpening> found = NextOpeningSearch::find(r);
  // The search may answer in another zone's terms; callers get the start as device-local time. No
  // opening stays none.
  if (found) found->start = found->start.toLocal();
  co_return found;
}

// Sets the date first, then the crew. A job the backend does not know keeps its new date and gets
// no assignment.
base::Future<void> NextOpeningService::applyToJob(std::string jobId, NextOpening opening) {
  co_await scheduling_.updateScheduledDate(jobId, opening.start);
  const auto backendId = co_await scheduling_.resolveSupabaseJobId(jobId);
  if (!backendId) co_return;
  // The crew stays: the opening's technician takes the first one's place unless already on it.
  const SyncContext ctx = co_await scheduling_.syncContext();
  auto query = ctx.client->from("job_technicians");
  // Ordered by assignment id, so the first usable row is the same technician the dispatch board
  // shows.
  query.select("technician_id").eq("job_id", *backendId).order("id", true);
  const base::Json rows = co_await query.execute();
  std::optional<std::int64_t> first;
  for (const auto& row : rows) {
    const auto id = intOf(row, "technician_id");
    if (!id) continue;
    // With crew 5 and 8, an opening for 8 changes nothing, while one for 9 takes the place of 5
    // and leaves 8. The whole list is looked through before any swap, or 8 could be put on the job
    // twice.
    if (*id == opening.technicianId) co_return;
    if (!first) first = id;
  }
  // first is empty when nobody is assigned yet, so there is no one to replace.
  co_await scheduling_.swapTechnicianOnJob(*backendId, first, opening.technicianId);
}

base::Future<std::vector<OnCallWindow>> NextOpeningService::listOnCall(
    std::optional<base::DateTime> from, std::optional<base::DateTime> until) {
  std::vector<OnCallWindow> out;
  try {
    const SyncContext ctx = co_await scheduling_.syncContext();
    if (!hasOrganization(ctx)) co_return out;
    const base::DateTime lo = from.value_or(base::DateTime::now().subtract(hours(24)));
    // Without bounds the list runs from 24 hours ago to 60 days after that, so a shift that ended
    // within the last day is still shown.
    const base::DateTime hi = until.value_or(lo.add(hours(24 * 60)));
    auto query = ctx.client->from("technician_on_call");
    // Selects overlap: a shift that began before lo but is still running is included.
    query.select("id, technician_id, starts_at, ends_at")
        .eq("organization_id", *ctx.organizationId)
        .lt("starts_at", utcText(hi))
        .gt("ends_at", utcText(lo))
        .order("starts_at");
    const base::Json rows = co_await query.execute();
    std::map<std::int64_t, std::string> names;
    for (const auto& m : co_await listCrew()) names[m.id] = m.fullName;
    for (const auto& row : rows) {
      bool usable = false;
      OnCallWindow w = onCallFromRow(row, names, usable);
      if (usable) out.push_back(std::move(w));
    }
  } catch (...) {
    base::debugConsole("NextOpeningService.listOnCall: " + errorText());
    // Windows gathered before the failure are dropped too, so callers see the full list or none of
    // it.
    out.clear();
  }
  co_return out;
}

// Both checks throw before any request is made, so a refused entry leaves nothing on the backend.
base::Future<void> NextOpeningService::addOnCall(std::int64_t technicianId, base::DateTime start,
                                                 base::DateTime end) {
  const SyncContext ctx = co_await scheduling_.syncContext();
  if (!hasOrganization(ctx)) throw std::logic_error("Sign in before saving on-call coverage.");
  // Equal times are refused as well, so a stored window has a positive length.
  if (!end.isAfter(start))
    throw std::invalid_argument("On-call coverage must end after it starts.");
  auto query = ctx.client->from("technician_on_call");
  query.insert({{"organization_id", *ctx.organizationId},
                {"technician_id", technicianId},
                {"starts_at", utcText(start)},
                {"ends_at", utcText(end)}});
  co_await query.execute();
}

base::Future<void> NextOpeningService::deleteOnCall(std::int64_t id) {
  const SyncContext ctx = co_await scheduling_.syncContext();
  // Returns quietly where addOnCall throws: with no organization there is nothing to delete.
  if (!hasOrganization(ctx)) co_return;
  auto query = ctx.client->from("technician_on_call");
  // The organization is matched along with the id, so an id belonging to another shop deletes
  // nothing.
  query.deleteRows().eq("id", id).eq("organization_id", *ctx.organizationId);
  co_await query.execute();
}

std::vector<DayWindow> NextOpeningService::windowsFromRules(const base::Json& rows) {
  std::vector<DayWindow> out;
  if (!rows.is_array()) return out;
  for (const auto& row : rows) {
    if (!row.is_object()) continue;
    // Only an explicit false drops a rule; a missing or null active counts as active.
    if (row.value("active", base::Json()) == base::Json(false)) continue;
    const auto weekday = intOf(row, "weekday");
    const auto start = minutesOf(row.value("starts_at", base::Json()));
    const auto end = minutesOf(row.value("ends_at", base::Json()));
    // A window must start and end on the same day: 17:00 to 09:00 gives 1020 and 540 and is
    // dropped, as is one of zero length.
    if (!weekday || !start || !end || *start >= *end) continue;
    out.push_back({.weekday = static_cast<int>(*weekday),
                   .startMinute = *start,
                   .endMinute = *end,
                   .technicianId = intOf(row, "technician_id")});
  }
  return out;
}

// Puts the opening's technician into a resource list by the same rule applyToJob uses on the
// backend, leaving the other resources and their order alone.
std::vector<AssignedResource> NextOpeningService::withTechnician(
    std::vector<AssignedResource> resources, const NextOpening& opening) {
  const AssignedResource chosen{
      .id = opening.technicianId, .name = opening.technicianName, .type = "technician"};
  // Checked over the whole list before anything is replaced. With technicians 5 and 8 and an
  // opening for 8, replacing at once would list 8 twice.
  for (const auto& r : resources)
    if (r.isTechnician() && r.id == opening.technicianId) return resources;
  for (auto& r : resources)
    if (r.isTechnician()) {
      r = chosen;
      return resources;
    }
  // Reached only when the list holds no technician at all.
  resources.push_back(chosen);
  return resources;
}

}  // namespace app
