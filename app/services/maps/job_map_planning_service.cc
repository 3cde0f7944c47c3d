/*
 * Turns the local jobs of a day or week into map pins, then groups the pins and puts them in
 * visiting order. Rows are read by scheduled date, an address is composed and scrubbed from their
 * columns, and the geocoder gives it coordinates; rows without a usable place are left out. Loaded
 * days are kept in days_ with the change count read before their jobs, and are loaded again once
 * that count differs; meta_ holds the address counts under the same day key. Weeks are loaded
 * afresh on each call. Clusters, routes and hour totals are worked out from the pins alone and
 * touch neither the database nor the caches.
 */
#include "app/services/maps/job_map_planning_service.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

#include "app/backend/sqlite/sqlite_manager.h"
#include "app/backend/sqlite/sqlite_row.h"

namespace app {
namespace {

// Measured from the first pin of a group, not between all its members, so two members can lie up
// to 16 km apart.
constexpr double kClusterKm = 8.0;
constexpr double kHoursWithoutEstimate = 2.0;

// A fixed ASCII set, so the result does not depend on the locale and bytes of UTF-8 letters are
// never taken for space.
bool isSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}
bool isWordChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
// `b` in lower case.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const char c = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + ('a' - 'A')) : a[i];
    if (c != b[i]) return false;
  }
  return true;
}
// Returns a view into the caller's text, which must stay alive while the view is used; trim()
// gives a copy instead.
std::string_view trimView(std::string_view text, bool commasToo = false) {
  auto strip = [&](unsigned char c) { return isSpace(c) || (commasToo && c == ','); };
  std::size_t b = 0, e = text.size();
  while (b < e && strip(text[b])) ++b;
  while (e > b && strip(text[e - 1])) --e;
  return text.substr(b, e - b);
}
std::string trim(std::string_view text, bool commasToo = false) {
  return std::string(trimView(text, commasToo));
}

// Treats a field as empty only when the placeholder is all it holds. A "null" inside longer text
// is left for scrubAddress.
std::string_view scrubField(std::string_view value) {
  const std::string_view t = trimView(value);
  if (t == "-" || equalsIgnoringCase(t, "null") || equalsIgnoringCase(t, "undefined")) return {};
  return t;
}

// The text of a column: text as it is, other values in their text form (kept in `holder`).
std::string_view fieldText(const sqlite::Row& row, std::string_view column, std::string& holder) {
  // The result points into the row or into `holder`, so both must outlive it. The holder is needed
  // because the text form of a number is a temporary.
  const sqlite::Value& v = row[column];
  if (v.isText()) return v.textView();
  if (v.isNull()) return {};
  holder = textFormOf(v).value_or("");
  return holder;
}

// "12 Oak Rd", "4", "Mesa", "AZ", "85201" become "12 Oak Rd, 4, Mesa, AZ 85201". A unit without a
// street is dropped, and separators are added only between parts that are there.
std::string composeParts(std::string_view street, std::string_view unit, std::string_view city,
                         std::string_view state, std::string_view zip) {
  const std::string_view s = scrubField(street), u = scrubField(unit), c = scrubField(city),
                         st = scrubField(state), z = scrubField(zip);
  std::string joined(s);
  if (!s.empty() && !u.empty()) (joined += ", ") += u;
  std::string second(c);
  if (!st.empty()) (second += second.empty() ? "" : ", ") += st;
  if (!z.empty()) (second += second.empty() ? "" : " ") += z;
  if (!second.empty()) (joined += joined.empty() ? "" : ", ") += second;
  return JobMapPlanningService::scrubAddress(joined);
}

std::optional<std::string> textAt(const sqlite::Row& row, std::string_view column) {
  return textFormOf(row[column]);
}

// A number as it is, any other value as the decimal its text spells.
std::optional<double> hoursOf(const sqlite::Value& v) {
  if (v.isReal()) return v.asReal();
  if (v.isInteger()) return static_cast<double>(v.asInteger());
  if (!v.isText()) return std::nullopt;
  const std::string text = trim(v.textView());
  double value = 0;
  // from_chars accepts a leading minus but no plus, so a plus is stepped over.
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  // The number must use up the whole text: " +2.5 " gives 2.5, while "2.5 h" gives none.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool usable(const GeoPoint& p) {
  return std::isfinite(p.lat) && std::isfinite(p.lng) && p.lat >= -90 && p.lat <= 90 &&
         p.lng >= -180 && p.lng <= 180;
}

// What the local jobs and clients have been changed so far, counted by their triggers; 0 where
// the counter is missing, which keeps loaded days until they are cleared.
base::Future<std::int64_t> localChangeCount() {
  try {
    co_await SQLiteManager::instance().initialize();
    const auto rows = co_await SQLiteManager::database()->rawQuery(
        "SELECT COALESCE(SUM(changes), 0) AS n FROM local_change_counter");
    // The sum over an empty table is NULL, which COALESCE turns into 0. An error on the way also
    // ends in 0, so a failing counter does not stop the pins from loading.
    if (!rows.empty() && rows.front()["n"].isInteger()) co_return rows.front()["n"].asInteger();
  } catch (...) {
  }
  co_return 0;
}

// Builds the date from calendar fields instead of adding 24-hour steps, so a day with a clock
// change still starts at midnight. The day number may pass the month's end or fall below 1, which
// DateTime::local has to carry over.
base::DateTime localMidnight(const base::DateTime& moment, int addDays = 0) {
  const auto local = moment.toLocal();
  return base::DateTime::local(local.year(), local.month(), local.day() + addDays);
}

// The local jobs of [start, end), by scheduled date.
base::Future<std::vector<sqlite::Row>> jobsBetween(base::DateTime start, base::DateTime end) {
  auto rows = co_await SQLiteManager::instance().getJobsForMap(start.microsecondsSinceEpoch(),
                                                               end.microsecondsSinceEpoch());
  std::vector<sqlite::Row> data;
  data.reserve(rows.size());
  for (auto& row : rows) data.push_back(std::move(row.data));
  co_return data;
}

}  // namespace

JobMapPlanningService& JobMapPlanningService::instance() {
  // Created on first use and never deleted, so it stays usable by code that runs during shutdown.
  static auto* service = new JobMapPlanningService(JobGeocodingService::instance());
  return *service;
}

// Keeps a reference, so the geocoder must outlive this service.
JobMapPlanningService::JobMapPlanningService(JobGeocodingService& geocoder) : geocoder_(geocoder) {}

// The parts are not padded (5 March 2024 gives "2024-3-5"), so the keys serve for lookup and do
// not sort by date.
std::string JobMapPlanningService::dayKey(base::DateTime moment) {
  const auto local = moment.toLocal();
  return std::to_string(local.year()) + "-" + std::to_string(local.month()) + "-" +
         std::to_string(local.day());
}

base::DateTime JobMapPlanningService::weekStart(base::DateTime moment) {
  // Steps back weekday - 1 days: from weekday 4 on the 14th to the 11th.
  return localMidnight(moment, -(moment.toLocal().weekday() - 1));
}

base::DateTime JobMapPlanningService::weekEnd(base::DateTime moment) {
  // This is midnight at the start of the week's last day, not the end of the range; getPinsForWeek
  // reads up to start + 7 days.
  return localMidnight(weekStart(moment), 6);
}

base::DateTime JobMapPlanningService::shiftAnchor(base::DateTime anchor, int delta, bool week) {
  // In week mode the anchor moves by whole weeks and is then set to the week's first day,
  // whichever day it was on.
  const auto moved = localMidnight(anchor, week ? delta * 7 : delta);
  return week ? weekStart(moved) : moved;
}

// "12 Oak, null, Mesa" first loses the word and becomes "12 Oak, , Mesa", then the two commas
// merge to give "12 Oak, Mesa". Commas and space left at either end are trimmed last.
std::string JobMapPlanningService::scrubAddress(const std::string& address) {
  const std::string_view view = trimView(address);
  if (view.empty()) return {};
  // Most addresses hold neither a word "null" nor a run of commas: nothing to take out.
  bool clean = true;
  for (std::size_t i = 0; clean && i < view.size(); ++i) {
    if (view[i] == ',') {
      std::size_t j = i + 1;
      while (j < view.size() && isSpace(view[j])) ++j;
      clean = j == view.size() || view[j] != ',';
    } else if (i + 4 <= view.size()) {
      // A coarser test than the one below: "Nullarbor Rd" goes the long way too, but is kept there
      // because the match is not a whole word.
      clean = !equalsIgnoringCase(view.substr(i, 4), "null");
    }
  }
  if (clean) return std::string(trimView(view, true));
  const std::string t(view);
  // Whole words "null", in any letter case.
  std::string noNull;
  noNull.reserve(t.size());
  for (std::size_t i = 0; i < t.size();) {
    if (i + 4 <= t.size() && equalsIgnoringCase(std::string_view(t).substr(i, 4), "null") &&
        (i == 0 || !isWordChar(t[i - 1])) && (i + 4 == t.size() || !isWordChar(t[i + 4]))) {
      i += 4;
      continue;
    }
    noNull += t[i++];
  }
  // A comma followed by optional space and more commas becomes one comma.
  std::string commas;
  commas.reserve(noNull.size());
  for (std::size_t i = 0; i < noNull.size();) {
    if (noNull[i] == ',') {
      std::size_t j = i + 1;
      while (j < noNull.size() && isSpace(noNull[j])) ++j;
      if (j < noNull.size() && noNull[j] == ',') {
        while (j < noNull.size() && noNull[j] == ',') ++j;
        commas += ',';
        i = j;
        continue;
      }
    }
    commas += noNull[i++];
  }
  return trim(commas, true);
}

std::string JobMapPlanningService::composeAddress(const std::optional<std::string>& street,
                                                  const std::optional<std::string>& unit,
                                                  const std::optional<std::string>& city,
                                                  const std::optional<std::string>& state,
                                                  const std::optional<std::string>& zip) {
  auto view = [](const std::optional<std::string>& v) {
    return v ? std::string_view(*v) : std::string_view();
  };
  return composeParts(view(street), view(unit), view(city), view(state), view(zip));
}

// Tries the full address, then once more without its first comma-separated piece: "12 Oak Rd,
// Mesa, AZ 85201" is retried as "Mesa, AZ 85201", which places the job at its town rather than its
// street.
base::Future<std::optional<GeoPoint>> JobMapPlanningService::geocodeWithFallback(
    std::string address) {
  if (auto found = co_await geocoder_.geocodeAddress(address)) co_return found;
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= address.size()) {
    const std::size_t comma = address.find(',', start);
    const std::string piece = trim(std::string_view(address).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!piece.empty()) pieces.push_back(piece);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (pieces.size() < 2) co_return std::nullopt;
  std::string rest;
  for (std::size_t i = 1; i < pieces.size(); ++i) rest += (i > 1 ? ", " : "") + pieces[i];
  if (rest.empty() || rest == address) co_return std::nullopt;
  co_return co_await geocoder_.geocodeAddress(rest);
}

base::Future<MapPins> JobMapPlanningService::pinsFromRows(std::vector<sqlite::Row> rows,
                                                          std::optional<std::string> cacheKey) {
  auto pins = std::make_shared<std::vector<MapJobPin>>();
  pins->reserve(rows.size());
  PinLoadMeta meta;
  for (const auto& row : rows) {
    // One holder per column, because all five views are in use at once during the call below.
    std::string a, b, c, d, e;
    std::string address =
        composeParts(fieldText(row, "service_street", a), fieldText(row, "service_unit", b),
                     fieldText(row, "service_city", c), fieldText(row, "service_state", d),
                     fieldText(row, "service_zip", e));
    if (address.empty()) address = composeParts(fieldText(row, "full_address", a), {}, {}, {}, {});
    // Rows without any address are skipped before counting, so geocodeFailed is always a part of
    // withAddress.
    if (address.empty()) continue;
    ++meta.withAddress;
    // Addresses met before in this run are answered without a wait.
    auto found = geocoder_.remembered(address);
    if (!found) found = co_await geocodeWithFallback(address);
    if (!found || !usable(*found)) {
      ++meta.geocodeFailed;
      continue;
    }
    MapJobPin pin;
    const bool hasJobKey = row.contains("job_Id") && !row["job_Id"].isNull();
    pin.jobId = textAt(row, hasJobKey ? "job_Id" : "job_id").value_or("");
    pin.clientId = textAt(row, "client_id").value_or("");
    pin.title = textAt(row, "title").value_or("Job");
    pin.displayName = textAt(row, "display_name").value_or("Client");
    pin.address = address;
    pin.lat = found->lat;
    pin.lng = found->lng;
    // Missing, unreadable or infinite hours leave the estimate empty, and totalEstimatedHours then
    // counts the default for that pin.
    if (auto hours = hoursOf(row["estimated_hours"]); hours && std::isfinite(*hours))
      pin.estimatedHours = hours;
    pins->push_back(std::move(pin));
  }
  // Only day loads pass a key; a week leaves the stored counts as they are.
  if (cacheKey) meta_[*cacheKey] = meta;
  co_return pins;
}

base::Future<MapPins> JobMapPlanningService::getPinsForDay(base::DateTime day) {
  const std::string key = dayKey(day);
  // The count is read before the jobs, so that a change made while the day loads counts as after
  // it. A day not loaded yet asks for both at once (the database runs them in the order asked).
  co_await SQLiteManager::instance().initialize();
  auto hit = days_.find(key);
  auto counted = localChangeCount();
  if (hit != days_.end()) {
    const std::int64_t changes = co_await counted;
    // Looked up again because the day may have been cleared or other days added during the wait,
    // which can make the earlier iterator invalid.
    hit = days_.find(key);
    if (hit != days_.end() && hit->second.changes == changes) co_return hit->second.pins;
    counted = base::Future<std::int64_t>::ready(changes);
  }
  auto rows = jobsBetween(localMidnight(day), localMidnight(day, 1));
  const std::int64_t changes = co_await counted;
  auto pins = co_await pinsFromRows(co_await rows, key);
  // If the count was 7 and a change during the load made it 8, the day is stored with 7, so the
  // next call sees a difference and loads it again. Storing a count read after the jobs could hide
  // that change.
  days_[key] = {pins, changes};
  co_return pins;
}

std::optional<PinLoadMeta> JobMapPlanningService::pinLoadMetaForDay(base::DateTime day) const {
  auto it = meta_.find(dayKey(day));
  if (it == meta_.end()) return std::nullopt;
  return it->second;
}

void JobMapPlanningService::invalidatePinCache() {
  // Both maps go together, so that no counts remain for a day whose pins were dropped.
  days_.clear();
  meta_.clear();
}

base::Future<MapPins> JobMapPlanningService::getPinsForWeek(base::DateTime anyDay) {
  const auto start = weekStart(anyDay);
  co_return co_await pinsFromRows(co_await jobsBetween(start, localMidnight(start, 7)),
                                  std::nullopt);
}

// Greedy, in the order of the input: the first free pin is the seed and takes every later free pin
// within range. With pins at 0, 6 and 12 km on a line, the first two form a group and the third,
// 12 km from the seed, stays out.
std::vector<NearbyJobCluster> JobMapPlanningService::findNearbyClusters(
    const std::vector<MapJobPin>& pins) {
  std::vector<NearbyJobCluster> clusters;
  if (pins.size() < 2) return clusters;
  std::vector<bool> taken(pins.size(), false);
  for (std::size_t seed = 0; seed < pins.size(); ++seed) {
    if (taken[seed]) continue;
    NearbyJobCluster group{{pins[seed]}, 0};
    for (std::size_t other = seed + 1; other < pins.size(); ++other) {
      if (taken[other]) continue;
      const double km = JobGeocodingService::distanceKm(pins[seed].lat, pins[seed].lng,
                                                        pins[other].lat, pins[other].lng);
      // Written as a negation so that a distance that is not a number is skipped as well.
      if (!(km <= kClusterKm)) continue;
      taken[other] = true;
      group.pins.push_back(pins[other]);
      group.maxDistanceKm = std::max(group.maxDistanceKm, km);
    }
    // A pin with no neighbour forms no cluster, so the result need not cover all pins.
    if (group.pins.size() < 2) continue;
    taken[seed] = true;
    clusters.push_back(std::move(group));
  }
  return clusters;
}

// Goes to the nearest remaining pin each time, which is quick but need not give the shortest route
// overall. Without a start point it begins at the first pin.
std::vector<RouteStep> JobMapPlanningService::optimizeRoute(const std::vector<MapJobPin>& pins,
                                                            std::optional<double> startLat,
                                                            std::optional<double> startLng) {
  std::vector<RouteStep> route;
  if (pins.empty()) return route;
  std::vector<MapJobPin> left = pins;
  double lat = startLat.value_or(left.front().lat);
  double lng = startLng.value_or(left.front().lng);
  while (!left.empty()) {
    std::optional<std::size_t> chosen;
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < left.size(); ++i) {
      const double km = JobGeocodingService::distanceKm(lat, lng, left[i].lat, left[i].lng);
      if (std::isnan(km)) continue;
      // Strictly less, so of two pins at the same distance the earlier one in the list wins.
      if (!chosen || km < best) {
        chosen = i;
        best = km;
      }
    }
    // Reached when no remaining pin has a measurable distance; those pins are left out of the
    // route, and the loop ends instead of running forever.
    if (!chosen) break;
    route.push_back({left[*chosen]});
    lat = left[*chosen].lat;
    lng = left[*chosen].lng;
    left.erase(left.begin() + static_cast<std::ptrdiff_t>(*chosen));
  }
  return route;
}

double JobMapPlanningService::totalEstimatedHours(const std::vector<MapJobPin>& pins) {
  double total = 0;
  // Estimates of 1.5, none and 3 hours add up to 1.5 + 2 + 3 = 6.5.
  for (const auto& pin : pins) total += pin.estimatedHours.value_or(kHoursWithoutEstimate);
  return total;
}

}  // namespace app
