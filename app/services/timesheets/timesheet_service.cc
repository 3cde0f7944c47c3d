/*
 * Turns job session rows into weekly hours, pay and two CSV texts. Session rows become entries,
 * entries are grouped against the technician roster into summaries, and both CSV builders work
 * from those summaries alone. Durations stay whole minutes until the last division by 60, so a
 * week's total carries no rounding from single sessions. Instants become local time for week edges
 * and labels, and UTC for the query bounds. buildSummaries awaits the sessions first and the
 * roster second; what follows each read is done by static functions that need no backend.
 */
#include "app/services/timesheets/timesheet_service.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "app/backend/supabase/supa_loom.h"
#include "app/services/identity/auth_service.h"
#include "platform/csv/csv_writer.h"
#include "platform/intl/intl.h"
#include "platform/supabase/postgrest.h"
#include "platform/supabase/rows.h"

namespace app {
namespace {

// The weekly cap drives the summaries and the detail CSV, the daily cap only the QuickBooks file,
// so the two can split one week differently: four ten-hour days are 40 regular hours by the week,
// but 32 regular and 8 overtime by the day.
constexpr std::int64_t kRegularWeekMinutes = 40 * 60;
constexpr std::int64_t kRegularDayMinutes = 8 * 60;

// With a four-digit year the longest text made here has ten characters; snprintf would cut a
// longer one at 31 rather than write past the buffer.
std::string format(const char* pattern, int a, int b, int c) {
  char buf[32];
  std::snprintf(buf, sizeof buf, pattern, a, b, c);
  return buf;
}

// Year first and zero padded, so text order is date order for four-digit years; the QuickBooks
// export sorts its days by this text.
std::string ymd(const base::DateTime& t) {
  const base::DateTime l = t.toLocal();
  return format("%04d-%02d-%02d", l.year(), l.month(), l.day());
}

std::string mdy(const base::DateTime& t) {
  const base::DateTime l = t.toLocal();
  return format("%02d/%02d/%04d", l.month(), l.day(), l.year());
}

// Built from the clock fields and not through intl, so the import file reads the same in every app
// language.
std::string hms(const base::DateTime& t) {
  const base::DateTime l = t.toLocal();
  return format("%02d:%02d:%02d", l.hour(), l.minute(), l.second());
}

// The day-period marker is the app language's ("AM", "a. m.").
std::string clock12(const base::DateTime& t) {
  return intl::formatDate("h:mm a", t.toLocal());
}

// The result is dereferenced without a check because the divisor is the constant 60 and can't be
// zero.
Money minutesAsHours(std::int64_t minutes) {
  return *Money::divide(Money::fromInt(minutes), Money::fromInt(60), Money::kPlaces);
}

// Multiplies before dividing, so rounding happens once: 20 minutes at 30 is 600 / 60 = 10.00,
// where 0.33 hours times 30 would give 9.90.
Money payFor(std::int64_t minutes, Money rate) {
  return *Money::divide(Money::fromInt(minutes) * rate, Money::fromInt(60), Money::kPlaces);
}

std::int64_t totalMinutes(const std::vector<TimesheetEntry>& entries) {
  std::int64_t sum = 0;
  for (const auto& e : entries) sum += e.durationMinutes;
  return sum;
}

// A negative total counts as 0. With overtimeMinutes this splits a total without loss: 2,700
// minutes under a cap of 2,400 are 2,400 regular and 300 overtime.
std::int64_t regularMinutes(std::int64_t total, std::int64_t cap) {
  return std::clamp<std::int64_t>(total, 0, cap);
}

std::int64_t overtimeMinutes(std::int64_t total, std::int64_t cap) {
  return std::max<std::int64_t>(total - cap, 0);
}

std::string number(Money value) {
  return value.toString(2);
}

std::string hoursText(std::int64_t minutes) {
  return number(minutesAsHours(minutes));
}

// A row that is no object, an absent key and a null all give nullptr, so callers test once. The
// pointer leads into the row and is good only while the row lives unchanged.
const base::Json* member(const base::Json& row, const char* name) {
  if (!row.is_object()) return nullptr;
  auto it = row.find(name);
  if (it == row.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> textOf(const base::Json& row, const char* name) {
  const base::Json* v = member(row, name);
  if (!v || !v->is_string()) return std::nullopt;
  return v->get<std::string>();
}

// Only a JSON integer counts: 7.5 or "7" gives nothing instead of being rounded or parsed.
std::optional<std::int64_t> integerOf(const base::Json& row, const char* name) {
  const base::Json* v = member(row, name);
  if (!v || !v->is_number_integer()) return std::nullopt;
  return v->get<std::int64_t>();
}

std::string isoUtc(const base::DateTime& t) {
  return t.toUtc().toIso8601String();
}

// Local date and clock labels of a week's instants. Finding a local time costs much more than
// looking a label up, and zones have moved by whole minutes only since 1972: from then on an
// instant's local day and time of day follow from its minute's offset, so the zone is asked once
// a minute, and a label made once a local day or minute of the day ("h:mm a" shows nothing else).
class LocalLabels {
 public:
  std::string date(const base::DateTime& t) { return label(t, dates_, ymd, true); }
  std::string clock(const base::DateTime& t) { return label(t, clocks_, clock12, false); }

 private:
  static constexpr std::int64_t kMinute = 60'000'000;
  static constexpr std::int64_t kDayMinutes = 24 * 60;
  static constexpr std::int64_t kWholeMinuteZonesFrom = 63'072'000'000'000;  // 1972-01-01 UTC

  // The key is a bare number, so each map must be used with one make function and one byDay value;
  // otherwise day 90 and minute 90 would share a label.
  std::string label(const base::DateTime& t, std::unordered_map<std::int64_t, std::string>& made,
                    std::string (*make)(const base::DateTime&), bool byDay) {
    const std::int64_t us = t.microsecondsSinceEpoch();
    // Earlier instants are formatted directly and never stored. Those that go on are positive, so
    // the integer divisions below round down, as the numbering of days and minutes needs.
    if (us < kWholeMinuteZonesFrom) return make(t);
    const std::int64_t minute = us / kMinute;
    auto [local, asked] = localMinute_.try_emplace(minute);
    // Only a minute not seen before asks the zone. In New York on 1 November 2026, 05:30 UTC moves
    // by -240 minutes and 06:30 UTC by -300; both land on local minute 90 of the day and share the
    // label "1:30 AM".
    if (asked) local->second = minute + t.toLocal().timeZoneOffset().count() / kMinute;
    const std::int64_t day = local->second / kDayMinutes;  // 1972 on: never negative
    auto [it, added] = made.try_emplace(byDay ? day : local->second - day * kDayMinutes);
    if (added) it->second = make(t);
    return it->second;
  }

  std::unordered_map<std::int64_t, std::int64_t> localMinute_;  // UTC minute -> local minute
  std::unordered_map<std::int64_t, std::string> dates_;         // by local day
  std::unordered_map<std::int64_t, std::string> clocks_;        // by local minute of the day
};

}  // namespace

std::string TimesheetEntry::date() const {
  return ymd(startTime);
}
std::string TimesheetEntry::startLabel() const {
  return clock12(startTime);
}
std::string TimesheetEntry::endLabel() const {
  return endTime ? clock12(*endTime) : "—";
}

// Each of these methods sums the entries again and stores nothing, so the figures follow a change
// to entries or hourlyRate at once.
Money TechnicianSummary::totalHours() const {
  return minutesAsHours(totalMinutes(entries));
}
Money TechnicianSummary::regularHours() const {
  return minutesAsHours(regularMinutes(totalMinutes(entries), kRegularWeekMinutes));
}
Money TechnicianSummary::overtimeHours() const {
  return minutesAsHours(overtimeMinutes(totalMinutes(entries), kRegularWeekMinutes));
}
Money TechnicianSummary::regularPay() const {
  return payFor(regularMinutes(totalMinutes(entries), kRegularWeekMinutes), hourlyRate);
}
Money TechnicianSummary::overtimePay() const {
  // The rate is raised before the minutes are applied: 300 minutes at 20 are 300 × 30 / 60 = 150.
  // The factor is parsed from text so that it never passes through a binary fraction.
  return payFor(overtimeMinutes(totalMinutes(entries), kRegularWeekMinutes),
                hourlyRate * *Money::parse("1.5"));
}
Money TechnicianSummary::totalPay() const {
  return regularPay() + overtimePay();
}

TimesheetService& TimesheetService::instance() {
  static TimesheetService service;
  return service;
}

// Weeks are built from calendar fields, never by adding 7 × 24 hours, so a daylight-saving
// change inside a week moves no edge.
base::DateTime TimesheetService::weekStart(const base::DateTime& date) {
  const base::DateTime l = date.toLocal();
  // Monday counts as 1 and Sunday as 7, so Sunday 11 January 2026 goes back 6 days to the 5th. The
  // day may fall below 1: Wednesday 1 April 2026 gives -1, which has to carry back to 30 March.
  return base::DateTime::local(l.year(), l.month(), l.day() - (l.weekday() - 1));
}

base::DateTime TimesheetService::weekEnd(const base::DateTime& start) {
  // Going through weekStart first lets the caller pass any instant of the week, not just its
  // Monday.
  const base::DateTime l = weekStart(start);
  // A day past the month's end carries over: 26 October + 7 is day 33, which is 2 November.
  return base::DateTime::local(l.year(), l.month(), l.day() + 7);
}

base::DateTime TimesheetService::weekLastDay(const base::DateTime& start) {
  const base::DateTime l = weekStart(start);
  return base::DateTime::local(l.year(), l.month(), l.day() + 6);
}

base::DateTime TimesheetService::previousWeek(const base::DateTime& start) {
  const base::DateTime l = weekStart(start);
  return base::DateTime::local(l.year(), l.month(), l.day() - 7);
}

base::DateTime TimesheetService::nextWeek(const base::DateTime& start) {
  return weekEnd(start);
}

std::vector<TimesheetEntry> TimesheetService::entriesFromRows(const base::Json& rows,
                                                              const std::string& organizationId) {
  // Anything but an array reads as no sessions, not as an error. Rows are converted and handed to
  // the other overload, so the reading rules exist once.
  if (!rows.is_array()) return {};
  std::vector<supabase::Row> read;
  read.reserve(rows.size());
  for (const auto& row : rows) read.push_back(supabase::Row::fromJson(row));
  return entriesFromRows(supabase::Rows(std::move(read)), organizationId);
}

namespace {

// The tree reader's rules, on a row read in place: absent and null are alike.
std::optional<supabase::JsonView> viewOf(const supabase::JsonView& row, std::string_view name) {
  if (!row.isObject()) return std::nullopt;
  auto v = row.find(name);
  if (!v || v->isNull()) return std::nullopt;
  return v;
}

// Valid while the row is.
std::optional<std::string_view> textViewIn(const supabase::JsonView& row, std::string_view name) {
  auto v = viewOf(row, name);
  if (!v || !v->isString()) return std::nullopt;
  return v->string();
}

// Copies the text, so an entry can outlive the rows it was read from.
std::optional<std::string> textIn(const supabase::JsonView& row, std::string_view name) {
  auto v = textViewIn(row, name);
  if (!v) return std::nullopt;
  return std::string(*v);
}

std::optional<std::int64_t> integerIn(const supabase::JsonView& row, std::string_view name) {
  auto v = viewOf(row, name);
  if (!v || !v->isInteger()) return std::nullopt;
  // Unsigned numbers have an accessor of their own, so the kind is asked before the value is read.
  return v->kind() == supabase::JsonView::Kind::kUnsigned
             ? static_cast<std::int64_t>(v->unsignedInteger())
             : v->integer();
}

}  // namespace

// The week's read is large: its rows are read where they lie, never copied into a tree.
std::vector<TimesheetEntry> TimesheetService::entriesFromRows(const supabase::Rows& rows,
                                                              const std::string& organizationId) {
  std::vector<TimesheetEntry> out;
  out.reserve(rows.size());
  for (const auto& r : rows) {
    const supabase::JsonView& row = r.value();
    const auto job = viewOf(row, "jobs");
    // A row without a job is kept, as there is no organization to compare; a job that lacks an
    // organization_id matches none and is skipped. This comes before the required fields are
    // checked, so a broken row of another organization is passed over instead of failing the read.
    if (job && textViewIn(*job, "organization_id") != std::string_view(organizationId)) continue;
    auto jobId = integerIn(row, "job_id");
    // One broken row fails the whole read: leaving it out would lower somebody's hours without a
    // sign.
    if (!jobId) throw std::runtime_error("A job session has no job id.");
    auto startText = textViewIn(row, "start_time");
    auto start = startText ? base::DateTime::tryParse(*startText) : std::nullopt;
    if (!start) throw std::runtime_error("A job session has no start time.");

    TimesheetEntry e{.startTime = *start};
    e.technicianId = integerIn(row, "technician_id");
    auto title = job ? textIn(*job, "title") : std::nullopt;
    e.title = title && !title->empty() ? *title : "Job #" + std::to_string(*jobId);
    // Unlike the start, an end that is absent, null or unreadable is no error; the session then
    // counts as open.
    if (auto endText = textViewIn(row, "end_time")) e.endTime = base::DateTime::tryParse(*endText);
    // An absent, null or non-number duration leaves 0 minutes, and a fraction is cut: 30.9 becomes
    // 30.
    if (auto d = viewOf(row, "duration_minutes"); d && d->isNumber()) {
      e.durationMinutes = d->isInteger() ? *integerIn(row, "duration_minutes")
                                         : static_cast<std::int64_t>(d->real());
    }
    e.notes = textIn(row, "notes");
    e.userId = textIn(row, "user_id");
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<TimesheetTechnician> TimesheetService::techniciansFromRows(const base::Json& rows) {
  std::vector<TimesheetTechnician> out;
  if (!rows.is_array()) return out;
  for (const auto& row : rows) {
    auto id = integerOf(row, "id");
    auto name = textOf(row, "full_name");
    if (!id || !name) throw std::runtime_error("An active technician has no id or name.");
    TimesheetTechnician t{.id = *id, .fullName = *name};
    if (const base::Json* rate = member(row, "hourly_rate")) {
      // A missing, null or unreadable rate becomes zero, so the technician's hours still show,
      // with no pay; only a missing id or name fails the load.
      t.hourlyRate = Money::fromJson(*rate).value_or(Money());
    }
    t.userId = textOf(row, "user_id");
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<TechnicianSummary> TimesheetService::summarize(
    std::vector<TimesheetEntry> entries, const std::vector<TimesheetTechnician>& roster) {
  std::map<std::int64_t, const TimesheetTechnician*> byId;
  std::map<std::string, std::int64_t> byUser;
  for (const auto& t : roster) {
    // Points into the roster, which must stay unchanged until the names and rates are copied
    // below.
    byId[t.id] = &t;
    // emplace keeps the first technician listed for a user, so a second one with the same user id
    // gets none of that user's unplaced sessions.
    if (t.userId && !t.userId->empty()) byUser.emplace(*t.userId, t.id);
  }

  // Sessions recorded on a device carry the user, not the technician.
  std::vector<std::optional<std::int64_t>> order;
  // The empty key is a group of its own, for sessions that neither a technician id nor a user
  // could place.
  std::map<std::optional<std::int64_t>, std::vector<TimesheetEntry>> groups;
  for (auto& e : entries) {
    std::optional<std::int64_t> key = e.technicianId;
    if (!key && e.userId) {
      if (auto it = byUser.find(*e.userId); it != byUser.end()) key = it->second;
    }
    auto [it, added] = groups.try_emplace(key);
    // Remembers the order in which groups first appear, which the map loses by sorting its keys.
    if (added) order.push_back(key);
    it->second.push_back(std::move(e));
  }

  std::vector<TechnicianSummary> out;
  out.reserve(order.size());
  for (const auto& key : order) {
    TechnicianSummary s;
    if (!key) {
      s.name = "Unassigned";
    } else if (auto it = byId.find(*key); it != byId.end()) {
      s.name = it->second->fullName;
      s.hourlyRate = it->second->hourlyRate;
    } else {
      // Sessions of a technician who is not on the roster stay visible under the id, with a zero
      // rate and so no pay.
      s.name = "Tech #" + std::to_string(*key);
    }
    s.entries = std::move(groups[key]);
    out.push_back(std::move(s));
  }
  // Groups are keyed by id, so two technicians of one name stay two summaries; the stable sort
  // leaves them in order of first appearance.
  std::stable_sort(
      out.begin(), out.end(),
      [](const TechnicianSummary& a, const TechnicianSummary& b) { return a.name < b.name; });
  return out;
}

// The bounds are taken by value because a coroutine's reference parameters may be gone once it
// resumes.
base::Future<std::vector<TimesheetEntry>> TimesheetService::loadEntries(base::DateTime start,
                                                                        base::DateTime end) {
  const auto& auth = AuthService::instance();
  // Who reaches the timesheets is the router's to decide; which rows they read, the backend's.
  if (!auth.organizationContext()) co_return std::vector<TimesheetEntry>{};
  // Copied before the await, so the query and the check of its rows use the same organization even
  // if the context changes in between.
  const std::string organizationId = auth.organizationContext()->organizationId;

  auto query = SupaLoom::client()->from("job_sessions");
  // The start bound is included and the end bound is not, so a session at Monday 00:00 falls in
  // exactly one week. The id settles the order of sessions that start at the same instant.
  query
      .select(
          "id, job_id, technician_id, user_id, start_time, end_time, duration_minutes, notes, "
          "jobs(id, title, organization_id), technicians(id, full_name, hourly_rate)")
      .eq("organization_id", organizationId)
      .gte("start_time", isoUtc(start))
      .lt("start_time", isoUtc(end))
      .order("start_time", /*ascending=*/false)
      .order("id", /*ascending=*/false);
  const supabase::Rows rows = co_await query.listAll();
  co_return entriesFromRows(rows, organizationId);
}

base::Future<std::vector<TechnicianSummary>> TimesheetService::buildSummaries(base::DateTime start,
                                                                              base::DateTime end) {
  auto entries = co_await loadEntries(start, end);
  // Read again after the await, since the context may have gone meanwhile; the result is then
  // empty. The reference is last used before the next await.
  const auto& context = AuthService::instance().organizationContext();
  if (!context) co_return std::vector<TechnicianSummary>{};
  auto query = SupaLoom::client()->from("technicians");
  query.select("id, full_name, hourly_rate, user_id")
      .eq("organization_id", context->organizationId)
      .eq("is_active", true)
      .order("id", /*ascending=*/true);
  base::Json rows = co_await query.listAll();
  co_return summarize(std::move(entries), techniciansFromRows(rows));
}

std::string TimesheetService::csvField(const std::string& text) {
  return csv::field(text);
}

std::string TimesheetService::buildCsv(const std::vector<TechnicianSummary>& summaries,
                                       const base::DateTime& weekStart) {
  std::string out =
      "TIMESHEET DETAIL — Week " + mdy(weekStart) + " to " + mdy(weekLastDay(weekStart)) + "\n";
  out += "Employee,Date,Job,Start,End,Hours,Notes\n";
  // Made anew for each export, so no label outlives a change of zone or app language.
  LocalLabels labels;
  std::size_t lines = 0;
  for (const auto& s : summaries) lines += s.entries.size();
  // 96 bytes a line is only an estimate to save regrowth; longer lines still fit.
  out.reserve(out.size() + lines * 96);
  for (const auto& s : summaries) {
    const std::string name = csvField(s.name);
    for (const auto& e : s.entries) {
      // Appended piece by piece: a line of joined temporaries copies it once a comma.
      out += name;
      out += ',';
      out += csvField(labels.date(e.startTime));
      out += ',';
      out += csvField(e.title);
      out += ',';
      out += csvField(labels.clock(e.startTime));
      out += ',';
      out += csvField(e.endTime ? labels.clock(*e.endTime) : e.endLabel());
      out += ',';
      out += hoursText(e.durationMinutes);
      out += ',';
      out += csvField(e.notes.value_or(""));
      out += '\n';
    }
  }
  out += "\nTIMESHEET SUMMARY\n";
  out +=
      "Employee,Regular Hours,Overtime Hours,Total Hours,Hourly Rate,Regular Pay,Overtime Pay,"
      "Total Pay\n";
  // Each figure is rounded from its own total, so printed columns need not add up: two 20-minute
  // sessions show 0.33 each above, while their total shows 0.67.
  for (const auto& s : summaries) {
    out += csvField(s.name) + "," + number(s.regularHours()) + "," + number(s.overtimeHours()) +
           "," + number(s.totalHours()) + "," + number(s.hourlyRate) + "," +
           number(s.regularPay()) + "," + number(s.overtimePay()) + "," + number(s.totalPay()) +
           "\n";
  }
  return out;
}

std::string TimesheetService::buildQuickBooksPayrollCsv(
    const std::vector<TechnicianSummary>& summaries, const base::DateTime& weekStart) {
  std::string out =
      "Employee,Date,StartTime,EndTime,BreakHours,Regular Hours,Overtime,Customer/Job,Notes\n";
  const std::string note = csvField("Baltrune time card · week of " + mdy(weekStart));
  LocalLabels labels;
  for (const auto& s : summaries) {
    // Days come out oldest first although sessions are loaded newest first. A session belongs to
    // the day it starts on, even when it ends after midnight.
    std::map<std::string, std::vector<const TimesheetEntry*>> days;
    for (const auto& e : s.entries) days[labels.date(e.startTime)].push_back(&e);
    for (auto& [day, list] : days) {
      std::stable_sort(list.begin(), list.end(),
                       [](const auto* a, const auto* b) { return a->startTime < b->startTime; });
      const TimesheetEntry& first = *list.front();
      const TimesheetEntry& last = *list.back();
      std::int64_t worked = 0;
      // A list searched from the front, not a set, so titles keep the order in which the day's
      // jobs began.
      std::vector<std::string> titles;
      for (const auto* e : list) {
        worked += e->durationMinutes;
        if (std::find(titles.begin(), titles.end(), e->title) == titles.end()) {
          titles.push_back(e->title);
        }
      }
      std::int64_t breakMinutes = 0;
      // While the day's last session is open there is no span to measure: the break stays 0 and
      // the end time is left empty.
      if (last.endTime) {
        const std::int64_t span = last.endTime->difference(first.startTime).count() / 60'000'000;
        // Whatever the span holds beyond recorded work is break: 08:00 to 17:00 is 540 minutes,
        // less 510 worked leaves 30, printed as 0.50. Recorded minutes that exceed the span give
        // 0, not a negative break.
        breakMinutes = std::clamp<std::int64_t>(span - worked, 0, 24 * 60);
      }
      std::string joined;
      for (const auto& t : titles) joined += (joined.empty() ? "" : "; ") + t;
      // The joined titles are escaped as one field, while note was escaped once above and must not
      // be escaped again.
      out += csvField(s.name) + "," + mdy(first.startTime) + "," + hms(first.startTime) + "," +
             (last.endTime ? hms(*last.endTime) : "") + "," + hoursText(breakMinutes) + "," +
             hoursText(regularMinutes(worked, kRegularDayMinutes)) + "," +
             hoursText(overtimeMinutes(worked, kRegularDayMinutes)) + "," + csvField(joined) + "," +
             note + "\n";
    }
  }
  return out;
}

}  // namespace app
